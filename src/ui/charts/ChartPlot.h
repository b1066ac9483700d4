#pragma once

#include <qcustomplot.h>

// The result windows' chart. Its bottom paint buffer starts each replot filled with the chart's
// background colour instead of transparent: on screen it needs no background filled beneath it
// first. Prints, copies and exports draw the chart afresh, as before.
class ChartPlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit ChartPlot(QWidget *parent = nullptr);
    QBrush backgroundBrush() const { return mBackgroundBrush; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void useOwnBuffers();
};
