#pragma once

#include <complex>
#include <optional>
#include <vector>

// The zeros of the corrector's numerator Cn = K·((N + 1)s² + (N·ωd + ωi)s + N·ωi·ωd), which do not
// depend on K: the pair a student moves on the pole map. With N = 0 the derivative is off and
// C = K·(s + ωi)/s has the one zero −ωi; with ωi = 0 or ωd = 0 a zero at 0 cancels the
// integrator's pole and is left out.
std::vector<std::complex<double>> CorrectorZeros(double wi, double wd, double N);

struct IntegralDerivative {
    double wi, wd;
};

// The ωi and ωd, N kept, that put the corrector's zeros at `zeros` (one real zero when N = 0
// or the other is at 0, two real ones, or a complex pair given by either member). Both
// assignments of the two roots to ωi and N·ωd give the same zeros: the one nearer to
// (wi, wd) is kept, so that a drag moves them continuously. None when no real ωi, ωd do it.
std::optional<IntegralDerivative> CorrectorForZeros(const std::vector<std::complex<double>> &zeros,
                                                    double N, double wi, double wd);
