#pragma once

#include "Loop.h"
#include "Run.h"

#include <complex>

#include <string>
#include <vector>

// Where the contour skirts an open-loop pole on the imaginary axis by a small half-circle on its
// right, L goes round an arc at infinity: m half-turns clockwise for a pole of multiplicity m.
struct InfiniteArc {
    double w = 0.0; // the pole's pulsation, >= 0; a pole at jw > 0 has its mirror at −jw
    int multiplicity = 1;
    double fromAngle = 0.0; // rad: the direction of L where the contour meets the half-circle
    double sweep = 0.0;     // rad: −m·π
};

enum class NyquistState {
    Counted,
    ThroughCritical, // the locus goes through −1: a closed-loop pole on the imaginary axis
    NotAvailable     // no open loop, 1 + L = 0 throughout, or its poles could not be found
};

// Nyquist's criterion Z = N + P on the contour up the imaginary axis and round the right
// half-plane: P open-loop poles with Re > 0, N clockwise turns of L around −1, Z closed-loop
// poles with Re > 0. N is counted on the locus itself, by following the argument of 1 + L along
// the contour in steps fine enough that no turn is missed.
struct NyquistCount {
    NyquistState state = NyquistState::NotAvailable;
    int P = 0, N = 0, Z = 0;
    std::vector<InfiniteArc> arcs; // ascending in w
};

NyquistCount CountEncirclements(const OpenLoop &loop);

// "P = 1 pôle instable en boucle ouverte, N = −1 tour de −1 :", "Z = N + P = 0 pôle instable en
// boucle fermée", then the note on the arc at infinity when there is one.
std::vector<std::string> NyquistLines(const NyquistCount &count);

// The locus L(jω) in the complex plane from a sweep's gain (dB) and phase (°): one point per
// pulsation, NaN where either is not finite (a gap).
struct ComplexLocus {
    std::vector<double> w, re, im;
};
ComplexLocus ComplexPoints(const FrequencySeries &sweep);

// An arc at infinity drawn at a finite radius, from its first direction, `steps` + 1 points.
std::vector<std::complex<double>> ArcPoints(const InfiniteArc &arc, double radius, int steps);
