#include "DampingGridLayer.h"

#include "AidNumbers.h"
#include "AidTextBlock.h"
#include "ChartColours.h"
#include "ChartLayers.h"
#include "ChartSketch.h"
#include "LabelPlacer.h"
#include "LineClip.h"
#include "PointLabel.h"
#include "RootLocus.h"

#include <algorithm>
#include <cmath>

namespace {
// Where the half-line from `from` along `direction` enters and leaves `area`; not where it only
// touches it.
std::optional<QLineF> clipHalfLine(const QRectF &area, QPointF from, QPointF direction) {
    double t0 = 0.0, t1 = 1e12;
    if (!ClipLine(from.x(), from.y(), direction.x(), direction.y(),
                  {area.left(), area.right(), area.top(), area.bottom()}, t0, t1) ||
        t1 <= t0)
        return std::nullopt;
    return QLineF(from + direction * t0, from + direction * t1);
}
} // namespace

DampingGridLayer::DampingGridLayer(QCustomPlot *chart) : QCPLayerable(chart, gridLayerName) {}

QRect DampingGridLayer::clipRect() const {
    return parentPlot()->axisRect()->rect();
}

void DampingGridLayer::applyDefaultAntialiasingHint(QCPPainter *painter) const {
    applyAntialiasingHint(painter, mAntialiased, QCP::aeOther);
}

void DampingGridLayer::draw(QCPPainter *painter) {
    const QCPAxis *x = parentPlot()->xAxis, *y = parentPlot()->yAxis;
    const QRectF area = clipRect();
    const QCPRange xr = x->range(), yr = y->range();
    const QPointF origin(x->coordToPixel(0.0), y->coordToPixel(0.0));
    // Pixels per unit along each axis (the window keeps them equal; printing may not quite).
    const double sx = std::abs(x->coordToPixel(1.0) - origin.x());
    const double sy = std::abs(y->coordToPixel(1.0) - origin.y());
    mDrawn.clear();
    mCircles.clear();
    if (!(sx > 0.0) || !(sy > 0.0) || !std::isfinite(origin.x()) || !std::isfinite(origin.y()))
        return;
    const auto pixel = [&](QPointF z) {
        return QPointF(x->coordToPixel(z.x()), y->coordToPixel(z.y()));
    };

    // Each label with the places it may take, the best first.
    struct Label {
        QString text;
        std::vector<QPointF> centres;
    };
    painter->setBrush(Qt::NoBrush);
    // Rays ζ = cos θ, θ measured from the negative real axis, one above and one below it.
    std::vector<Label> rayLabels;
    std::vector<double> circleRadii;
    std::vector<std::vector<QPointF>> circlePlaces;
    if (mGridShown) {
        painter->setPen(QPen(ChartColours::dampingRay, 1));
        for (double zeta : dampingRays) {
            const double s = std::sqrt(1.0 - zeta * zeta);
            Label &label = rayLabels.emplace_back();
            label.text = QStringLiteral("ζ = %1").arg(AidNumber(zeta));
            for (double side : {1.0, -1.0}) {
                const QPointF direction(-zeta * sx, -side * s * sy); // pixel y grows downwards
                const auto ray = clipHalfLine(area, origin, direction);
                if (!ray)
                    continue;
                painter->drawLine(*ray);
                // Inside the area, a little back from where the ray leaves it, or further back
                // where something is in the way; above the real axis first.
                const double length = std::hypot(direction.x(), direction.y());
                for (double back : {14.0, 40.0, 70.0})
                    if (back < ray->length())
                        label.centres.push_back(ray->p2() - direction * (back / length));
            }
        }

        // Circles ωn = r around the origin (ellipses in pixels if the scales differ).
        const LocusBox view{std::min(xr.lower, xr.upper), std::max(xr.lower, xr.upper),
                            std::min(yr.lower, yr.upper), std::max(yr.lower, yr.upper)};
        mCircles = DampingCircles(view);
        painter->setPen(QPen(ChartColours::pulsationCircle, 1));
        const bool realAxisInView = view.bottom < 0.0 && view.top > 0.0;
        for (double r : mCircles) {
            if (r * std::max(sx, sy) > 1e6)
                continue; // beyond what the painter draws faithfully; the rays still show
            // The left half only: poles to the right are unstable, their damping is no question.
            painter->drawArc(
                QRectF(origin.x() - r * sx, origin.y() - r * sy, 2 * r * sx, 2 * r * sy), 90 * 16,
                180 * 16);
            // On the negative real axis when it shows, just under it or over it, a little
            // further off where a marker sits there; else on the arc a little above or below
            // it, or where the circle crosses the top or the bottom edge.
            std::vector<QPointF> places;
            if (realAxisInView && -r >= view.left)
                for (double off : {8.0, -8.0, 16.0, -16.0})
                    places.push_back(QPointF(origin.x() - r * sx, origin.y() + off));
            for (double degrees : {15.0, 30.0, 45.0})
                for (double side : {-1.0, 1.0}) {
                    const double angle = side * degrees * M_PI / 180.0;
                    places.push_back(pixel({-r * std::cos(angle), r * std::sin(angle)}));
                }
            for (const auto &[edge, off] : {std::pair{view.top, 8.0}, std::pair{view.bottom, -8.0}})
                if (std::abs(edge) < r) {
                    const double re = -std::sqrt(r * r - edge * edge);
                    if (re >= view.left && re <= view.right)
                        places.push_back(pixel({re, edge}) + QPointF(0, off));
                }
            circleRadii.push_back(r);
            circlePlaces.push_back(std::move(places));
        }
    }

    // The axes over the grid: the imaginary one is the stability limit.
    painter->setPen(QPen(ChartColours::axis, 1));
    if (area.left() <= origin.x() && origin.x() <= area.right())
        painter->drawLine(QLineF(origin.x(), area.top(), origin.x(), area.bottom()));
    if (area.top() <= origin.y() && origin.y() <= area.bottom())
        painter->drawLine(QLineF(area.left(), origin.y(), area.right(), origin.y()));

    // What the labels keep clear of.
    LabelPlacer placer(area);
    for (AidTextBlock *block : mKeptOff)
        if (block && block->realVisibility())
            placer.keepOff(block->place(painter));
    for (const QCPGraph *g : mAvoided) {
        if (!g || !g->realVisibility())
            continue;
        std::vector<QPointF> dots;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            dots.push_back(pixel({it->key, it->value}));
        placer.avoidDots(g->scatterStyle().size() / 2 + 1, std::move(dots));
    }
    {
        LinePieces pieces(area.adjusted(-1e4, -1e4, 1e4, 1e4));
        for (const QCPCurve *c : mAvoidedCurves) {
            if (!c || !c->realVisibility())
                continue;
            for (auto it = c->data()->constBegin(); it != c->data()->constEnd(); ++it)
                pieces.add(pixel({it->key, it->value}));
            pieces.close();
        }
        if (mSketch && mSketch->realVisibility())
            for (const ChartSketch::Mark &m : mSketch->marks()) {
                if (m.points.size() == 1 && !m.fullHeight && !m.fullWidth)
                    placer.avoidDots(m.radius + 1, {pixel(m.points[0])});
                else if (m.points.size() > 1) {
                    for (QPointF p : m.points)
                        pieces.add(pixel(p));
                    pieces.close();
                }
            }
        placer.avoidLine(pieces.take());
    }

    const auto write = [&](const QRectF &box, const QString &text, const QColor &colour) {
        mDrawn.push_back({text, box});
        painter->fillRect(box, ChartColours::labelGround);
        painter->setPen(colour);
        painter->drawText(box, Qt::AlignCenter, text);
    };
    const auto sizeOf = [&](const QString &text) {
        return painter->fontMetrics().size(Qt::TextSingleLine, text) + QSizeF(4, 0);
    };

    // The marked points' labels beside them, on the stable side first, above, then below.
    painter->setFont(parentPlot()->font());
    for (const PointLabel &l : mPointLabels) {
        const QPointF at = pixel(l.at);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
            continue;
        using enum LabelPlacer::Corner;
        static constexpr LabelPlacer::Corner corners[] = {AboveLeft, BelowLeft, AboveRight,
                                                          BelowRight};
        constexpr double off = 6; // clear of a dot of four pixels
        if (const auto box = placer.takeBeside(at, sizeOf(l.text), off, corners))
            write(*box, l.text, l.colour);
    }

    QFont font = parentPlot()->font();
    font.setPixelSize(std::max(1, font.pixelSize() - 1));
    painter->setFont(font);
    const auto place = [&](const QString &text, const std::vector<QPointF> &centres) {
        const auto box = placer.takeCentred(sizeOf(text), centres);
        if (box)
            write(*box, text, ChartColours::gridLabel);
        return box.has_value();
    };
    for (const Label &l : rayLabels)
        place(l.text, l.centres);
    // The first label drawn names the quantity; the others are read along it.
    bool named = false;
    for (std::size_t i = 0; i < circleRadii.size(); ++i) {
        const QString value = AidNumber(circleRadii[i]);
        named = place(named ? value : QStringLiteral("ωn = ") + value, circlePlaces[i]) || named;
    }
}
