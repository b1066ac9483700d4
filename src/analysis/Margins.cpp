#include "Margins.h"

#include "Delay.h"
#include "Poles.h"
#include "ReducedLoop.h"
#include "Roots.h"
#include "SimHarm.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace {
using complex = std::complex<double>;
constexpr double degPerRad = 180.0 / std::numbers::pi;

using Reduced = ReducedLoop;

// The open-loop gain and raw phase at ω as the charts have them.
struct Point {
    double gainDb, rawPhaseDeg;
};

Point response(const Coefficients &n, const Coefficients &d, double w) {
    if (n.empty())
        return {-INFINITY, NAN}; // L = 0
    Point p;
    SimHarm::Response(w, n.data(), std::uint32_t(n.size()), d.data(), std::uint32_t(d.size()),
                      p.gainDb, p.rawPhaseDeg);
    return p;
}

complex atJw(const Coefficients &c, double w, complex &derivative) {
    complex p;
    EvaluateWithDerivative(c, complex(0.0, w), p, derivative);
    return p;
}

complex atJw(const Coefficients &c, double w) {
    complex d;
    return atJw(c, w, d);
}

double rawPhaseDeg(const Reduced &r, double w) {
    return response(r.n, r.d, w).rawPhaseDeg;
}

// P(jω) = E(ω²) + jω·O(ω²): the even and odd parts as polynomials in x = ω².
void evenOdd(const Coefficients &c, Coefficients &e, Coefficients &o) {
    e.assign((c.size() + 1) / 2, 0.0);
    o.assign(c.size() / 2, 0.0);
    for (std::size_t i = 0; i < c.size(); ++i) {
        const double sign = (i / 2) % 2 ? -1.0 : 1.0;
        (i % 2 ? o : e)[i / 2] = sign * c[i];
    }
}

Coefficients plus(Coefficients a, const Coefficients &b, double sign) {
    if (a.size() < b.size())
        a.resize(b.size(), 0.0);
    for (std::size_t i = 0; i < b.size(); ++i)
        a[i] += sign * b[i];
    return a;
}

// |P(jω)|² = E² + x·O²
Coefficients squaredModulus(const Coefficients &e, const Coefficients &o) {
    Coefficients xo2 = Product(o, o);
    xo2.insert(xo2.begin(), 0.0);
    return plus(Product(e, e), xo2, 1.0);
}

// The positive real roots ω = √x of a polynomial in x, as starting points; none when they
// cannot be found.
Coefficients withoutRootsAtZero(Coefficients x) {
    TrimLeading(x);
    DivideByPower(x, LowOrder(x));
    return x;
}

std::optional<std::vector<double>> positiveRoots(const Coefficients &x) {
    std::vector<double> w;
    const auto roots = PolynomialRoots(withoutRootsAtZero(x));
    if (!roots)
        return std::nullopt;
    // A double root (a tangency) can come out as a pair just off the real axis.
    for (const complex &z : *roots)
        if (z.real() > 0.0 && std::fabs(z.imag()) <= 1e-6 * std::abs(z))
            w.push_back(std::sqrt(z.real()));
    return w;
}

// The polynomials in x = ω² whose positive roots start the crossovers' searches.
struct Crossings {
    Coefficients gain, phase;
};

Crossings crossings(const Reduced &r) {
    Coefficients en, on, ed, od;
    evenOdd(r.n, en, on);
    evenOdd(r.d, ed, od);
    Crossings x;
    // Gain crossovers: |N(jω)|² − |D(jω)|² = 0.
    x.gain = plus(squaredModulus(en, on), squaredModulus(ed, od), -1.0);
    TrimLeading(x.gain);
    // Phase crossovers: Im(N·conj D) = ω·(O_N·E_D − E_N·O_D) = 0 where Re(N·conj D) < 0.
    x.phase = plus(Product(on, ed), Product(en, od), -1.0);
    TrimLeading(x.phase);
    return x;
}

// What ComputeMargins solves: the denominator, for the open loop's unstable poles, and the
// crossings' polynomials.
std::vector<Coefficients> solved(const Reduced &r, const Crossings &x) {
    return {r.d, withoutRootsAtZero(x.gain), withoutRootsAtZero(x.phase)};
}

// Newton on a function of ω (value and derivative), evaluated on the polynomials themselves:
// the roots in x carry the cancellation of |N|² − |D|², these steps do not.
template <class F> double newton(double w, F f) {
    for (int iteration = 0; iteration < 30; ++iteration) {
        double value, slope;
        f(w, value, slope);
        if (value == 0.0 || !(slope != 0.0) || !std::isfinite(value))
            break;
        double step = value / slope;
        step = std::clamp(step, -0.5 * w, 0.5 * w);
        w -= step;
        if (std::fabs(step) <= 1e-15 * w)
            break;
    }
    return w;
}

// ln|L|² and its derivative in ω: d/dω ln|P(jω)|² = −2·Im(P'/P).
void logGain(const Reduced &r, double w, double &value, double &slope) {
    complex dn, dd;
    const complex n = atJw(r.n, w, dn), d = atJw(r.d, w, dd);
    value = std::log(std::norm(n)) - std::log(std::norm(d));
    slope = -2.0 * (dn / n).imag() + 2.0 * (dd / d).imag();
}

// arg L − 180° brought into (−180°, 180°], and its derivative: d/dω arg P(jω) = Re(P'/P).
void phaseFromCritical(const Reduced &r, double w, double &value, double &slope) {
    complex dn, dd;
    const complex n = atJw(r.n, w, dn), d = atJw(r.d, w, dd);
    value = std::remainder(std::arg(n * std::conj(d)) - std::numbers::pi, 2 * std::numbers::pi);
    slope = (dn / n).real() - (dd / d).real();
}

// Sorted, with the copies a double root leaves merged.
void sortUnique(std::vector<double> &w) {
    std::sort(w.begin(), w.end());
    w.erase(std::unique(w.begin(), w.end(), [](double a, double b) { return b - a <= 1e-9 * b; }),
            w.end());
}

double unwrappedPhase(const Reduced &r, const OpenLoop &loop, const FrequencySeries &sweep,
                      double w) {
    std::size_t nearest = sweep.size();
    double distance = INFINITY;
    for (std::size_t k = 0; k < sweep.size(); ++k) {
        if (!std::isfinite(sweep.gain[k]) || !std::isfinite(sweep.phase[k]) || !(sweep.w[k] > 0))
            continue;
        const double dk = std::fabs(std::log(w / sweep.w[k]));
        if (dk < distance)
            distance = dk, nearest = k;
    }
    // The delay's phase is exact: the rational part alone is followed, and the delay's added
    // at w.
    const double tau = loop.delay;
    if (nearest == sweep.size()) {
        SimHarm fresh(loop.numerator.data(), loop.numerator.count, loop.denominator.data(),
                      loop.denominator.count);
        double gain, phase;
        fresh.Evaluate(w, gain, phase);
        return tau > 0.0 ? phase - DelayPhaseDeg(w, tau) : phase;
    }
    // Steps of a quarter of the grid's own ratio at most, so the phase turns less between two
    // of them than between two grid points.
    const double gridStep =
        sweep.size() > 1
            ? std::fabs(std::log(sweep.w.back() / sweep.w.front())) / double(sweep.size() - 1)
            : 0.1;
    const int steps =
        int(std::clamp(std::ceil(distance / (0.25 * std::max(gridStep, 1e-6))), 1.0, 4096.0));
    const double from = std::log(sweep.w[nearest]), to = std::log(w);
    double phase = sweep.phase[nearest];
    if (tau > 0.0)
        phase += DelayPhaseDeg(sweep.w[nearest], tau);
    for (int i = 1; i <= steps; ++i) {
        const double wi = i == steps ? w : std::exp(from + (to - from) * i / steps);
        const double raw = rawPhaseDeg(r, wi);
        if (std::isfinite(raw))
            phase = raw + 360.0 * std::nearbyint((phase - raw) / 360.0);
    }
    return tau > 0.0 ? phase - DelayPhaseDeg(w, tau) : phase;
}

// std::nearbyint in the default rounding, without a library call: below 2^52 adding 2^52
// rounds to an integer, halves to even, and the sign is put back (−0.3 gives −0).
double nearestInteger(double x) {
    constexpr double big = 4503599627370496.0; // 2^52
    const double a = std::fabs(x);
    if (!(a < big))
        return x; // already whole, or not finite
    return std::copysign((a + big) - big, x);
}

// L(jω)·e^(−jωτ), exactly.
complex delayedAt(const Reduced &r, double w, double tau) {
    return atJw(r.n, w) / atJw(r.d, w) * std::polar(1.0, -w * tau);
}

// The exact phase in degrees minus `line`, its rational part on the branch nearest to
// `rationalNear`, and its derivative in ω.
void delayedPhaseFrom(const Reduced &r, double tau, double w, double rationalNear, double line,
                      double &value, double &slope) {
    complex dn, dd;
    const complex n = atJw(r.n, w, dn), d = atJw(r.d, w, dd);
    const double raw = std::arg(n * std::conj(d)) * degPerRad;
    value =
        raw + 360.0 * nearestInteger((rationalNear - raw) / 360.0) - DelayPhaseDeg(w, tau) - line;
    slope = ((dn / n).real() - (dd / d).real() - tau) * degPerRad;
}

// Behind a delay the phase crossovers solve arg L(jω) − ω·τ = −180° + k·360°, a transcendental
// equation with a root every 2π/τ or so at high ω: every one inside the sweep, bracketed on the
// sweep's grid taken twice finer (the rational phase followed on it, the delay's exact),
// each refined by Newton kept inside its bracket.
struct DelayedCrossing {
    double w, line;
};

// A bound on the work: τ = 1000 s swept to 1000 rad/s has 159 154 of them, and a sweep may go
// much further.
constexpr std::size_t mostDelayedCrossovers = std::size_t(1) << 18;

std::vector<DelayedCrossing> delayedPhaseCrossings(const Reduced &r, double tau,
                                                   const FrequencySeries &sweep) {
    std::vector<DelayedCrossing> found;
    if (sweep.size() < 2 || !(sweep.w.front() > 0.0))
        return found;
    constexpr int split = 2;
    const std::size_t points = (sweep.size() - 1) * split + 1;
    // The grid follows from the sweep's ends alone: a drag keeps the one of the move before.
    thread_local struct {
        double front = 0.0, back = 0.0;
        std::vector<double> w;
    } grid;
    if (!(grid.w.size() == points && grid.front == sweep.w.front() &&
          grid.back == sweep.w.back())) {
        const double lo = std::log(sweep.w.front()), hi = std::log(sweep.w.back());
        grid.w.resize(points);
        for (std::size_t j = 0; j < points; ++j)
            grid.w[j] = j + 1 == points ? sweep.w.back()
                                        : std::exp(lo + (hi - lo) * double(j) / double(points - 1));
        grid.front = sweep.w.front(), grid.back = sweep.w.back();
    }
    // The phase alone, from one product, on the grid twice the sweep's; in passes, the
    // arctangents back to back (a libm call may overwrite every vector register).
    std::vector<double> re(points), im(points), raws(points);
    for (std::size_t j = 0; j < points; ++j) {
        double rN, iN, rD, iD;
        SimHarm::PolyAtJw(grid.w[j], r.n.data(), std::uint32_t(r.n.size()), rN, iN);
        SimHarm::PolyAtJw(grid.w[j], r.d.data(), std::uint32_t(r.d.size()), rD, iD);
        re[j] = rN * rD + iN * iD, im[j] = iN * rD - rN * iD;
    }
    for (std::size_t j = 0; j < points; ++j)
        // Out of range or vanished in the product: the scaled evaluation's phase.
        raws[j] = std::isfinite(re[j]) && std::isfinite(im[j]) && (re[j] != 0.0 || im[j] != 0.0)
                      ? std::atan2(im[j], re[j]) * degPerRad
                      : rawPhaseDeg(r, grid.w[j]);
    double rational = NAN, previousW = 0.0, previousPhase = NAN;
    for (std::size_t j = 0; j < points; ++j) {
        const double w = grid.w[j], raw = raws[j];
        if (!std::isfinite(raw)) {
            previousPhase = NAN;
            continue;
        }
        const double previousRational = rational;
        rational =
            std::isfinite(rational) ? raw + 360.0 * nearestInteger((rational - raw) / 360.0) : raw;
        const double phase = rational - DelayPhaseDeg(w, tau);
        if (std::isfinite(previousPhase)) {
            // The lines −180 + k·360 in [lower, upper): one root each where the phase is
            // monotonic between two points.
            const double lower = std::min(previousPhase, phase),
                         upper = std::max(previousPhase, phase);
            const bool falling = phase < previousPhase;
            const auto rationalAt = [&](double x) {
                return previousRational +
                       (rational - previousRational) * (x - previousW) / (w - previousW);
            };
            for (double k = std::ceil((lower + 180.0) / 360.0);
                 - 180.0 + 360.0 * k < upper && found.size() < mostDelayedCrossovers; ++k) {
                const double line = -180.0 + 360.0 * k;
                const double t = (line - previousPhase) / (phase - previousPhase);
                double a = previousW, b = w, x = previousW + t * (w - previousW);
                for (int iteration = 0; iteration < 60; ++iteration) {
                    double value, slope;
                    delayedPhaseFrom(r, tau, x, rationalAt(x), line, value, slope);
                    if (value == 0.0)
                        break;
                    // Falling through the line, the phase is above it before the root.
                    if ((value > 0.0) == falling)
                        a = x;
                    else
                        b = x;
                    double next = slope != 0.0 ? x - value / slope : NAN;
                    if (!(next > a && next < b))
                        next = 0.5 * (a + b);
                    const bool done = std::fabs(next - x) <= 1e-15 * x;
                    x = next;
                    if (done)
                        break;
                }
                found.push_back({x, line});
            }
        }
        previousW = w;
        previousPhase = phase;
    }
    // Falling through several lines between two points gives them in descending ω.
    std::sort(found.begin(), found.end(),
              [](const DelayedCrossing &a, const DelayedCrossing &b) { return a.w < b.w; });
    return found;
}

Crossover makeCrossover(const Reduced &r, const OpenLoop &loop, const FrequencySeries &sweep,
                        double w, bool gainKind) {
    Crossover c;
    c.w = w;
    c.gainDb = response(r.n, r.d, w).gainDb;
    c.phaseDeg = unwrappedPhase(r, loop, sweep, w);
    c.criticalPhase =
        gainKind ? -180.0 : -180.0 + 360.0 * std::nearbyint((c.phaseDeg + 180.0) / 360.0);
    c.margin = gainKind ? c.phaseDeg + 180.0 : -c.gainDb;
    c.inSweep =
        !sweep.w.empty() && w >= sweep.w.front() * (1 - 1e-12) && w <= sweep.w.back() * (1 + 1e-12);
    return c;
}

Margin worst(const std::vector<Crossover> &list, bool signedMinimum) {
    Margin m;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double v = list[i].margin;
        if (m.index < 0 || (signedMinimum ? v < m.value : std::fabs(v) < std::fabs(m.value)))
            m = {MarginState::Defined, v, list[i].w, int(i)};
    }
    return m;
}

// L(0) finite and negative: the locus starts on a −180° line, a phase crossover that the roots
// in ω² leave out with the root x = 0.
std::optional<Crossover> crossoverAtZero(const Reduced &r, const OpenLoop &loop,
                                         const FrequencySeries &sweep) {
    if (r.n.empty() || r.n[0] == 0.0 || r.d[0] == 0.0 || !(r.n[0] / r.d[0] < 0.0))
        return std::nullopt;
    Crossover c;
    c.gainDb = 20.0 * std::log10(std::fabs(r.n[0] / r.d[0]));
    // On the branch of the sweep's first point, followed down towards ω = 0.
    const double near = sweep.w.empty() || !(sweep.w.front() > 0) ? 1e-9 : sweep.w.front() * 1e-9;
    const double phase = unwrappedPhase(r, loop, sweep, near);
    c.phaseDeg = c.criticalPhase = -180.0 + 360.0 * std::nearbyint((phase + 180.0) / 360.0);
    c.margin = -c.gainDb;
    return c;
}

// The highest value of f on [lo, hi], where it has a single peak, by golden-section search (on
// ln ω here): where it is and the value there.
struct Peak {
    double x, value;
};

template <class F> Peak goldenMaximum(double lo, double hi, F f) {
    const double invPhi = (std::sqrt(5.0) - 1.0) / 2.0;
    double x1 = hi - invPhi * (hi - lo), x2 = lo + invPhi * (hi - lo);
    double f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < 60 && hi - lo > 1e-13 * std::max(1.0, std::fabs(hi)); ++i) {
        if (f1 < f2) {
            lo = x1, x1 = x2, f1 = f2;
            x2 = lo + invPhi * (hi - lo), f2 = f(x2);
        } else {
            hi = x2, x2 = x1, f2 = f1;
            x1 = hi - invPhi * (hi - lo), f1 = f(x1);
        }
    }
    return {f1 > f2 ? x1 : x2, std::max(f1, f2)};
}

// Open-loop poles right of the imaginary axis, by the closed loop's own tolerance; −1 when the
// roots cannot be found.
int unstablePoles(const Reduced &r) {
    const auto roots = PolynomialRoots(r.d);
    if (!roots)
        return -1;
    return int(std::count_if(roots->begin(), roots->end(), [](const complex &z) {
        return z.real() > axisTolerance * std::abs(z);
    }));
}

// A pulsation where L can be evaluated, for the cases with no crossover.
complex sample(const Reduced &r) {
    for (double w : {1.0, 0.7, 1.3, 10.0, 0.1}) {
        const complex d = atJw(r.d, w);
        if (d != 0.0)
            return atJw(r.n, w) / d;
    }
    return 0.0;
}
// τ_m = PM / ω_c, the phase margin in radians, brought into (−180°, 180°], over the gain
// crossover's pulsation: the smallest over the crossovers.
Margin delayMargin(const StabilityMargins &m) {
    Margin d;
    d.state = m.phaseMargin.state;
    for (std::size_t i = 0; i < m.gainCrossovers.size(); ++i) {
        const Crossover &c = m.gainCrossovers[i];
        const double tm = std::remainder(c.margin, 360.0) / degPerRad / c.w;
        if (d.index < 0 || tm < d.value)
            d = {MarginState::Defined, tm, c.w, int(i)};
    }
    return d;
}
} // namespace

double UnwrappedPhaseAt(const OpenLoop &loop, const FrequencySeries &sweep, double w) {
    const Reduced r = ReduceOpenLoop(loop);
    return r.usable ? unwrappedPhase(r, loop, sweep, w) : NAN;
}

std::vector<double> DelayedPhaseCrossovers(const OpenLoop &loop, const FrequencySeries &sweep) {
    const Reduced r = ReduceOpenLoop(loop);
    if (!r.usable || r.n.empty() || !(loop.delay > 0.0))
        return {};
    std::vector<double> found;
    for (const DelayedCrossing &x : delayedPhaseCrossings(r, loop.delay, sweep))
        found.push_back(x.w);
    sortUnique(found);
    return found;
}

std::vector<Coefficients> MarginPolynomials(const OpenLoop &loop) {
    const Reduced r = ReduceOpenLoop(loop);
    if (!r.usable)
        return {};
    if (r.n.empty())
        return {r.d};
    return solved(r, crossings(r));
}

StabilityMargins ComputeMargins(const OpenLoop &loop, const FrequencySeries &sweep) {
    StabilityMargins result;
    const Reduced r = ReduceOpenLoop(loop);
    if (!r.usable)
        return result;
    if (r.n.empty()) {
        result.unstableOpenLoopPoles = unstablePoles(r);
        result.phaseMargin.state = result.gainMargin.state = MarginState::Undefined;
        return result;
    }
    const Crossings x = crossings(r);
    const Coefficients &a = x.gain, &b = x.phase;
    // At high degree each of the three solves costs tens of milliseconds: side by side.
    const SolvesAhead ahead = SolveAhead(solved(r, x));

    result.unstableOpenLoopPoles = unstablePoles(r);
    if (a.empty()) {
        result.phaseMargin.state = MarginState::Undefined; // |L| = 1 at every pulsation
    } else if (const auto starts = positiveRoots(a)) {
        std::vector<double> found;
        for (double w : *starts) {
            w = newton(w, [&r](double x, double &v, double &s) { logGain(r, x, v, s); });
            double value, slope;
            logGain(r, w, value, slope);
            if (std::isfinite(w) && w > 0.0 && std::fabs(value) <= 1e-8)
                found.push_back(w);
        }
        sortUnique(found);
        for (double w : found)
            result.gainCrossovers.push_back(makeCrossover(r, loop, sweep, w, true));
        result.phaseMargin = worst(result.gainCrossovers, true);
        if (result.gainCrossovers.empty())
            result.phaseMargin.state =
                std::abs(sample(r)) < 1.0 ? MarginState::Infinite : MarginState::Undefined;
    }

    if (loop.delay > 0.0) {
        result.delay = loop.delay;
        if (const auto zero = crossoverAtZero(r, loop, sweep))
            result.phaseCrossovers.push_back(*zero);
        // Each on the line it was solved on: the exact phase is that line there.
        for (const DelayedCrossing &x : delayedPhaseCrossings(r, loop.delay, sweep)) {
            if (!result.phaseCrossovers.empty() &&
                x.w - result.phaseCrossovers.back().w <= 1e-9 * x.w)
                continue; // a root on a grid point, found from both sides
            Crossover c;
            c.w = x.w;
            c.gainDb = SimHarm::GainDb(x.w, r.n.data(), std::uint32_t(r.n.size()), r.d.data(),
                                       std::uint32_t(r.d.size()));
            c.phaseDeg = c.criticalPhase = x.line;
            c.margin = -c.gainDb;
            c.inSweep = true;
            result.phaseCrossovers.push_back(c);
        }
        result.gainMargin = worst(result.phaseCrossovers, false);
        if (result.phaseCrossovers.empty())
            result.gainMargin.state = MarginState::NotAvailable; // none inside the sweep
        result.delayMargin = delayMargin(result);
    } else if (b.empty()) {
        result.gainMargin.state =
            sample(r).real() < 0.0 ? MarginState::Undefined : MarginState::Infinite;
    } else if (const auto starts = positiveRoots(b)) {
        std::vector<double> found;
        for (double w : *starts) {
            if (!((atJw(r.n, w) * std::conj(atJw(r.d, w))).real() < 0.0))
                continue; // L real and positive: the phase is at 0 + k·360
            w = newton(w, [&r](double x, double &v, double &s) { phaseFromCritical(r, x, v, s); });
            double value, slope;
            phaseFromCritical(r, w, value, slope);
            if (std::isfinite(w) && w > 0.0 && std::fabs(value) <= 1e-8)
                found.push_back(w);
        }
        sortUnique(found);
        if (const auto zero = crossoverAtZero(r, loop, sweep))
            result.phaseCrossovers.push_back(*zero);
        for (double w : found)
            result.phaseCrossovers.push_back(makeCrossover(r, loop, sweep, w, false));
        result.gainMargin = worst(result.phaseCrossovers, false);
        if (result.phaseCrossovers.empty())
            result.gainMargin.state = MarginState::Infinite;
    }
    return result;
}

namespace {
std::string stateText(MarginState state) {
    switch (state) {
    case MarginState::Infinite:
        return "∞";
    case MarginState::Undefined:
        return "non définie";
    case MarginState::NotAvailable:
        return "non disponible";
    case MarginState::Defined:
        break;
    }
    return {};
}

std::string undefinedLine(const char *name, MarginState state) {
    return std::string(name) + (state == MarginState::Infinite ? " = " : " : ") + stateText(state);
}

std::string others(const std::vector<Crossover> &list, int shown, const char *unit,
                   const NumberFormat &format) {
    std::string text;
    for (int i = 0; i < int(list.size()); ++i) {
        if (i == shown)
            continue;
        text += (text.empty() ? "" : " ; ") + format(list[i].margin) + unit + " à " +
                format(list[i].w) + " rad/s";
    }
    return text;
}
} // namespace

std::vector<std::string> MarginLines(const StabilityMargins &m, const NumberFormat &format) {
    std::vector<std::string> lines;
    const Margin &pm = m.phaseMargin, &gm = m.gainMargin;
    if (pm.state == MarginState::Defined) {
        lines.push_back("MP = " + format(pm.value) + "° à " + format(pm.w) + " rad/s");
        if (m.gainCrossovers.size() > 1)
            lines.push_back("Autres coupures : " + others(m.gainCrossovers, pm.index, "°", format));
    } else {
        lines.push_back(undefinedLine("MP", pm.state));
    }
    if (gm.state == MarginState::Defined) {
        lines.push_back("MG = " + format(gm.value) + " dB à " + format(gm.w) + " rad/s");
        // Behind a delay they never end, one every 2π/τ or so: not listed.
        if (m.phaseCrossovers.size() > 1 && !(m.delay > 0.0))
            lines.push_back("Autres à " + format(-180.0) +
                            "° : " + others(m.phaseCrossovers, gm.index, " dB", format));
    } else {
        lines.push_back(undefinedLine("MG", gm.state));
    }
    if (m.delay > 0.0) {
        const Margin &dm = m.delayMargin;
        lines.push_back(dm.state == MarginState::Defined
                            ? "Marge de retard = " + format(dm.value) + " s"
                            : undefinedLine("Marge de retard", dm.state));
    }
    if (const int n = m.unstableOpenLoopPoles; n > 0) {
        lines.push_back("Boucle ouverte instable (" + std::to_string(n) +
                        (n > 1 ? " pôles" : " pôle") + " à partie réelle > 0) :");
        lines.push_back("marges à lire avec le critère de Nyquist");
    }
    return lines;
}

Resonance ComputeResonance(const OpenLoop &loop, const FrequencySeries &sweep) {
    Resonance res;
    const Reduced r = ReduceOpenLoop(loop);
    if (!r.usable || r.n.empty() || sweep.size() == 0)
        return res; // without an open loop T = 0: nothing to resonate
    // |T| = |L|/|1 + L| in dB from the chart's own values, through m = min(|L|, 1/|L|), so that
    // no gain a double can hold in dB overflows: |T|² = min(|L|², 1)/(1 + 2·m·cos φ + m²).
    std::size_t best = sweep.size();
    double bestDb = -INFINITY;
    for (std::size_t k = 0; k < sweep.size(); ++k) {
        const double g = sweep.gain[k], phi = sweep.phase[k] / degPerRad;
        if (std::isnan(g) || std::isnan(phi))
            continue;
        double tDb = -INFINITY; // L = 0
        if (g != -INFINITY) {
            const double m = std::pow(10.0, -std::fabs(g) / 20.0);
            const double denominator = 1.0 + 2.0 * m * std::cos(phi) + m * m;
            tDb = denominator > 0.0 ? std::min(g, 0.0) - 10.0 * std::log10(denominator) : INFINITY;
        }
        if (tDb > bestDb || best == sweep.size())
            bestDb = tDb, best = k;
    }
    if (best == sweep.size())
        return res;
    res.w = sweep.w[best];
    if (bestDb == INFINITY) {
        res.state = ResonanceState::Infinite;
    } else if (best == 0 || best + 1 == sweep.size()) {
        res.state = ResonanceState::AtEdge;
    } else {
        // On N/(N + D) in dB, between the neighbours.
        const Coefficients sum = plus(r.n, r.d, 1.0);
        const double tau = loop.delay;
        const Peak peak =
            goldenMaximum(std::log(sweep.w[best - 1]), std::log(sweep.w[best + 1]), [&](double lw) {
                if (tau > 0.0) {
                    const complex l = delayedAt(r, std::exp(lw), tau);
                    return 20.0 * std::log10(std::abs(l) / std::abs(1.0 + l));
                }
                return response(r.n, sum, std::exp(lw)).gainDb;
            });
        if (peak.value >= bestDb) {
            res.w = std::exp(peak.x);
            bestDb = peak.value;
        }
        res.state = std::isfinite(bestDb) ? ResonanceState::Peak : ResonanceState::Infinite;
    }
    res.gainDb = bestDb;
    res.openLoopGainDb = response(r.n, r.d, res.w).gainDb;
    res.openLoopPhaseDeg = unwrappedPhase(r, loop, sweep, res.w);
    return res;
}

std::string ResonanceLine(const Resonance &res, const NumberFormat &format) {
    switch (res.state) {
    case ResonanceState::Peak:
        return "Résonance : Q = " + format(res.gainDb) + " dB à ω = " + format(res.w) + " rad/s";
    case ResonanceState::AtEdge:
        return "Résonance : aucune dans la plage (gain maximal en boucle fermée " +
               format(res.gainDb) + " dB à ω = " + format(res.w) + " rad/s)";
    case ResonanceState::Infinite:
        return "Résonance : Q = ∞ à ω = " + format(res.w) + " rad/s";
    case ResonanceState::NotAvailable:
        break;
    }
    return "Résonance : non disponible";
}

ModulusMargin ComputeModulusMargin(const OpenLoop &loop, const FrequencySeries &sweep) {
    ModulusMargin mm;
    const Reduced r = ReduceOpenLoop(loop);
    if (!r.usable || sweep.size() == 0)
        return mm;
    // 20·log10 |1 + L| from the chart's values, with m = min(|L|, 1/|L|) as for the resonance:
    // |1 + L|² = max(|L|², 1)·(1 + 2·m·cos φ + m²).
    std::size_t best = sweep.size();
    double bestDb = INFINITY;
    for (std::size_t k = 0; k < sweep.size(); ++k) {
        const double g = sweep.gain[k], phi = sweep.phase[k] / degPerRad;
        if (std::isnan(g) || (std::isnan(phi) && g != -INFINITY))
            continue;
        double db = 0.0; // L = 0
        if (g != -INFINITY) {
            const double m = std::pow(10.0, -std::fabs(g) / 20.0);
            const double sum = 1.0 + 2.0 * m * std::cos(phi) + m * m;
            db = sum > 0.0 ? std::max(g, 0.0) + 10.0 * std::log10(sum) : -INFINITY;
        }
        if (db < bestDb || best == sweep.size())
            bestDb = db, best = k;
    }
    if (best == sweep.size())
        return mm;
    mm.w = sweep.w[best];
    mm.state = best == 0 || best + 1 == sweep.size() ? ModulusState::AtEdge : ModulusState::Minimum;
    if (mm.state == ModulusState::Minimum && bestDb != -INFINITY) {
        // On (N + D)/D in dB, between the neighbours.
        const Coefficients sum = plus(r.n, r.d, 1.0);
        const double tau = loop.delay;
        const Peak dip =
            goldenMaximum(std::log(sweep.w[best - 1]), std::log(sweep.w[best + 1]), [&](double lw) {
                if (tau > 0.0)
                    return -20.0 * std::log10(std::abs(1.0 + delayedAt(r, std::exp(lw), tau)));
                return -response(sum, r.d, std::exp(lw)).gainDb;
            });
        if (-dip.value <= bestDb) {
            mm.w = std::exp(dip.x);
            bestDb = -dip.value;
        }
    }
    mm.value = std::pow(10.0, bestDb / 20.0);
    const complex d = atJw(r.d, mm.w);
    mm.touch = d != 0.0 ? atJw(r.n, mm.w) / d : complex(NAN, NAN);
    if (loop.delay > 0.0)
        mm.touch *= std::polar(1.0, -mm.w * loop.delay);
    return mm;
}

std::string ModulusMarginLine(const ModulusMargin &mm, const NumberFormat &format) {
    switch (mm.state) {
    case ModulusState::Minimum:
        return "ΔM = " + format(mm.value) + " à " + format(mm.w) + " rad/s";
    case ModulusState::AtEdge:
        return "ΔM = " + format(mm.value) + " à " + format(mm.w) + " rad/s (bord de la plage)";
    case ModulusState::NotAvailable:
        break;
    }
    return "ΔM : non disponible";
}

ClosedLoopValue ClosedLoopAt(double openLoopGainDb, double openLoopPhaseDeg) {
    const complex l =
        std::polar(std::pow(10.0, openLoopGainDb / 20.0), openLoopPhaseDeg / degPerRad);
    const complex onePlus = 1.0 + l;
    return {openLoopGainDb - 20.0 * std::log10(std::abs(onePlus)),
            openLoopPhaseDeg - std::arg(onePlus) * degPerRad};
}
