#pragma once

#include <qcustomplot.h>

#include <QRectF>

#include <vector>

class AidTextBlock;
class ChartSketch;

// The pole map's background: the real and imaginary axes, rays of constant damping ratio ζ and
// circles of constant natural pulsation ωn, light and labelled, fitted to the visible range each
// time it is drawn, and the labels of marked points (the limit gains). Labels are placed when
// drawn, the points' first, then the rays', then the circles', each at the first of a few places
// where it stays inside the plot area and clear of the other labels, of the text blocks drawn
// above, of the markers and of the branches; where none is free, it is dropped. Not a
// plottable: the automatic ranges ignore it.
class DampingGridLayer : public QCPLayerable {
    Q_OBJECT
public:
    explicit DampingGridLayer(QCustomPlot *chart);

    // The rays and circles with their labels; the axes show either way.
    void setGridShown(bool shown) { mGridShown = shown; }
    bool gridShown() const { return mGridShown; }
    // A label beside a point of the plane, in the chart's font.
    struct PointLabel {
        QPointF at; // plot coordinates
        QString text;
        QColor colour;
    };
    void setPointLabels(std::vector<PointLabel> labels) { mPointLabels = std::move(labels); }
    // What labels keep clear of: the markers of these graphs, the lines of these curves, the
    // dots of this sketch, and these text blocks.
    void setAvoided(std::vector<const QCPGraph *> graphs) { mAvoided = std::move(graphs); }
    void setAvoidedCurves(std::vector<const QCPCurve *> curves) {
        mAvoidedCurves = std::move(curves);
    }
    void setAvoidedSketch(const ChartSketch *sketch) { mSketch = sketch; }
    void setKeptOff(std::vector<AidTextBlock *> blocks) { mKeptOff = std::move(blocks); }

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
    bool mGridShown = true;
    std::vector<PointLabel> mPointLabels;
    std::vector<const QCPGraph *> mAvoided;
    std::vector<const QCPCurve *> mAvoidedCurves;
    const ChartSketch *mSketch = nullptr;
    std::vector<AidTextBlock *> mKeptOff;
    std::vector<DrawnLabel> mDrawn;
    std::vector<double> mCircles;
};
