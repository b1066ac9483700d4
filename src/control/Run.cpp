#include "Run.h"

#include "Errors.h"
#include "SimHarm.h"
#include "SimTemp.h"

#include <cmath>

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

void ComputeTimePhase(const ClosedLoop &loop, double Tmax, double dt, TimeSeries &out) {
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
    out.e.reserve(out.y.size());
    for (std::size_t i = 0; i < out.y.size(); ++i)
        out.e.push_back((i ? 1.0 : 0.0) - out.y[i]);
    if (overflow)
        throw FloatError(FloatError::Kind::Overflow);
}

void ComputeFrequencyPhase(const OpenLoop &loop, double wmin, double wmax, std::uint32_t n,
                           FrequencySeries &out) {
    out.clear();
    out.w.reserve(n);
    out.gain.reserve(n);
    out.phase.reserve(n);
    SimHarm harm(loop.numerator.data(), loop.numerator.count, loop.denominator.data(),
                 loop.denominator.count);
    // ωmax/ωmin, and ρ^k on the way to it, may exceed the double range (ωmin = 1e-10 with
    // ωmax = 1e300 is a valid setting): then ρ is formed without the quotient, and ρ^k in thirds,
    // each below the cube root of the widest span (1.7e308 over the least subnormal, 3.5e631).
    const double span = wmax / wmin, exponent = 1.0 / (double(n) - 1.0);
    const double ratio = std::isfinite(span) ? std::pow(span, exponent)
                                             : std::pow(wmax, exponent) / std::pow(wmin, exponent);
    for (std::uint32_t k = 0; k < n; ++k) {
        double w = std::pow(ratio, double(k)) * wmin;
        if (!std::isfinite(w)) {
            const double third = std::pow(ratio, double(k) / 3.0);
            w = third * wmin * third * third; // every partial product is at most ω_k
        }
        double gain, phase;
        harm.Evaluate(w, gain, phase);
        out.w.push_back(w);
        out.gain.push_back(gain);
        out.phase.push_back(phase);
    }
}

void RunSimulation(const RunInput &in, RunOutput &out) {
    out.timeRan = out.frequencyRan = false;
    const Corrector c = BuildCorrector(in.K, in.wi, in.wd, in.N);
    if (!in.Gn || !in.Gd || !PlantIsRunnable(*in.Gn, *in.Gd))
        return;
    if (in.timePhase) {
        const ClosedLoop cl = BuildClosedLoop(c.Cn, c.Cd, *in.Gn, *in.Gd);
        out.timeRan = true;
        ComputeTimePhase(cl, in.settings.Tmax, in.settings.dt, out.time);
    }
    if (in.frequencyPhase) {
        const OpenLoop ol = BuildOpenLoop(c.Cn, c.Cd, *in.Gn, *in.Gd);
        out.frequencyRan = true;
        ComputeFrequencyPhase(ol, in.settings.wmin, in.settings.wmax, in.settings.pointCount,
                              out.frequency);
    }
}
