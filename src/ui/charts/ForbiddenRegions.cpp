#include "ForbiddenRegions.h"

#include "PlotInternals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
const QString regionsLayerName = QStringLiteral("requirements");
}

const QColor ForbiddenRegions::fill(230, 60, 40, 30);
// A bar is a few pixels wide: it takes more colour to be seen.
const QColor ForbiddenRegions::barFill(230, 60, 40, 80);
const QColor ForbiddenRegions::commandFill(40, 60, 200, 30);

ForbiddenRegions::ForbiddenRegions(QCustomPlot *chart) : QCPLayerable(chart, QString(), nullptr) {
    if (!chart->layer(regionsLayerName))
        chart->addLayer(regionsLayerName, chart->layer(QStringLiteral("background")),
                        QCustomPlot::limAbove);
    setLayer(regionsLayerName);
}

void ForbiddenRegions::clear() {
    boxes_.clear();
    polygons_.clear();
    sectors_.clear();
    bars_.clear();
}

void ForbiddenRegions::addBar(double x, double y0, double y1, double halfWidth) {
    if (std::isfinite(x) && std::isfinite(y0) && std::isfinite(y1) && y0 != y1)
        bars_.push_back({x, std::min(y0, y1), std::max(y0, y1), halfWidth});
}

void ForbiddenRegions::addBox(double x0, double x1, double y0, double y1, const QColor &colour) {
    if (x0 < x1 && y0 < y1)
        boxes_.push_back({x0, x1, y0, y1, colour});
}

void ForbiddenRegions::addPolygon(QPolygonF polygon) {
    if (polygon.size() >= 3)
        polygons_.push_back(std::move(polygon));
}

void ForbiddenRegions::addOutsideSector(double halfAngle) {
    if (halfAngle >= 0 && halfAngle < std::numbers::pi)
        sectors_.push_back(halfAngle);
}

QRect ForbiddenRegions::clipRect() const {
    return parentPlot()->axisRect()->rect();
}

void ForbiddenRegions::applyDefaultAntialiasingHint(QCPPainter *painter) const {
    // The regions' edges are soft anyway; without antialiasing their fill costs far less.
    painter->setAntialiasing(false);
}

void ForbiddenRegions::draw(QCPPainter *painter) {
    const QCPAxis *x = parentPlot()->xAxis, *y = parentPlot()->yAxis;
    const QRectF area = clipRect();
    // An unbounded side, or one far off, ends just past the plot area: no pixel overflows.
    const QRectF reach = area.adjusted(-4, -4, 4, 4);
    const auto px = [&](double v) {
        if (std::isinf(v))
            return v > 0 ? reach.right() : reach.left();
        return std::clamp(x->coordToPixel(v), reach.left(), reach.right());
    };
    const auto py = [&](double v) {
        if (std::isinf(v))
            return v > 0 ? reach.top() : reach.bottom();
        return std::clamp(y->coordToPixel(v), reach.top(), reach.bottom());
    };
    painter->setPen(Qt::NoPen);
    // Whole pixels, in bands: a large translucent fill costs a slider move most otherwise.
    for (const Box &b : boxes_) {
        painter->setBrush(b.colour);
        const QRect r =
            QRectF(QPointF(px(b.x0), py(b.y1)), QPointF(px(b.x1), py(b.y0))).toAlignedRect() &
            area.toAlignedRect();
        if (!r.isEmpty())
            FillInBands(painter, r);
    }
    painter->setBrush(barFill);
    for (const Bar &b : bars_) {
        const double at = x->coordToPixel(b.x);
        const QRect r =
            QRectF(QPointF(at - b.halfWidth, py(b.y1)), QPointF(at + b.halfWidth, py(b.y0)))
                .toAlignedRect() &
            area.toAlignedRect();
        if (!r.isEmpty())
            FillInBands(painter, r);
    }
    painter->setBrush(fill);
    for (const QPolygonF &polygon : polygons_) {
        QPolygonF pixels;
        pixels.reserve(polygon.size());
        for (const QPointF &p : polygon)
            pixels << QPointF(x->coordToPixel(p.x()), y->coordToPixel(p.y()));
        painter->drawPolygon(pixels);
    }
    if (!sectors_.empty()) {
        // Far enough, in the chart's units, that the sector's straight sides leave the plot
        // area whatever the two axes' scales.
        const QCPRange rx = x->range(), ry = y->range();
        const double R = 4 * (std::max(std::abs(rx.lower), std::abs(rx.upper)) +
                              std::max(std::abs(ry.lower), std::abs(ry.upper)));
        for (double half : sectors_) {
            const double open = std::numbers::pi - half; // about the positive real axis
            QPolygonF wedge{QPointF(x->coordToPixel(0), y->coordToPixel(0))};
            constexpr int steps = 16;
            for (int k = 0; k <= steps; ++k) {
                const double a = open - 2 * open * k / steps;
                wedge << QPointF(x->coordToPixel(R * std::cos(a)),
                                 y->coordToPixel(R * std::sin(a)));
            }
            painter->drawPolygon(wedge);
        }
    }
}
