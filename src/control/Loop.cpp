#include "Loop.h"

#include "Errors.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {
// Trapping done by hand. Every input is finite, so a coefficient that is not was born of an
// overflow, even when a NaN shows it (inf·0 or inf − inf after the overflow).
void requireFinite(const Polynomial &p) {
    for (int i = 0; i < p.count; ++i)
        if (!std::isfinite(p[i]))
            throw FloatError(FloatError::Kind::Overflow);
}
} // namespace

Corrector CorrectorCoefficients(double K, double wi, double wd, double N) {
    Corrector c{Polynomial{0.0, 0.0, 0.0}, Polynomial{0.0, 0.0, 1.0}};
    c.Cn[0] = K * N * wi * wd;
    c.Cn[1] = K * (N * wd + wi);
    c.Cn[2] = K * (N + 1);
    c.Cd[1] = N * wd;
    return c;
}

Corrector BuildCorrector(double K, double wi, double wd, double N) {
    Corrector c = CorrectorCoefficients(K, wi, wd, N);
    requireFinite(c.Cn);
    requireFinite(c.Cd);
    return c;
}

ClosedLoop BuildClosedLoop(const Polynomial &Cn, const Polynomial &Cd, const Polynomial &Gn,
                           const Polynomial &Gd) {
    const int nNum = Gn.count, nDen = Gd.count;
    const Polynomial CnGn = Multiply(Cn, Gn);
    const Polynomial CnGd = Multiply(Cn, Gd);
    const Polynomial CdGd = Multiply(Cd, Gd);

    ClosedLoop cl{Polynomial(nNum + 2), Polynomial(nDen + 2), Polynomial(nDen + 2)};
    for (int k = 0; k <= nDen + 1; ++k) {
        if (k <= nNum + 1) {
            cl.P[k] = CnGn[k];
            cl.Q[k] = CnGn[k];
        } else {
            cl.Q[k] = 0.0;
        }
        cl.M[k] = CnGd[k];
        cl.Q[k] = cl.Q[k] + CdGd[k];
    }

    // An overflow in the products comes first: it happened before any division.
    requireFinite(cl.P);
    requireFinite(cl.M);
    requireFinite(cl.Q);
    const double q = cl.Q[nDen + 1];
    if (q == 0.0)
        throw FloatError(FloatError::Kind::DivisionByZero);
    for (int k = 0; k <= nNum + 1; ++k)
        cl.P[k] = cl.P[k] / q;
    for (int k = 0; k <= nDen + 1; ++k) {
        cl.M[k] = cl.M[k] / q;
        cl.Q[k] = cl.Q[k] / q;
    }
    requireFinite(cl.P);
    requireFinite(cl.M);
    requireFinite(cl.Q);
    return cl;
}

OpenLoop BuildOpenLoop(const Polynomial &Cn, const Polynomial &Cd, const Polynomial &Gn,
                       const Polynomial &Gd) {
    OpenLoop ol{Multiply(Cn, Gn), Multiply(Cd, Gd)};
    requireFinite(ol.numerator);
    requireFinite(ol.denominator);
    return ol;
}

bool PlantIsRunnable(const Polynomial &Gn, const Polynomial &Gd) {
    // The simulator counts states in 16 bits: the closed loop has nDen + 1 of them.
    constexpr int maxDen = std::numeric_limits<std::int16_t>::max() - 2;
    return Gn.count >= 1 && Gn.count <= Gd.count && Gd.count <= maxDen && Gn.data() && Gd.data();
}
