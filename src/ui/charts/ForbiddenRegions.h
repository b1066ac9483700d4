#pragma once

#include <qcustomplot.h>

#include <QPolygonF>

#include <vector>

// The regions a requirement forbids, lightly shaded on a layer of their own under the grid, so
// that every curve, label and aid stays in view over them. Coordinates are the chart's; a box
// may be unbounded (±∞) on any side.
class ForbiddenRegions : public QCPLayerable {
    Q_OBJECT
public:
    // Made on its own layer, just above the chart's background.
    explicit ForbiddenRegions(QCustomPlot *chart);

    void clear();
    bool empty() const {
        return boxes_.empty() && polygons_.empty() && sectors_.empty() && bars_.empty();
    }
    // In `colour` where the box bounds another curve than the chart's main one.
    void addBox(double x0, double x1, double y0, double y1, const QColor &colour = fill);
    void addPolygon(QPolygonF polygon);
    // A vertical bar from y0 to y1 at x, `halfWidth` pixels on either side (on any x scale).
    void addBar(double x, double y0, double y1, double halfWidth);
    // What lies outside the sector |arg(−λ)| ≤ halfAngle about the negative real axis, apex at
    // the origin: the poles damped less than cos(halfAngle).
    void addOutsideSector(double halfAngle);

    // The command's bound is tinted as its curve, apart from the output's.
    static const QColor fill, barFill, commandFill;

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    struct Box {
        double x0, x1, y0, y1;
        QColor colour;
    };
    std::vector<Box> boxes_;
    std::vector<QPolygonF> polygons_;
    std::vector<double> sectors_;
    struct Bar {
        double x, y0, y1, halfWidth;
    };
    std::vector<Bar> bars_;
};
