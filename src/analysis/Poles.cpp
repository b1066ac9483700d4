#include "Poles.h"

#include "Roots.h"

#include <algorithm>

namespace {
Coefficients coefficients(const Polynomial &p) {
    Coefficients c(p.data(), p.data() + p.count);
    TrimLeading(c);
    return c;
}

Polynomial toPolynomial(const Coefficients &c, int fromPower, int count) {
    Polynomial p(count);
    for (int i = 0; i < count; ++i)
        p[i] = fromPower + i < int(c.size()) ? c[fromPower + i] : 0.0;
    return p;
}

// Q, P and the power of s that Q shares with P and M; at K = 0, with the shape's P and M.
struct Split {
    Coefficients q, p;
    int k = 0;
    bool zeroGain = false;
};

Split split(const ClosedLoop &loop, const ClosedLoop *shape) {
    Split s;
    s.q = coefficients(loop.Q), s.p = coefficients(loop.P);
    const Coefficients m = coefficients(loop.M);
    if (s.q.empty())
        return s;
    // A zero polynomial (K = 0) cancels any power; it does not limit the common one.
    int k = LowOrder(s.q);
    if (!s.p.empty())
        k = std::min(k, LowOrder(s.p));
    if (!m.empty())
        k = std::min(k, LowOrder(m));
    s.zeroGain = s.p.empty() && m.empty() && shape;
    if (s.zeroGain)
        for (const Polynomial *c : {&shape->P, &shape->M})
            if (const Coefficients other = coefficients(*c); !other.empty())
                k = std::min(k, LowOrder(other));
    s.k = k;
    return s;
}
} // namespace

bool PoleIsStable(std::complex<double> pole) {
    return pole.real() < -axisTolerance * std::abs(pole);
}

Coefficients ClosedLoopPolesPolynomial(const ClosedLoop &loop, const ClosedLoop *shape) {
    const Split s = split(loop, shape);
    return s.q.empty() ? Coefficients() : Coefficients(s.q.begin() + s.k, s.q.end());
}

ClosedLoopPoles ComputeClosedLoopPoles(const ClosedLoop &loop, const ClosedLoop *shape) {
    ClosedLoopPoles result;
    const Split s = split(loop, shape);
    const Coefficients &q = s.q, &p = s.p;
    if (q.empty())
        return result;
    const int k = s.k;
    const bool zeroGain = s.zeroGain;
    result.cancelledAtOrigin = k;
    const int degree = int(q.size()) - 1 - k;
    result.Qs = toPolynomial(q, k, degree + 1);
    result.Ps = toPolynomial(p, k, std::max(1, int(p.size()) - k));

    Coefficients reduced(q.begin() + k, q.end());
    auto roots = PolynomialRoots(reduced);
    if (!roots)
        return result;
    result.poles = std::move(*roots);
    result.stability = std::all_of(result.poles.begin(), result.poles.end(), PoleIsStable)
                           ? Stability::Stable
                           : Stability::Unstable;
    // At K = 0, one pole at exactly 0 (the integrator's, or the plant's) and the others stable:
    // on the limit, not beyond it.
    const auto atOrigin = std::count(result.poles.begin(), result.poles.end(), 0.0);
    if (zeroGain && atOrigin == 1 &&
        std::count_if(result.poles.begin(), result.poles.end(), PoleIsStable) ==
            long(result.poles.size()) - 1)
        result.stability = Stability::Marginal;
    return result;
}

double Rk4Amplification(std::complex<double> z) {
    return std::abs(1.0 + z * (1.0 + z * (0.5 + z * (1.0 / 6.0 + z * (1.0 / 24.0)))));
}

SamplingCheck CheckSampling(const ClosedLoopPoles &poles, double dt) {
    SamplingCheck check;
    for (const auto &pole : poles.poles) {
        if (std::abs(pole) > std::abs(check.fastestPole))
            check.fastestPole = pole;
        const bool onAxis = !PoleIsStable(pole) && pole.real() <= axisTolerance * std::abs(pole);
        if (!PoleIsStable(pole) && !onAxis)
            continue;
        // A pole on the axis counts as exactly on it: its rounding must not read as growth.
        const std::complex<double> z =
            onAxis ? std::complex<double>(0.0, pole.imag() * dt) : pole * dt;
        const double r = Rk4Amplification(z);
        if (r > check.amplification) {
            check.amplification = r;
            check.worstPole = pole;
        }
    }
    check.fastestPoleDt = std::abs(check.fastestPole) * dt;
    // 1e-12 absorbs the rounding of R near |z| = 0 and at the exact boundary.
    check.tooCoarse = check.amplification > 1.0 + 1e-12;
    return check;
}
