#include "SimLoop.h"

#include "Errors.h"
#include "Noise.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

bool LoopRealism::active() const {
    return disturbance != 0.0 || noiseSigma != 0.0 || saturation || b != 1.0 || c != 1.0 ||
           setPoint != SetPoint::Step;
}

namespace {
template <class F> void forEachSeries(LoopSeries &out, F f) {
    for (std::vector<double> *series :
         {&out.t, &out.y, &out.u, &out.e, &out.demand, &out.measurement})
        f(*series);
}
} // namespace

void LoopSeries::clear() {
    forEachSeries(*this, [](std::vector<double> &v) { v.clear(); });
}

double AutomaticTrackingTime(double wi, double wd, double N) {
    if (wi > 0.0 && wd > 0.0 && N != 0.0)
        return 1.0 / std::sqrt(wi * wd);
    if (wi > 0.0)
        return 1.0 / wi;
    return 1.0;
}

namespace {
// The loop's state: the plant's canonical states z[0..np−1], then the integral and the
// derivative filter.
struct LoopModel {
    int np = 0;
    std::vector<double> a; // monic plant denominator, a[0..np−1]
    std::vector<double> C; // y = C·z + D·(u + d)
    double D = 0.0;
    double K = 0.0, KN = 0.0, g = 0.0, wi = 0.0, Nwd = 0.0, b = 1.0, c = 1.0;
    bool saturation = false;
    double uMin = 0.0, uMax = 0.0;
    AntiWindup antiWindup = AntiWindup::None;
    double tracking = 0.0; // 1/(K·Tt) for back-calculation, 0 when it has no integral to pull
    bool delayed = false;  // the plant is driven by its input of τ earlier, `lagged`

    struct Signals {
        double y, ym, v, u;
    };

    // The loop's algebraic part at state X, with the set point r, the disturbance d and the
    // noise n. With a direct term, y depends on u and u on y: v = v0 − g·D·u, solved for u
    // before the limits (1 + g·D ≠ 0); for 1 + g·D > 0 the limited solution is sat of that.
    template <int NP>
    [[gnu::always_inline]] Signals evaluate(const double *X, double r, double d, double n) const {
        const int np = NP ? NP : this->np;
        const double *c_ = C.data();
        double y0 = D * d;
        for (int i = 0; i < np; ++i)
            y0 += c_[i] * X[i];
        const double xi = X[np], xf = X[np + 1];
        const double ym0 = y0 + n;
        const double v0 = K * (b * r - ym0) + K * xi + KN * (c * r - ym0 - xf);
        Signals s;
        if (D == 0.0) {
            s.v = v0;
            s.u = limit(v0);
            s.y = y0;
        } else {
            const double free = v0 / (1.0 + g * D);
            s.u = limit(free);
            s.v = s.u == free ? free : v0 - g * D * s.u;
            s.y = y0 + D * s.u;
        }
        s.ym = s.y + n;
        return s;
    }

    // Behind a delay the direct term reads the past input: no loop to solve at the instant.
    template <int NP>
    [[gnu::always_inline]] Signals evaluateDelayed(const double *X, double r, double n,
                                                   double lagged) const {
        const int np = NP ? NP : this->np;
        const double *c_ = C.data();
        double y = D * lagged;
        for (int i = 0; i < np; ++i)
            y += c_[i] * X[i];
        const double xi = X[np], xf = X[np + 1];
        Signals s;
        s.y = y;
        s.ym = y + n;
        s.v = K * (b * r - s.ym) + K * xi + KN * (c * r - s.ym - xf);
        s.u = limit(s.v);
        return s;
    }

    double limit(double v) const {
        if (!saturation)
            return v;
        return v < uMin ? uMin : (v > uMax ? uMax : v);
    }

    template <int NP>
    [[gnu::always_inline]] void derivatives(const double *X, double r, double d, double n,
                                            double *Xdot) const {
        derivatives<NP>(X, r, d, evaluate<NP>(X, r, d, n), Xdot);
    }

    // The same from the signals at X, when they are known.
    template <int NP>
    [[gnu::always_inline]] void derivatives(const double *X, double r, double d, const Signals &s,
                                            double *Xdot) const {
        derivativesDriven<NP>(X, r, s, s.u + d, Xdot);
    }

    // Behind a delay the plant is driven by its input of a delay ago, not by today's.
    template <int NP>
    [[gnu::always_inline]] void derivativesDelayed(const double *X, double r, double n,
                                                   double lagged, double *Xdot) const {
        derivativesDriven<NP>(X, r, evaluateDelayed<NP>(X, r, n, lagged), lagged, Xdot);
    }

    // The plant's states driven by `drive`, the corrector's by the signals at X.
    template <int NP>
    [[gnu::always_inline]] void derivativesDriven(const double *X, double r, const Signals &s,
                                                  double drive, double *Xdot) const {
        const int np = NP ? NP : this->np;
        if (np > 0) {
            const double *a_ = a.data();
            double acc = drive;
            for (int i = 0; i < np; ++i)
                acc = acc - a_[i] * X[i];
            for (int i = 0; i + 1 < np; ++i)
                Xdot[i] = X[i + 1];
            Xdot[np - 1] = acc;
        }
        double rate = wi * (r - s.ym);
        if (antiWindup == AntiWindup::Clamping && s.u != s.v &&
            ((s.v > s.u && K * rate > 0.0) || (s.v < s.u && K * rate < 0.0)))
            rate = 0.0;
        else if (antiWindup == AntiWindup::BackCalculation)
            rate += (s.u - s.v) * tracking;
        Xdot[np] = rate;
        Xdot[np + 1] = Nwd * (c * r - s.ym - X[np + 1]);
    }
};

void requireFinite(double value) {
    if (!std::isfinite(value))
        throw FloatError(FloatError::Kind::Overflow);
}

LoopModel formModel(double K, double wi, double wd, double N, const Polynomial &Gn,
                    const Polynomial &Gd, const LoopRealism &realism, double delay) {
    // Leading zeros do not count here: the canonical form needs the true degree.
    int top = Gd.count - 1;
    while (top >= 0 && Gd[top] == 0.0)
        --top;
    int numTop = Gn.count - 1;
    while (numTop >= 0 && Gn[numTop] == 0.0)
        --numTop;
    if (top < 0 || numTop > top)
        throw FloatError(FloatError::Kind::DivisionByZero);

    LoopModel m;
    m.np = top;
    m.delayed = delay > 0.0;
    const double lead = Gd[top];
    m.a.resize(top);
    for (int i = 0; i < top; ++i)
        requireFinite(m.a[i] = Gd[i] / lead);
    // b[i] = Gn[i]/lead; with b[np] ≠ 0 the output is b·z + b[np]·(w − a·z).
    m.D = numTop == top ? Gn[top] / lead : 0.0;
    requireFinite(m.D);
    m.C.resize(top);
    for (int i = 0; i < top; ++i) {
        const double bi = i <= numTop ? Gn[i] / lead : 0.0;
        requireFinite(m.C[i] = bi - m.D * m.a[i]);
    }

    m.K = K;
    m.KN = K * N;
    m.g = K * (N + 1);
    m.wi = wi;
    m.Nwd = N * wd;
    m.b = realism.b;
    m.c = realism.c;
    requireFinite(m.KN);
    requireFinite(m.g);
    requireFinite(m.Nwd);
    if (m.D != 0.0 && !m.delayed && 1.0 + m.g * m.D == 0.0)
        throw FloatError(FloatError::Kind::DivisionByZero);
    m.saturation = realism.saturation;
    m.uMin = realism.uMin;
    m.uMax = realism.uMax;
    m.antiWindup = realism.saturation ? realism.antiWindup : AntiWindup::None;
    if (m.antiWindup == AntiWindup::BackCalculation && K != 0.0 && wi != 0.0) {
        const double Tt =
            realism.automaticTracking ? AutomaticTrackingTime(wi, wd, N) : realism.trackingTime;
        requireFinite(m.tracking = 1.0 / (K * Tt));
    }
    return m;
}
} // namespace

namespace {
const std::vector<double> noNoise;

// The seed's standard normal samples: the same on every run, so drawn once and kept, as many as
// the longest run asked for (8 MB at the sample bound). A drag then pays only for σ·z.
const std::vector<double> &NormalSamples(std::size_t count) {
    struct Cache {
        GaussianNoise source{LoopNoiseSeed};
        std::vector<double> samples;
    };
    thread_local Cache cache;
    while (cache.samples.size() < count)
        cache.samples.push_back(cache.source.next());
    return cache.samples;
}

// The state and RK4's four stages: on the stack for an order fixed at compile time (NP > 0),
// in one block otherwise.
template <int NP> struct Stages {
    explicit Stages(int states) {
        if constexpr (NP == 0) {
            block.assign(std::size_t(6) * std::size_t(states), 0.0);
            X = block.data();
            W = X + states, K1 = W + states, K2 = K1 + states, K3 = K2 + states, K4 = K3 + states;
        } else {
            for (double &x : local[0])
                x = 0.0;
        }
    }
    double local[6][NP ? NP + 2 : 1];
    std::vector<double> block;
    double *X = local[0], *W = local[1], *K1 = local[2], *K2 = local[3], *K3 = local[4],
           *K4 = local[5];
};

// Room for the run's samples, and how many it expects.
std::size_t ReserveSeries(LoopSeries &out, double Tmax, double dt) {
    const double periods = Tmax / dt;
    const std::size_t expected = periods < 1e7 ? std::size_t(periods) + 3 : 0;
    forEachSeries(out, [expected](std::vector<double> &v) { v.reserve(expected); });
    return expected;
}

// One sample; false when it is no longer finite.
__attribute__((always_inline)) inline bool Append(LoopSeries &out, double t,
                                                  const LoopModel::Signals &s, double er) {
    out.t.push_back(t);
    out.y.push_back(s.y);
    out.u.push_back(s.u);
    out.e.push_back(er - s.y);
    out.demand.push_back(s.v);
    out.measurement.push_back(s.ym);
    return std::isfinite(s.y) && std::isfinite(s.u) && std::isfinite(s.v);
}

// The run stops at the first sample that overflowed, and keeps the ones before it.
[[noreturn]] void DropLastAndThrow(LoopSeries &out) {
    const std::size_t kept = out.t.size() == 2 ? 0 : out.t.size() - 1;
    forEachSeries(out, [kept](std::vector<double> &v) { v.resize(kept); });
    throw FloatError(FloatError::Kind::Overflow);
}

// NP > 0 fixes the plant's order at compile time: the loops unroll and the state stays in
// registers. NP = 0 takes any order.
template <int NP>
void integrate(const LoopModel &m, const LoopRealism &realism, double Tmax, double dt,
               LoopSeries &out) {
    const int states = (NP ? NP : m.np) + 2;
    Stages<NP> stages(states);
    double *X = stages.X, *W = stages.W, *K1 = stages.K1, *K2 = stages.K2, *K3 = stages.K3,
           *K4 = stages.K4;
    const std::size_t expected = ReserveSeries(out, Tmax, dt);

    const double sigma = realism.noiseSigma;
    const std::vector<double> &normal = sigma != 0.0 ? NormalSamples(expected) : noNoise;
    std::size_t drawn = 0;
    const auto noiseAt = [&]() {
        if (drawn >= normal.size())
            NormalSamples(drawn + 1);
        return sigma * normal[drawn++];
    };
    const auto disturbanceAt = [&](double time) {
        return time >= realism.disturbanceTime ? realism.disturbance : 0.0;
    };
    // The set point from 0 on, at each stage's time: r = 1 over every period for the step.
    const SetPoint shape = realism.setPoint;
    double r = SetPointAt(shape, 0.0), rHalf = r, rEnd = r;
    double t = 0.0, d = disturbanceAt(0.0), n = sigma != 0.0 ? noiseAt() : 0.0;
    bool finite = true;
    // The signals at the current state, where the next step's first stage starts from.
    LoopModel::Signals s{};
    const auto emit = [&](double er) __attribute__((always_inline)) {
        s = m.evaluate<NP>(X, r, d, n);
        finite = Append(out, t, s, er);
    };
    // The values at 0 drawn twice, before the step (e = 0 − y) and after it, as the closed-loop
    // run draws the step's edge.
    emit(0.0);
    emit(r);
    const double h = dt, h2 = 0.5 * h, h6 = h * (1.0 / 6.0);
    while (finite && t < Tmax) {
        if (shape != SetPoint::Step)
            rHalf = SetPointAt(shape, t + h2), rEnd = SetPointAt(shape, t + h);
        m.derivatives<NP>(X, r, d, s, K1);
        for (int i = 0; i < states; ++i)
            W[i] = h2 * K1[i] + X[i];
        m.derivatives<NP>(W, rHalf, d, n, K2);
        for (int i = 0; i < states; ++i)
            W[i] = h2 * K2[i] + X[i];
        m.derivatives<NP>(W, rHalf, d, n, K3);
        for (int i = 0; i < states; ++i)
            W[i] = h * K3[i] + X[i];
        m.derivatives<NP>(W, rEnd, d, n, K4);
        for (int i = 0; i < states; ++i)
            X[i] = X[i] + h6 * (((2 * K2[i] + K1[i]) + 2 * K3[i]) + K4[i]);
        t = t + h;
        if (shape != SetPoint::Step)
            r = SetPointAt(shape, t);
        d = disturbanceAt(t);
        if (sigma != 0.0)
            n = noiseAt();
        emit(r);
    }
    if (!finite)
        DropLastAndThrow(out);
}

// The plant's past inputs w_k = u(t_k) + d(t_k), one a period, read τ later: at a position k + f
// in periods, the input of position k + f − τ/dt, cubic between the samples (the RK4 stages need
// the half periods) so that the delay keeps the method's order. Zero before the set point's
// step. No stencil reaches across a jump (that step, the disturbance's edge) nor across the kinks
// each jump leaves one, two and three delays later, where the loop meets it again.
class InputHistory {
public:
    explicit InputHistory(double lagPeriods) : lag(lagPeriods) {
        // τ a whole number of periods up to rounding: reads then fall on the samples.
        const double whole = std::nearbyint(lag);
        if (std::fabs(lag - whole) <= 1e-9 * std::max(1.0, lag))
            lag = whole;
        addEchoes(0.0);
    }
    void reserve(std::size_t n) { w.reserve(n); }

    // The first position after `from` where the delayed input jumps: the set point's step, or
    // the disturbance's edge once it has come.
    double jumpAfter(double from) const {
        if (lag > from)
            return lag;
        const double edge = edgeAt > 0 ? double(edgeAt) + lag : INFINITY;
        return edge > from ? edge : INFINITY;
    }

    void push(double value, bool edge) {
        if (edge && edgeAt == 0) {
            edgeAt = w.size();
            breaks.push_back({double(edgeAt), true});
            addEchoes(double(edgeAt));
        }
        w.push_back(value);
    }

    // At the end of a period (`fromLeft`) a jump read exactly is still the value before it: the
    // stages of one period see one side of it only.
    [[gnu::always_inline]] double at(double position, bool fromLeft = false) const {
        const double p = position - lag;
        if (p < 0.0) // before the step
            return 0.0;
        // Most of a run: past every break, a centred stencil or a sample. The same arithmetic as
        // the general case below, without its search; the cast is floor for p > 0.
        if (p > lastBreak && p < double(w.size())) {
            const std::size_t i = std::size_t(p);
            const double fl = double(i);
            if (p == fl && i >= firstPast)
                return w[i];
            if (i > firstPast && i + 3 <= w.size())
                return centred(p, fl, i - 1);
        }
        return search(position, fromLeft);
    }

private:
    // The cubic through w[from] … w[from + 3] at p, the weights at f = p − (from + 1) written out.
    [[gnu::always_inline]] double centred(double p, double fl, std::size_t from) const {
        const double f = p - fl, fm = f - 1.0, fp = f + 1.0, f2 = f - 2.0;
        return -f * fm * f2 * (1.0 / 6.0) * w[from] + fp * fm * f2 * 0.5 * w[from + 1] -
               fp * f * f2 * 0.5 * w[from + 2] + fp * f * fm * (1.0 / 6.0) * w[from + 3];
    }

    [[gnu::noinline]] double search(double position, bool fromLeft) const {
        const double p = position - lag;
        if (p < 0.0 || (p == 0.0 && fromLeft) || w.empty())
            return 0.0;
        const std::size_t last = w.size() - 1;
        // The samples between the breaks around p: a kink's own sample serves both sides, a
        // jump's only the side after it.
        double lo = 0.0, hi = INFINITY;
        bool hiJump = false;
        if (p > lastBreak) { // past them all, as most of a run is
            lo = lastBreak;
        } else {
            for (const Break &k : breaks) {
                if (k.at < p || (k.at == p && !fromLeft))
                    lo = std::max(lo, k.at);
                else if (k.at < hi)
                    hi = k.at, hiJump = k.jump;
            }
        }
        const std::size_t first = std::size_t(std::ceil(lo));
        std::size_t end = last;
        if (std::isfinite(hi)) {
            const double top = hiJump ? std::ceil(hi) - 1.0 : std::floor(hi);
            end = std::min(last, std::size_t(std::max(top, double(first))));
        }
        const double fl = std::floor(p);
        const std::size_t i = std::size_t(fl);
        if (p == fl && i >= first && i <= end)
            return w[i];
        // Four samples round p inside [first, end]; beyond the last (τ under a period) they
        // extrapolate from the newest.
        const std::size_t points = std::min<std::size_t>(4, end - first + 1);
        std::size_t from = i > first ? i - 1 : first;
        from = std::min(from, end + 1 - points);
        if (points == 4 && from + 1 == i)
            return centred(p, fl, from);
        double value = 0.0;
        for (std::size_t a = 0; a < points; ++a) {
            double weight = 1.0;
            for (std::size_t b = 0; b < points; ++b)
                if (b != a)
                    weight *= (p - double(from + b)) / double(long(a) - long(b));
            value += weight * w[from + a];
        }
        return value;
    }

    struct Break {
        double at; // position in samples
        bool jump;
    };
    void addEchoes(double jumpAt) {
        for (int m = 1; m <= 3; ++m)
            if (lag > 0.0)
                breaks.push_back({jumpAt + m * lag, false});
        for (const Break &k : breaks)
            lastBreak = std::max(lastBreak, k.at);
        firstPast = std::size_t(std::ceil(lastBreak));
    }

    double lag;
    std::vector<double> w;
    std::vector<Break> breaks;
    double lastBreak = 0.0;
    std::size_t firstPast = 0; // the first sample past every break
    std::size_t edgeAt = 0;    // the first sample after the disturbance's edge, 0 for none
};

// Behind a delay: the plant's input read from its history, τ late.
template <int NP>
void integrateDelayed(const LoopModel &m, const LoopRealism &realism, double Tmax, double dt,
                      LoopSeries &out, double delay) {
    const int states = (NP ? NP : m.np) + 2;
    Stages<NP> stages(states);
    double *X = stages.X, *W = stages.W, *K1 = stages.K1, *K2 = stages.K2, *K3 = stages.K3,
           *K4 = stages.K4;
    const std::size_t expected = ReserveSeries(out, Tmax, dt);
    InputHistory history(delay / dt);
    history.reserve(expected);

    GaussianNoise noise(LoopNoiseSeed);
    const double sigma = realism.noiseSigma;
    const auto disturbanceAt = [&](double time) {
        return time >= realism.disturbanceTime ? realism.disturbance : 0.0;
    };
    // The set point from 0 on, at each stage's time: r = 1 over every period for the step.
    const SetPoint shape = realism.setPoint;
    double r = SetPointAt(shape, 0.0);
    double t = 0.0, d = disturbanceAt(0.0), n = sigma != 0.0 ? sigma * noise.next() : 0.0;
    double step = 0.0; // periods since 0, where the delayed input is read
    bool finite = true;
    const auto lagged = [&](double at, bool fromLeft = false) __attribute__((always_inline)) {
        return history.at(at, fromLeft);
    };
    // The signals at the current state, and the input they were read with: the next step's
    // first stage starts from them when it reads the same input at the same set point.
    LoopModel::Signals s{};
    double sLagged = 0.0;
    const auto emit = [&](double er) __attribute__((always_inline)) {
        sLagged = lagged(step);
        s = m.evaluateDelayed<NP>(X, r, n, sLagged);
        finite = Append(out, t, s, er);
        return s.u + d;
    };
    // The values at 0 drawn twice, before the step (e = 0 − y) and after it, as the closed-loop
    // run draws the step's edge.
    emit(0.0);
    double input = emit(r);
    history.push(input, false);
    // One RK4 step over `fraction` of a period from the position `from` (in periods).
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    const auto advance = [&](double from, double fraction, bool atSample)
        __attribute__((always_inline)) {
        const double h = dt * fraction, h2 = 0.5 * h, h6 = h * (1.0 / 6.0);
        const double w0 = lagged(from), wHalf = lagged(from + 0.5 * fraction),
                     w1 = lagged(from + fraction, true);
        const double r0 = shape == SetPoint::Step ? r : SetPointAt(shape, from * dt);
        const double rHalf = shape == SetPoint::Step ? r : SetPointAt(shape, from * dt + h2);
        const double r1 = shape == SetPoint::Step ? r : SetPointAt(shape, from * dt + h);
        if (atSample && same(w0, sLagged) && same(r0, r))
            m.derivativesDriven<NP>(X, r0, s, w0, K1);
        else
            m.derivativesDelayed<NP>(X, r0, n, w0, K1);
        for (int i = 0; i < states; ++i)
            W[i] = h2 * K1[i] + X[i];
        m.derivativesDelayed<NP>(W, rHalf, n, wHalf, K2);
        for (int i = 0; i < states; ++i)
            W[i] = h2 * K2[i] + X[i];
        m.derivativesDelayed<NP>(W, rHalf, n, wHalf, K3);
        for (int i = 0; i < states; ++i)
            W[i] = h * K3[i] + X[i];
        m.derivativesDelayed<NP>(W, r1, n, w1, K4);
        for (int i = 0; i < states; ++i)
            X[i] = X[i] + h6 * (((2 * K2[i] + K1[i]) + 2 * K3[i]) + K4[i]);
    };
    const double h = dt;
    while (finite && t < Tmax) {
        // A jump of the delayed input inside the period (τ not a whole number of periods) would
        // cost the method its order: the period is split there.
        const double jump = history.jumpAfter(step);
        if (jump > step && jump < step + 1.0) {
            advance(step, jump - step, true);
            advance(jump, step + 1.0 - jump, false);
        } else {
            advance(step, 1.0, true);
        }
        t = t + h;
        step += 1.0;
        const double before = d;
        d = disturbanceAt(t);
        if (sigma != 0.0)
            n = sigma * noise.next();
        if (shape != SetPoint::Step)
            r = SetPointAt(shape, t);
        input = emit(r);
        history.push(input, d != before);
    }
    if (!finite)
        DropLastAndThrow(out);
}

// The plant orders with a loop of their own, as the closed-loop simulator has.
constexpr int fixedOrders = 12;
} // namespace

void ComputeLoopResponse(double K, double wi, double wd, double N, const Polynomial &Gn,
                         const Polynomial &Gd, const LoopRealism &realism, double Tmax, double dt,
                         LoopSeries &out, double delay) {
    out.clear();
    const LoopModel m = formModel(K, wi, wd, N, Gn, Gd, realism, delay);
    const int k = m.np <= fixedOrders ? m.np : 0;
    if (m.delayed) {
        [&]<int... NP>(std::integer_sequence<int, NP...>) {
            (void)((k == NP && (integrateDelayed<NP>(m, realism, Tmax, dt, out, delay), true)) ||
                   ...);
        }
        (std::make_integer_sequence<int, fixedOrders + 1>());
        return;
    }
    [&]<int... NP>(std::integer_sequence<int, NP...>) {
        (void)((k == NP && (integrate<NP>(m, realism, Tmax, dt, out), true)) || ...);
    }
    (std::make_integer_sequence<int, fixedOrders + 1>());
}
