#include "Nyquist.h"

#include "Poles.h"
#include "ReducedLoop.h"
#include "Roots.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace {
using complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// p(s) = e^logAbs·phasor, with |phasor| = 1: no power of s overflows or underflows it, on the
// contour's large arc or on its half-circle round the origin.
struct Value {
    complex phasor;
    double logAbs;
};

Value quotient(const Value &a, const Value &b) {
    return {a.phasor * std::conj(b.phasor), a.logAbs - b.logAbs};
}

complex horner(const Coefficients &c, complex s) {
    complex p = 0.0;
    for (std::size_t i = c.size(); i-- > 0;)
        p = p * s + c[i];
    return p;
}

// A polynomial as s^low·c(s), evaluated by Horner's rule inside the unit circle and on its
// reversed coefficients in 1/s outside.
struct Evaluator {
    int low = 0;
    Coefficients c, reversed;

    explicit Evaluator(Coefficients p) : c(std::move(p)) {
        TrimLeading(c);
        low = LowOrder(c);
        DivideByPower(c, low);
        reversed.assign(c.rbegin(), c.rend());
    }
    int degree() const { return int(c.size()) - 1; }

    Value at(complex s) const {
        const double r = std::abs(s);
        const bool outside = r > 1.0;
        const complex v = outside ? horner(reversed, 1.0 / s) : horner(c, s);
        const int power = low + (outside ? degree() : 0);
        const double av = std::abs(v);
        if (!(av > 0.0))
            return {0.0, -INFINITY};
        // At s = 0 with no power of s, 0·log 0 would make the modulus NaN.
        return {std::polar(1.0, power * std::arg(s)) * (v / av),
                (power != 0 ? power * std::log(r) : 0.0) + std::log(av)};
    }
};

// Fujiwara's bounds: every root z of c (c[0] != 0 for the lower one) has
// ½·min |c[0]/c[i]|^(1/i) <= |z| <= 2·max |c[n−i]/c[n]|^(1/i).
template <class C> double lowerRootBound(const std::vector<C> &c) {
    double bound = INFINITY;
    for (std::size_t i = 1; i < c.size(); ++i)
        if (std::abs(c[i]) > 0.0)
            bound = std::min(bound, std::pow(std::abs(c[0]) / std::abs(c[i]), 1.0 / double(i)));
    return 0.5 * bound;
}

double upperRootBound(const Coefficients &c) {
    double bound = 0.0;
    const std::size_t n = c.size() - 1;
    for (std::size_t i = 1; i <= n; ++i)
        bound = std::max(bound, std::pow(std::fabs(c[n - i] / c[n]), 1.0 / double(i)));
    return 2.0 * bound;
}

// The coefficients of c(z0 + h) in powers of h, by repeated synthetic division.
std::vector<complex> shifted(const Coefficients &c, complex z0) {
    std::vector<complex> t(c.begin(), c.end());
    for (std::size_t k = 0; k + 1 < t.size(); ++k)
        for (std::size_t i = t.size() - 1; i-- > k;)
            t[i] += z0 * t[i + 1];
    return t;
}

// One piece of the contour, s(t) for t in [a, b].
struct Piece {
    enum Kind { Axis, LogAxis, Arc } kind;
    double a, b;
    complex centre = 0.0;
    double radius = 0.0;

    complex at(double t) const {
        switch (kind) {
        case Axis:
            return {0.0, t};
        case LogAxis:
            return {0.0, std::exp(t)};
        case Arc:
            break;
        }
        return centre + std::polar(radius, t);
    }
};

// The argument of F = (N + D)/D followed along the contour: each step is halved until the
// argument turns by less than a twelfth of a turn across it and its halves agree, so that a turn
// round −1 between two points cannot go unseen.
// N(s)·e^(−τ·s) / D(s), exactly: e^(−τ·s) has modulus e^(−τ·Re s) and argument −τ·Im s.
Value delayedQuotient(const Evaluator &n, const Evaluator &d, double tau, complex s) {
    Value v = quotient(n.at(s), d.at(s));
    if (tau > 0.0) {
        v.phasor *= std::polar(1.0, -tau * s.imag());
        v.logAbs -= tau * s.real();
    }
    return v;
}

// 1 + L behind a delay, where N + D no longer gives it.
Value onePlus(const Value &l) {
    if (l.logAbs < 30.0) {
        const complex c = 1.0 + std::exp(l.logAbs) * l.phasor;
        const double a = std::abs(c);
        return a > 0.0 ? Value{c / a, std::log(a)} : Value{0.0, -INFINITY};
    }
    const complex c = l.phasor + std::exp(-l.logAbs);
    const double a = std::abs(c);
    return {c / a, l.logAbs + std::log(a)};
}

struct Walk {
    const Evaluator &q, &d, &n;
    double tau = 0.0;
    double turn = 0.0;
    double leastLogAbs = INFINITY;

    double lastLogAbsL = 0.0; // ln |L| at the last point F was taken, behind a delay

    Value F(complex s) {
        Value v;
        if (tau > 0.0) {
            const Value l = delayedQuotient(n, d, tau, s);
            lastLogAbsL = l.logAbs;
            v = onePlus(l);
        } else {
            v = quotient(q.at(s), d.at(s));
        }
        leastLogAbs = std::min(leastLogAbs, v.logAbs);
        return v;
    }

    void follow(const Piece &p, double a, double b, const Value &fa, const Value &fb, int depth) {
        const double whole = std::arg(fb.phasor * std::conj(fa.phasor));
        if (depth >= 50 || !(fa.logAbs > -INFINITY) || !(fb.logAbs > -INFINITY)) {
            turn += whole;
            return;
        }
        const double m = 0.5 * (a + b);
        const Value fm = F(p.at(m));
        const double first = std::arg(fm.phasor * std::conj(fa.phasor));
        const double second = std::arg(fb.phasor * std::conj(fm.phasor));
        if (std::fabs(whole) < pi / 6 && std::fabs(first + second - whole) < 1e-9) {
            turn += first + second;
            return;
        }
        follow(p, a, m, fa, fm, depth + 1);
        follow(p, m, b, fm, fb, depth + 1);
    }

    // Up the axis behind a delay (a LogAxis piece): the delay's phase turns by π/8 at most over a
    // step while |L| >= 1/4; below, 1 + L stays in the disc of radius 1/4 round 1 and cannot turn
    // round 0, and the steps are the rational walk's.
    void followDelayed(const Piece &p, int steps) {
        const double base = (p.b - p.a) / steps;
        double t = p.a;
        Value fa = F(p.at(t));
        double near = lastLogAbsL;
        while (t < p.b) {
            double h = base;
            if (near >= std::log(0.25))
                h = std::min(base, std::log1p(pi / (8.0 * tau * std::exp(t))));
            const double t1 = t + h >= p.b ? p.b : t + h;
            const Value fb = F(p.at(t1));
            near = lastLogAbsL;
            follow(p, t, t1, fa, fb, 0);
            fa = fb;
            t = t1;
        }
    }

    void follow(const Piece &p, int steps) {
        if (tau > 0.0 && p.kind == Piece::LogAxis)
            return followDelayed(p, steps);
        Value fa = F(p.at(p.a));
        for (int i = 1; i <= steps; ++i) {
            const double t1 = i == steps ? p.b : p.a + (p.b - p.a) * i / steps;
            const double t0 = p.a + (p.b - p.a) * (i - 1) / steps;
            const Value fb = F(p.at(t1));
            follow(p, t0, t1, fa, fb, 0);
            fa = fb;
        }
    }
};

struct AxisPole {
    double w;
    int multiplicity;
    double spread; // how far the cluster's roots lie from jw
    double radius = 0.0;
};

// The open-loop poles on the imaginary axis above 0, multiple ones merged (the solver splits a
// multiple root by about ε^(1/m)).
std::vector<AxisPole> axisPoles(const std::vector<complex> &roots) {
    std::vector<AxisPole> poles;
    std::vector<complex> on;
    for (const complex &z : roots)
        if (z.imag() > 0.0 && std::fabs(z.real()) <= axisTolerance * std::abs(z))
            on.push_back(z);
    std::sort(on.begin(), on.end(), [](complex a, complex b) { return a.imag() < b.imag(); });
    for (const complex &z : on) {
        if (!poles.empty() && z.imag() - poles.back().w <= 1e-5 * z.imag()) {
            AxisPole &p = poles.back();
            ++p.multiplicity;
            p.spread = std::max(p.spread, std::abs(z - complex(0.0, p.w)));
        } else {
            poles.push_back({z.imag(), 1, std::fabs(z.real())});
        }
    }
    return poles;
}

double logSpan(double from, double to) {
    return std::log10(to / from);
}

int logSteps(double from, double to) {
    return std::max(8, int(std::ceil(8.0 * logSpan(from, to))));
}
} // namespace

NyquistCount CountEncirclements(const OpenLoop &loop) {
    NyquistCount count;
    const ReducedLoop r = ReduceOpenLoop(loop);
    if (!r.usable)
        return count;
    Coefficients sum = r.d;
    sum.resize(std::max(r.n.size(), r.d.size()), 0.0);
    for (std::size_t i = 0; i < r.n.size(); ++i)
        sum[i] += r.n[i];
    const Evaluator q(sum), d(r.d), n(r.n);
    if (q.c.empty())
        return count; // 1 + L = 0
    std::vector<complex> roots;
    if (d.degree() >= 1) {
        const auto found = PolynomialRoots(d.c);
        if (!found)
            return count;
        roots = *found;
    }
    count.P = int(std::count_if(roots.begin(), roots.end(), [](const complex &z) {
        return z.real() > axisTolerance * std::abs(z);
    }));
    if (r.n.empty()) { // L = 0: nothing goes round −1
        count.state = NyquistState::Counted;
        count.Z = count.P;
        return count;
    }
    // A zero of N + D at s = 0 (L(0) = −1), or on the axis where D vanishes (a cancellation
    // there): a closed-loop pole on the axis.
    if (q.low > 0) {
        count.state = NyquistState::ThroughCritical;
        return count;
    }
    const int atOrigin = d.low;
    std::vector<AxisPole> poles = axisPoles(roots);

    // Half-circle radii small enough that no pole of L and no zero of 1 + L but the one skirted
    // lies inside: the other poles by distance, the zeros by the bound on the shifted N + D.
    const double qLower = lowerRootBound(q.c);
    const double dLower = d.degree() >= 1 ? lowerRootBound(d.c) : INFINITY;
    for (AxisPole &p : poles) {
        const complex centre(0.0, p.w);
        const std::vector<complex> t = shifted(q.c, centre);
        if (!(std::abs(t[0]) > 0.0)) {
            count.state = NyquistState::ThroughCritical;
            return count;
        }
        double radius = lowerRootBound(t);
        for (const complex &z : roots)
            if (std::abs(z - centre) > 4.0 * p.spread + 1e-5 * p.w)
                radius = std::min(radius, 0.5 * std::abs(z - centre));
        p.radius = std::clamp(radius, 4.0 * p.spread, 0.25 * p.w);
    }
    for (std::size_t k = 0; k + 1 < poles.size(); ++k) {
        const double gap = 0.45 * (poles[k + 1].w - poles[k].w);
        poles[k].radius = std::min(poles[k].radius, gap);
        poles[k + 1].radius = std::min(poles[k + 1].radius, gap);
    }
    // Behind a delay the zeros of 1 + L are no longer those of N + D: the half-circles stay well
    // inside |s| < 1/τ too, where e^(−τ·s) is near 1 and they are.
    const double tau = loop.delay;
    if (tau > 0.0)
        for (AxisPole &p : poles)
            p.radius = std::min(p.radius, std::max(0.25 / tau, 4.0 * p.spread));
    double start = std::min(qLower, dLower);
    if (tau > 0.0)
        start = std::min(start, 0.25 / tau);
    if (!poles.empty())
        start = std::min(start, 0.5 * (poles.front().w - poles.front().radius));
    double top = std::max(upperRootBound(q.c), d.degree() >= 1 ? upperRootBound(d.c) : 0.0);
    top = 2.0 * std::max({top, start, poles.empty() ? 0.0 : poles.back().w + poles.back().radius});
    if (!(start > 0.0) || !std::isfinite(top))
        return count;
    if (tau > 0.0) {
        // On the large arc |e^(−τ·s)| <= 1: once |L| stays below 1 there, 1 + L cannot turn round
        // 0. A biproper L with |L(∞)| >= 1 never does: infinitely many closed-loop poles.
        const int excess = n.degree() + n.low - d.degree() - d.low;
        const double atInfinity =
            excess < 0 ? 0.0 : std::fabs(n.c.back() / d.c.back()) * (excess > 0 ? INFINITY : 1.0);
        if (!(atInfinity < 1.0))
            return count;
        const double bound = std::max(0.5, 0.5 * (1.0 + atInfinity));
        for (int i = 0;
             i < 200 &&
             !(std::exp(quotient(n.at(complex(0.0, top)), d.at(complex(0.0, top))).logAbs) < bound);
             ++i)
            top *= 2.0;
    }

    // The upper half of the contour, from the real axis at s = ρ (round the origin) or s = 0 to
    // the large arc's end at s = Ω: the lower half is its mirror, and adds the same turn.
    // Where L goes off to infinity: its direction much closer to the pole than the half-circle.
    auto direction = [&](complex s) { return std::arg(delayedQuotient(n, d, tau, s).phasor); };
    Walk walk{q, d, n, tau};
    if (atOrigin > 0) {
        walk.follow(Piece{Piece::Arc, 0.0, pi / 2, 0.0, start}, 16);
        count.arcs.push_back(
            {0.0, atOrigin, -direction(complex(0.0, 1e-6 * start)), -atOrigin * pi});
    } else {
        walk.follow(Piece{Piece::Axis, 0.0, start},
                    std::max(8, int(std::min(1e6, std::ceil(8.0 * tau * start / pi)))));
    }
    double from = start;
    for (const AxisPole &p : poles) {
        const double below = p.w - p.radius;
        walk.follow(Piece{Piece::LogAxis, std::log(from), std::log(below)}, logSteps(from, below));
        count.arcs.push_back({p.w, p.multiplicity, direction(complex(0.0, p.w - 1e-6 * p.radius)),
                              -p.multiplicity * pi});
        walk.follow(Piece{Piece::Arc, -pi / 2, pi / 2, complex(0.0, p.w), p.radius}, 16);
        from = p.w + p.radius;
    }
    walk.follow(Piece{Piece::LogAxis, std::log(from), std::log(top)}, logSteps(from, top));
    walk.follow(Piece{Piece::Arc, pi / 2, 0.0, 0.0, top}, 16);

    // |1 + L| this small is rounding: the locus goes through −1.
    if (walk.leastLogAbs < std::log(1e-10)) {
        count.state = NyquistState::ThroughCritical;
        return count;
    }
    const double halfTurns = walk.turn / pi; // F is real at both ends
    const double k = std::nearbyint(halfTurns);
    if (!(std::fabs(halfTurns - k) <= 0.05)) // NaN too: not counted
        return count;
    count.state = NyquistState::Counted;
    count.N = -int(k); // the contour runs clockwise: each clockwise turn takes 2π off the argument
    count.Z = count.N + count.P;
    return count;
}

namespace {
std::string integer(int v) {
    return v < 0 ? "−" + std::to_string(-v) : std::to_string(v);
}

std::string poles(int count) {
    return integer(count) + (std::abs(count) > 1 ? " pôles instables" : " pôle instable");
}
} // namespace

std::vector<std::string> NyquistLines(const NyquistCount &c) {
    std::vector<std::string> lines;
    switch (c.state) {
    case NyquistState::Counted:
        lines.push_back("P = " + poles(c.P) + " en boucle ouverte, N = " + integer(c.N) +
                        (std::abs(c.N) > 1 ? " tours" : " tour") + " de −1 :");
        lines.push_back("Z = N + P = " + poles(c.Z) + " en boucle fermée");
        break;
    case NyquistState::ThroughCritical:
        lines.push_back("Le lieu passe par −1 : pôle de la boucle fermée sur l'axe imaginaire");
        break;
    case NyquistState::NotAvailable:
        lines.push_back("Critère de Nyquist : non disponible");
        break;
    }
    if (!c.arcs.empty()) {
        int skirted = 0; // a pole at jω > 0 comes with its conjugate
        for (const InfiniteArc &arc : c.arcs)
            skirted += arc.multiplicity * (arc.w > 0 ? 2 : 1);
        const bool several = skirted > 1;
        lines.push_back(several ? "Arc à l'infini (tireté) : pôles sur l'axe imaginaire, contournés"
                                : "Arc à l'infini (tireté) : pôle sur l'axe imaginaire, contourné");
    }
    return lines;
}

ComplexLocus ComplexPoints(const FrequencySeries &sweep) {
    ComplexLocus l;
    l.w = sweep.w;
    l.re.resize(sweep.size());
    l.im.resize(sweep.size());
    for (std::size_t k = 0; k < sweep.size(); ++k) {
        const double g = sweep.gain[k], phase = sweep.phase[k] * pi / 180.0;
        complex z(NAN, NAN);
        if (g == -INFINITY)
            z = 0.0;
        else if (std::isfinite(g) && std::isfinite(phase))
            z = std::polar(std::pow(10.0, g / 20.0), phase);
        l.re[k] = z.real(), l.im[k] = z.imag();
    }
    return l;
}

std::vector<complex> ArcPoints(const InfiniteArc &arc, double radius, int steps) {
    std::vector<complex> points;
    for (int i = 0; i <= steps; ++i)
        points.push_back(std::polar(radius, arc.fromAngle + arc.sweep * i / steps));
    return points;
}
