#pragma once

#include <qcustomplot.h>

class QWheelEvent;

// The wheel zooms both axes of the chart's rect alike about the pointer, and a drag moves the
// view when asked. Neither goes beyond `widest` times wider or `narrowest` as wide as the view
// the window last set (setHome): no number of notches carries the axes out to ranges nothing can
// draw, or in to where the tick labels no longer differ. A view already beyond them is only
// brought back.
class UserZoom : public QObject {
    Q_OBJECT
public:
    UserZoom(QCustomPlot *chart, bool drag);

    // The present ranges are the window's own view.
    void setHome();
    // How wide the next notches may take each axis, in its units.
    QCPRange spanLimits(const QCPAxis *axis) const;

    static constexpr double widest = 100, narrowest = 1e-3;
    static constexpr double notch = 0.85; // per wheel step, QCustomPlot's own

signals:
    // The user zoomed or moved the view (before the axes change, for a notch).
    void moved();

private:
    void wheel(QWheelEvent *event);
    QCustomPlot *mChart;
    QCPRange mHomeX, mHomeY;
    bool mHomeSet = false;
    bool mDragging = false;
};
