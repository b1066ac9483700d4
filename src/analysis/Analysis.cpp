#include "Analysis.h"

#include "Delay.h"
#include "Errors.h"
#include "Nyquist.h"
#include "RootLocus.h"
#include "Roots.h"

#include <future>
#include <optional>

namespace {
// Without integral action the set-point weights change Y's final value: the static gain of the
// corrector from r over its gain from y, K·(b + N·c)/(K·(1 + N)) where the derivative branch is
// the gain N (N·ωd = 0), K·b/K otherwise.
double WeightedFinalValueScale(const RunInput &in) {
    if (in.wi != 0.0)
        return 1.0;
    const double branch = in.N * in.wd == 0.0 ? in.N : 0.0;
    const double fromY = 1.0 + branch;
    return fromY == 0.0 ? 1.0 : (in.realism.b + branch * in.realism.c) / fromY;
}

StepMetrics SetPointStepMetrics(const RunInput &in, const LoopSeries &loop,
                                const ClosedLoopPoles &poles, bool coarseSampling) {
    const TimeSeries part = SetPointPart(loop, in.realism);
    // Cut by the disturbance, the part is complete up to its last sample.
    const bool cut = part.size() < loop.size();
    const double until = cut && part.size() >= 2 ? part.t.back() : in.settings.Tmax;
    const double scale = WeightedFinalValueScale(in);
    if (scale == 1.0 || poles.Ps.count == 0)
        return ComputeStepMetrics(part, until, poles, coarseSampling);
    ClosedLoopPoles weighted = poles;
    weighted.Ps[0] = poles.Ps[0] * scale;
    return ComputeStepMetrics(part, until, weighted, coarseSampling);
}

// The margins, the resonance and the refined locus: the open loop's, which need no pole.
void analyseOpenLoop(const RunInput &in, const RunOutput &out, const OpenLoop &ol, Analysis &a) {
    FrequencySeries own;
    const FrequencySeries *sweep = &out.frequency;
    if (!out.frequencyRan) {
        if (in.settings.pointCount >= 2)
            ComputeFrequencySweep(ol, in.settings.wmin, in.settings.wmax, in.settings.pointCount,
                                  own);
        sweep = &own;
    }
    a.margins = ComputeMargins(ol, *sweep);
    a.resonance = ComputeResonance(ol, *sweep);
    if (out.frequencyRan)
        a.locus = RefinedLocus(ol, out.frequency);
}

// K = 0 leaves P and M empty: the corrector's shape at K = 1 says what they share.
std::optional<ClosedLoop> shapeAtZeroGain(const RunInput &in) {
    if (in.K == 0.0)
        try {
            const Corrector unit = BuildCorrector(1.0, in.wi, in.wd, in.N);
            return BuildClosedLoop(unit.Cn, unit.Cd, *in.Gn, *in.Gd);
        } catch (const FloatError &) {
        }
    return std::nullopt;
}

// Nyquist's count on the exact loop: Z = 0 is stable, Z > 0 or −1 on the locus unstable; the
// Padé verdict stays when it cannot be counted.
Stability ExactStability(const NyquistCount &count, Stability pade) {
    switch (count.state) {
    case NyquistState::Counted:
        return count.Z == 0 ? Stability::Stable : Stability::Unstable;
    case NyquistState::ThroughCritical:
        return Stability::Unstable;
    case NyquistState::NotAvailable:
        break;
    }
    return pade;
}

// The open loop's degree, Cd·Gd's: above dearRootDegree, its solves are worth threads.
bool dear(const RunInput &in) {
    return int(in.Gd->count) + 1 > dearRootDegree;
}
} // namespace

SolvesAhead SolveAnalysisAhead(const RunInput &in, const LocusInput *locus) {
    if (!in.Gn || !in.Gd || !dear(in))
        return {};
    const RunLoops loops = FormLoops(in);
    std::vector<Coefficients> polynomials;
    if (loops.plantRunnable) {
        if (loops.closedLoop) {
            const std::optional<ClosedLoop> shape = shapeAtZeroGain(in);
            polynomials.push_back(
                ClosedLoopPolesPolynomial(*loops.closedLoop, shape ? &*shape : nullptr));
        }
        if (loops.openLoop)
            for (Coefficients &p : MarginPolynomials(*loops.openLoop))
                polynomials.push_back(std::move(p));
    }
    if (locus)
        for (Coefficients &p : LocusPolynomials(*locus))
            polynomials.push_back(std::move(p));
    return SolveAhead(polynomials);
}

Analysis AnalyseRun(const RunInput &in, const RunOutput &out, const RunLoops &loops) {
    Analysis a;
    if (!loops.corrector || !loops.plantRunnable)
        return a;
    a.available = true;
    // Where the closed loop's solve costs tens of milliseconds, the margins' cost as much: they
    // are found on another thread meanwhile (each side fills members of its own).
    std::future<void> openLoop;
    if (loops.openLoop)
        openLoop =
            std::async(dear(in) ? std::launch::async : std::launch::deferred,
                       [&in, &out, &ol = *loops.openLoop, &a] { analyseOpenLoop(in, out, ol, a); });

    const ClosedLoop notProper; // no closed loop, no poles, no step response
    const ClosedLoop &closedLoop = loops.closedLoop ? *loops.closedLoop : notProper;
    const bool delayed = in.delay > 0.0;
    if (loops.closedLoop) {
        const std::optional<ClosedLoop> shape = shapeAtZeroGain(in);
        a.poles = ComputeClosedLoopPoles(closedLoop, shape ? &*shape : nullptr);
        // The Padé poles are not the simulated loop's: they would judge its sampling wrongly.
        if (!delayed)
            a.sampling = CheckSampling(a.poles, in.settings.dt);
    }
    if (delayed) {
        a.delay = in.delay;
        a.padeStability = a.poles.stability;
        if (in.K != 0.0 && loops.openLoop) {
            a.nyquist = CountEncirclements(*loops.openLoop); // the Nyquist window's too
            a.poles.stability = ExactStability(a.nyquist, a.poles.stability);
        }
    }
    a.setPoint = in.realism.setPoint;
    if (a.setPoint != SetPoint::Step && loops.openLoop)
        a.steadyState = ComputeSteadyState(*loops.openLoop);
    if (out.loopRan) {
        a.loopRan = true;
        a.loop = ComputeLoopMeasures(out.loop, in.realism);
        if (a.setPoint == SetPoint::Step)
            a.step = SetPointStepMetrics(in, out.loop, a.poles, a.sampling.tooCoarse);
    } else if (out.timeRan) {
        a.step = ComputeStepMetrics(out.time, in.settings.Tmax, a.poles, a.sampling.tooCoarse);
    }
    // Behind a delay there is no exact sampled response to compare with.
    if (out.timeRan && !a.sampling.tooCoarse && !delayed) // a divergence has its own warning
        a.accuracy = CheckStepAccuracy(closedLoop, in.settings.dt, out.time);
    if (openLoop.valid())
        openLoop.get(); // beyond the double range, none: no margins, no resonance
    return a;
}

Analysis AnalyseLoop(const RunInput &in, const RunOutput &out) {
    return AnalyseRun(in, out, FormLoops(in));
}

std::vector<std::string> DelayPoleLines(const Analysis &a) {
    if (!(a.delay > 0.0))
        return {};
    std::vector<std::string> lines{"Retard approché par Padé d'ordre " + std::to_string(padeOrder)};
    const bool decided =
        a.poles.stability == Stability::Stable || a.poles.stability == Stability::Unstable;
    if (decided && a.padeStability != Stability::NotAvailable &&
        a.padeStability != a.poles.stability)
        lines.push_back(
            a.poles.stability == Stability::Stable
                ? "Pôles de Padé instables, mais la boucle exacte est stable (Nyquist)"
                : "Pôles de Padé stables, mais la boucle exacte est instable (Nyquist)");
    return lines;
}

std::string StabilityText(Stability stability) {
    switch (stability) {
    case Stability::Stable:
        return "Boucle fermée stable";
    case Stability::Unstable:
        return "Boucle fermée instable";
    case Stability::Marginal:
        return marginalStabilityText;
    case Stability::NotAvailable:
        break;
    }
    return "Stabilité de la boucle fermée non déterminée";
}

const char *SamplingWarning(const Analysis &analysis) {
    if (analysis.sampling.tooCoarse)
        return samplingWarningText;
    return analysis.accuracy.insufficient ? accuracyWarningText : nullptr;
}

std::vector<std::string> StepChartLines(const Analysis &analysis, const NumberFormat &format) {
    std::vector<std::string> lines{StabilityText(analysis.poles.stability)};
    if (analysis.setPoint != SetPoint::Step) {
        if (analysis.steadyState)
            for (auto &line :
                 SteadyStateLines(*analysis.steadyState, analysis.setPoint,
                                  analysis.poles.stability == Stability::Stable, format))
                lines.push_back(std::move(line));
    } else if (analysis.step.finalValue.state == MetricState::Unstable)
        lines.push_back("Mesures : non définies"); // the verdict above says why
    else
        for (auto &line : StepMetricLines(analysis.step, format))
            lines.push_back(std::move(line));
    if (analysis.loopRan)
        for (auto &line : LoopMeasureLines(analysis.loop, format))
            lines.push_back(std::move(line));
    if (const char *warning = SamplingWarning(analysis))
        lines.push_back(warning);
    return lines;
}
