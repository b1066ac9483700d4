#include "RunResult.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {
// The run as the main window made it before the one entry: the stages, then the analysis,
// which formed the corrector and both loops a second time. Kept here as it was, to hold the entry
// to the same samples and numbers.
void SeparateRun(const RunInput &in, RunOutput &out) {
    out.timeRan = out.frequencyRan = false;
    const Corrector c = BuildCorrector(in.K, in.wi, in.wd, in.N);
    if (!in.Gn || !in.Gd || !PlantIsRunnable(*in.Gn, *in.Gd))
        return;
    if (in.timeWanted) {
        const ClosedLoop cl = BuildClosedLoop(c.Cn, c.Cd, *in.Gn, *in.Gd);
        out.timeRan = true;
        ComputeStepResponse(cl, in.settings.Tmax, in.settings.dt, out.time);
    }
    if (in.frequencyWanted) {
        const OpenLoop ol = BuildOpenLoop(c.Cn, c.Cd, *in.Gn, *in.Gd);
        out.frequencyRan = true;
        ComputeFrequencySweep(ol, in.settings.wmin, in.settings.wmax, in.settings.pointCount,
                              out.frequency);
    }
}

Analysis SeparateAnalysis(const RunInput &in, const RunOutput &out) {
    Analysis a;
    if (!in.Gn || !in.Gd || !PlantIsRunnable(*in.Gn, *in.Gd))
        return a;
    Corrector c;
    try {
        c = BuildCorrector(in.K, in.wi, in.wd, in.N);
    } catch (const FloatError &) {
        return a;
    }
    a.available = true;
    ClosedLoop closedLoop;
    try {
        closedLoop = BuildClosedLoop(c.Cn, c.Cd, *in.Gn, *in.Gd);
        std::optional<ClosedLoop> shape;
        if (in.K == 0.0)
            try {
                const Corrector unit = BuildCorrector(1.0, in.wi, in.wd, in.N);
                shape = BuildClosedLoop(unit.Cn, unit.Cd, *in.Gn, *in.Gd);
            } catch (const FloatError &) {
            }
        a.poles = ComputeClosedLoopPoles(closedLoop, shape ? &*shape : nullptr);
        a.sampling = CheckSampling(a.poles, in.settings.dt);
    } catch (const FloatError &) {
    }
    if (out.timeRan)
        a.step = ComputeStepMetrics(out.time, in.settings.Tmax, a.poles, a.sampling.tooCoarse);
    if (out.timeRan && !a.sampling.tooCoarse)
        a.accuracy = CheckStepAccuracy(closedLoop, in.settings.dt, out.time);
    OpenLoop ol;
    try {
        ol = BuildOpenLoop(c.Cn, c.Cd, *in.Gn, *in.Gd);
    } catch (const FloatError &) {
        return a;
    }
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
    return a;
}

template <class T> bool SameBits(const std::vector<T> &a, const std::vector<T> &b) {
    // memcmp may not be given the null data of an empty vector, even for no bytes.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameSeries(const TimeSeries &a, const TimeSeries &b) {
    EXPECT_TRUE(SameBits(a.t, b.t) && SameBits(a.y, b.y) && SameBits(a.u, b.u) &&
                SameBits(a.e, b.e));
}

void ExpectSameSeries(const FrequencySeries &a, const FrequencySeries &b) {
    EXPECT_TRUE(SameBits(a.w, b.w) && SameBits(a.gain, b.gain) && SameBits(a.phase, b.phase));
}

void ExpectSameMetric(const Metric &a, const Metric &b) {
    EXPECT_EQ(a.state, b.state);
    EXPECT_TRUE(SameBits(a.value, b.value));
}

void ExpectSameMargin(const Margin &a, const Margin &b) {
    EXPECT_EQ(a.state, b.state);
    EXPECT_TRUE(SameBits(a.value, b.value) && SameBits(a.w, b.w));
    EXPECT_EQ(a.index, b.index);
}

void ExpectSameCrossovers(const std::vector<Crossover> &a, const std::vector<Crossover> &b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(SameBits(a[i].w, b[i].w) && SameBits(a[i].gainDb, b[i].gainDb) &&
                    SameBits(a[i].phaseDeg, b[i].phaseDeg) &&
                    SameBits(a[i].criticalPhase, b[i].criticalPhase) &&
                    SameBits(a[i].margin, b[i].margin))
            << "crossover " << i;
        EXPECT_EQ(a[i].inSweep, b[i].inSweep);
    }
}

bool SameBits(const Polynomial &a, const Polynomial &b) {
    return a.count == b.count &&
           (a.empty() ||
            std::memcmp(a.data(), b.data(), std::size_t(a.count) * sizeof(double)) == 0);
}

bool SameBits(std::complex<double> a, std::complex<double> b) {
    return SameBits(a.real(), b.real()) && SameBits(a.imag(), b.imag());
}

void ExpectSameAnalysis(const Analysis &a, const Analysis &b) {
    EXPECT_EQ(a.available, b.available);
    EXPECT_EQ(a.poles.stability, b.poles.stability);
    EXPECT_TRUE(SameBits(a.poles.poles, b.poles.poles));
    EXPECT_EQ(a.poles.cancelledAtOrigin, b.poles.cancelledAtOrigin);
    EXPECT_TRUE(SameBits(a.poles.Ps, b.poles.Ps) && SameBits(a.poles.Qs, b.poles.Qs));
    EXPECT_EQ(a.sampling.tooCoarse, b.sampling.tooCoarse);
    EXPECT_TRUE(SameBits(a.sampling.fastestPole, b.sampling.fastestPole) &&
                SameBits(a.sampling.fastestPoleDt, b.sampling.fastestPoleDt) &&
                SameBits(a.sampling.worstPole, b.sampling.worstPole) &&
                SameBits(a.sampling.amplification, b.sampling.amplification));
    EXPECT_EQ(a.accuracy.checked, b.accuracy.checked);
    EXPECT_EQ(a.accuracy.insufficient, b.accuracy.insufficient);
    EXPECT_TRUE(SameBits(a.accuracy.outputGap, b.accuracy.outputGap) &&
                SameBits(a.accuracy.commandGap, b.accuracy.commandGap));
    for (auto metric :
         {&StepMetrics::finalValue, &StepMetrics::staticError, &StepMetrics::overshoot,
          &StepMetrics::riseTime, &StepMetrics::settlingTime})
        ExpectSameMetric(a.step.*metric, b.step.*metric);
    EXPECT_TRUE(SameBits(a.step.peakTime, b.step.peakTime) &&
                SameBits(a.step.peakValue, b.step.peakValue) &&
                SameBits(a.step.rise10, b.step.rise10) && SameBits(a.step.rise90, b.step.rise90));
    ExpectSameMargin(a.margins.phaseMargin, b.margins.phaseMargin);
    ExpectSameMargin(a.margins.gainMargin, b.margins.gainMargin);
    ExpectSameCrossovers(a.margins.gainCrossovers, b.margins.gainCrossovers);
    ExpectSameCrossovers(a.margins.phaseCrossovers, b.margins.phaseCrossovers);
    EXPECT_EQ(a.margins.unstableOpenLoopPoles, b.margins.unstableOpenLoopPoles);
    EXPECT_EQ(a.resonance.state, b.resonance.state);
    EXPECT_TRUE(SameBits(a.resonance.gainDb, b.resonance.gainDb) &&
                SameBits(a.resonance.w, b.resonance.w) &&
                SameBits(a.resonance.openLoopGainDb, b.resonance.openLoopGainDb) &&
                SameBits(a.resonance.openLoopPhaseDeg, b.resonance.openLoopPhaseDeg));
    ExpectSameSeries(a.locus, b.locus);
}

struct Loop {
    const char *name;
    Polynomial Gn, Gd; // ascending
    double K, wi, wd, N;
    bool time, frequency;
    std::optional<RunStage> stopsAt;
    double Tmax = 30.0;
};

class RunAndAnalyseTable : public testing::TestWithParam<Loop> {};

TEST_P(RunAndAnalyseTable, GivesTheSeparateRunsSamplesAndNumbers) {
    const Loop &loop = GetParam();
    RunRequest request;
    RunInput &in = request.run;
    in.K = loop.K, in.wi = loop.wi, in.wd = loop.wd, in.N = loop.N;
    in.Gn = &loop.Gn, in.Gd = &loop.Gd;
    in.timeWanted = loop.time, in.frequencyWanted = loop.frequency;
    in.settings.Tmax = loop.Tmax;

    RunOutput before;
    std::optional<FloatError::Kind> threw;
    try {
        SeparateRun(in, before);
    } catch (const FloatError &error) {
        threw = error.kind();
    }
    const RunResult after = RunAndAnalyse(request);

    ASSERT_EQ(after.fault.has_value(), threw.has_value());
    if (threw) {
        EXPECT_EQ(after.fault->kind, *threw);
        EXPECT_EQ(after.fault->stage, loop.stopsAt);
    } else {
        EXPECT_FALSE(loop.stopsAt);
    }
    EXPECT_EQ(after.output.timeRan, before.timeRan);
    EXPECT_EQ(after.output.frequencyRan, before.frequencyRan);
    ExpectSameSeries(after.output.time, before.time);
    ExpectSameSeries(after.output.frequency, before.frequency);
    // The window left the analysis out when the corrector failed: it is empty either way.
    ExpectSameAnalysis(after.analysis, SeparateAnalysis(in, before));

    // An exercise's trial of the same loop gives its samples instead, the same ones.
    if (after.output.timeRan && !after.fault) {
        const Corrector c = BuildCorrector(in.K, in.wi, in.wd, in.N);
        KnownStep known{BuildClosedLoop(c.Cn, c.Cd, loop.Gn, loop.Gd), in.settings.Tmax,
                        in.settings.dt, after.output.time};
        const double *samples = known.time.y.data();
        request.known = &known;
        const RunResult again = RunAndAnalyse(request);
        EXPECT_EQ(again.output.time.y.data(), samples); // taken, not computed
        ExpectSameSeries(again.output.time, after.output.time);
        ExpectSameAnalysis(again.analysis, after.analysis);
    }
}

const Polynomial one{1}, cubic{1, 3, 3, 1};

INSTANTIATE_TEST_SUITE_P(
    Loops, RunAndAnalyseTable,
    testing::Values(
        Loop{"StartUp", one, one, 1, 0, 0, 0, true, false, {}},
        Loop{"ThirdOrderLagEverything", one, cubic, 2, 0.5, 5, 10, true, true, {}},
        Loop{"ThirdOrderLagYOnly", one, cubic, 2, 0.5, 5, 10, true, false, {}},
        Loop{"ThirdOrderLagBlackOnly", one, cubic, 2, 0.5, 5, 10, false, true, {}},
        Loop{"NothingTicked", one, cubic, 2, 0.5, 5, 10, false, false, {}},
        Loop{"GainZeroWithIntegral", one, cubic, 0, 0.5, 0, 0, true, true, {}},
        Loop{"Unstable", one, {-2, 1, 1}, 1, 0, 0, 0, true, true, {}},
        // 0.2/(s(s² + 0.02 s + 1)): below 0 dB before the resonance, far above it at ω = 1.
        Loop{"SeveralCrossovers", one, {0, 1, 0.02, 1}, 0.2, 0, 0, 0, true, true, {}},
        Loop{"OverflowStopsTheStepResponse", one, Polynomial{-50, 1}, 1, 0, 0, 0, true, true,
             RunStage::StepResponse},
        Loop{"CoarseSamplingOverflow", one, cubic, 2, 0.5, 100, 10, true, true,
             RunStage::StepResponse},
        Loop{"NormalisationByZero", one, {-1}, 1, 0, 0, 0, true, true, RunStage::ClosedLoop},
        Loop{"NormalisationByZeroUnwanted", one, {-1}, 1, 0, 0, 0, false, true, {}},
        Loop{"OpenLoopOverflow", {1.7e308}, one, 2, 0, 0, 0, false, true, RunStage::OpenLoop},
        Loop{"CorrectorOverflow", one, cubic, 1e300, 0, 0, 1e10, true, true, RunStage::Corrector},
        Loop{"NumeratorAboveTheDenominator", {1, 1}, one, 1, 0, 0, 0, true, true, {}},
        Loop{"EmptyNumerator", {}, cubic, 1, 0, 0, 0, true, true, {}},
        Loop{"HorizonBelowThePeriod", one, {1, 1}, 1, 0, 0, 0, true, true, {}, 0.001}),
    [](const testing::TestParamInfo<Loop> &info) { return std::string(info.param.name); });

// The plant 2·e^(−s)/(1 + 5s) alone, read by Broïda: a run that moves K takes the response and
// the model of the run before (here marked, to be told from a computed one), and equals a run
// that computes them, bit for bit; a change of plant, delay, sampling or method computes them.
TEST(RunAndAnalyse, PlantAloneTakenFromTheRunBefore) {
    const Polynomial two{2}, lag{1, 5};
    RunRequest request;
    RunInput &in = request.run;
    in.K = 2;
    in.Gn = &two;
    in.Gd = &lag;
    in.delay = 1;
    in.timeWanted = true;
    in.settings.Tmax = 60;
    request.plantAlone = true;
    request.identify = IdentificationMethod::Broida;
    RunResult before = RunAndAnalyse(request);
    ASSERT_TRUE(before.plantRan && before.identified.model);
    in.K = 3;
    const RunResult fresh = RunAndAnalyse(request);
    request.previous = &before;
    const RunResult taken = RunAndAnalyse(request);
    EXPECT_EQ(taken.plantY, fresh.plantY);
    EXPECT_EQ(taken.identified.y, fresh.identified.y);
    EXPECT_EQ(taken.identified.model->T, fresh.identified.model->T);
    EXPECT_NE(taken.output.time.y, before.output.time.y); // the loop's own response moved

    before.plantY.back() = -1;
    EXPECT_EQ(RunAndAnalyse(request).plantY.back(), -1);
    const Polynomial three{3};
    struct Row {
        const char *name;
        void (*change)(RunRequest &, const Polynomial &);
    } rows[] = {
        {"plant", [](RunRequest &r, const Polynomial &p) { r.run.Gn = &p; }},
        {"delay", [](RunRequest &r, const Polynomial &) { r.run.delay = 1.5; }},
        {"horizon", [](RunRequest &r, const Polynomial &) { r.run.settings.Tmax = 50; }},
        {"period", [](RunRequest &r, const Polynomial &) { r.run.settings.dt = 0.02; }},
        {"method",
         [](RunRequest &r, const Polynomial &) { r.identify = IdentificationMethod::Strejc; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RunRequest changed = request;
        row.change(changed, three);
        const RunResult computed = RunAndAnalyse(changed);
        ASSERT_TRUE(computed.plantRan);
        EXPECT_GT(computed.plantY.back(), 1);
    }
}
} // namespace
