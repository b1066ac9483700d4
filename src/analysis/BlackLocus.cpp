#include "BlackLocus.h"

#include "Delay.h"
#include "Roots.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {
using complex = std::complex<double>;
constexpr double degPerRad = 180.0 / std::numbers::pi;

struct Sample {
    double w, gain, phase;
};

bool finite(const Sample &s) {
    return std::isfinite(s.w) && std::isfinite(s.gain) && std::isfinite(s.phase);
}

class Refiner {
public:
    Refiner(const OpenLoop &loop, double phaseStep, double gainStep, FrequencySeries &out)
        : n(loop.numerator.data(), loop.numerator.data() + loop.numerator.count),
          d(loop.denominator.data(), loop.denominator.data() + loop.denominator.count),
          tau(loop.delay), maxPhase(phaseStep), maxGain(gainStep), out(out) {}

    // The points strictly between a and b, in ascending ω.
    void between(const Sample &a, const Sample &b, int depth) {
        if (depth >= locusHalvings || out.size() >= maxLocusPoints)
            return;
        if (std::fabs(b.phase - a.phase) <= maxPhase && std::fabs(b.gain - a.gain) <= maxGain)
            return;
        const Sample m = at(std::sqrt(a.w * b.w), a, b);
        if (!finite(m))
            return;
        between(a, m, depth + 1);
        push(m);
        between(m, b, depth + 1);
    }

    void push(const Sample &s) {
        out.w.push_back(s.w);
        out.gain.push_back(s.gain);
        out.phase.push_back(s.phase);
    }

private:
    // L(jω), its phase put on the branch nearest to `near`: the interval's mean phase, within
    // 180° of the true one while the interval turns by less than a full turn.
    // Behind a delay the rational part alone is put on its branch, the delay's phase exact.
    Sample at(double w, const Sample &a, const Sample &b) const {
        complex pn, pd, dn, dd;
        EvaluateWithDerivative(n, complex(0.0, w), pn, dn);
        EvaluateWithDerivative(d, complex(0.0, w), pd, dd);
        const double gain = 20.0 * (std::log10(std::abs(pn)) - std::log10(std::abs(pd)));
        const double raw = std::arg(pn * std::conj(pd)) * degPerRad;
        if (tau > 0.0) {
            const double near =
                0.5 * (a.phase + DelayPhaseDeg(a.w, tau) + b.phase + DelayPhaseDeg(b.w, tau));
            return {w, gain,
                    raw + 360.0 * std::nearbyint((near - raw) / 360.0) - DelayPhaseDeg(w, tau)};
        }
        const double near = 0.5 * (a.phase + b.phase);
        return {w, gain, raw + 360.0 * std::nearbyint((near - raw) / 360.0)};
    }

    Coefficients n, d;
    double tau;
    double maxPhase, maxGain;
    FrequencySeries &out;
};
} // namespace

FrequencySeries RefinedLocus(const OpenLoop &loop, const FrequencySeries &sweep) {
    FrequencySeries out;
    const std::size_t count = sweep.size();
    double phaseLo = INFINITY, phaseHi = -INFINITY, gainLo = INFINITY, gainHi = -INFINITY;
    for (std::size_t i = 0; i < count; ++i) {
        if (!finite({sweep.w[i], sweep.gain[i], sweep.phase[i]}))
            continue;
        phaseLo = std::min(phaseLo, sweep.phase[i]), phaseHi = std::max(phaseHi, sweep.phase[i]);
        gainLo = std::min(gainLo, sweep.gain[i]), gainHi = std::max(gainHi, sweep.gain[i]);
    }
    const auto step = [](double lo, double hi) {
        return hi > lo ? (hi - lo) * locusStepFraction : INFINITY;
    };
    Refiner refine(loop, step(phaseLo, phaseHi), step(gainLo, gainHi), out);
    const bool evaluable = loop.denominator.count > 0 && loop.numerator.count > 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Sample s{sweep.w[i], sweep.gain[i], sweep.phase[i]};
        if (i > 0 && evaluable) {
            const Sample previous{sweep.w[i - 1], sweep.gain[i - 1], sweep.phase[i - 1]};
            if (finite(previous) && finite(s) && previous.w > 0 && s.w > previous.w)
                refine.between(previous, s, 0);
        }
        refine.push(s);
    }
    return out;
}

std::vector<LocusMark> DecadeMarks(const FrequencySeries &locus) {
    std::vector<LocusMark> marks;
    if (locus.size() < 2 || !(locus.w.front() > 0) || !(locus.w.back() > locus.w.front()))
        return marks;
    const int first = int(std::ceil(std::log10(locus.w.front()) - 1e-12));
    const int last = int(std::floor(std::log10(locus.w.back()) + 1e-12));
    std::size_t i = 1;
    for (int k = first; k <= last; ++k) {
        const double w = std::pow(10.0, k);
        while (i + 1 < locus.size() && locus.w[i] < w)
            ++i;
        const double w0 = locus.w[i - 1], w1 = locus.w[i];
        if (!(w0 > 0) || !(w1 > w0))
            continue;
        const double t = std::clamp(std::log(w / w0) / std::log(w1 / w0), 0.0, 1.0);
        const double phase = locus.phase[i - 1] + t * (locus.phase[i] - locus.phase[i - 1]);
        const double gain = locus.gain[i - 1] + t * (locus.gain[i] - locus.gain[i - 1]);
        if (std::isfinite(phase) && std::isfinite(gain))
            marks.push_back({w, phase, gain});
    }
    return marks;
}

std::optional<BlackView> DelayedBlackView(const FrequencySeries &sweep,
                                          const StabilityMargins &margins) {
    if (!(margins.delay > 0.0))
        return std::nullopt;
    double leftmost = -180.0;
    for (const Crossover &c : margins.gainCrossovers)
        if (c.inSweep && std::isfinite(c.phaseDeg))
            leftmost = std::min(leftmost, c.phaseDeg);
    const Margin &gm = margins.gainMargin;
    if (gm.state == MarginState::Defined && gm.index >= 0 &&
        std::size_t(gm.index) < margins.phaseCrossovers.size()) {
        const Crossover &c = margins.phaseCrossovers[std::size_t(gm.index)];
        if (c.inSweep && std::isfinite(c.phaseDeg))
            leftmost = std::min(leftmost, c.phaseDeg);
    }
    BlackView v{leftmost - 360.0, -180.0, 0.0, 0.0};
    bool beyond = false;
    const auto take = [&v](double gain) {
        v.gainLow = std::min(v.gainLow, gain);
        v.gainHigh = std::max(v.gainHigh, gain);
    };
    for (std::size_t k = 0; k < sweep.size(); ++k) {
        const double phase = sweep.phase[k], gain = sweep.gain[k];
        if (!std::isfinite(phase) || !std::isfinite(gain))
            continue;
        if (phase >= v.phaseLow) {
            v.phaseHigh = std::max(v.phaseHigh, phase);
            take(gain);
            continue;
        }
        beyond = true;
        // Where the line to the previous dot leaves through the left edge.
        if (k > 0 && std::isfinite(sweep.phase[k - 1]) && std::isfinite(sweep.gain[k - 1]) &&
            sweep.phase[k - 1] > v.phaseLow) {
            const double t = (v.phaseLow - sweep.phase[k - 1]) / (phase - sweep.phase[k - 1]);
            take(sweep.gain[k - 1] + t * (gain - sweep.gain[k - 1]));
        }
    }
    if (!beyond)
        return std::nullopt;
    if (!(v.gainHigh - v.gainLow > 1e-9))
        v.gainLow -= 0.5, v.gainHigh += 0.5; // |L| = 1 throughout: as a flat range is centred
    return v;
}
