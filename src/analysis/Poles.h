#pragma once

#include "Loop.h"
#include "Roots.h"

#include <complex>
#include <vector>

enum class Stability {
    Stable,
    Unstable,    // a pole with a positive real part, or on the imaginary axis
    Marginal,    // K = 0: a simple pole at 0 that every other K keeps, the rest stable
    NotAvailable // degree beyond the root finder's limit, or no closed loop
};

// The poles of the closed loop as the reference sees it (Y/R = P/Q and U/R = M/Q).
// Q keeps the powers of s that the corrector's common denominator shares with its numerator
// (any of K, N, ωi, ωd zero); a factor s^k common to Q, P and M cancels in both transfer
// functions, is never excited from R, and is left out here: `cancelledAtOrigin` counts it.
// A pole at 0 that only one of P and M cancels stays (the command drifts, say).
struct ClosedLoopPoles {
    Stability stability = Stability::NotAvailable;
    std::vector<std::complex<double>> poles; // roots of Q / s^k, with multiplicity
    int cancelledAtOrigin = 0;
    Polynomial Ps, Qs; // P / s^k and Q / s^k: Qs monic, Ps may be all zeros (K = 0)
};

// The relative tolerance of the imaginary axis: a pole with Re λ >= −axisTolerance·|λ| (damping
// ratio below 1e-6) is on it. Its oscillation would outlast any horizon the charts can show, and
// a multiple pole on the axis comes out of the eigenvalue solver that far off it.
inline constexpr double axisTolerance = 1e-6;

bool PoleIsStable(std::complex<double> pole);

// At K = 0, P and M vanish and would cancel every power of s in Q. `shape`, the same loop at
// any K ≠ 0, says which powers P and M share for the other gains: the poles at K = 0 are then
// those the root locus starts from, and the integrator's pole stays.
ClosedLoopPoles ComputeClosedLoopPoles(const ClosedLoop &loop, const ClosedLoop *shape = nullptr);

// The polynomial ComputeClosedLoopPoles solves: Q without the power of s it shares with P and M.
Coefficients ClosedLoopPolesPolynomial(const ClosedLoop &loop, const ClosedLoop *shape = nullptr);

// Fixed-step RK4 maps a mode e^{λt} to R(λ·dt)^k with R(z) = 1 + z + z²/2 + z³/6 + z⁴/24.
// A mode that does not grow (stable or on the axis) but has |R(λ·dt)| > 1 grows in the samples
// only: the curve diverges for a numerical reason. Growing modes are left out, their growth is
// real. On the negative real axis the bound is |λ·dt| ≈ 2.785; on the imaginary axis 2·√2.
struct SamplingCheck {
    bool tooCoarse = false;
    std::complex<double> fastestPole{}; // largest |λ| among the poles (0 when none)
    double fastestPoleDt = 0.0;         // |λ|·dt of that pole
    std::complex<double> worstPole{};   // the non-growing pole with the largest |R(λ·dt)|
    double amplification = 0.0;         // |R(λ·dt)| of that pole per step
};

double Rk4Amplification(std::complex<double> z);

SamplingCheck CheckSampling(const ClosedLoopPoles &poles, double dt);
