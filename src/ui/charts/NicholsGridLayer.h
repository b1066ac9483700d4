#pragma once

#include "BlackLocus.h"
#include "NicholsGrid.h"

#include <qcustomplot.h>

#include <QLocale>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AidTextBlock;
class QTextLayout;

// A label's one row, laid out as QPainter::drawText() lays it out and kept to be drawn again and
// again: the shaping is the costly part. Its size is QFontMetricsF::size()'s.
struct LabelRow {
    std::shared_ptr<QTextLayout> layout;
    QSizeF size;
};
LabelRow LayOutLabelRow(const QString &text, const QFont &font, const QPaintDevice *device,
                        Qt::LayoutDirection direction);
// What QPainter::drawText(box, Qt::AlignCenter, text) draws.
void DrawLabelRow(QPainter *painter, const QRectF &box, const LabelRow &row);

// The Black–Nichols grid behind the locus: light contours fitted to the chart's visible range and
// thinned to what its scale can show apart, rebuilt when either changed since the last build (an
// axis' rangeChanged marks it), and the resonance contour highlighted. With it, a thin line
// through the locus' dots, refined where they lie far apart, and a few pulsations written along
// it. Labels are placed when drawn, in pixels, highest priority first, and dropped where they
// would collide with another label, a dot of the avoided graphs or the line, or leave the plot
// area. Not a plottable: the automatic ranges ignore it.
class NicholsGridLayer : public QCPLayerable {
    Q_OBJECT
public:
    explicit NicholsGridLayer(QCustomPlot *chart);

    // The closed-loop gain (dB) whose contour is highlighted; none without a value.
    void setHighlight(std::optional<double> closedLoopDb);
    // The line through the locus; empty draws none.
    void setLocus(FrequencySeries locus);
    // Dots that labels keep off: the locus, the critical point.
    void setAvoided(std::vector<const QCPGraph *> graphs) { mAvoided = std::move(graphs); }
    // Iso-gain contours drawn whatever the scale, instead of those it can show apart; none
    // gives the scale's own again.
    void setFixedGains(std::optional<std::vector<double>> gainsDb);
    // Text blocks drawn above the grid: labels keep off their boxes.
    void setKeptOff(std::vector<AidTextBlock *> blocks) { mKeptOff = std::move(blocks); }

    // Builds the grid for the axes' present range and scale, unless it was built for them
    // already, and the highlighted contour when it changed.
    void fitToView();

    const NicholsGrid &grid() const { return mGrid; }
    const GridLevels &levels() const { return mLevels; }
    const NicholsContour &highlight() const { return mHighlight; }
    const FrequencySeries &locus() const { return mLocus; }
    NicholsView view() const { return mView; }
    int builds() const { return mBuilds; }

    // What the last drawing wrote, after collisions, in pixels.
    struct DrawnLabel {
        QString text;
        QRectF box;
        bool pulsation; // a pulsation on the locus, not a contour's value
    };
    const std::vector<DrawnLabel> &drawnLabels() const { return mDrawn; }

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    NicholsView visibleView() const;
    GridLevels visibleLevels() const;

    NicholsGrid mGrid;
    GridLevels mLevels;
    NicholsContour mHighlight{ContourKind::IsoGain, 0.0, {}};
    std::vector<NicholsLabel> mHighlightLabels;
    std::optional<double> mHighlightDb;
    std::optional<std::vector<double>> mFixedGains;
    FrequencySeries mLocus;
    std::vector<LocusMark> mMarks;
    std::vector<const QCPGraph *> mAvoided;
    std::vector<AidTextBlock *> mKeptOff;
    // Label texts, sizes and shaped rows by what they show, for the font, device and locale they
    // were measured with: the same few every drawing.
    enum class LabelKind { IsoGain, IsoPhase, Pulsation };
    struct LabelText {
        QString text;
        QSizeF size; // with a margin
        LabelRow row;
    };
    struct LabelsMeasured {
        QFont font;
        int device = 0, dpiX = 0, dpiY = 0;
        QLocale locale;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const LabelsMeasured &) const = default;
    };
    std::map<std::pair<LabelKind, double>, LabelText> mLabels;
    LabelsMeasured mLabelsMeasured;
    NicholsView mView{0, 0, 0, 0};
    bool mStale = true;
    bool mHighlightStale = false;
    int mBuilds = 0;
    std::vector<DrawnLabel> mDrawn;
};
