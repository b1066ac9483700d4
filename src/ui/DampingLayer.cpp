#include "DampingLayer.h"

#include "ChartAids.h"
#include "RootLocus.h"

#include <algorithm>
#include <cmath>

namespace {
const QColor axisGrey(120, 120, 120);
const QColor rayGrey(205, 205, 215);
const QColor circleGrey(215, 215, 205);
const QColor labelGrey(110, 110, 110);

// Where the half-line from `from` along `direction` enters and leaves `area`.
std::optional<QLineF> clipHalfLine(const QRectF &area, QPointF from, QPointF direction) {
    double tMin = 0.0, tMax = 1e12;
    const double p[2] = {from.x(), from.y()}, d[2] = {direction.x(), direction.y()};
    const double lo[2] = {area.left(), area.top()}, hi[2] = {area.right(), area.bottom()};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0.0) {
            if (p[k] < lo[k] || p[k] > hi[k])
                return std::nullopt;
            continue;
        }
        double t1 = (lo[k] - p[k]) / d[k], t2 = (hi[k] - p[k]) / d[k];
        if (t1 > t2)
            std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
    }
    if (tMax <= tMin)
        return std::nullopt;
    return QLineF(from + direction * tMin, from + direction * tMax);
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

    QFont font = parentPlot()->font();
    font.setPixelSize(std::max(1, font.pixelSize() - 1));
    painter->setFont(font);
    const QFontMetricsF metrics = painter->fontMetrics();
    std::vector<QRectF> placed;
    const auto label = [&](const QString &text, QPointF at) {
        const QSizeF size = metrics.size(Qt::TextSingleLine, text) + QSizeF(4, 0);
        const QRectF box(at - QPointF(size.width() / 2, size.height() / 2), size);
        if (!area.contains(box))
            return;
        const QRectF room = box.adjusted(-3, -2, 3, 2);
        if (std::any_of(placed.begin(), placed.end(),
                        [&](const QRectF &r) { return r.intersects(room); }))
            return;
        placed.push_back(box);
        mDrawn.push_back({text, box});
        painter->fillRect(box, QColor(255, 255, 255, 200));
        painter->setPen(labelGrey);
        painter->drawText(box, Qt::AlignCenter, text);
    };

    painter->setBrush(Qt::NoBrush);
    // Rays ζ = cos θ, θ measured from the negative real axis, one above and one below it.
    std::vector<std::pair<QString, QPointF>> rayLabels;
    painter->setPen(QPen(rayGrey, 1));
    for (double zeta : dampingRays) {
        const double s = std::sqrt(1.0 - zeta * zeta);
        for (double side : {1.0, -1.0}) {
            const QPointF direction(-zeta * sx, -side * s * sy); // pixel y grows downwards
            const auto ray = clipHalfLine(area, origin, direction);
            if (!ray)
                continue;
            painter->drawLine(*ray);
            if (side > 0) {
                // Inside the area, a little back from where the ray leaves it.
                const double length = std::hypot(direction.x(), direction.y());
                const QPointF back = ray->p2() - direction * (14.0 / length);
                rayLabels.push_back({QStringLiteral("ζ = %1").arg(AidNumber(zeta)), back});
            }
        }
    }

    // Circles ωn = r around the origin (ellipses in pixels if the scales differ).
    const LocusBox view{std::min(xr.lower, xr.upper), std::max(xr.lower, xr.upper),
                        std::min(yr.lower, yr.upper), std::max(yr.lower, yr.upper)};
    mCircles = DampingCircles(view);
    std::vector<std::pair<QString, QPointF>> circleLabels;
    painter->setPen(QPen(circleGrey, 1));
    const bool realAxisInView = view.bottom < 0.0 && view.top > 0.0;
    for (double r : mCircles) {
        if (r * std::max(sx, sy) > 1e6)
            continue; // beyond what the painter draws faithfully; the rays still show
        // The left half only: poles to the right are unstable, their damping is no question.
        painter->drawArc(QRectF(origin.x() - r * sx, origin.y() - r * sy, 2 * r * sx, 2 * r * sy),
                         90 * 16, 180 * 16);
        // The first label names the quantity; the others are read along it.
        const QString text =
            circleLabels.empty() ? QStringLiteral("ωn = %1").arg(AidNumber(r)) : AidNumber(r);
        // On the negative real axis when it shows, else where the circle crosses the top edge.
        if (realAxisInView && -r >= view.left)
            circleLabels.push_back({text, QPointF(origin.x() - r * sx, origin.y() + 8)});
        else if (const double top = std::max(view.bottom, view.top); std::abs(top) < r) {
            const double re = -std::sqrt(r * r - top * top);
            if (re >= view.left && re <= view.right)
                circleLabels.push_back(
                    {text, QPointF(x->coordToPixel(re), y->coordToPixel(top) + 8)});
        }
    }

    // The axes over the grid: the imaginary one is the stability limit.
    painter->setPen(QPen(axisGrey, 1));
    if (area.left() <= origin.x() && origin.x() <= area.right())
        painter->drawLine(QLineF(origin.x(), area.top(), origin.x(), area.bottom()));
    if (area.top() <= origin.y() && origin.y() <= area.bottom())
        painter->drawLine(QLineF(area.left(), origin.y(), area.right(), origin.y()));

    for (const auto &[text, at] : rayLabels)
        label(text, at);
    for (const auto &[text, at] : circleLabels)
        label(text, at);
}
