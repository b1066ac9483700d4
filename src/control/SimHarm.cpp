#include "SimHarm.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

SimHarm::SimHarm(const double *num_, std::uint32_t numCount_, const double *den_,
                 std::uint32_t denCount_)
    : num(new double[numCount_]), den(new double[denCount_]), denCount(denCount_),
      numCount(numCount_) {
    std::copy(num_, num_ + numCount_, num);
    std::copy(den_, den_ + denCount_, den);
}

SimHarm::~SimHarm() {
    delete[] num;
    delete[] den;
}

void SimHarm::PolyAtJw(double w, const double *c, std::uint32_t count, double &re, double &im) {
    re = c[0];
    im = 0.0;
    double p = 1.0;
    for (std::uint32_t i = 1; i < count; ++i) {
        p = w * p;
        if (i % 2 == 1) {
            im = im + p * c[i];
        } else {
            p = -p;
            re = re + p * c[i];
        }
    }
}

namespace {
// Σ c[i]·(jω)^i = (re + j·im)·2^exponent, with max(|re|, |im|) in [0.5, 1), or 0 and 0. Each
// term is a mantissa and a power of two, so none leaves the double range whatever ω and the
// coefficients are. Without overflow and underflow the sum is PolyAtJw's, exactly scaled.
struct Scaled {
    double re = 0.0, im = 0.0;
    long long exponent = 0;
    bool zero() const { return re == 0.0 && im == 0.0; }
};

template <class Term> void forEachTerm(double w, const double *c, std::uint32_t count, Term term) {
    int we;
    const double wm = std::frexp(w, &we);
    double pm = 1.0; // ω^i = pm·2^(pe + i·we), pm in [0.5, 1]
    long long pe = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i > 0) {
            pm *= wm;
            if (std::fabs(pm) < 0.5)
                pm *= 2.0, --pe;
        }
        if (c[i] == 0.0)
            continue;
        int ce;
        const double cm = std::frexp(c[i], &ce);
        term(i, cm * pm, ce + pe + static_cast<long long>(i) * we);
    }
}

Scaled scaledAtJw(double w, const double *c, std::uint32_t count) {
    Scaled s;
    long long top = LLONG_MIN;
    forEachTerm(w, c, count, [&](std::uint32_t, double, long long e) { top = std::max(top, e); });
    if (top == LLONG_MIN)
        return s;
    forEachTerm(w, c, count, [&](std::uint32_t i, double m, long long e) {
        // Terms more than 2^-1100 below the largest vanish here, as they would in any sum.
        const double v = std::ldexp(m, int(std::max(e - top, -1100LL)));
        double &part = i % 2 ? s.im : s.re;
        part += i % 4 < 2 ? v : -v;
    });
    const double largest = std::max(std::fabs(s.re), std::fabs(s.im));
    if (largest == 0.0)
        return s;
    int shift;
    std::frexp(largest, &shift);
    s.re = std::ldexp(s.re, -shift);
    s.im = std::ldexp(s.im, -shift);
    s.exponent = top + shift;
    return s;
}

[[gnu::cold, gnu::noinline]] void scaledResponse(double w, const double *num,
                                                 std::uint32_t numCount, const double *den,
                                                 std::uint32_t denCount, double &gainDb,
                                                 double &rawPhaseDeg) {
    const Scaled n = scaledAtJw(w, num, numCount), d = scaledAtJw(w, den, denCount);
    const double n2 = n.re * n.re + n.im * n.im, d2 = d.re * d.re + d.im * d.im;
    // The same gaps as the plain formula: -inf for N = 0, +inf for D = 0, NaN for both.
    const double twoLog10Of2 = 20.0 * std::log10(2.0);
    gainDb = 10.0 * std::log10(n2 / d2) + twoLog10Of2 * double(n.exponent - d.exponent);
    rawPhaseDeg = n.zero() ? NAN
                           : (std::atan2(n.im, n.re) - std::atan2(d.im, d.re)) * 180.0 *
                                 (1.0 / std::numbers::pi);
}

// Unless all three are normal: overflow, underflow or a true zero (a gap, for the phase of N too).
// n2, d2 and the ratio cannot be negative, and NaN fails every test.
bool needsScaling(double n2, double d2, double ratio) {
    constexpr double least = std::numeric_limits<double>::min();
    constexpr double most = std::numeric_limits<double>::max();
    return !(n2 >= least && d2 >= least && ratio >= least && ratio <= most);
}

// Inlined in the sweep: a call per point costs more than the checks.
[[gnu::always_inline]] inline void response(double w, const double *num, std::uint32_t numCount,
                                            const double *den, std::uint32_t denCount,
                                            double &gainDb, double &rawPhaseDeg) {
    double rN, iN, rD, iD;
    SimHarm::PolyAtJw(w, num, numCount, rN, iN);
    SimHarm::PolyAtJw(w, den, denCount, rD, iD);
    const double n2 = rN * rN + iN * iN;
    const double d2 = rD * rD + iD * iD;
    const double ratio = n2 / d2;
    if (needsScaling(n2, d2, ratio)) [[unlikely]] {
        scaledResponse(w, num, numCount, den, denCount, gainDb, rawPhaseDeg);
        return;
    }
    const double aN = std::atan2(iN, rN);
    const double aD = std::atan2(iD, rD);
    gainDb = 10.0 * std::log10(ratio);
    rawPhaseDeg = (aN - aD) * 180.0 * (1.0 / std::numbers::pi);
}
} // namespace

void SimHarm::Response(double w, const double *num, std::uint32_t numCount, const double *den,
                       std::uint32_t denCount, double &gainDb, double &rawPhaseDeg) {
    response(w, num, numCount, den, denCount, gainDb, rawPhaseDeg);
}

double SimHarm::GainDb(double w, const double *num, std::uint32_t numCount, const double *den,
                       std::uint32_t denCount) {
    double rN, iN, rD, iD;
    PolyAtJw(w, num, numCount, rN, iN);
    PolyAtJw(w, den, denCount, rD, iD);
    const double n2 = rN * rN + iN * iN;
    const double d2 = rD * rD + iD * iD;
    const double ratio = n2 / d2;
    if (needsScaling(n2, d2, ratio)) [[unlikely]] {
        double gainDb, rawPhaseDeg;
        scaledResponse(w, num, numCount, den, denCount, gainDb, rawPhaseDeg);
        return gainDb;
    }
    return 10.0 * std::log10(ratio);
}

void SimHarm::Evaluate(double w, double &gainDb, double &phaseDeg) {
    double raw;
    response(w, num, numCount, den, denCount, gainDb, raw);
    phaseDeg = unwrapped(raw);
}

void SimHarm::EvaluateAll(const double *w, std::size_t count, double *gainDb, double *phaseDeg) {
    // A libm call may overwrite every vector register: a point worked out whole keeps its
    // polynomials' values on the stack and waits for each call in turn. In passes, the sums of
    // one point overlap the next point's and the calls come back to back.
    struct Parts {
        double rN, iN, rD, iD;
        bool scaled;
    };
    const std::unique_ptr<Parts[]> parts(new Parts[count]);
    for (std::size_t k = 0; k < count; ++k) {
        Parts &p = parts[k];
        PolyAtJw(w[k], num, numCount, p.rN, p.iN);
        PolyAtJw(w[k], den, denCount, p.rD, p.iD);
        const double n2 = p.rN * p.rN + p.iN * p.iN;
        const double d2 = p.rD * p.rD + p.iD * p.iD;
        const double ratio = n2 / d2;
        p.scaled = needsScaling(n2, d2, ratio);
        if (p.scaled) [[unlikely]]
            scaledResponse(w[k], num, numCount, den, denCount, gainDb[k], phaseDeg[k]);
        else
            gainDb[k] = ratio;
    }
    for (std::size_t k = 0; k < count; ++k)
        if (!parts[k].scaled)
            gainDb[k] = 10.0 * std::log10(gainDb[k]);
    for (std::size_t k = 0; k < count; ++k) {
        const Parts &p = parts[k];
        if (!p.scaled)
            phaseDeg[k] = std::atan2(p.iN, p.rN);
    }
    for (std::size_t k = 0; k < count; ++k) {
        const Parts &p = parts[k];
        if (!p.scaled)
            phaseDeg[k] = (phaseDeg[k] - std::atan2(p.iD, p.rD)) * 180.0 * (1.0 / std::numbers::pi);
    }
    for (std::size_t k = 0; k < count; ++k)
        phaseDeg[k] = unwrapped(phaseDeg[k]);
}

double SimHarm::unwrapped(double raw) {
    if (first) {
        phaseShift = 0.0;
        while (raw + phaseShift > 90.0)
            phaseShift -= 360.0;
        while (raw + phaseShift < -360.0)
            phaseShift += 360.0;
        lastPhase = raw + phaseShift;
        first = false;
        return lastPhase;
    }

    const double d = raw + phaseShift - lastPhase;
    if (std::fabs(d) > 90.0) {
        // The multiple of 360 that brings d nearest to 0; within ±90 whenever any multiple can,
        // and it also ends where none can (a 180° turn between two grid points).
        phaseShift -= 360.0 * std::nearbyint(d / 360.0);
    }
    lastPhase = raw + phaseShift;
    return lastPhase;
}
