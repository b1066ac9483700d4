#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QPen>
#include <QString>

#include <vector>

// Lines, segments and dots in plot coordinates (a log axis included), not plottables: they take
// no part in the automatic ranges.
class ChartSketch : public QCPLayerable {
    Q_OBJECT
public:
    enum class Role { GainCrossover, PhaseCrossover, PhaseMargin, GainMargin, Other };
    struct Mark {
        Role role;
        QPen pen;
        std::vector<QPointF> points; // one: a dot; two or more: a polyline
        bool fullHeight = false;     // a vertical line at points[0].x() across the plot area
        double radius = 0.0;         // of a dot, pixels
        bool fullWidth = false;      // a horizontal line at points[0].y() across the plot area
        bool arrow = false;          // a head at points[0] pointing towards points[1]
    };

    ChartSketch(QCustomPlot *chart, const QString &layer);

    void clear() { mMarks.clear(); }
    void addVerticalLine(double x, const QPen &pen, Role role);
    void addHorizontalLine(double y, const QPen &pen, Role role);
    void addSegment(QPointF from, QPointF to, const QPen &pen, Role role);
    void addDot(QPointF at, const QColor &colour, Role role, double radius = 3.5);
    void addPolyline(std::vector<QPointF> points, const QPen &pen, Role role);
    // A filled arrowhead of a fixed size in pixels, its tip at `at`, pointing along a curve that
    // goes on to `towards`.
    void addArrow(QPointF at, QPointF towards, const QColor &colour, Role role);
    const std::vector<Mark> &marks() const { return mMarks; }

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    std::vector<Mark> mMarks;
};
