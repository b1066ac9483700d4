#include "CorrectorZeros.h"

#include <cmath>

using complex = std::complex<double>;

std::vector<complex> CorrectorZeros(double wi, double wd, double N) {
    if (N == 0.0)
        return {complex(-wi, 0.0)};
    // (N + 1)s² + (N·ωd + ωi)s + N·ωi·ωd
    const double a = N + 1.0, b = N * wd + wi, c = N * wi * wd;
    if (c == 0.0)
        return {complex(-b / a, 0.0)};
    const double disc = b * b - 4.0 * a * c;
    if (disc >= 0.0) {
        // The root without cancellation first, the other from the product.
        const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
        return {complex(q / a, 0.0), complex(c / q, 0.0)};
    }
    const double re = -b / (2.0 * a), im = std::sqrt(-disc) / (2.0 * a);
    return {complex(re, im), complex(re, -im)};
}

std::optional<IntegralDerivative> CorrectorForZeros(const std::vector<complex> &zeros, double N,
                                                    double wi, double wd) {
    if (zeros.empty() || zeros.size() > 2)
        return std::nullopt;
    if (N == 0.0) {
        if (zeros.size() != 1 || zeros[0].imag() != 0.0)
            return std::nullopt;
        return IntegralDerivative{-zeros[0].real(), wd};
    }
    // s² − S·s + P over the zeros, matched to Cn/(K·(N + 1)): ωi and N·ωd are the roots of
    // t² − A·t + B with A = −S·(N + 1), B = P·(N + 1).
    double S, P;
    if (zeros.size() == 1) {
        if (zeros[0].imag() == 0.0)
            S = zeros[0].real(), P = 0.0; // the other at 0
        else
            S = 2.0 * zeros[0].real(), P = std::norm(zeros[0]); // a pair
    } else {
        const complex s = zeros[0] + zeros[1], p = zeros[0] * zeros[1];
        if (std::fabs(s.imag()) > 1e-12 * std::abs(s) || std::fabs(p.imag()) > 1e-12 * std::abs(p))
            return std::nullopt; // not a real polynomial
        S = s.real(), P = p.real();
    }
    const double A = -S * (N + 1.0), B = P * (N + 1.0);
    const double disc = A * A - 4.0 * B;
    if (!(disc >= 0.0) || !std::isfinite(disc))
        return std::nullopt;
    const double root = std::sqrt(disc);
    const double t1 = 0.5 * (A + root), t2 = 0.5 * (A - root);
    const IntegralDerivative first{t1, t2 / N}, second{t2, t1 / N};
    const auto distance = [&](const IntegralDerivative &c) {
        return std::hypot(c.wi - wi, N * (c.wd - wd));
    };
    return distance(first) <= distance(second) ? first : second;
}
