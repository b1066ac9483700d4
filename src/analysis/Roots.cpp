#include "Roots.h"

#include "Polynomial.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

Coefficients Product(const Coefficients &a, const Coefficients &b) {
    if (a.empty() || b.empty())
        return {};
    Coefficients r(a.size() + b.size() - 1);
    MultiplyInto(a, b, r);
    return r;
}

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

// The eigenvalues of an upper Hessenberg matrix by the double-shift Francis QR iteration, as
// Eigen's EigenSolver computes them without eigenvectors, step for step and bit for bit, but with
// each reflection applied to the active window alone: the rows above it and the columns right of
// it only make up the Schur form, which is not wanted here. About half the work at high degree.
std::optional<Eigen::VectorXcd> hessenbergEigenvalues(const Eigen::MatrixXd &h) {
    using Index = Eigen::Index;
    using Vector3 = Eigen::Vector3d;
    const Index size = h.rows();
    const double tiny = std::numeric_limits<double>::min();
    const double eps = std::numeric_limits<double>::epsilon();
    const double scale = h.cwiseAbs().maxCoeff();
    Eigen::VectorXcd values(size);
    if (scale < tiny) {
        values.setZero();
        return values;
    }
    Eigen::MatrixXd t = h / scale;
    for (Index j = 0; j + 2 < size; ++j)
        t.col(j).tail(size - j - 2).setZero();
    double norm = 0.0;
    for (Index j = 0; j < size; ++j)
        norm += t.col(j).segment(0, std::min(size, j + 2)).cwiseAbs().sum();
    const double considerAsZero = std::max(norm * eps * eps, tiny);
    Eigen::VectorXd workspace(size);
    double *work = workspace.data();
    const Index maxIters = 40 * size;
    Index iu = size - 1, iter = 0, totalIter = 0;
    double exshift = 0.0;
    if (norm != 0.0)
        while (iu >= 0) {
            Index il = iu;
            while (il > 0) {
                const double s = std::max((std::abs(t(il - 1, il - 1)) + std::abs(t(il, il))) * eps,
                                          considerAsZero);
                if (std::abs(t(il, il - 1)) <= s)
                    break;
                --il;
            }
            if (il == iu) {
                t(iu, iu) += exshift;
                if (iu > 0)
                    t(iu, iu - 1) = 0.0;
                --iu;
                iter = 0;
            } else if (il == iu - 1) {
                const double p = 0.5 * (t(iu - 1, iu - 1) - t(iu, iu));
                const double q = p * p + t(iu, iu - 1) * t(iu - 1, iu);
                t(iu, iu) += exshift;
                t(iu - 1, iu - 1) += exshift;
                if (q >= 0.0) {
                    const double z = std::sqrt(std::abs(q));
                    Eigen::JacobiRotation<double> rot;
                    rot.makeGivens(p >= 0.0 ? p + z : p - z, t(iu, iu - 1));
                    auto block = t.block(iu - 1, iu - 1, 2, 2);
                    block.applyOnTheLeft(0, 1, rot.adjoint());
                    block.applyOnTheRight(0, 1, rot);
                    t(iu, iu - 1) = 0.0;
                }
                if (iu > 1)
                    t(iu - 1, iu - 2) = 0.0;
                iu -= 2;
                iter = 0;
            } else {
                Vector3 shift(t(iu, iu), t(iu - 1, iu - 1), t(iu, iu - 1) * t(iu - 1, iu));
                if (iter == 10) {
                    exshift += shift(0);
                    for (Index i = 0; i <= iu; ++i)
                        t(i, i) -= shift(0);
                    const double s = std::abs(t(iu, iu - 1)) + std::abs(t(iu - 1, iu - 2));
                    shift << 0.75 * s, 0.75 * s, -0.4375 * s * s;
                }
                if (iter == 30) {
                    double s = (shift(1) - shift(0)) / 2.0;
                    s = s * s + shift(2);
                    if (s > 0.0) {
                        s = std::sqrt(s);
                        if (shift(1) < shift(0))
                            s = -s;
                        s = s + (shift(1) - shift(0)) / 2.0;
                        s = shift(0) - shift(2) / s;
                        exshift += s;
                        for (Index i = 0; i <= iu; ++i)
                            t(i, i) -= s;
                        shift.setConstant(0.964);
                    }
                }
                ++iter;
                if (++totalIter > maxIters)
                    return std::nullopt;
                Vector3 first = Vector3::Zero();
                Index im;
                for (im = iu - 2; im >= il; --im) {
                    const double tmm = t(im, im);
                    const double r = shift(0) - tmm;
                    const double s = shift(1) - tmm;
                    first(0) = (r * s - shift(2)) / t(im + 1, im) + t(im, im + 1);
                    first(1) = t(im + 1, im + 1) - tmm - r - s;
                    first(2) = t(im + 2, im + 1);
                    if (im == il)
                        break;
                    const double lhs = t(im, im - 1) * (std::abs(first(1)) + std::abs(first(2)));
                    const double rhs = first(0) * (std::abs(t(im - 1, im - 1)) + std::abs(tmm) +
                                                   std::abs(t(im + 1, im + 1)));
                    if (std::abs(lhs) < eps * rhs)
                        break;
                }
                for (Index k = im; k <= iu - 2; ++k) {
                    const bool firstIteration = k == im;
                    Vector3 v = firstIteration ? first : Vector3(t.block<3, 1>(k, k - 1));
                    double tau, beta;
                    Eigen::Matrix<double, 2, 1> ess;
                    v.makeHouseholder(ess, tau, beta);
                    if (beta != 0.0) {
                        if (firstIteration && k > il)
                            t(k, k - 1) = -t(k, k - 1);
                        else if (!firstIteration)
                            t(k, k - 1) = beta;
                        t.block(k, k, 3, iu - k + 1).applyHouseholderOnTheLeft(ess, tau, work);
                        t.block(il, k, std::min(iu, k + 3) + 1 - il, 3)
                            .applyHouseholderOnTheRight(ess, tau, work);
                    }
                }
                Eigen::Matrix<double, 2, 1> v = t.block<2, 1>(iu - 1, iu - 2);
                double tau, beta;
                Eigen::Matrix<double, 1, 1> ess;
                v.makeHouseholder(ess, tau, beta);
                if (beta != 0.0) {
                    t(iu - 1, iu - 2) = beta;
                    t.block(iu - 1, iu - 1, 2, 2).applyHouseholderOnTheLeft(ess, tau, work);
                    t.block(il, iu - 1, iu + 1 - il, 2).applyHouseholderOnTheRight(ess, tau, work);
                }
                // What the reflections leave below the subdiagonal is rounding: cleared.
                for (Index i = im + 2; i <= iu; ++i) {
                    t(i, i - 2) = 0.0;
                    if (i > im + 2)
                        t(i, i - 3) = 0.0;
                }
            }
        }
    const auto at = [&](Index i, Index j) { return t(i, j) * scale; };
    for (Index i = 0; i < size;) {
        if (i == size - 1 || at(i + 1, i) == 0.0) {
            values(i) = at(i, i);
            if (!std::isfinite(at(i, i)))
                return std::nullopt;
            ++i;
        } else {
            const double p = 0.5 * (at(i, i) - at(i + 1, i + 1));
            double t0 = at(i + 1, i), t1 = at(i, i + 1);
            const double maxval = std::max(std::abs(p), std::max(std::abs(t0), std::abs(t1)));
            t0 /= maxval;
            t1 /= maxval;
            const double p0 = p / maxval;
            const double z = maxval * std::sqrt(std::abs(p0 * p0 + t0 * t1));
            values(i) = {at(i + 1, i + 1) + p, z};
            values(i + 1) = {at(i + 1, i + 1) + p, -z};
            if (!std::isfinite(values(i).real()) || !std::isfinite(values(i).imag()))
                return std::nullopt;
            i += 2;
        }
    }
    return values;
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
// Above dearRootDegree a solve costs milliseconds, and the same polynomial comes back from
// one action to the next and from one aid to another: the open loop's denominator, for the
// locus and the margins, whatever ωi or K. The last few are kept, under their coefficients
// scaled to a leading coefficient in [1, 2): a scaling by a power of 2 changes no bit of the
// roots (the companion matrix holds ratios, the polishing Newton steps quotients). A solve still
// running is kept too, so that whoever asks for it meanwhile waits for it instead of redoing it.
// Enough for every solve of one action (the closed loop, the margins' polynomials, the locus),
// so that the open loop's denominator is still there at the next.
constexpr std::size_t keptSolves = 16;
using Roots = std::vector<std::complex<double>>;
using Solve = std::shared_future<std::optional<Roots>>;
struct Solved {
    Coefficients scaled;
    Solve roots;
};
// Shared by every thread: the solves started ahead run on others than the one that asks.
std::mutex solvedLock;
std::deque<Solved> solved;

Coefficients scaledToLead(const Coefficients &c) {
    Coefficients s = c;
    const int e = std::ilogb(c.back());
    for (double &v : s)
        v = std::ldexp(v, -e);
    return s;
}

// The kept solve of c, or, when there is none, a new entry for it and the promise of its roots
// that the caller must keep.
Solve claim(const Coefficients &c, std::optional<std::promise<std::optional<Roots>>> &mine) {
    Coefficients key = scaledToLead(c);
    const std::lock_guard lock(solvedLock);
    for (auto s = solved.begin(); s != solved.end(); ++s)
        if (s->scaled == key) {
            std::rotate(solved.begin(), s, s + 1); // the one that comes back stays
            return solved.front().roots;
        }
    mine.emplace();
    Solve roots = mine->get_future().share();
    if (solved.size() == keptSolves)
        solved.pop_back(); // one still running goes on for whoever waits for it
    solved.push_front({std::move(key), roots});
    return roots;
}

// What PolynomialRoots checks before it solves: std::nullopt when c needs no eigenvalues (its
// roots, or their absence, are then given directly in `direct`), else the count of exact zero
// roots.
std::optional<int> needsSolve(const Coefficients &c, std::optional<Roots> &direct) {
    for (double ci : c)
        if (!std::isfinite(ci)) {
            direct = std::nullopt;
            return std::nullopt;
        }
    direct.emplace();
    if (c.empty() || c.back() == 0.0)
        return std::nullopt;
    const int zeros = LowOrder(c);
    const int n = int(c.size()) - 1 - zeros;
    if (n + zeros > maxRootDegree) {
        direct = std::nullopt;
        return std::nullopt;
    }
    direct->assign(zeros, 0.0);
    if (n == 0)
        return std::nullopt;
    if (n == 1) {
        direct->push_back(-c[zeros] / c.back());
        return std::nullopt;
    }
    return zeros;
}

// The roots of c past its `zeros` exact zero roots, which come first.
std::optional<Roots> solve(const Coefficients &c, int zeros, bool windowOnly) {
    const Coefficients reduced(c.begin() + zeros, c.end());
    const auto eigenvalues = CompanionEigenvalues(reduced, windowOnly);
    if (!eigenvalues)
        return std::nullopt;
    Roots roots(std::size_t(zeros), 0.0);
    for (std::complex<double> value : *eigenvalues) {
        const std::complex<double> z = polish(reduced, value);
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
            return std::nullopt;
        roots.push_back(z);
    }
    return roots;
}

std::atomic<long> dearSolves{0};

void fulfil(std::promise<std::optional<Roots>> &promise, const Coefficients &c, int zeros) {
    dearSolves.fetch_add(1, std::memory_order_relaxed);
    try {
        promise.set_value(solve(c, zeros, true));
    } catch (...) {
        // Out of memory, say: not kept, so that the next to ask tries again.
        {
            const Coefficients key = scaledToLead(c);
            const std::lock_guard lock(solvedLock);
            std::erase_if(solved, [&key](const Solved &s) { return s.scaled == key; });
        }
        promise.set_exception(std::current_exception());
    }
}

bool dear(const Coefficients &c, int zeros) {
    return int(c.size()) - 1 - zeros > dearRootDegree;
}
} // namespace

std::optional<std::vector<std::complex<double>>> CompanionEigenvalues(const Coefficients &c,
                                                                      bool windowOnly) {
    // Companion matrix of the monic polynomial: ones below the diagonal, −c_i/c_n in the last
    // column.
    const int n = int(c.size()) - 1;
    if (n < 1 || c.back() == 0.0)
        return std::nullopt;
    const double lead = c.back();
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
    for (int i = 1; i < n; ++i)
        a(i, i - 1) = 1.0;
    for (int i = 0; i < n; ++i) {
        a(i, n - 1) = -c[i] / lead;
        if (!std::isfinite(a(i, n - 1)))
            return std::nullopt;
    }
    balance(a);
    Eigen::VectorXcd values;
    if (windowOnly) {
        auto found = hessenbergEigenvalues(a);
        if (!found)
            return std::nullopt;
        values = std::move(*found);
    } else {
        Eigen::EigenSolver<Eigen::MatrixXd> solver(a, false);
        if (solver.info() != Eigen::Success)
            return std::nullopt;
        values = solver.eigenvalues();
    }
    return std::vector<std::complex<double>>(values.begin(), values.end());
}

std::optional<std::vector<std::complex<double>>> PolynomialRoots(const Coefficients &c) {
    std::optional<Roots> direct;
    const std::optional<int> zeros = needsSolve(c, direct);
    if (!zeros)
        return direct;
    if (!dear(c, *zeros))
        return solve(c, *zeros, false);
    std::optional<std::promise<std::optional<Roots>>> mine;
    const Solve roots = claim(c, mine);
    if (mine)
        fulfil(*mine, c, *zeros);
    return roots.get();
}

long DearSolveCount() {
    return dearSolves.load(std::memory_order_relaxed);
}

SolvesAhead::~SolvesAhead() {
    for (std::thread &t : running)
        t.join();
}

SolvesAhead SolveAhead(const std::vector<Coefficients> &polynomials) {
    SolvesAhead ahead;
    ahead.running.reserve(polynomials.size());
    for (const Coefficients &c : polynomials) {
        std::optional<Roots> direct;
        const std::optional<int> zeros = needsSolve(c, direct);
        if (!zeros || !dear(c, *zeros))
            continue; // cheaper here than a thread
        std::optional<std::promise<std::optional<Roots>>> mine;
        claim(c, mine);
        if (!mine)
            continue;
        auto promise = std::make_shared<std::promise<std::optional<Roots>>>(std::move(*mine));
        try {
            ahead.running.emplace_back(
                [c, zeros = *zeros, promise] { fulfil(*promise, c, zeros); });
        } catch (const std::system_error &) {
            fulfil(*promise, c, zeros.value()); // no thread to be had: here and now
        }
    }
    return ahead;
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
