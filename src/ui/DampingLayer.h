#pragma once

#include <qcustomplot.h>

#include <QRectF>

#include <vector>

// The pole map's background: the real and imaginary axes, rays of constant damping ratio ζ and
// circles of constant natural pulsation ωn, light and labelled, fitted to the visible range each
// time it is drawn. Labels that would collide or leave the plot area are dropped. Not a
// plottable: the automatic ranges ignore it.
class DampingGridLayer : public QCPLayerable {
    Q_OBJECT
public:
    explicit DampingGridLayer(QCustomPlot *chart);

    // The labels the last drawing showed, with their texts (tests look at them).
    struct DrawnLabel {
        QString text;
        QRectF box;
    };
    const std::vector<DrawnLabel> &drawnLabels() const { return mDrawn; }
    const std::vector<double> &circles() const { return mCircles; }

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    std::vector<DrawnLabel> mDrawn;
    std::vector<double> mCircles;
};
