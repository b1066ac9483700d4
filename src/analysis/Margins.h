#pragma once

#include "Loop.h"
#include "NumberFormat.h"
#include "Roots.h"
#include "Run.h"

#include <complex>
#include <string>
#include <vector>

// One pulsation where the open loop L = C·G meets |L| = 1 (gain crossover) or the phase
// −180° + k·360° (phase crossover), found as a root of a polynomial in ω², not on the grid.
// ω = 0 is a phase crossover too when L(0) is finite and negative (1/(s − 30)).
struct Crossover {
    double w = 0.0;             // rad/s
    double gainDb = 0.0;        // open-loop gain at w
    double phaseDeg = 0.0;      // open-loop phase at w, on the branch the Bode chart shows
    double criticalPhase = 0.0; // what the margin is measured from: −180 (the chart's critical
                                // point) for a gain crossover; the line −180 + k·360 the phase
                                // is on for a phase crossover
    double margin = 0.0;        // phase margin 180 + phaseDeg (°), or gain margin −gainDb (dB)
    bool inSweep = false;       // within the swept pulsations, so on the charts
};

enum class MarginState {
    Defined,
    Infinite,    // "∞": no crossover, the locus never reaches the line it is measured from
    Undefined,   // "non définie": every pulsation is one (|L| = 1 or L < 0 throughout), or
                 // the gain stays above 0 dB, or there is no open loop (L = 0)
    NotAvailable // the loop could not be formed or its roots not found
};

struct Margin {
    MarginState state = MarginState::NotAvailable;
    double value = 0.0; // ° or dB
    double w = 0.0;     // the crossover it is taken at
    int index = -1;     // into the crossover list
};

// Every crossover, ascending in ω. The phase margin shown is the smallest one (a phase past
// −180° on the chart's branch gives a negative margin, however many turns it has made); the gain
// margin shown is the one nearest to 0 dB, on either side (a loop that is stable only above
// some gain has a negative one too).
struct StabilityMargins {
    std::vector<Crossover> gainCrossovers;  // their margins are phase margins
    std::vector<Crossover> phaseCrossovers; // their margins are gain margins
    Margin phaseMargin, gainMargin;
    // Open-loop poles with a positive real part: with any, the margins alone do not tell
    // stability (Nyquist's criterion counts them). −1 when they could not be found.
    int unstableOpenLoopPoles = 0;
    // Behind a delay τ > 0: the phase crossovers are those inside the sweep, and the delay
    // margin PM/ω_c (s) is the smallest over the gain crossovers.
    double delay = 0.0;
    Margin delayMargin;
};

// `sweep` is the run's frequency series of the same open loop: phases are continued from its
// nearest point, so that a margin drawn on the charts sits on the curve.
StabilityMargins ComputeMargins(const OpenLoop &loop, const FrequencySeries &sweep);

// Behind a delay: the pulsations inside the sweep where arg L(jω) − ω·τ = −180° + k·360°,
// ascending. Empty without a delay.
std::vector<double> DelayedPhaseCrossovers(const OpenLoop &loop, const FrequencySeries &sweep);

// The polynomials ComputeMargins finds the roots of.
std::vector<Coefficients> MarginPolynomials(const OpenLoop &loop);

// The open-loop phase at w on the sweep's branch: unwrapped from the sweep's nearest usable point
// in steps finer than the grid. With an empty sweep, the branch a fresh sweep would start on.
double UnwrappedPhaseAt(const OpenLoop &loop, const FrequencySeries &sweep, double w);

// "MP = 37.5° à 0.828 rad/s", "MG = 13.6 dB à 1.89 rad/s", each followed by the other
// crossovers of its kind when there are several (the phase crossovers not, behind a delay: they
// never end), "Marge de retard = 0.571 s" behind a delay, then the note on unstable open-loop
// poles.
std::vector<std::string> MarginLines(const StabilityMargins &margins, const NumberFormat &format);

enum class ResonanceState {
    Peak,        // a maximum of |T(jω)| inside the swept range
    AtEdge,      // |T| is highest at an end of the sweep: no resonance within the range
    Infinite,    // the locus goes through the critical point
    NotAvailable // no sweep
};

// The highest closed-loop gain |T| = |L/(1 + L)| along the swept locus, refined between grid
// points on the polynomials: the iso-gain contour the Black locus touches.
struct Resonance {
    ResonanceState state = ResonanceState::NotAvailable;
    double gainDb = 0.0;         // 20·log10 |T|, "Q"
    double w = 0.0;              // rad/s
    double openLoopGainDb = 0.0; // where that is on the Black locus
    double openLoopPhaseDeg = 0.0;
};

Resonance ComputeResonance(const OpenLoop &loop, const FrequencySeries &sweep);

// "Résonance : Q = … dB à ω = … rad/s", or why there is none.
std::string ResonanceLine(const Resonance &resonance, const NumberFormat &format);

enum class ModulusState {
    Minimum,     // inside the swept range
    AtEdge,      // |1 + L| is lowest at an end of the sweep: the least distance may lie beyond
    NotAvailable // no sweep
};

// The modulus margin ΔM = min |1 + L(jω)| = 1/‖S‖∞ along the swept locus, the distance from the
// critical point −1 to the Nyquist locus, refined between grid points on the polynomials.
// 0 where the locus goes through −1.
struct ModulusMargin {
    ModulusState state = ModulusState::NotAvailable;
    double value = 0.0;
    double w = 0.0;               // rad/s
    std::complex<double> touch{}; // L(jω) there: where the circle around −1 meets the locus
};

ModulusMargin ComputeModulusMargin(const OpenLoop &loop, const FrequencySeries &sweep);

// "ΔM = 0.52 à 1.3 rad/s", noted when at an end of the sweep.
std::string ModulusMarginLine(const ModulusMargin &margin, const NumberFormat &format);

// The closed loop T = L/(1 + L) at an open-loop point of the Black chart; the phase stays on the
// open loop's branch (T ≈ L where the gain is low).
struct ClosedLoopValue {
    double gainDb, phaseDeg;
};
ClosedLoopValue ClosedLoopAt(double openLoopGainDb, double openLoopPhaseDeg);
