#pragma once

#include "BlackLocus.h"
#include "LoopMeasures.h"
#include "Margins.h"
#include "NumberFormat.h"
#include "Nyquist.h"
#include "Poles.h"
#include "Run.h"
#include "SteadyState.h"
#include "StepAccuracy.h"
#include "StepMetrics.h"

#include <optional>
#include <string>
#include <vector>

struct LocusInput;

// Everything the teaching aids show about one run, computed after it from the same inputs.
struct Analysis {
    bool available = false; // the corrector and a runnable plant could be formed
    ClosedLoopPoles poles;
    SamplingCheck sampling;   // against the run's sampling period
    StepAccuracy accuracy;    // the run's samples against the exact ones; unchecked when too coarse
    StepMetrics step;         // NoData throughout when the run had no time stage
    StabilityMargins margins; // from the open loop, phases on the sweep's branch
    Resonance resonance;      // along the swept locus
    FrequencySeries locus;    // the run's sweep refined where it moves fast; empty without one
    // Only when the Nyquist diagram is asked for: the other views do without them.
    NyquistCount nyquist;
    ModulusMargin modulus;
    // With the loop-level run, `step` measures its set-point step before the disturbance acts,
    // and these the rest.
    bool loopRan = false;
    LoopMeasures loop;
    // Behind a delay τ > 0 the poles are the Padé fraction's, and the verdict in `poles` is the
    // exact loop's by Nyquist's criterion; `padeStability` is what the Padé poles alone say.
    double delay = 0.0;
    Stability padeStability = Stability::NotAvailable;
    // A ramp or a parabola for a set point: no step measures, the loop's class and its error
    // instead (empty when L is zero or was not formed).
    SetPoint setPoint = SetPoint::Step;
    std::optional<SteadyState> steadyState;
};

// After the run's stages, also when they stopped on an error, on the loops they formed: a time
// stage stopped by an overflow gives Interrupted measures, and a missing sweep is redone here (the
// same grid) for the margins' branch and the resonance. Never throws FloatError.
Analysis AnalyseRun(const RunInput &in, const RunOutput &out, const RunLoops &loops);

// The same after RunSimulation, the loops formed again.
Analysis AnalyseLoop(const RunInput &in, const RunOutput &out);

// Starts on threads of their own the dear solves (see SolveAhead) that AnalyseRun will ask for
// on this loop, and ComputeRootLocus on `locus` when one is given: started before the run, they
// go on while it simulates, and the analysis finds them kept. Nothing below the dear degree.
[[nodiscard]] SolvesAhead SolveAnalysisAhead(const RunInput &in, const LocusInput *locus);

// At K = 0 with a pole at the origin (the integral action's): neither stable nor diverging.
inline constexpr char marginalStabilityText[] =
    "Boucle fermée à la limite de stabilité : pôle en s = 0";

// The pole map's lines behind a delay: the approximation, and a note when its poles disagree
// with the exact verdict. None without a delay.
std::vector<std::string> DelayPoleLines(const Analysis &analysis);

// "Boucle fermée stable", "Boucle fermée instable", the limit above, or that it could not be
// decided.
std::string StabilityText(Stability stability);

inline constexpr char samplingWarningText[] =
    "Échantillonnage trop grossier pour la dynamique la plus rapide : réduire la période";

inline constexpr char accuracyWarningText[] =
    "Précision insuffisante : réduire la période d'échantillonnage";

// The warning the step chart shows whatever the aids: a divergence, or curves visibly off.
const char *SamplingWarning(const Analysis &analysis); // nullptr when none

// The step-response chart's text block: the verdict, the five measures (for a ramp or a
// parabola, the loop's class and its tracking error instead), and the sampling warning when one
// applies.
std::vector<std::string> StepChartLines(const Analysis &analysis, const NumberFormat &format);
