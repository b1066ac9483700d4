#include "Roots.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <deque>

void TrimLeading(Coefficients &c) {
    while (!c.empty() && c.back() == 0.0)
        c.pop_back();
}

int LowOrder(const Coefficients &c) {
    int k = 0;
    while (k < int(c.size()) && c[k] == 0.0)
        ++k;
    return k;
}

void DivideByPower(Coefficients &c, int k) {
    c.erase(c.begin(), c.begin() + k);
}

void EvaluateWithDerivative(const Coefficients &c, std::complex<double> z, std::complex<double> &p,
                            std::complex<double> &dp) {
    p = 0.0;
    dp = 0.0;
    for (auto i = c.size(); i-- > 0;) {
        dp = dp * z + p;
        p = p * z + c[i];
    }
}

namespace {
// Parlett–Reinsch balancing by powers of 2 (exact scalings): companion matrices of loops whose
// coefficients span many decades lose most of their eigenvalue accuracy without it.
void balance(Eigen::MatrixXd &a) {
    const Eigen::Index n = a.rows();
    for (int sweep = 0, converged = false; !converged && sweep < 100; ++sweep) {
        converged = true;
        for (Eigen::Index i = 0; i < n; ++i) {
            double c = 0.0, r = 0.0;
            for (Eigen::Index j = 0; j < n; ++j)
                if (j != i) {
                    c += std::fabs(a(j, i));
                    r += std::fabs(a(i, j));
                }
            if (c == 0.0 || r == 0.0 || !std::isfinite(c + r))
                continue;
            const double s = c + r;
            double f = 1.0;
            while (c < r / 2.0) {
                f *= 2.0;
                c *= 4.0;
            }
            while (c > r * 2.0) {
                f /= 2.0;
                c /= 4.0;
            }
            if ((c + r) / f < 0.95 * s) {
                converged = false;
                a.row(i) /= f;
                a.col(i) *= f;
            }
        }
    }
}

// Newton on the original coefficients: the eigenvalues carry the rounding of the matrix, the
// polished roots only that of the evaluation. A step is kept only when it lowers |c(z)|.
std::complex<double> polish(const Coefficients &c, std::complex<double> z) {
    std::complex<double> p, dp;
    EvaluateWithDerivative(c, z, p, dp);
    for (int iteration = 0; iteration < 8 && p != 0.0 && dp != 0.0; ++iteration) {
        const std::complex<double> next = z - p / dp;
        std::complex<double> pn, dpn;
        EvaluateWithDerivative(c, next, pn, dpn);
        if (!(std::abs(pn) < std::abs(p)))
            break;
        const bool settled = std::abs(next - z) <= 1e-16 * std::abs(next);
        z = next, p = pn, dp = dpn;
        if (settled)
            break;
    }
    return z;
}
// Above this degree a solve costs tens of milliseconds, and the same polynomial comes back from
// one action to the next and from one aid to another: the open loop's denominator, for the
// locus and the margins, whatever ωi or K. The last few are kept, under their coefficients
// scaled to a leading coefficient in [1, 2): a scaling by a power of 2 changes no bit of the
// roots (the companion matrix holds ratios, the polishing Newton steps quotients).
constexpr int keptDegree = 40;
// Enough for every solve of one action (the closed loop, the margins' polynomials, the locus),
// so that the open loop's denominator is still there at the next.
constexpr std::size_t keptSolves = 16;
struct Solved {
    Coefficients scaled;
    std::vector<std::complex<double>> roots;
};
thread_local std::deque<Solved> solved;

Coefficients scaledToLead(const Coefficients &c) {
    Coefficients s = c;
    const int e = std::ilogb(c.back());
    for (double &v : s)
        v = std::ldexp(v, -e);
    return s;
}
} // namespace

std::optional<std::vector<std::complex<double>>> PolynomialRoots(const Coefficients &c) {
    std::vector<std::complex<double>> roots;
    for (double ci : c)
        if (!std::isfinite(ci))
            return std::nullopt;
    if (c.empty() || c.back() == 0.0)
        return roots;
    const int zeros = LowOrder(c);
    const int n = int(c.size()) - 1 - zeros;
    if (n + zeros > maxRootDegree)
        return std::nullopt;
    roots.assign(zeros, 0.0);
    if (n == 0)
        return roots;
    const double lead = c.back();
    if (n == 1) {
        roots.push_back(-c[zeros] / lead);
        return roots;
    }

    Coefficients key;
    if (n > keptDegree) {
        key = scaledToLead(c);
        for (auto s = solved.begin(); s != solved.end(); ++s)
            if (s->scaled == key) {
                std::rotate(solved.begin(), s, s + 1); // the one that comes back stays
                return solved.front().roots;
            }
    }

    // Companion matrix of the monic polynomial: ones below the diagonal, −c_i/c_n in the last
    // column.
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
    for (int i = 1; i < n; ++i)
        a(i, i - 1) = 1.0;
    for (int i = 0; i < n; ++i) {
        a(i, n - 1) = -c[zeros + i] / lead;
        if (!std::isfinite(a(i, n - 1)))
            return std::nullopt;
    }
    balance(a);
    Eigen::EigenSolver<Eigen::MatrixXd> solver(a, false);
    if (solver.info() != Eigen::Success)
        return std::nullopt;
    Coefficients reduced(c.begin() + zeros, c.end());
    for (Eigen::Index i = 0; i < n; ++i) {
        std::complex<double> z = polish(reduced, solver.eigenvalues()[i]);
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
            return std::nullopt;
        roots.push_back(z);
    }
    if (!key.empty()) {
        if (solved.size() == keptSolves)
            solved.pop_back();
        solved.push_front({std::move(key), roots});
    }
    return roots;
}

std::optional<std::vector<std::complex<double>>>
RefineRoots(const Coefficients &c, const std::vector<std::complex<double>> &guesses) {
    using complex = std::complex<double>;
    const std::size_t n = guesses.size();
    if (c.empty() || c.back() == 0.0 || c.size() != n + 1)
        return std::nullopt;
    std::vector<complex> z = guesses;
    for (complex g : z)
        if (!std::isfinite(g.real()) || !std::isfinite(g.imag()))
            return std::nullopt;
    double size = 0.0;
    for (complex g : z)
        size = std::max(size, std::abs(g));
    const double floor = 1e-14 * size; // for a root at 0
    // |c(z)| down to the rounding of its evaluation, Σ|c_k|·|z|^k·nε (times `slack`): z is a root
    // of a polynomial within that much of c, whatever the root's condition.
    const auto residualIsRounding = [&c](complex w, complex p, double slack) {
        double bound = 0.0;
        for (std::size_t k = c.size(); k-- > 0;)
            bound = bound * std::abs(w) + std::abs(c[k]);
        return std::abs(p) <= slack * double(c.size()) * 2.2e-16 * bound;
    };
    std::vector<bool> settled(n, false), bySmallStep(n, false);
    constexpr int mostIterations = 16;
    for (int iteration = 0; iteration < mostIterations; ++iteration) {
        bool all = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (settled[i])
                continue;
            complex p, dp;
            EvaluateWithDerivative(c, z[i], p, dp);
            if (residualIsRounding(z[i], p, 4.0)) {
                settled[i] = true;
                continue;
            }
            if (dp == 0.0)
                return std::nullopt;
            // 1/w as conj(w)/|w|²: the library's complex division guards against overflow at a
            // cost that dominates here, and these values are nowhere near the double range.
            const auto inverse = [](complex w) { return std::conj(w) / std::norm(w); };
            const complex ratio = p * inverse(dp);
            complex repulsion = 0.0;
            for (std::size_t j = 0; j < n; ++j)
                if (j != i) {
                    const complex d = z[i] - z[j];
                    if (d == 0.0)
                        return std::nullopt;
                    repulsion += inverse(d);
                }
            const complex step = ratio * inverse(1.0 - ratio * repulsion);
            if (!std::isfinite(step.real()) || !std::isfinite(step.imag()))
                return std::nullopt;
            z[i] -= step;
            // Cubic convergence: a step this small leaves only the rounding of the evaluation.
            if (std::abs(step) <= 1e-14 * std::abs(z[i]) + floor)
                settled[i] = bySmallStep[i] = true;
            else
                all = false;
        }
        if (!all)
            continue;
        // A small step shows nothing next to a close neighbour, whose repulsion shrinks every
        // step (two real guesses of a complex pair stay real): only the residual does.
        for (std::size_t i = 0; i < n; ++i) {
            if (!bySmallStep[i])
                continue;
            complex p, dp;
            EvaluateWithDerivative(c, z[i], p, dp);
            if (!residualIsRounding(z[i], p, 16.0))
                return std::nullopt;
        }
        return z;
    }
    return std::nullopt;
}
