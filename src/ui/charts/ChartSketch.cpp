#include "ChartSketch.h"

#include <cmath>

namespace {
bool finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}
} // namespace

ChartSketch::ChartSketch(QCustomPlot *chart, const QString &layer) : QCPLayerable(chart, layer) {}

void ChartSketch::addVerticalLine(double x, const QPen &pen, Role role) {
    if (std::isfinite(x))
        mMarks.push_back({role, pen, {QPointF(x, 0.0)}, true, 0.0});
}

void ChartSketch::addHorizontalLine(double y, const QPen &pen, Role role) {
    if (std::isfinite(y))
        mMarks.push_back({role, pen, {QPointF(0.0, y)}, false, 0.0, true});
}

void ChartSketch::addSegment(QPointF from, QPointF to, const QPen &pen, Role role) {
    if (finite(from) && finite(to))
        mMarks.push_back({role, pen, {from, to}, false, 0.0});
}

void ChartSketch::addDot(QPointF at, const QColor &colour, Role role, double radius) {
    if (finite(at))
        mMarks.push_back({role, QPen(colour, 1), {at}, false, radius});
}

void ChartSketch::addPolyline(std::vector<QPointF> points, const QPen &pen, Role role) {
    if (points.size() >= 2)
        mMarks.push_back({role, pen, std::move(points), false, 0.0});
}

void ChartSketch::addArrow(QPointF at, QPointF towards, const QColor &colour, Role role) {
    if (finite(at) && finite(towards) && at != towards)
        mMarks.push_back({role, QPen(colour, 1), {at, towards}, false, 0.0, false, true});
}

QRect ChartSketch::clipRect() const {
    return parentPlot()->axisRect()->rect();
}

void ChartSketch::applyDefaultAntialiasingHint(QCPPainter *painter) const {
    applyAntialiasingHint(painter, mAntialiased, QCP::aeItems);
}

void ChartSketch::draw(QCPPainter *painter) {
    const QCPAxis *x = parentPlot()->xAxis, *y = parentPlot()->yAxis;
    const QRectF area = clipRect();
    const auto pixel = [&](QPointF p) {
        return QPointF(x->coordToPixel(p.x()), y->coordToPixel(p.y()));
    };
    for (const Mark &m : mMarks) {
        painter->setPen(m.pen);
        if (m.fullHeight) {
            const double px = x->coordToPixel(m.points[0].x());
            painter->drawLine(QLineF(px, area.top(), px, area.bottom()));
        } else if (m.fullWidth) {
            const double py = y->coordToPixel(m.points[0].y());
            painter->drawLine(QLineF(area.left(), py, area.right(), py));
        } else if (m.arrow) {
            const QPointF tip = pixel(m.points[0]), d = pixel(m.points[1]) - tip;
            const double length = std::hypot(d.x(), d.y());
            if (!(length > 0) || !std::isfinite(length))
                continue;
            constexpr double headLength = 9, halfWidth = 4;
            const QPointF along = d / length, across(-along.y(), along.x());
            const QPointF base = tip - along * headLength;
            painter->setBrush(m.pen.color());
            painter->drawPolygon(
                QPolygonF{tip, base + across * halfWidth, base - across * halfWidth});
            painter->setBrush(Qt::NoBrush);
        } else if (m.points.size() == 1) {
            painter->setBrush(m.pen.color());
            painter->drawEllipse(pixel(m.points[0]), m.radius, m.radius);
            painter->setBrush(Qt::NoBrush);
        } else {
            QPolygonF line;
            for (QPointF p : m.points)
                line << pixel(p);
            painter->drawPolyline(line);
        }
    }
}
