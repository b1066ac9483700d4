#pragma once

#include "AidTextBlock.h"

#include <qcustomplot.h>

#include <utility>
#include <vector>

// A short text beside a point of the plot, on whichever side of it is free, as the Black grid
// writes its pulsations: inside the plot area and off the text blocks it is given (placed
// first), above and to the right where it can. Where no side is free, the first side inside.
class PointLabel : public QCPItemText {
    Q_OBJECT
public:
    explicit PointLabel(QCustomPlot *chart);
    void setPoint(double x, double y) { position->setCoords(x, y); }
    void setKeptOff(std::vector<AidTextBlock *> blocks) { mKeptOff = std::move(blocks); }
    // Curves it keeps off too where it can, further along its row if it must; kept off the
    // blocks first.
    void setCurvesKeptOff(std::vector<QCPGraph *> curves) { mCurves = std::move(curves); }
    // Where it was last drawn, in pixels.
    QRectF box() const { return mBox; }

protected:
    void draw(QCPPainter *painter) override;

private:
    bool meetsACurve(const QRectF &box) const;

    std::vector<AidTextBlock *> mKeptOff;
    std::vector<QCPGraph *> mCurves;
    QRectF mBox;
};
