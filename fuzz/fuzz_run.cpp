// The whole run and its analysis on any plant, corrector and settings the windows can hand it:
// it must end, and either give finite step-response samples or stop on a floating-point error
// with the samples before the bad one left in place, the loop-level run too when its settings
// are on. The sample count Tmax/dt is kept at 1e5 or less so that one input stays fast.
#include "Check.h"
#include "Errors.h"
#include "Run.h"
#include "RunResult.h"
#include "StepAccuracy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr double limit = 1.7e308; // the largest magnitude a typed number may have

// Reads the input front to back; past its end every byte is 0.
class Bytes {
public:
    Bytes(const std::uint8_t *data, std::size_t size) : p(data), n(size) {}
    std::uint8_t byte() {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    double unit() // in [0, 1]
    {
        const unsigned hi = byte();
        return double(hi << 8 | byte()) / 65535.0;
    }
    double logUniform(double lo, double hi) {
        const double v = std::exp(std::log(lo) + unit() * (std::log(hi) - std::log(lo)));
        return std::clamp(v, lo, hi);
    }
    // Any number a coefficient or parameter box accepts, biased towards ordinary ones.
    double typed() {
        switch (byte() % 4) {
        case 0:
            return (int(byte()) - 128) / 16.0;
        case 1:
            return 0.0;
        case 2:
            return (int(byte()) - 128) / 16.0 * std::pow(10.0, int(byte() % 81) - 40);
        default: {
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = bits << 8 | byte();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            if (std::isnan(v))
                return 0.0;
            return std::clamp(v, -limit, limit);
        }
        }
    }
    // Any accepted positive number, mostly in the usual range.
    double positive() {
        if (byte() % 8 == 0) {
            const double v = std::fabs(typed());
            return v > 0 ? v : 1e-300;
        }
        return logUniform(1e-6, 1e6);
    }

private:
    const std::uint8_t *p;
    std::size_t n;
};

Polynomial polynomial(Bytes &in, int count) {
    Polynomial p(count);
    for (int i = count - 1; i >= 0; --i)
        p[i] = in.typed();
    return p;
}

void checkTimeSeries(const TimeSeries &ts) {
    CHECK(ts.y.size() == ts.size() && ts.u.size() == ts.size() && ts.e.size() == ts.size());
    for (std::size_t i = 0; i < ts.size(); ++i) {
        CHECK(std::isfinite(ts.t[i]) && std::isfinite(ts.y[i]));
        CHECK(std::isfinite(ts.u[i]) && std::isfinite(ts.e[i]));
        CHECK(ts.e[i] == (i == 0 ? 0.0 : 1.0) - ts.y[i]);
        CHECK(i < 2 || ts.t[i] > ts.t[i - 1]);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Bytes in(data, size);
    const std::uint8_t flags = in.byte();
    const int nDen = 1 + in.byte() % 12; // up to a tenth-order plant with a double integrator
    int nNum = 1 + in.byte() % nDen;
    const bool broken = (flags >> 2) % 16 == 0; // a refused plant the main window still holds
    if (broken)
        nNum = (flags & 0x40) ? nDen + 1 : 0;
    const Polynomial Gn = polynomial(in, nNum), Gd = polynomial(in, nDen);

    RunInput run;
    run.K = in.typed();
    run.wi = in.typed();
    run.wd = in.typed();
    run.N = in.typed();
    run.Gn = &Gn;
    run.Gd = &Gd;
    run.timeWanted = flags & 1;
    run.frequencyWanted = flags & 2;

    // Within what the options dialog accepts.
    SimulationSettings &s = run.settings;
    const unsigned countHi = in.byte();
    s.pointCount = 50 + (countHi << 8 | in.byte()) % 1951;
    if (in.byte() % 4 == 0) { // two independent pulsations, any span
        const double a = in.positive(), b = in.positive();
        s.wmin = std::min(a, b);
        s.wmax = std::max(a, b);
    } else {
        s.wmin = in.positive();
        s.wmax = std::min(s.wmin * in.logUniform(1.0, 1e12), limit);
    }
    if (!(s.wmax > s.wmin)) {
        if (s.wmin < limit)
            s.wmax = std::nextafter(s.wmin, INFINITY);
        else
            s.wmin = std::nextafter(s.wmax, 0.0);
    }
    s.dt = in.logUniform(1e-6, 1.0);
    // Long runs only now and then: they cost a thousand short ones.
    s.Tmax = s.dt * (in.byte() % 4 == 0 ? in.logUniform(1e-3, 1e5) : in.logUniform(1e-3, 1e3));

    // The loop-level settings last, so that a shorter input leaves them neutral; within what the
    // window accepts.
    const std::uint8_t realismFlags = in.byte();
    LoopRealism &r = run.realism;
    if (realismFlags & 1) {
        r.disturbance = in.typed();
        r.disturbanceTime = s.Tmax * in.unit();
    }
    if (realismFlags & 2)
        r.noiseSigma = std::fabs(in.typed());
    if (realismFlags & 4) {
        r.saturation = true;
        const double a = in.typed(), b = in.typed();
        r.uMin = std::min(a, b), r.uMax = std::max(a, b);
        if (!(r.uMin < r.uMax))
            r.uMax = r.uMin < limit ? std::nextafter(r.uMin, INFINITY) : r.uMax,
            r.uMin = std::nextafter(r.uMax, -INFINITY);
        r.antiWindup = AntiWindup(in.byte() % 3);
        r.automaticTracking = in.byte() % 2;
        r.trackingTime = in.positive();
    }
    if (realismFlags & 8)
        r.b = in.typed(), r.c = in.typed();

    // As the main window asks for it, the analysis included: it must never fail either.
    RunRequest request;
    request.run = run;
    const RunResult result = RunAndAnalyse(request);
    const RunOutput &out = result.output;
    const bool threw = result.fault.has_value();
    if (threw) {
        // Every input is finite: what goes wrong is an overflow or the normalisation by zero.
        CHECK(result.fault->kind != FloatError::Kind::Invalid);
        // Only the time stage stops once it started.
        switch (result.fault->stage) {
        case RunStage::Corrector:
        case RunStage::ClosedLoop:
            CHECK(!out.timeRan && !out.frequencyRan);
            break;
        case RunStage::StepResponse:
            CHECK(out.timeRan && !out.frequencyRan);
            break;
        case RunStage::OpenLoop:
            CHECK(!out.frequencyRan);
            break;
        }
    }
    if (!threw || result.fault->stage != RunStage::Corrector)
        CHECK(result.plantRunnable == !broken);
    CHECK(result.analysis.available == result.plantRunnable);

    if (broken) {
        CHECK(!out.timeRan && !out.frequencyRan);
        return 0;
    }
    // A stage runs exactly when wanted, unless the loop could not be formed.
    CHECK(out.timeRan ? run.timeWanted : !run.timeWanted || threw);
    CHECK(out.frequencyRan ? run.frequencyWanted : !run.frequencyWanted || threw);
    if (out.timeRan) {
        const TimeSeries &ts = out.time;
        checkTimeSeries(ts);
        CHECK(ts.size() <= std::size_t(s.Tmax / s.dt * (1 + 1e-9)) + 3);
        const bool finished = !threw || out.frequencyRan;
        // With the loop-level run, the linear one may stop short without a fault.
        if (finished && !out.loopRan) {
            CHECK(ts.size() >= 3 && ts.t[0] == 0.0 && ts.t[1] == 0.0);
            CHECK(ts.t.back() >= s.Tmax && ts.t[ts.size() - 2] < s.Tmax);
        }
        // The accuracy check reads whatever the run left, finished or cut short.
        try {
            const Corrector c = BuildCorrector(run.K, run.wi, run.wd, run.N);
            const StepAccuracy a = CheckStepAccuracy(BuildClosedLoop(c.Cn, c.Cd, Gn, Gd), s.dt, ts);
            CHECK(!std::isnan(a.outputGap) && !std::isnan(a.commandGap));
            CHECK(a.outputGap >= 0.0 && a.commandGap >= 0.0);
        } catch (const FloatError &) {
            CHECK(false); // the run formed the same loop
        }
    }
    CHECK(out.loopRan == (out.timeRan && run.realism.active()));
    if (out.loopRan) {
        const LoopSeries &ls = out.loop;
        for (const auto *v : {&ls.y, &ls.u, &ls.e, &ls.demand, &ls.measurement})
            CHECK(v->size() == ls.size());
        for (std::size_t i = 0; i < ls.size(); ++i) {
            CHECK(std::isfinite(ls.y[i]) && std::isfinite(ls.u[i]) && std::isfinite(ls.demand[i]));
            CHECK(ls.e[i] == (i == 0 ? 0.0 : 1.0) - ls.y[i]);
            CHECK(i < 2 || ls.t[i] > ls.t[i - 1]);
            // The actuator delivers within its limits.
            CHECK(!r.saturation || (ls.u[i] >= r.uMin && ls.u[i] <= r.uMax));
        }
        if (!threw || out.frequencyRan)
            CHECK(ls.size() >= 3 && ls.t.back() >= s.Tmax);
    }
    if (out.frequencyRan && !threw) {
        const FrequencySeries &fs = out.frequency;
        CHECK(fs.size() == s.pointCount && fs.gain.size() == fs.size() &&
              fs.phase.size() == fs.size());
        CHECK(fs.w[0] == s.wmin);
        for (std::size_t k = 0; k < fs.size(); ++k) {
            CHECK(std::isfinite(fs.w[k]));
            CHECK(k == 0 || fs.w[k] >= fs.w[k - 1]);
            // The phase is a gap exactly where N(jω) = 0: -inf dB, or NaN when D(jω) = 0 too.
            const double g = fs.gain[k];
            CHECK(std::isnan(fs.phase[k]) == (std::isnan(g) || g == -INFINITY));
        }
    }
    return 0;
}
