#pragma once

#include "Loop.h"
#include "NumberFormat.h"

#include <optional>
#include <string>
#include <vector>

// One break of the asymptotic Bode lines: the real roots and the complex pairs of L's numerator
// and denominator with the same modulus, merged.
struct AsymptoteCorner {
    double w = 0.0;         // rad/s, the root's modulus (ωn for a pair)
    double slopeChange = 0; // dB/decade: +20 a real zero, −20 a real pole, ±40 a pair
    double phaseStep = 0;   // °: +90 a stable zero, −90 a stable pole, ±180 a pair, reversed
                            // in the right half-plane for a pole, and −90 for a zero there
    // The lightly damped pair's gap to the asymptote at ωn, about −20·log10(2ζ) dB for a pole
    // pair (positive), the opposite for a zero pair; 0 when ζ >= 0.5 or no pair breaks here.
    double peak = 0.0;
    double zeta = 1.0; // the smallest damping among the pairs at this corner (1 without one)
};

// L = k·s^(−α)·Π(1 ± s/ω)…/Π(…): the straight-line gain 20·log10|k| − 20·α·log10 ω, bent at
// each corner, and the phase −90°·α (−180° more for k < 0), stepped at each corner; L's delay
// has no asymptote and is added exactly to the phase.
struct BodeAsymptotes {
    int integrators = 0; // α: the powers of s of the denominator less those of the numerator
    double gain = 0.0;   // k, the gain of L with its powers of s set apart
    double delay = 0.0;  // s
    std::vector<AsymptoteCorner> corners; // by increasing pulsation, all > 0
};

// From the roots of L's numerator and denominator; std::nullopt when a root cannot be found or
// L is zero.
std::optional<BodeAsymptotes> ComputeBodeAsymptotes(const OpenLoop &loop);

double AsymptoticGainDb(const BodeAsymptotes &a, double w);
// The steps take effect just above their corner.
double AsymptoticPhaseDeg(const BodeAsymptotes &a, double w);

struct AsymptotePoint {
    double w = 0.0, value = 0.0;
};

// The gain line over [wMin, wMax]: its ends and its corners, straight between them on log ω.
std::vector<AsymptotePoint> AsymptoticGainLine(const BodeAsymptotes &a, double wMin, double wMax);

// The phase line over [wMin, wMax]: flat pieces with a vertical step at each corner, or, with a
// delay, `delaySamples` points spaced on log ω with each step kept vertical.
std::vector<AsymptotePoint> AsymptoticPhaseLine(const BodeAsymptotes &a, double wMin, double wMax,
                                                int delaySamples = 200);

// The gain chart's note: "Cassures : 1 ; 10 rad/s", then each lightly damped pair's
// "Résonance à 1 rad/s : +14 dB sur l'asymptote (ζ = 0.1)". Nothing without a corner.
std::vector<std::string> AsymptoteGainLines(const BodeAsymptotes &a, const NumberFormat &format);
// The phase chart's: with a delay, that its phase is drawn exactly, having no asymptote.
std::vector<std::string> AsymptotePhaseLines(const BodeAsymptotes &a);
