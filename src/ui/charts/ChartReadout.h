#pragma once

#include <qcustomplot.h>

#include <QString>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

struct NearestPoint {
    const QCPGraph *graph = nullptr;
    int index = -1;        // into graph->data()
    double distance = 0.0; // pixels
};

// The data point of `graphs` nearest to `pixel`, within `radius` pixels. Keys are sorted in a
// graph, so only the points whose key lies within the radius are looked at.
std::optional<NearestPoint> FindNearest(const std::vector<const QCPGraph *> &graphs,
                                        const QPointF &pixel, double radius);

struct ReadoutHit {
    double x, y; // plot coordinates of the point
    QString text;
    double pulsation = NAN; // on a frequency chart, the point's ω (rad/s)
};
using ReadoutFinder = std::function<std::optional<ReadoutHit>(const QPointF &pixel)>;

// A ring on the nearest curve point and a small label with its values, following the mouse.
// Only the overlay layer is repainted. Hidden when the mouse leaves, presses or drags, so that a
// double-click copy does not take it along. While it shows, the chart's tip does not.
class ChartReadout : public QObject {
    Q_OBJECT
public:
    ChartReadout(QCustomPlot *chart, ReadoutFinder finder);

    // What a mouse at `pixel` shows; false (and hidden) when no point is near.
    bool showAt(const QPointF &pixel);
    void hide();
    bool isShown() const { return mLabel->visible(); }
    QString text() const { return mLabel->text(); }
    QPointF point() const { return mTracer->position->coords(); }

signals:
    // After each move: the pulsation of the point shown, NaN once it is hidden.
    void pointed(double pulsation);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCustomPlot *mChart;
    ReadoutFinder mFinder;
    QCPItemTracer *mTracer;
    QCPItemText *mLabel;
    bool mPointed = false; // a pulsation was told and not yet taken back
};
