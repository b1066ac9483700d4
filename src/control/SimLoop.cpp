#include "SimLoop.h"

#include "Errors.h"
#include "Noise.h"

#include <cmath>
#include <utility>

bool LoopRealism::active() const {
    return disturbance != 0.0 || noiseSigma != 0.0 || saturation || b != 1.0 || c != 1.0;
}

void LoopSeries::clear() {
    t.clear();
    y.clear();
    u.clear();
    e.clear();
    demand.clear();
    measurement.clear();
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

    double limit(double v) const {
        if (!saturation)
            return v;
        return v < uMin ? uMin : (v > uMax ? uMax : v);
    }

    template <int NP>
    [[gnu::always_inline]] void derivatives(const double *X, double r, double d, double n,
                                            double *Xdot) const {
        const int np = NP ? NP : this->np;
        const Signals s = evaluate<NP>(X, r, d, n);
        if (np > 0) {
            const double *a_ = a.data();
            double acc = s.u + d;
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
                    const Polynomial &Gd, const LoopRealism &realism) {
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
    if (m.D != 0.0 && 1.0 + m.g * m.D == 0.0)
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
// NP > 0 fixes the plant's order at compile time: the loops unroll and the state stays in
// registers. NP = 0 takes any order.
template <int NP>
void integrate(const LoopModel &m, const LoopRealism &realism, double Tmax, double dt,
               LoopSeries &out) {
    const int states = (NP ? NP : m.np) + 2;
    constexpr int fixed = NP ? NP + 2 : 1;
    double local[6][fixed];
    std::vector<double> block(NP ? 0 : std::size_t(6) * std::size_t(states), 0.0);
    double *X = NP ? local[0] : block.data(), *W = NP ? local[1] : X + states,
           *K1 = NP ? local[2] : W + states, *K2 = NP ? local[3] : K1 + states,
           *K3 = NP ? local[4] : K2 + states, *K4 = NP ? local[5] : K3 + states;
    for (int i = 0; i < states; ++i)
        X[i] = 0.0;

    const double periods = Tmax / dt;
    const std::size_t expected = periods < 1e7 ? std::size_t(periods) + 3 : 0;
    for (auto *series : {&out.t, &out.y, &out.u, &out.e, &out.demand, &out.measurement})
        series->reserve(expected);

    GaussianNoise noise(LoopNoiseSeed);
    const double sigma = realism.noiseSigma;
    const auto disturbanceAt = [&](double time) {
        return time >= realism.disturbanceTime ? realism.disturbance : 0.0;
    };
    // The set point steps at 0 and holds: r = 1 over every period.
    const double r = 1.0;
    double t = 0.0, d = disturbanceAt(0.0), n = sigma != 0.0 ? sigma * noise.next() : 0.0;
    bool finite = true;
    const auto emit = [&](double er) __attribute__((always_inline)) {
        const LoopModel::Signals s = m.evaluate<NP>(X, r, d, n);
        out.t.push_back(t);
        out.y.push_back(s.y);
        out.u.push_back(s.u);
        out.e.push_back(er - s.y);
        out.demand.push_back(s.v);
        out.measurement.push_back(s.ym);
        finite = std::isfinite(s.y) && std::isfinite(s.u) && std::isfinite(s.v);
    };
    // The values at 0 drawn twice, before the step (e = 0 − y) and after it, as the closed-loop
    // run draws the step's edge.
    emit(0.0);
    emit(r);
    const double h = dt, h2 = 0.5 * h, h6 = h * (1.0 / 6.0);
    while (finite && t < Tmax) {
        m.derivatives<NP>(X, r, d, n, K1);
        for (int i = 0; i < states; ++i)
            W[i] = h2 * K1[i] + X[i];
        m.derivatives<NP>(W, r, d, n, K2);
        for (int i = 0; i < states; ++i)
            W[i] = h2 * K2[i] + X[i];
        m.derivatives<NP>(W, r, d, n, K3);
        for (int i = 0; i < states; ++i)
            W[i] = h * K3[i] + X[i];
        m.derivatives<NP>(W, r, d, n, K4);
        for (int i = 0; i < states; ++i)
            X[i] = X[i] + h6 * (((2 * K2[i] + K1[i]) + 2 * K3[i]) + K4[i]);
        t = t + h;
        d = disturbanceAt(t);
        if (sigma != 0.0)
            n = sigma * noise.next();
        emit(r);
    }
    if (!finite) {
        const std::size_t kept = out.t.size() == 2 ? 0 : out.t.size() - 1;
        for (auto *series : {&out.t, &out.y, &out.u, &out.e, &out.demand, &out.measurement})
            series->resize(kept);
        throw FloatError(FloatError::Kind::Overflow);
    }
}

// The plant orders with a loop of their own, as the closed-loop simulator has.
constexpr int fixedOrders = 12;
} // namespace

void ComputeLoopResponse(double K, double wi, double wd, double N, const Polynomial &Gn,
                         const Polynomial &Gd, const LoopRealism &realism, double Tmax, double dt,
                         LoopSeries &out) {
    out.clear();
    const LoopModel m = formModel(K, wi, wd, N, Gn, Gd, realism);
    const int k = m.np <= fixedOrders ? m.np : 0;
    [&]<int... NP>(std::integer_sequence<int, NP...>) {
        (void)((k == NP && (integrate<NP>(m, realism, Tmax, dt, out), true)) || ...);
    }
    (std::make_integer_sequence<int, fixedOrders + 1>());
}
