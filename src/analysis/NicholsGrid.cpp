#include "NicholsGrid.h"

#include "LineClip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

namespace {
constexpr double degPerRad = 180.0 / std::numbers::pi;
constexpr double radPerDeg = std::numbers::pi / 180.0;

struct Point {
    double x, y; // phase °, gain dB
};

double dB(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Samples curves adaptively in the view's normalised coordinates (the view is 1 × 1), so that
// they look smooth at any zoom, and clips them to the view.
class Sketch {
public:
    explicit Sketch(const NicholsView &view)
        : v(view), sx(1.0 / (view.phaseMax - view.phaseMin)),
          sy(1.0 / (view.gainMax - view.gainMin)) {}

    // Copies k of a curve whose base extent in phase is [lo, hi]: those meeting the view,
    // at most maxGridCopies of them around its centre.
    // Counted in doubles: a view zoomed far out or panned far away holds more turns than an int.
    // None beyond ±farthestTurn, where a degree is no longer drawn apart from the next.
    void copies(double lo, double hi, int &kFirst, int &kLast) const {
        double first = std::ceil((v.phaseMin - hi) / 360.0);
        double last = std::floor((v.phaseMax - lo) / 360.0);
        const double centre = 0.5 * v.phaseMin + 0.5 * v.phaseMax - 0.5 * (lo + hi);
        const double mid = std::round(centre / 360.0);
        first = std::max(first, mid - maxGridCopies / 2);
        last = std::min(last, first + (maxGridCopies - 1));
        if (!(first <= last) || first < -farthestTurn || last > farthestTurn) {
            kFirst = 0, kLast = -1;
            return;
        }
        kFirst = int(first), kLast = int(last);
    }

    // The copies of a curve, each sampled as it would be alone: `initial` uniform segments of
    // the parameter's [a, b], then halved where the copy bends or runs long. They share their
    // parameter, and value(t) is the costly part that does not depend on the copy, computed
    // once for all of them; place(copy, value) is that copy's point.
    template <class Value, class Place>
    void curves(const Value &value, const Place &place, int count, double a, double b, int initial,
                std::vector<std::vector<Point>> &points) const {
        points.assign(std::size_t(count), {});
        if (count == 0)
            return;
        for (std::vector<Point> &p : points)
            p.reserve(4 * std::size_t(initial));
        const Copies all = Copies((std::uint64_t(1) << count) - 1);
        double ta = a;
        auto va = value(a);
        for (int copy = 0; copy < count; ++copy)
            points[std::size_t(copy)].push_back(place(copy, va));
        for (int i = 1; i <= initial; ++i) {
            const double tb = i == initial ? b : a + (b - a) * i / initial;
            const auto vb = value(tb);
            refine(value, place, all, ta, va, tb, vb, 0, points);
            ta = tb, va = vb;
        }
    }

    // One curve: f maps a parameter in [a, b] to a point.
    template <class F>
    void curve(const F &f, double a, double b, int initial, std::vector<GridPolyline> &out) const {
        const auto same = [](int, Point p) { return p; };
        std::vector<std::vector<Point>> points;
        curves(f, same, 1, a, b, initial, points);
        clip(points[0], out);
    }

    bool inside(Point p) const {
        return p.x >= v.phaseMin && p.x <= v.phaseMax && p.y >= v.gainMin && p.y <= v.gainMax;
    }

    bool inside(Point p, double inset) const {
        const double ix = inset / sx, iy = inset / sy;
        return p.x >= v.phaseMin + ix && p.x <= v.phaseMax - ix && p.y >= v.gainMin + iy &&
               p.y <= v.gainMax - iy;
    }

    // The label goes at `preferred` when the view shows it, else at the vertex of the copy
    // nearest to it, away from the view's border if the copy allows (a label drawn beside its
    // anchor would leave the chart); none when the copy is not visible at all.
    bool anchor(Point preferred, const std::vector<GridPolyline> &pieces, std::size_t firstPiece,
                double bandLo, double bandHi, Point &at) const {
        if (inside(preferred) && preferred.x >= bandLo && preferred.x <= bandHi)
            return at = preferred, true;
        for (double inset : {0.05, 0.0}) {
            double best = INFINITY;
            for (std::size_t i = firstPiece; i < pieces.size(); ++i)
                for (std::size_t j = 0; j < pieces[i].phase.size(); ++j) {
                    const Point p{pieces[i].phase[j], pieces[i].gain[j]};
                    if (p.x < bandLo || p.x > bandHi || !inside(p, inset))
                        continue;
                    const double dx = (p.x - preferred.x) * sx, dy = (p.y - preferred.y) * sy;
                    if (dx * dx + dy * dy < best)
                        best = dx * dx + dy * dy, at = p;
                }
            if (best < INFINITY)
                return true;
        }
        return false;
    }

    bool clipSegment(Point a, Point b, double &t0, double &t1) const {
        return ClipSegment(a.x, a.y, b.x, b.y, {v.phaseMin, v.phaseMax, v.gainMin, v.gainMax}, t0,
                           t1);
    }

    // The parts of the polyline inside the view, appended to `out`.
    void clip(const std::vector<Point> &points, std::vector<GridPolyline> &out) const {
        bool open = false;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const Point a = points[i - 1], b = points[i];
            double t0 = 0.0, t1 = 1.0;
            if (!std::isfinite(a.x + a.y + b.x + b.y)) {
                open = false;
                continue;
            }
            // Most segments lie inside, where clipping gives 0 and 1 exactly.
            if (!(inside(a) && inside(b)) && !clipSegment(a, b, t0, t1)) {
                open = false;
                continue;
            }
            auto at = [&](double t) { return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
            if (!open || t0 > 0.0) {
                out.emplace_back();
                // Room for the rest of the curve: a piece seldom ends before it.
                out.back().phase.reserve(points.size() - i + 1);
                out.back().gain.reserve(points.size() - i + 1);
                const Point start = at(t0);
                out.back().phase.push_back(start.x);
                out.back().gain.push_back(start.y);
            }
            const Point end = t1 < 1.0 ? at(t1) : b;
            out.back().phase.push_back(end.x);
            out.back().gain.push_back(end.y);
            open = t1 >= 1.0;
        }
    }

    const NicholsView &v;

private:
    static constexpr double farthestTurn = 1e9;
    double sx, sy;
    static constexpr double bend = 1.5e-3, longest = 0.04;
    static constexpr int deepest = 14;

    int side(Point p) const {
        return (p.x < v.phaseMin) | (p.x > v.phaseMax) << 1 | (p.y < v.gainMin) << 2 |
               (p.y > v.gainMax) << 3;
    }

    // All three beyond one border.
    bool hidden(Point a, Point b, Point c) const {
        int beyond = side(a);
        if (beyond != 0)
            beyond &= side(b);
        if (beyond != 0)
            beyond &= side(c);
        return beyond != 0;
    }

    using Copies = std::uint32_t; // a bit per copy
    static_assert(2 * maxGridCopies <= 32, "an iso-phase curve and its mirror image");

    template <class Value, class Place, class V>
    void refine(const Value &value, const Place &place, Copies copies, double ta, const V &va,
                double tb, const V &vb, int depth, std::vector<std::vector<Point>> &points) const {
        const double tm = 0.5 * (ta + tb);
        const V vm = value(tm);
        Copies deeper = 0;
        for (Copies left = copies; left != 0; left &= left - 1) {
            const int copy = std::countr_zero(left);
            const Point pa = place(copy, va), pm = place(copy, vm), pb = place(copy, vb);
            const double cx = (pa.x + pb.x) * 0.5, cy = (pa.y + pb.y) * 0.5;
            const double dx = (pm.x - cx) * sx, dy = (pm.y - cy) * sy;
            const double lx = (pb.x - pa.x) * sx, ly = (pb.y - pa.y) * sy;
            // Off to one side of the view, a curve needs no detail.
            const bool split =
                (dx * dx + dy * dy > bend * bend || lx * lx + ly * ly > longest * longest) &&
                !hidden(pa, pm, pb);
            if (depth < deepest && split && std::isfinite(pm.x) && std::isfinite(pm.y))
                deeper |= Copies(1) << copy;
            else
                points[std::size_t(copy)].push_back(pb);
        }
        if (deeper != 0) {
            refine(value, place, deeper, ta, va, tm, vm, depth + 1, points);
            refine(value, place, deeper, tm, vm, tb, vb, depth + 1, points);
        }
    }
};

void addLabel(const Sketch &sketch, ContourKind kind, double value, int priority, Point preferred,
              const std::vector<GridPolyline> &pieces, std::size_t firstPiece, double bandLo,
              double bandHi, std::vector<NicholsLabel> *labels) {
    Point at{};
    if (labels && sketch.anchor(preferred, pieces, firstPiece, bandLo, bandHi, at))
        labels->push_back({kind, value, at.x, at.y, priority});
}

// |T| = m < 1: for each open-loop phase φ, one gain r = m / (√(m²cos²φ + 1 − m²) − m·cos φ)
// (the positive root of r²(1 − m²) − 2m²·r·cos φ − m² = 0, rationalised); periodic in φ.
void isoGainBelow(const Sketch &s, double value, double m, NicholsContour &c,
                  std::vector<NicholsLabel> *labels) {
    auto f = [m](double phi) {
        const double cosPhi = std::cos(phi * radPerDeg);
        const double root = std::sqrt(m * m * cosPhi * cosPhi + 1.0 - m * m);
        return Point{phi, dB(m / (root - m * cosPhi))};
    };
    int kFirst, kLast;
    s.copies(-360.0, 0.0, kFirst, kLast);
    if (kFirst > kLast)
        return;
    const double lo = std::max(s.v.phaseMin, -360.0 + 360.0 * kFirst);
    const double hi = std::min(s.v.phaseMax, 360.0 * kLast);
    if (!(lo < hi))
        return;
    const std::size_t first = c.pieces.size();
    s.curve(f, lo, hi, std::max(8, int(std::ceil((hi - lo) / 15.0))), c.pieces);
    for (int k = kFirst; k <= kLast; ++k)
        addLabel(s, ContourKind::IsoGain, value, 1, f(-30.0 + 360.0 * k), c.pieces, first,
                 -360.0 + 360.0 * k, 360.0 * k, labels);
}

// |T| = 1: the line Re L = −1/2, r = −1/(2·cos φ) for φ within 90° of −180°; it rises without
// bound at both ends, so each copy stops just above the view.
void isoGainUnit(const Sketch &s, NicholsContour &c, std::vector<NicholsLabel> *labels) {
    const double top = s.v.gainMax + 0.01 * (s.v.gainMax - s.v.gainMin);
    const double lowest = dB(0.5);
    if (top <= lowest)
        return;
    const double reach = std::acos(std::min(1.0, 0.5 / std::pow(10.0, top / 20.0))) * degPerRad;
    int kFirst, kLast;
    s.copies(-180.0 - reach, -180.0 + reach, kFirst, kLast);
    const int count = std::max(0, kLast - kFirst + 1);
    const auto centre = [kFirst](int copy) { return -180.0 + 360.0 * (kFirst + copy); };
    // The gain at δ from the critical point, in y; δ in x.
    const auto value = [](double delta) {
        return Point{delta, -dB(2.0 * std::cos(delta * radPerDeg))};
    };
    const auto place = [&](int copy, Point p) { return Point{centre(copy) + p.x, p.y}; };
    std::vector<std::vector<Point>> points;
    s.curves(value, place, count, -reach, reach, 16, points);
    for (int copy = 0; copy < count; ++copy) {
        const std::size_t first = c.pieces.size();
        s.clip(points[std::size_t(copy)], c.pieces);
        addLabel(s, ContourKind::IsoGain, 0.0, 0, place(copy, value(75.0)), c.pieces, first,
                 centre(copy) - 90.0, centre(copy) + 90.0, labels);
    }
}

// |T| = m > 1: a closed curve around each critical point, traced through the closed-loop phase
// ψ of T = m·e^{jψ}, L = T/(1 − T). It spans ±asin(1/m) of phase and reaches
// 20·log10(m/(m − 1)) at the top and 20·log10(m/(m + 1)) at the bottom.
void isoGainAbove(const Sketch &s, double value, double m, NicholsContour &c,
                  std::vector<NicholsLabel> *labels) {
    const double top = dB(m / (m - 1.0)), bottom = dB(m / (m + 1.0));
    if (top < s.v.gainMin || bottom > s.v.gainMax)
        return;
    const double halfWidth = std::asin(1.0 / m) * degPerRad;
    int kFirst, kLast;
    s.copies(-180.0 - halfWidth, -180.0 + halfWidth, kFirst, kLast);
    const int count = std::max(0, kLast - kFirst + 1);
    const auto shift = [kFirst](int copy) { return 360.0 * (kFirst + copy); };
    // The copy around −180°.
    const auto base = [m](double psi) {
        const std::complex<double> t = std::polar(m, psi);
        const std::complex<double> l = t / (1.0 - t);
        double phase = std::arg(l) * degPerRad;
        if (phase > 0.0)
            phase -= 360.0;
        return Point{phase, dB(std::abs(l))};
    };
    const auto place = [&](int copy, Point p) { return Point{p.x + shift(copy), p.y}; };
    std::vector<std::vector<Point>> points;
    s.curves(base, place, count, 0.0, 2.0 * std::numbers::pi, 24, points);
    for (int copy = 0; copy < count; ++copy) {
        const std::size_t first = c.pieces.size();
        s.clip(points[std::size_t(copy)], c.pieces);
        addLabel(s, ContourKind::IsoGain, value, 1, Point{-180.0 + shift(copy), top}, c.pieces,
                 first, -180.0 - halfWidth + shift(copy), -180.0 + halfWidth + shift(copy), labels);
    }
}

// arg T = ψ in (−180°, 0°): with α = ψ − φ, the triangle 0, 1, 1 − T gives
// |L| = sin α / sin|ψ| for α in (0, 180° − |ψ|): from gain −∞ at φ = ψ to the critical point.
// The mirror image φ → −360 − φ is the curve of −360 − ψ, drawn into `left` when given; both
// sample the same α.
void isoPhase(const Sketch &s, double psi, NicholsContour &right, NicholsContour *left,
              std::vector<NicholsLabel> *labels) {
    const double sinPsi = std::sin(-psi * radPerDeg);
    const double bottom = s.v.gainMin - 0.01 * (s.v.gainMax - s.v.gainMin);
    double alphaLo, alphaHi;
    if (psi <= -180.0) {
        alphaLo = alphaHi = 0.0; // the half-line φ = −180° below 0 dB
    } else {
        alphaLo = std::max(
            1e-300, std::asin(std::min(1.0, sinPsi * std::pow(10.0, bottom / 20.0))) * degPerRad);
        alphaHi = 180.0 + psi;
    }
    struct Side {
        NicholsContour *contour;
        bool mirrored;
        double value, lo, hi; // the base copy runs between φ = ψ and the critical point
        int kFirst, kLast;
    };
    std::vector<Side> sides{{&right, false, psi, -180.0, psi, 0, 0}};
    if (left)
        sides.push_back({left, true, -360.0 - psi, -360.0 - psi, -180.0, 0, 0});
    struct Copy {
        bool mirrored;
        double shift;
    };
    std::vector<Copy> copies;
    for (Side &side : sides) {
        s.copies(side.lo, side.hi, side.kFirst, side.kLast);
        for (int k = side.kFirst; k <= side.kLast; ++k)
            copies.push_back({side.mirrored, 360.0 * k});
    }
    // From a point (φ, gain) of the right-hand curve around −180° to that of a copy.
    const auto place = [&](int copy, Point p) {
        const Copy &c = copies[std::size_t(copy)];
        return Point{(c.mirrored ? -360.0 - p.x : p.x) + c.shift, p.y};
    };
    const auto at = [&](double alpha) {
        return Point{psi - alpha, dB(std::sin(alpha * radPerDeg) / sinPsi)};
    };
    std::vector<std::vector<Point>> points;
    Point preferred;
    const int count = int(copies.size());
    if (psi <= -180.0) {
        const auto down = [](double gain) { return Point{-180.0, gain}; };
        s.curves(down, place, count, std::min(bottom, -1.0), 0.0, 1, points);
        preferred = {-180.0, -32.0};
    } else {
        // Through ln α: the gain falls as 20·log10 α towards φ = ψ, evenly in ln α.
        const auto f = [&](double logAlpha) { return at(std::exp(logAlpha)); };
        s.curves(f, place, count, std::log(alphaLo), std::log(alphaHi), 24, points);
        // At the peak when there is one (α = 90°); below the critical point the curves
        // fan out, and their labels go down a diagonal (−24 dB for −90°, −16 dB for −120°,
        // −8 dB for −150°) rather than along a row that would read as an axis.
        const double gain = -24.0 - 8.0 * (psi + 90.0) / 30.0;
        const double alpha =
            psi > -90.0
                ? 90.0
                : std::asin(std::min(1.0, std::pow(10.0, gain / 20.0) * sinPsi)) * degPerRad;
        preferred = at(alpha);
    }
    int copy = 0;
    for (const Side &side : sides)
        for (int k = side.kFirst; k <= side.kLast; ++k, ++copy) {
            const double shift = copies[std::size_t(copy)].shift;
            const std::size_t first = side.contour->pieces.size();
            s.clip(points[std::size_t(copy)], side.contour->pieces);
            addLabel(s, ContourKind::IsoPhase, side.value + shift, 2, place(copy, preferred),
                     side.contour->pieces, first, side.lo + shift, side.hi + shift, labels);
        }
}

// Its spans finite too: the sampling measures the curves in fractions of them.
bool usable(const NicholsView &v) {
    return std::isfinite(v.phaseMax - v.phaseMin) && std::isfinite(v.gainMax - v.gainMin) &&
           v.phaseMax > v.phaseMin && v.gainMax > v.gainMin;
}
} // namespace

NicholsContour IsoGainContour(double closedLoopDb, const NicholsView &view,
                              std::vector<NicholsLabel> *labels) {
    NicholsContour c{ContourKind::IsoGain, closedLoopDb, {}};
    if (!usable(view) || !std::isfinite(closedLoopDb))
        return c;
    const Sketch s(view);
    const double m = std::pow(10.0, closedLoopDb / 20.0);
    if (std::fabs(closedLoopDb) < 1e-9)
        isoGainUnit(s, c, labels);
    else if (m < 1.0)
        isoGainBelow(s, closedLoopDb, m, c, labels);
    else
        isoGainAbove(s, closedLoopDb, m, c, labels);
    return c;
}

GridLevels AllGridLevels() {
    return {{std::begin(gridGainsDb), std::end(gridGainsDb)},
            {std::begin(gridPhasesDeg), std::end(gridPhasesDeg)}};
}

namespace {
// Where the contours are packed most: the gains at which the iso-gain curves cross −180° below
// the critical point, |L| = m/(m + 1); the iso-phase curves fan out from their asymptotes φ = ψ
// (and −360 − ψ).
double packedGain(double closedLoopDb) {
    const double m = std::pow(10.0, closedLoopDb / 20.0);
    return dB(m / (m + 1.0));
}

// Greedy by priority: a level is kept when it is at least `gap` pixels from every kept one.
template <class Place>
std::vector<double> spreadOut(std::initializer_list<double> byPriority, double pixelsPerUnit,
                              double gap, Place place) {
    std::vector<double> kept;
    for (double level : byPriority) {
        const bool apart =
            !(pixelsPerUnit > 0) || std::all_of(kept.begin(), kept.end(), [&](double other) {
                return std::fabs(place(level) - place(other)) * pixelsPerUnit >= gap;
            });
        if (apart)
            kept.push_back(level);
    }
    return kept;
}
} // namespace

GridLevels ReadableGridLevels(double pixelsPerDb, double pixelsPerDeg) {
    constexpr double gainGap = 6, phaseGap = 14; // pixels
    GridLevels levels;
    levels.gainsDb =
        spreadOut({0, -3, 3, -6, 6, -12, 1, -1, 2.3}, pixelsPerDb, gainGap, packedGain);
    levels.phasesDeg = spreadOut({-90, -30, -150, -10, -50, -120, -180, -20, -5, -1}, pixelsPerDeg,
                                 phaseGap, [](double psi) { return psi; });
    return levels;
}

NicholsGrid BuildNicholsGrid(const NicholsView &view, const GridLevels &levels) {
    NicholsGrid grid;
    if (!usable(view))
        return grid;
    for (double g : levels.gainsDb)
        grid.contours.push_back(IsoGainContour(g, view, &grid.labels));
    const Sketch s(view);
    for (double psi : levels.phasesDeg) {
        NicholsContour right{ContourKind::IsoPhase, psi, {}};
        NicholsContour left{ContourKind::IsoPhase, -360.0 - psi, {}};
        const bool mirrored = psi > -180.0;
        isoPhase(s, psi, right, mirrored ? &left : nullptr, &grid.labels);
        grid.contours.push_back(std::move(right));
        if (mirrored)
            grid.contours.push_back(std::move(left));
    }
    return grid;
}

std::string NicholsLabelText(const NicholsLabel &label, const NumberFormat &format) {
    return format(label.value) + (label.kind == ContourKind::IsoGain ? " dB" : "°");
}
