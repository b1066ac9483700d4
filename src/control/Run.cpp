#include "Run.h"

#include "Delay.h"
#include "Errors.h"
#include "SimHarm.h"
#include "SimTemp.h"

#include <cmath>
#include <cstring>

void TimeSeries::clear() {
    t.clear();
    y.clear();
    u.clear();
    e.clear();
}

void FrequencySeries::clear() {
    w.clear();
    gain.clear();
    phase.clear();
}

void ComputeStepResponse(const ClosedLoop &loop, double Tmax, double dt, TimeSeries &out) {
    out.clear();
    const auto n = static_cast<std::int16_t>(loop.Q.count - 1);
    // The output and the command share Q and the step input: one state, read through P and M.
    SimTemp sim(loop.Q.data(), n, loop.P.data(), static_cast<std::int16_t>(loop.P.count),
                loop.M.data(), static_cast<std::int16_t>(loop.M.count));
    sim.dt = dt;

    const double periods = Tmax / dt;
    const std::size_t expected = periods < 1e7 ? std::size_t(periods) + 3 : 0;
    out.t.reserve(expected);
    out.y.reserve(expected);
    out.u.reserve(expected);

    // Each value is plotted at its own time. The zero-length first step gives the values at 0,
    // drawn twice: before the step (r = 0) and after it (r = 1), which draws the step's edge.
    double y, u;
    sim.Step(y, u);
    for (int i = 0; i < 2; ++i) {
        out.t.push_back(sim.t);
        out.y.push_back(y);
        out.u.push_back(u);
    }
    if (std::isfinite(y) && std::isfinite(u))
        sim.StepUntil(Tmax, out.t, out.y, out.u);

    // An unstable loop leaving the double range stops the run at its first unusable sample: an
    // overflow, even when inf − inf has already made it a NaN. e = r − y is finite with y.
    const double lastY = out.y.back(), lastU = out.u.back();
    const bool overflow = !std::isfinite(lastY) || !std::isfinite(lastU);
    if (overflow) {
        const std::size_t kept = out.t.size() == 2 ? 0 : out.t.size() - 1;
        out.t.resize(kept);
        out.y.resize(kept);
        out.u.resize(kept);
    }
    // e = r − y, r = 0 before the step's edge and 1 from it on (0 − y: +0, not −0, for y = 0).
    const std::size_t count = out.y.size();
    out.e.resize(count);
    if (count > 0)
        out.e[0] = 0.0 - out.y[0];
    for (std::size_t i = 1; i < count; ++i)
        out.e[i] = 1.0 - out.y[i];
    if (overflow)
        throw FloatError(FloatError::Kind::Overflow);
}

namespace {
// ω_k for k = 0 … n − 1.
void fillGrid(double wmin, double wmax, std::uint32_t n, std::vector<double> &w) {
    w.clear();
    w.reserve(n);
    // ωmax/ωmin, and ρ^k on the way to it, may exceed the double range (ωmin = 1e-10 with
    // ωmax = 1e300 is a valid setting): then ρ is formed without the quotient, and ρ^k in thirds,
    // each below the cube root of the widest span (1.7e308 over the least subnormal, 3.5e631).
    const double span = wmax / wmin, exponent = 1.0 / (double(n) - 1.0);
    const double ratio = std::isfinite(span) ? std::pow(span, exponent)
                                             : std::pow(wmax, exponent) / std::pow(wmin, exponent);
    for (std::uint32_t k = 0; k < n; ++k) {
        double wk = std::pow(ratio, double(k)) * wmin;
        if (!std::isfinite(wk)) {
            const double third = std::pow(ratio, double(k) / 3.0);
            wk = third * wmin * third * third; // every partial product is at most ω_k
        }
        w.push_back(wk);
    }
}

// The grid depends on the settings alone: a slider move sweeps the one it swept before, without
// its n calls to pow.
const std::vector<double> &grid(double wmin, double wmax, std::uint32_t n) {
    thread_local struct {
        double wmin = 0.0, wmax = 0.0;
        std::uint32_t n = 0;
        std::vector<double> w;
    } last;
    // Equal bounds give equal bits (no valid bound is -0.0 or NaN, and NaN never matches).
    if (!(last.w.size() == n && last.n == n && last.wmin == wmin && last.wmax == wmax)) {
        fillGrid(wmin, wmax, n, last.w);
        last.wmin = wmin, last.wmax = wmax, last.n = n;
    }
    return last.w;
}
} // namespace

void ComputeFrequencySweep(const OpenLoop &loop, double wmin, double wmax, std::uint32_t n,
                           FrequencySeries &out) {
    out.clear();
    const std::vector<double> &w = grid(wmin, wmax, n);
    out.w.assign(w.begin(), w.end());
    out.gain.resize(n);
    out.phase.resize(n);
    SimHarm harm(loop.numerator.data(), loop.numerator.count, loop.denominator.data(),
                 loop.denominator.count);
    harm.EvaluateAll(out.w.data(), n, out.gain.data(), out.phase.data());
    if (loop.delay > 0.0)
        for (std::uint32_t k = 0; k < n; ++k)
            out.phase[k] -= DelayPhaseDeg(out.w[k], loop.delay);
}

RunLoops FormLoops(const RunInput &in) {
    RunLoops loops;
    try {
        loops.corrector = BuildCorrector(in.K, in.wi, in.wd, in.N);
    } catch (const FloatError &error) {
        loops.correctorFault = error.kind();
        return loops;
    }
    loops.plantRunnable = in.Gn && in.Gd && PlantIsRunnable(*in.Gn, *in.Gd);
    if (!loops.plantRunnable)
        return loops;
    const Corrector &c = *loops.corrector;
    try {
        if (in.delay > 0.0) {
            const DelayedPlant plant = WithPade(*in.Gn, *in.Gd, in.delay);
            loops.closedLoop = BuildClosedLoop(c.Cn, c.Cd, plant.Gn, plant.Gd);
        } else {
            loops.closedLoop = BuildClosedLoop(c.Cn, c.Cd, *in.Gn, *in.Gd);
        }
    } catch (const FloatError &error) {
        loops.closedLoopFault = error.kind();
    }
    try {
        loops.openLoop = BuildOpenLoop(c.Cn, c.Cd, *in.Gn, *in.Gd);
        loops.openLoop->delay = in.delay;
    } catch (const FloatError &error) {
        loops.openLoopFault = error.kind();
    }
    return loops;
}

namespace {
// Bit for bit: the same loop gives the same samples.
bool SamePolynomial(const Polynomial &a, const Polynomial &b) {
    return a.count == b.count &&
           std::memcmp(a.data(), b.data(), std::size_t(a.count) * sizeof(double)) == 0;
}

bool SameLoop(const ClosedLoop &a, const ClosedLoop &b) {
    return SamePolynomial(a.P, b.P) && SamePolynomial(a.M, b.M) && SamePolynomial(a.Q, b.Q);
}

// Exports and measures read the time series: behind a delay it is the loop-level run's.
void CopyStep(const LoopSeries &loop, TimeSeries &time) {
    time.t = loop.t;
    time.y = loop.y;
    time.u = loop.u;
    time.e = loop.e;
}
} // namespace

std::optional<RunFault> RunStages(const RunInput &in, RunOutput &out, RunLoops &loops,
                                  KnownStep *known) {
    out.timeRan = out.frequencyRan = out.loopRan = false;
    out.loop.clear();
    loops = FormLoops(in);
    if (!loops.corrector)
        return RunFault{loops.correctorFault, RunStage::Corrector};
    if (!loops.plantRunnable)
        return std::nullopt;
    const SimulationSettings &s = in.settings;
    if (in.timeWanted) {
        if (!loops.closedLoop)
            return RunFault{loops.closedLoopFault, RunStage::ClosedLoop};
        out.timeRan = true;
        const bool delayed = in.delay > 0.0;
        const bool loopLevel = in.realism.active() || delayed;
        if (delayed) {
            // The closed loop's fraction is Padé's here: the step response is the loop-level
            // run's, copied below.
        } else if (known && known->Tmax == s.Tmax && known->dt == s.dt &&
                   SameLoop(known->loop, *loops.closedLoop)) {
            out.time = std::move(known->time);
        } else {
            try {
                ComputeStepResponse(*loops.closedLoop, s.Tmax, s.dt, out.time);
            } catch (const FloatError &error) {
                // Shown only through the accuracy check then: the limits may hold the loop in
                // range where the linear one leaves it.
                if (!loopLevel)
                    return RunFault{error.kind(), RunStage::StepResponse};
            }
        }
        if (loopLevel) {
            out.loopRan = true;
            try {
                ComputeLoopResponse(in.K, in.wi, in.wd, in.N, *in.Gn, *in.Gd, in.realism, s.Tmax,
                                    s.dt, out.loop, in.delay);
            } catch (const FloatError &error) {
                if (delayed)
                    CopyStep(out.loop, out.time);
                return RunFault{error.kind(), RunStage::StepResponse};
            }
            if (delayed)
                CopyStep(out.loop, out.time);
        }
    }
    if (in.frequencyWanted) {
        if (!loops.openLoop)
            return RunFault{loops.openLoopFault, RunStage::OpenLoop};
        out.frequencyRan = true;
        ComputeFrequencySweep(*loops.openLoop, s.wmin, s.wmax, s.pointCount, out.frequency);
    }
    return std::nullopt;
}

void RunSimulation(const RunInput &in, RunOutput &out) {
    RunLoops loops;
    if (const std::optional<RunFault> fault = RunStages(in, out, loops))
        throw FloatError(fault->kind);
}
