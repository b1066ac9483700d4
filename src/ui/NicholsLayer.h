#pragma once

#include "NicholsGrid.h"

#include <qcustomplot.h>

#include <optional>
#include <vector>

// The Black–Nichols grid behind the locus: light contours fitted to the chart's visible range,
// rebuilt when that range has changed since the last build (an axis' rangeChanged marks it), and
// the resonance contour highlighted. Labels are placed when drawn, in pixels, highest priority
// first, and dropped where they would collide. Not a plottable: the automatic ranges ignore it.
class NicholsGridLayer : public QCPLayerable {
    Q_OBJECT
public:
    explicit NicholsGridLayer(QCustomPlot *chart);

    // The closed-loop gain (dB) whose contour is highlighted; none without a value.
    void setHighlight(std::optional<double> closedLoopDb);

    // Builds the grid for the axes' present range, unless it was built for it already, and the
    // highlighted contour when it changed.
    void fitToView();

    const NicholsGrid &grid() const { return mGrid; }
    const NicholsContour &highlight() const { return mHighlight; }
    NicholsView view() const { return mView; }
    int builds() const { return mBuilds; }
    // The labels the last drawing showed, after collisions.
    const std::vector<NicholsLabel> &drawnLabels() const { return mDrawn; }

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    NicholsView visibleView() const;

    NicholsGrid mGrid;
    NicholsContour mHighlight{ContourKind::IsoGain, 0.0, {}};
    std::vector<NicholsLabel> mHighlightLabels;
    std::optional<double> mHighlightDb;
    NicholsView mView{0, 0, 0, 0};
    bool mStale = true;
    bool mHighlightStale = false;
    int mBuilds = 0;
    std::vector<NicholsLabel> mDrawn;
};
