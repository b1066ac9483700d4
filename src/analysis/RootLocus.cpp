#include "RootLocus.h"

#include "Loop.h"
#include "Margins.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <system_error>

namespace {
using complex = std::complex<double>;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
const complex missing(notANumber, notANumber);

bool allFinite(const Coefficients &c) {
    return std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); });
}

// a + K·b, leading zeros dropped; at the gain where the top coefficient vanishes, without the
// rounding that it leaves there.
Coefficients combination(const Coefficients &a, const Coefficients &b, double K,
                         bool topVanishes = false) {
    Coefficients c(std::max(a.size(), b.size()), 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        c[i] = a[i];
    for (std::size_t i = 0; i < b.size(); ++i)
        c[i] += K * b[i];
    if (topVanishes)
        c.back() = 0.0;
    TrimLeading(c);
    return c;
}

// The roots of a + K·b; from `near` (the roots at a close gain) when they are all there, which is
// much cheaper than the eigenvalues.
std::optional<std::vector<complex>> rootsOf(const Coefficients &a, const Coefficients &b, double K,
                                            const std::vector<complex> *near = nullptr,
                                            bool topVanishes = false, bool *solved = nullptr) {
    const Coefficients c = combination(a, b, K, topVanishes);
    if (c.empty() || !allFinite(c))
        return std::nullopt;
    if (near && near->size() + 1 == c.size())
        if (auto roots = RefineRoots(c, *near))
            return roots;
    if (solved)
        *solved = true;
    return PolynomialRoots(c);
}

// The assignment of n rows to n columns of least total cost (Kuhn–Munkres with potentials,
// O(n³)); cost is row-major. Returns the column of each row.
std::vector<int> leastCostAssignment(const std::vector<double> &cost, int n) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> u(std::size_t(n) + 1, 0.0), v(std::size_t(n) + 1, 0.0),
        minv(std::size_t(n) + 1);
    std::vector<int> p(std::size_t(n) + 1, 0), way(std::size_t(n) + 1, 0);
    std::vector<char> used(std::size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        p[0] = i;
        int j0 = 0;
        std::fill(minv.begin(), minv.end(), inf);
        std::fill(used.begin(), used.end(), 0);
        do {
            used[std::size_t(j0)] = 1;
            const int i0 = p[std::size_t(j0)];
            int j1 = 0;
            double delta = inf;
            for (int j = 1; j <= n; ++j) {
                if (used[std::size_t(j)])
                    continue;
                const double cur = cost[std::size_t((i0 - 1) * n + j - 1)] - u[std::size_t(i0)] -
                                   v[std::size_t(j)];
                if (cur < minv[std::size_t(j)])
                    minv[std::size_t(j)] = cur, way[std::size_t(j)] = j0;
                if (minv[std::size_t(j)] < delta)
                    delta = minv[std::size_t(j)], j1 = j;
            }
            for (int j = 0; j <= n; ++j) {
                if (used[std::size_t(j)]) {
                    u[std::size_t(p[std::size_t(j)])] += delta;
                    v[std::size_t(j)] -= delta;
                } else {
                    minv[std::size_t(j)] -= delta;
                }
            }
            j0 = j1;
        } while (p[std::size_t(j0)] != 0);
        do {
            const int j1 = way[std::size_t(j0)];
            p[std::size_t(j0)] = p[std::size_t(j1)];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<int> columnOf(std::size_t(n), 0);
    for (int j = 1; j <= n; ++j)
        if (p[std::size_t(j)] != 0)
            columnOf[std::size_t(p[std::size_t(j)] - 1)] = j - 1;
    return columnOf;
}

// Follows the n roots from one gain to the next. Distances are those of the picture: a root
// beyond its disc is seen where it leaves it, so that one running off to infinity (the degree
// drops at some gain) does not take every sample for itself.
class Follower {
public:
    Follower(int n, complex centre, double scale) : n_(n), centre_(centre), scale_(scale) {}

    bool inView(complex z) const { return std::norm(z - centre_) <= scale_ * scale_; }

    // Where the picture shows z, in units of its size.
    complex seen(complex z) const {
        const complex d = z - centre_;
        const double r2 = std::norm(d);
        return (r2 <= scale_ * scale_ ? d : d * (scale_ / std::sqrt(r2))) / scale_;
    }

    // The roots in the order of the branches they continue; a branch left without a root (the
    // degree dropped) gets `missing`, and a branch that had none takes one left over.
    std::vector<complex> match(const std::vector<complex> &previous,
                               const std::vector<complex> &roots) const {
        const int m = int(roots.size());
        std::vector<complex> from(static_cast<std::size_t>(n_)), to(static_cast<std::size_t>(m));
        for (int i = 0; i < n_; ++i)
            from[std::size_t(i)] = seen(previous[std::size_t(i)]);
        for (int j = 0; j < m; ++j)
            to[std::size_t(j)] = seen(roots[std::size_t(j)]);
        std::vector<double> cost(std::size_t(n_ * n_), 0.0);
        for (int i = 0; i < n_; ++i)
            if (IsFinite(previous[std::size_t(i)]))
                for (int j = 0; j < m; ++j)
                    cost[std::size_t(i * n_ + j)] =
                        std::norm(from[std::size_t(i)] - to[std::size_t(j)]);
        const std::vector<int> column = leastCostAssignment(cost, n_);
        std::vector<complex> next(std::size_t(n_), missing);
        for (int i = 0; i < n_; ++i)
            if (column[std::size_t(i)] < m)
                next[std::size_t(i)] = roots[std::size_t(column[std::size_t(i)])];
        return next;
    }

    // The largest move of a branch, and whether some branch moved by more than half its distance
    // to the nearest other root: then the matching is not to be trusted.
    double largestMove(const std::vector<complex> &previous, const std::vector<complex> &next,
                       bool &ambiguous) const {
        constexpr double still = 1e-9; // a root that does not move cannot be mistaken
        std::vector<complex> from(static_cast<std::size_t>(n_));
        for (int i = 0; i < n_; ++i)
            from[std::size_t(i)] = seen(previous[std::size_t(i)]);
        double largest2 = 0.0;
        ambiguous = false;
        for (int i = 0; i < n_; ++i) {
            const complex p = previous[std::size_t(i)], q = next[std::size_t(i)];
            if (!IsFinite(p) || !IsFinite(q))
                continue;
            const double d2 = std::norm(from[std::size_t(i)] - seen(q));
            largest2 = std::max(largest2, d2);
            if (d2 <= still * still || !inView(p))
                continue;
            double separation2 = std::numeric_limits<double>::infinity();
            for (int l = 0; l < n_; ++l)
                if (l != i && IsFinite(previous[std::size_t(l)]))
                    separation2 = std::min(separation2,
                                           std::norm(from[std::size_t(i)] - from[std::size_t(l)]));
            if (d2 > 0.25 * separation2)
                ambiguous = true;
        }
        return std::sqrt(largest2);
    }

private:
    int n_;
    complex centre_;
    double scale_;
};

std::vector<complex> sortedRoots(std::vector<complex> roots) {
    std::sort(roots.begin(), roots.end(), [](complex p, complex q) {
        return p.real() != q.real() ? p.real() < q.real() : p.imag() < q.imag();
    });
    return roots;
}

// Real and imaginary parts of c(jω) as polynomials in ω.
void partsOnAxis(const Coefficients &c, Coefficients &re, Coefficients &im) {
    re.assign(c.size(), 0.0);
    im.assign(c.size(), 0.0);
    for (std::size_t k = 0; k < c.size(); ++k) {
        const double sign = (k / 2) % 2 ? -1.0 : 1.0; // j^k = ±1 or ±j
        (k % 2 ? im : re)[k] = sign * c[k];
    }
}

Coefficients difference(const Coefficients &p, const Coefficients &q) {
    Coefficients r(std::max(p.size(), q.size()), 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
        r[i] += p[i];
    for (std::size_t i = 0; i < q.size(); ++i)
        r[i] -= q[i];
    TrimLeading(r);
    return r;
}

// a(jω)·conj(b(jω)) is real exactly where K = −a/b is: Im = aIm·bRe − aRe·bIm = 0. That is an
// odd polynomial, ω·G(ω²): ω = 0, and the square roots of the positive real roots of G.
Coefficients crossingPolynomial(const Coefficients &a, const Coefficients &b) {
    Coefficients aRe, aIm, bRe, bIm;
    partsOnAxis(a, aRe, aIm);
    partsOnAxis(b, bRe, bIm);
    const Coefficients F = difference(Product(aIm, bRe), Product(aRe, bIm));
    Coefficients G;
    for (std::size_t i = 1; i < F.size(); i += 2)
        G.push_back(F[i]);
    TrimLeading(G);
    return G;
}

// The box of the points, with a size that is never 0.
LocusBox boxOf(const std::vector<complex> &points) {
    LocusBox box;
    bool any = false;
    double largest = 0.0;
    for (complex z : points) {
        if (!IsFinite(z))
            continue;
        if (!any)
            box = {z.real(), z.real(), z.imag(), z.imag()}, any = true;
        box.left = std::min(box.left, z.real()), box.right = std::max(box.right, z.real());
        box.bottom = std::min(box.bottom, z.imag()), box.top = std::max(box.top, z.imag());
        largest = std::max(largest, std::abs(z));
    }
    if (!(box.size() > 1e-9 * largest) && std::isfinite(largest)) {
        const double half = largest > 0.0 ? largest / 2 : 0.5;
        const complex c = box.centre();
        box = {c.real() - half, c.real() + half, c.imag() - half, c.imag() + half};
    }
    return box;
}

// The picture without its farthest points when they stand apart (a derivative filter's pole
// ten times beyond the others, say) and are fewer among the open-loop poles and zeros than the
// near ones: the dominant poles get the room.
LocusBox closeUp(RootLocus &locus, const std::vector<complex> &core, std::size_t openLoopCount) {
    std::vector<complex> points = core;
    for (const auto &branch : locus.branches)
        for (complex z : branch)
            if (IsFinite(z) && std::abs(z - locus.view.centre()) <= locus.view.size())
                points.push_back(z);
    std::vector<double> radii;
    for (complex z : points)
        if (IsFinite(z))
            radii.push_back(std::abs(z));
    std::sort(radii.begin(), radii.end());
    constexpr double apart = 5.0;
    for (std::size_t k = radii.size(); k-- > 1;) {
        const double inner = radii[k - 1], outer = radii[k];
        if (!(inner > 0.0) || outer <= apart * inner)
            continue;
        std::size_t far = 0;
        for (std::size_t i = 0; i < openLoopCount; ++i)
            far += std::abs(core[i]) > inner;
        if (2 * far >= openLoopCount)
            break;
        std::vector<complex> near;
        for (complex z : points)
            if (IsFinite(z) && std::abs(z) <= inner)
                near.push_back(z);
        for (std::size_t i = 0; i < openLoopCount; ++i)
            if (std::abs(core[i]) > inner)
                locus.outOfFocus.push_back(core[i]);
        return boxOf(near);
    }
    return locus.view;
}

constexpr int pilotCount = 33;
constexpr double targetSamples = 200.0; // along the moves, besides the slowest spacing
constexpr int coarsestDivision = 100;   // the widest step: a hundredth of the bounds
constexpr int mostSolves = 20000;
// Above this degree a solve costs as n² (the continuation) to n³ (the eigenvalues, the matching):
// the sweep's budget shrinks as n³, an eigenvalue solve counts for many continuation steps, and
// the pilot keeps the bounds alone, so that the locus stays within an interactive delay.
constexpr int ordinaryDegree = 40;
// At any degree, the sweep's work in units of n², about a continuation step (an eigenvalue solve
// costs six of them up to degree 36, n/6 above): seven thousand continuation steps' worth at the
// ordinary degree, about 0.2 s. Short of it, twenty thousand eigenvalue solves near that degree
// took seconds.
constexpr double mostWork = 7e3 * ordinaryDegree * ordinaryDegree;
} // namespace

LocusInput MakeLocusInput(const Polynomial &Gn, const Polynomial &Gd, double wi, double wd,
                          double N, double Kmin, double Kmax) {
    LocusInput in;
    in.Gn.assign(Gn.data(), Gn.data() + Gn.count);
    in.Gd.assign(Gd.data(), Gd.data() + Gd.count);
    in.wi = wi, in.wd = wd, in.N = N;
    in.Kmin = Kmin, in.Kmax = Kmax;
    return in;
}

std::vector<LimitCrossing> AxisCrossings(const Coefficients &a, const Coefficients &b) {
    std::vector<LimitCrossing> crossings;
    if (a.empty() || b.empty())
        return crossings;
    std::vector<double> pulsations{0.0};
    if (const auto roots = PolynomialRoots(crossingPolynomial(a, b)))
        for (complex x : *roots)
            if (x.real() > 0.0 && std::abs(x.imag()) <= 1e-7 * std::abs(x))
                pulsations.push_back(std::sqrt(x.real()));
    for (double w : pulsations) {
        const complex s(0.0, w);
        complex A, dA, B, dB;
        EvaluateWithDerivative(a, s, A, dA);
        EvaluateWithDerivative(b, s, B, dB);
        const double b2 = std::norm(B);
        if (!(b2 > 0.0))
            continue; // a zero on the axis: reached at infinite K only
        const double K = -(A * std::conj(B)).real() / b2;
        // A root of G that was not quite real, or the rounding of a multiple one.
        if (!(std::abs(A + K * B) <= 1e-6 * (std::abs(A) + std::abs(K * B))))
            continue;
        const complex slope = -B / (dA + K * dB); // dλ/dK
        if (!IsFinite(slope) || std::abs(slope.real()) <= 1e-9 * std::abs(slope))
            continue; // touches the axis without crossing it
        crossings.push_back({K, w, slope.real() > 0.0});
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const LimitCrossing &p, const LimitCrossing &q) {
                  return p.K != q.K ? p.K < q.K : p.w < q.w;
              });
    const auto same = [](const LimitCrossing &p, const LimitCrossing &q) {
        return std::abs(p.K - q.K) <= 1e-9 * std::max(1.0, std::abs(p.K)) &&
               std::abs(p.w - q.w) <= 1e-9 * std::max(1.0, p.w);
    };
    crossings.erase(std::unique(crossings.begin(), crossings.end(), same), crossings.end());
    return crossings;
}

namespace {
// a and b, and the power of s they leave out; false when they cannot be formed.
bool formLocus(const LocusInput &in, Coefficients &A, Coefficients &B, int &k) {
    Coefficients Gn = in.Gn, Gd = in.Gd;
    TrimLeading(Gn);
    TrimLeading(Gd);
    if (Gd.empty() || !(in.Kmin < in.Kmax) || !std::isfinite(in.Kmin) || !std::isfinite(in.Kmax))
        return false;
    // At K = 1, the corrector's numerator is its shape Ĉ: the gain is the locus' own variable.
    const Corrector unit = CorrectorCoefficients(1.0, in.wi, in.wd, in.N);
    const Coefficients Chat(unit.Cn.data(), unit.Cn.data() + unit.Cn.count);
    const Coefficients Cd(unit.Cd.data(), unit.Cd.data() + unit.Cd.count);
    A = Product(Cd, Gd), B = Product(Chat, Gn);
    Coefficients M = Product(Chat, Gd);
    for (Coefficients *c : {&A, &B, &M}) {
        if (!allFinite(*c))
            return false;
        TrimLeading(*c);
    }
    // The power of s that Q = A + K·B shares with P = K·B and M for every K ≠ 0.
    k = LowOrder(A);
    if (!B.empty())
        k = std::min({k, LowOrder(B), LowOrder(M)});
    DivideByPower(A, k);
    if (!B.empty())
        DivideByPower(B, k);
    return true;
}

// The solves of a locus above the ordinary degree that do not depend on one another: the poles
// and zeros, the pilot's at both bounds and the crossings'.
std::vector<Coefficients> independentSolves(const Coefficients &A, const Coefficients &B,
                                            double Kmin, double Kmax) {
    if (int(std::max(A.size(), B.size())) - 1 <= ordinaryDegree)
        return {};
    return {A, B, combination(A, B, Kmin), combination(A, B, Kmax), crossingPolynomial(A, B)};
}
} // namespace

std::vector<Coefficients> LocusPolynomials(const LocusInput &in) {
    Coefficients A, B;
    int k = 0;
    if (!formLocus(in, A, B, k))
        return {};
    return independentSolves(A, B, in.Kmin, in.Kmax);
}

struct LocusAhead::Entry {
    LocusInput in;
    std::shared_future<RootLocus> locus;
};

namespace {
// The loci being computed ahead, shared by every thread.
std::mutex aheadLock;
std::vector<std::shared_ptr<LocusAhead::Entry>> ahead;

RootLocus computeRootLocus(const LocusInput &in);
} // namespace

RootLocus ComputeRootLocus(const LocusInput &in) {
    std::shared_future<RootLocus> kept;
    {
        const std::lock_guard lock(aheadLock);
        for (const auto &e : ahead)
            if (e->in == in)
                kept = e->locus;
    }
    return kept.valid() ? kept.get() : computeRootLocus(in);
}

LocusAhead::~LocusAhead() {
    if (running.joinable())
        running.join();
    if (entry) {
        const std::lock_guard lock(aheadLock);
        std::erase(ahead, entry);
    }
}

LocusAhead ComputeRootLocusAhead(const LocusInput &in) {
    LocusAhead started;
    auto promise = std::make_shared<std::promise<RootLocus>>();
    auto entry = std::make_shared<LocusAhead::Entry>(LocusAhead::Entry{in, promise->get_future()});
    try {
        started.running = std::thread([in, promise] {
            try {
                promise->set_value(computeRootLocus(in));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
    } catch (const std::system_error &) {
        return started; // no thread to be had: the locus is computed where it is asked for
    }
    started.entry = entry;
    const std::lock_guard lock(aheadLock);
    ahead.push_back(std::move(entry));
    return started;
}

namespace {
RootLocus computeRootLocus(const LocusInput &in) {
    RootLocus locus;
    Coefficients A, B;
    int k = 0;
    if (!formLocus(in, A, B, k))
        return locus;
    locus.cancelledAtOrigin = k;
    locus.a = A;
    locus.b = B;

    const double Kmin = in.Kmin, Kmax = in.Kmax, span = Kmax - Kmin;
    const int n = int(std::max(A.size(), B.size())) - 1;
    const bool heavy = n > ordinaryDegree;
    // Up there each costs tens of milliseconds: side by side.
    const SolvesAhead ahead = SolveAhead(independentSolves(A, B, Kmin, Kmax));
    const auto poles = PolynomialRoots(A);
    const auto zeros = B.empty() ? std::optional<std::vector<complex>>(std::vector<complex>{})
                                 : PolynomialRoots(B);
    if (!poles || !zeros)
        return locus;
    locus.openLoopPoles = sortedRoots(*poles);
    locus.zeros = sortedRoots(*zeros);

    const double lighter = heavy ? std::pow(double(ordinaryDegree) / n, 3) : 1.0;
    const int pilotCount = heavy ? 2 : ::pilotCount;
    const int mostSolves = heavy ? std::max(20, int(::mostSolves * lighter)) : ::mostSolves;
    const int eigenvalueSolve = heavy ? std::max(1, n / 4) : 1;
    const auto at = [&](double K) { return rootsOf(A, B, K); };

    // A uniform pilot: the size of the picture and the length of the moves.
    std::vector<std::vector<complex>> pilot;
    std::vector<complex> everything = locus.openLoopPoles;
    everything.insert(everything.end(), locus.zeros.begin(), locus.zeros.end());
    const std::size_t openLoopCount = everything.size();
    for (int j = 0; j < pilotCount; ++j) {
        const double K = j == pilotCount - 1 ? Kmax : Kmin + span * j / (pilotCount - 1);
        auto roots = at(K);
        if (!roots)
            return locus;
        everything.insert(everything.end(), roots->begin(), roots->end());
        pilot.push_back(std::move(*roots));
    }
    // The picture: the open-loop poles and zeros, the roots at both bounds, and the roots of the
    // pilot that are not far beyond them (near a gain where the degree drops).
    std::vector<complex> core(everything.begin(), everything.begin() + long(openLoopCount));
    core.insert(core.end(), pilot.front().begin(), pilot.front().end());
    core.insert(core.end(), pilot.back().begin(), pilot.back().end());
    const LocusBox coreBox = boxOf(core);
    for (complex z : everything)
        if (IsFinite(z) && std::abs(z - coreBox.centre()) <= 10.0 * coreBox.size())
            core.push_back(z);
    locus.view = boxOf(core);
    const Follower follower(n, locus.view.centre(), locus.view.size());
    double pathLength = 0.0;
    std::vector<complex> current(std::size_t(n), missing);
    {
        const std::vector<complex> first = sortedRoots(pilot.front());
        std::copy(first.begin(), first.end(), current.begin());
        for (int j = 1; j < pilotCount; ++j) {
            const std::vector<complex> next = follower.match(current, pilot[std::size_t(j)]);
            bool ambiguous;
            pathLength += follower.largestMove(current, next, ambiguous);
            current = next;
        }
    }

    // Steps in K as long as the roots move little and the matching stays clear, halved where
    // they move fast (a breakaway point, a root running off), doubled where they crawl.
    const double largestMove = std::max(pathLength / targetSamples, 1e-6);
    const double widest = span / coarsestDivision, narrowest = span * 1e-9;
    std::fill(current.begin(), current.end(), missing);
    {
        const std::vector<complex> first = sortedRoots(pilot.front());
        std::copy(first.begin(), first.end(), current.begin());
    }
    locus.branches.assign(std::size_t(n), {});
    const auto keep = [&](double K, const std::vector<complex> &roots) {
        locus.K.push_back(K);
        for (int i = 0; i < n; ++i)
            locus.branches[std::size_t(i)].push_back(roots[std::size_t(i)]);
    };
    keep(Kmin, current);
    double K = Kmin, h = widest / 4;
    // Where the degree of a + K·b drops inside the bounds, a root passes through infinity. The
    // sweep stops there, with that branch's root missing, so that the root leaves and comes back
    // on its own branch (and no line joins its two far ends across the map).
    const std::size_t top = std::size_t(n);
    const double aTop = top < A.size() ? A[top] : 0.0, bTop = top < B.size() ? B[top] : 0.0;
    const double drop = bTop != 0.0 ? -aTop / bTop : notANumber;
    int solves = 0;
    double work = 0.0;
    const double stepWork = double(n) * n, solveWork = stepWork * std::max(6.0, n / 6.0);
    const auto spent = [&] { return solves >= mostSolves || work >= mostWork; };
    while (K < Kmax) {
        if (heavy && spent()) {
            keep(Kmax, follower.match(current, pilot.back())); // the rest in one step
            break;
        }
        // Past the budget, no more halving: the rest in a hundred steps at most.
        if (spent())
            h = std::max(h, widest);
        double next = K + h >= Kmax - narrowest ? Kmax : K + h;
        // A step below the spacing of doubles at K (or a subnormal span) would not move K.
        if (!(next > K))
            next = std::min(std::nextafter(K, Kmax), Kmax);
        if (drop > K && drop < next)
            next = drop;
        bool solved = false;
        const auto roots = rootsOf(A, B, next, &current, next == drop, &solved);
        solves += solved ? eigenvalueSolve : 1;
        work += solved ? solveWork : stepWork;
        if (!roots) {
            locus.K.clear();
            locus.branches.clear();
            return locus;
        }
        const std::vector<complex> matched = follower.match(current, *roots);
        bool ambiguous;
        const double move = follower.largestMove(current, matched, ambiguous);
        if ((move > largestMove || ambiguous) && h > narrowest && !spent()) {
            h /= 2;
            continue;
        }
        keep(next, matched);
        h = next - K;
        K = next;
        current = matched;
        if (move < largestMove / 2)
            h = std::min(2 * h, widest);
    }

    locus.focus = closeUp(locus, core, openLoopCount);

    for (const LimitCrossing &c : AxisCrossings(A, B)) {
        const double slack = 1e-12 * std::max({1.0, std::abs(Kmin), std::abs(Kmax)});
        // K = 0 is the open loop: no limit to speak of.
        if (c.K >= Kmin - slack && c.K <= Kmax + slack && std::abs(c.K) > slack)
            locus.crossings.push_back(c);
    }
    locus.available = true;
    return locus;
}
} // namespace

std::vector<std::complex<double>> LocusPolesAt(const RootLocus &locus, double K,
                                               const std::vector<std::complex<double>> &known) {
    if (!locus.available)
        return {};
    if (int(locus.branches.size()) > ordinaryDegree && !known.empty() &&
        known.size() + 1 == combination(locus.a, locus.b, K).size())
        return known;
    auto roots = rootsOf(locus.a, locus.b, K);
    return roots ? *roots : std::vector<complex>{};
}

Damping DampingOf(std::complex<double> pole) {
    const double wn = std::abs(pole);
    return {wn > 0.0 ? -pole.real() / wn : notANumber, wn};
}

std::vector<double> DampingCircles(const LocusBox &view, int most) {
    // The distances from the origin that the box spans.
    const double dx = std::max({view.left, 0.0, -view.right});
    const double dy = std::max({view.bottom, 0.0, -view.top});
    const double nearest = std::hypot(dx, dy);
    const double farthest = std::hypot(std::max(std::abs(view.left), std::abs(view.right)),
                                       std::max(std::abs(view.bottom), std::abs(view.top)));
    std::vector<double> radii;
    if (!(farthest > nearest) || !std::isfinite(farthest) || most < 1)
        return radii;
    const double raw = (farthest - nearest) / most;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * decade;
    for (double m : {1.0, 2.0, 5.0})
        if (m * decade >= raw) {
            step = m * decade;
            break;
        }
    for (double r = std::ceil(nearest / step) * step; r <= farthest; r += step)
        if (r > 0.0)
            radii.push_back(r);
    return radii;
}

std::string ComplexText(std::complex<double> z, const NumberFormat &format) {
    const double re = z.real(), im = z.imag();
    if (im == 0.0)
        return format(re);
    if (re == 0.0)
        return format(im) + "j";
    return format(re) + (im < 0 ? " - " : " + ") + format(std::abs(im)) + "j";
}

std::string LimitGainLine(const LimitCrossing &crossing, const NumberFormat &format) {
    return "K limite = " + format(crossing.K) + " à ω = " + format(crossing.w) + " rad/s";
}

std::vector<std::string> LimitGainLines(const RootLocus &locus, const NumberFormat &format) {
    std::vector<std::string> lines;
    if (!locus.available || locus.K.empty())
        return {"Lieu des racines non disponible"};
    for (const LimitCrossing &c : locus.crossings)
        lines.push_back(LimitGainLine(c, format));
    if (lines.empty())
        lines.push_back("Pas de gain limite pour K entre " + format(locus.K.front()) + " et " +
                        format(locus.K.back()));
    return lines;
}

namespace {
// The closed-loop rules, from the ultimate gain and pulsation: K = 0.6·Ku, Ti = Tu/2, Td = Tu/8.
ZieglerNicholsTuning WithClassicRules(ZieglerNicholsTuning z) {
    if (!z.found)
        return z;
    z.K = 0.6 * z.Ku;
    z.wi = z.wu / std::numbers::pi;
    z.wd = 4.0 * z.wu / std::numbers::pi;
    return z;
}
} // namespace

ZieglerNicholsTuning ZieglerNichols(const Coefficients &Gn, const Coefficients &Gd) {
    ZieglerNicholsTuning z;
    Coefficients a = Gd, b = Gn;
    TrimLeading(a);
    TrimLeading(b);
    if (a.empty() || b.empty())
        return z;
    const int k = std::min(LowOrder(a), LowOrder(b));
    DivideByPower(a, k);
    DivideByPower(b, k);
    for (const LimitCrossing &c : AxisCrossings(a, b))
        if (c.K > 0.0 && c.w > 0.0 && c.destabilising) {
            z.found = true;
            z.Ku = c.K;
            z.wu = c.w;
            break; // ascending in K: the first one reached from small gains
        }
    return WithClassicRules(z);
}

ZieglerNicholsTuning ZieglerNichols(const Coefficients &Gn, const Coefficients &Gd, double delay) {
    if (!(delay > 0.0))
        return ZieglerNichols(Gn, Gd);
    ZieglerNicholsTuning z;
    OpenLoop plant;
    plant.numerator = Polynomial(int(Gn.size()));
    plant.denominator = Polynomial(int(Gd.size()));
    std::copy(Gn.begin(), Gn.end(), plant.numerator.coefficients.get());
    std::copy(Gd.begin(), Gd.end(), plant.denominator.coefficients.get());
    plant.delay = delay;
    // Fifty points a decade, refined four times over where the crossovers are bracketed.
    FrequencySeries sweep;
    ComputeFrequencySweep(plant, 1e-4 / delay, 1e4 / delay, 401, sweep);
    for (double w : DelayedPhaseCrossovers(plant, sweep)) {
        std::complex<double> n, d, slope;
        EvaluateWithDerivative(Gn, std::complex<double>(0.0, w), n, slope);
        EvaluateWithDerivative(Gd, std::complex<double>(0.0, w), d, slope);
        if (!(std::abs(n) > 0.0) || !(std::abs(d) > 0.0))
            continue;
        z.found = true;
        z.wu = w;
        z.Ku = std::abs(d) / std::abs(n);
        break;
    }
    return WithClassicRules(z);
}
