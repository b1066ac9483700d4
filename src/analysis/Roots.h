#pragma once

#include <cmath>
#include <complex>
#include <optional>
#include <thread>
#include <vector>

// Helpers shared by the teaching aids: real polynomials as plain coefficient vectors, element i
// multiplying x^i (the Polynomial convention without its storage rules).
using Coefficients = std::vector<double>;

// Both parts finite: a root or a point that can be drawn.
inline bool IsFinite(std::complex<double> z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// a·b by the core's product; empty when either is.
Coefficients Product(const Coefficients &a, const Coefficients &b);

// Drops exact zeros from the top, so that back() is the leading coefficient (empty for zero).
void TrimLeading(Coefficients &c);

// The number of exact zero coefficients at the bottom: the multiplicity of the root at 0.
int LowOrder(const Coefficients &c);

// Removes x^k from the bottom (k <= LowOrder(c)).
void DivideByPower(Coefficients &c, int k);

// Largest degree handed to the eigenvalue solver: its cost grows as the cube of the degree.
inline constexpr int maxRootDegree = 300;

// The eigenvalues of the balanced companion matrix of c (degree >= 1, leading coefficient
// non-zero), unpolished: by Eigen's solver, or with `windowOnly` by the same QR iteration applied
// to its active window alone, which gives the same bits for about half the work at high degree.
std::optional<std::vector<std::complex<double>>> CompanionEigenvalues(const Coefficients &c,
                                                                      bool windowOnly);

// Above this degree an eigenvalue solve costs milliseconds (tens near maxRootDegree): its roots
// are kept for the polynomial that comes back, and a solve is worth a thread of its own.
inline constexpr int dearRootDegree = 40;

// All complex roots of c (leading coefficient non-zero, degree <= maxRootDegree), with
// multiplicity: exact zeros at the bottom give exact zero roots, the rest are the eigenvalues of
// the balanced companion matrix, each polished by Newton steps on c itself. std::nullopt when
// the degree is above the limit, a coefficient ratio leaves the double range, or the solver
// fails.
std::optional<std::vector<std::complex<double>>> PolynomialRoots(const Coefficients &c);

// Solves started on threads of their own, waited for when this goes.
class SolvesAhead {
public:
    SolvesAhead() = default;
    SolvesAhead(SolvesAhead &&) = default;
    SolvesAhead &operator=(SolvesAhead &&) = delete;
    ~SolvesAhead();

private:
    friend SolvesAhead SolveAhead(const std::vector<Coefficients> &polynomials);
    std::vector<std::thread> running;
};

// Starts the solves of those polynomials that are dear (above dearRootDegree, once the roots
// at 0 are set apart) and not kept yet, each on a thread of its own: PolynomialRoots then finds
// their roots kept, or waits for the solve still running, instead of doing it again. The same
// bits as solved in place; independent solves take the time of the longest, not of their sum.
[[nodiscard]] SolvesAhead SolveAhead(const std::vector<Coefficients> &polynomials);

// The dear solves done so far by every thread (a kept one, found again, not counted): the
// benchmarks count them per action.
long DearSolveCount();

// The roots of c (leading coefficient non-zero) from one guess each, close to them, by the
// Aberth–Ehrlich iteration: the roots of a polynomial that changed a little since its roots
// were found, at a small fraction of the eigenvalue solver's cost. The i-th root comes from the
// i-th guess; |c| at each is down to the rounding of its evaluation (a multiple root to about
// ε^(1/m) of its size, as with the eigenvalues). std::nullopt when the iteration does not settle
// (guesses too far), when a root's residual does not show that it did (guesses of a complex pair
// that stay real), or the count of guesses is not the degree.
std::optional<std::vector<std::complex<double>>>
RefineRoots(const Coefficients &c, const std::vector<std::complex<double>> &guesses);

// c(z) and c'(z) by Horner's rule.
void EvaluateWithDerivative(const Coefficients &c, std::complex<double> z, std::complex<double> &p,
                            std::complex<double> &dp);
