#pragma once

#include "NumberFormat.h"
#include "Polynomial.h"
#include "Roots.h"

#include <algorithm>
#include <complex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// What the root locus in K depends on: the plant, the corrector's shape and the K slider's
// bounds. Plain copies, so that "has anything changed since the last locus" is an equality.
struct LocusInput {
    Coefficients Gn, Gd; // ascending, as stored (leading zeros included)
    double wi = 0.0, wd = 0.0, N = 0.0;
    double Kmin = 0.0, Kmax = 1.0;
    bool operator==(const LocusInput &) const = default;
};

LocusInput MakeLocusInput(const Polynomial &Gn, const Polynomial &Gd, double wi, double wd,
                          double N, double Kmin, double Kmax);

// Where a branch meets the imaginary axis: the closed loop has the roots ±jω there (one root at
// 0 when ω = 0).
struct LimitCrossing {
    double K = 0.0;
    double w = 0.0;             // rad/s, >= 0
    bool destabilising = false; // as K grows, the root goes into the right half-plane
};

// A box in the complex plane.
struct LocusBox {
    double left = -1.0, right = 1.0, bottom = -1.0, top = 1.0;
    double size() const { return std::max(right - left, top - bottom); }
    std::complex<double> centre() const { return {(left + right) / 2, (bottom + top) / 2}; }
};

// The closed-loop denominator Cd·Gd + K·Ĉn·Gn, with Cn = K·Ĉn, over the power of s that it
// shares with the output and command numerators for every K ≠ 0 (as the closed-loop poles
// leave it out): a(s) + K·b(s). Its roots for K across [Kmin, Kmax], each followed along its
// branch.
struct RootLocus {
    bool available = false; // the polynomials could be formed and their roots found
    Coefficients a, b;      // ascending; a + K·b has the closed-loop poles at K
    int cancelledAtOrigin = 0;
    std::vector<double> K; // ascending, denser where the roots move fast
    // branches[i][j]: the root of branch i at K[j]; NaN where the degree drops at that K and
    // the branch's root is at infinity.
    std::vector<std::vector<std::complex<double>>> branches;
    std::vector<std::complex<double>> openLoopPoles; // roots of a: where the branches start
    // Roots of b: where the branches end as |K| grows. They are the zeros of Y/R too, which
    // keeps the open loop's zeros under unity feedback whatever K.
    std::vector<std::complex<double>> zeros;
    std::vector<LimitCrossing> crossings; // within [Kmin, Kmax], K ≠ 0, ascending in K
    // Where the picture is: the open-loop poles and zeros and the roots across the bounds,
    // without a root that runs off to infinity where the degree drops.
    LocusBox view;
    // The close-up the map opens on: the view without a far cluster of points that stands apart
    // from the dominant ones, and the open-loop poles and zeros it leaves out.
    LocusBox focus;
    std::vector<std::complex<double>> outOfFocus;
};

// The locus; the one a LocusAhead holds for the same input when there is one, waited for while
// it is still being computed.
RootLocus ComputeRootLocus(const LocusInput &in);

// A locus computed on a thread of its own, for ComputeRootLocus to take while this lives: started
// before a run, it goes on while the run simulates. Waited for and withdrawn when this goes.
class LocusAhead {
public:
    LocusAhead() = default;
    LocusAhead(LocusAhead &&) = default;
    LocusAhead &operator=(LocusAhead &&) = delete;
    ~LocusAhead();

    struct Entry;

private:
    friend LocusAhead ComputeRootLocusAhead(const LocusInput &in);
    std::shared_ptr<Entry> entry;
    std::thread running;
};

// Starts ComputeRootLocus(in) on a thread of its own; nothing when no thread can be had.
[[nodiscard]] LocusAhead ComputeRootLocusAhead(const LocusInput &in);

// The polynomials ComputeRootLocus solves whatever the roots, above the degree where the locus
// is dear (below, none: they cost less than starting them ahead).
std::vector<Coefficients> LocusPolynomials(const LocusInput &in);

// The roots of a + K·b (the closed-loop poles at K); empty when they cannot be found. `known`:
// the same poles found elsewhere (the closed loop's, by the analysis), taken instead of a solve
// above the degree where a solve is dear, when they are as many as the roots.
std::vector<std::complex<double>> LocusPolesAt(const RootLocus &locus, double K,
                                               const std::vector<std::complex<double>> &known = {});

// Every K where a root of a + K·b is on the imaginary axis and crosses it, any sign of K,
// ascending in K. Found exactly: a(jω)·conj(b(jω)) is real there, a polynomial in ω.
std::vector<LimitCrossing> AxisCrossings(const Coefficients &a, const Coefficients &b);

// The damping ratio ζ = −Re λ/|λ| and the natural pulsation ωn = |λ| of a pole.
struct Damping {
    double zeta = 1.0;
    double wn = 0.0;
};
Damping DampingOf(std::complex<double> pole);

// The damping grid of a pole map: rays of constant ζ from the origin into the left half-plane,
// and circles of constant ωn, a few round values that cross the box.
inline constexpr double dampingRays[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.707, 0.8, 0.9};
std::vector<double> DampingCircles(const LocusBox &view, int most = 6);

// "-0.5 + 1.2j", "-2", "3j".
std::string ComplexText(std::complex<double> z, const NumberFormat &format);

// "K limite = … à ω = … rad/s".
std::string LimitGainLine(const LimitCrossing &crossing, const NumberFormat &format);

// The chart's text: one "K limite" line per crossing, or that there is none between the bounds.
std::vector<std::string> LimitGainLines(const RootLocus &locus, const NumberFormat &format);

// The classical Ziegler–Nichols starting point from the ultimate gain Ku and pulsation ωu of the
// plant under the pure gain C = K: K = 0.6·Ku, Ti = Tu/2 and Td = Tu/8 in this corrector's
// pulsations, ωi = ωu/π and ωd = 4·ωu/π. Ku is the smallest K > 0 at which a pair of poles
// crosses the axis at ω > 0 into the right half-plane; none, and `found` is false.
struct ZieglerNicholsTuning {
    bool found = false;
    double Ku = 0.0, wu = 0.0;
    double K = 0.0, wi = 0.0, wd = 0.0;
};
ZieglerNicholsTuning ZieglerNichols(const Coefficients &Gn, const Coefficients &Gd);

// The same behind a delay τ > 0, from the exact frequency response of G·e^(−τ·s): ωu is its
// first phase crossover (between 10^-4/τ and 10^4/τ), Ku = 1/|G(jωu)|. τ = 0 is the above.
ZieglerNicholsTuning ZieglerNichols(const Coefficients &Gn, const Coefficients &Gd, double delay);
