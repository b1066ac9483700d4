#pragma once

#include <qcustomplot.h>

#include <QString>

// The pulsation the mouse points at on another frequency chart, marked on this one: a small
// diamond on the curve and its value beside it, on the readout's layer, so that showing, moving
// and hiding it repaint that layer alone and cost no run.
class PulsationMarker : public QObject {
    Q_OBJECT
public:
    explicit PulsationMarker(QCustomPlot *chart);

    // Hidden instead where (x, y) lies outside the plot area.
    void show(double x, double y, const QString &text);
    void hide();
    bool isShown() const { return mLabel->visible(); }
    QString text() const { return mLabel->text(); }
    QPointF point() const { return mMark->position->coords(); }

private:
    QCustomPlot *mChart;
    QCPItemTracer *mMark;
    QCPItemText *mLabel;
};

// "ω = 1.05 rad/s"
QString LinkedPulsationText(double w);
