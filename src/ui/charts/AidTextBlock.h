#pragma once

#include <qcustomplot.h>

#include <QFont>
#include <QPen>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class ChartSketch;
class QTextLayout;

// Text in a semi-transparent box, in the corner of the plot area that the given curves cross
// least (fewest data points under or next to it, none of the avoided marks' dots) and that no
// block made before it on the chart takes, or beside such a block where that is freer, chosen
// each time it is drawn: it follows the data, the window's size and the printed size. Where every
// such place covers something, a block that looks further tries down the sides, then its lines
// folded to half the width. Where the plot area is too small, long lines fold
// at their blanks and the font shrinks, so that the block stays inside; a block that finds every
// corner taken is not drawn.
class AidTextBlock : public QCPItemText {
    Q_OBJECT
public:
    enum class Corner { TopRight, BottomRight, TopLeft, BottomLeft };

    explicit AidTextBlock(QCustomPlot *chart);
    void setAvoided(std::vector<QCPGraph *> graphs) { mAvoided = std::move(graphs); }
    void setAvoidedCurves(std::vector<QCPCurve *> curves) { mAvoidedCurves = std::move(curves); }
    // Off by default: a chart whose own labels keep off the block keeps it in its corners.
    void setLooksFurther(bool further) { mLooksFurther = further; }
    // Marks whose dots it keeps off before the curves: a peak, a crossover.
    void setAvoidedMarks(std::vector<const ChartSketch *> marks) {
        mAvoidedMarks = std::move(marks);
    }
    // Hidden when empty.
    void setLines(const std::vector<std::string> &lines);
    // A short line in each pen before the first lines: a legend.
    void setKeys(std::vector<QPen> keys);
    // Or a marker, alone (the pen Qt::NoPen) or over the line: a legend of point series.
    struct Key {
        QPen line;
        QCPScatterStyle mark;
    };
    void setKeys(std::vector<Key> keys) { mKeys = std::move(keys); }
    // A block that must never hide the curves (a legend) gives way rather than lie over any
    // avoided point.
    void setOnlyWhereFree(bool onlyFree) { mOnlyWhereFree = onlyFree; }
    Corner corner() const { return mCorner; }
    // Chooses the corner, the folding and the font for the present data and size, as drawing
    // does, and returns the box in pixels (empty when the block gives way): what is drawn
    // beneath can keep off it. Sets the painter's font.
    QRectF place(QCPPainter *painter);
    // Where it was last placed, in pixels, and the text and font it is drawn with there.
    QRectF box() const { return mBox; }
    QString shownText() const { return mShown; }
    QFont shownFont() const { return mShownFont; }

protected:
    void draw(QCPPainter *painter) override;

private:
    // What an envelope's pixels follow from: its samples and both axes' mapping. Blocks of
    // one chart that avoid the same envelope convert it once.
    struct Stamp {
        std::size_t revision = 0;
        double keyLower = 0, keyUpper = 0, valueLower = 0, valueUpper = 0;
        QRect rect;
        int keyScale = 0, valueScale = 0;
        bool keyReversed = false, valueReversed = false;
        bool operator==(const Stamp &) const = default;
    };
    // The avoided points in pixels. A graph's points are mapped when a box first looks at
    // their keys, once for all the boxes a placement tries; a curve's are all mapped at once.
    struct Points;
    struct Pixels {
        const QCPGraph *graph = nullptr; // null for a parametric curve
        std::shared_ptr<Points> points;  // shared by the blocks that avoid the same envelope
        Stamp stamp;
    };
    // What folding and shrinking gave for a text, font, room and device: the same on every
    // paint while the text stays, and asked for twice in a paint (the grid keeps off the box).
    struct Layout {
        QString text;
        QFont font;
        double roomX = -1, roomY = -1, padX = 0, padY = 0;
        int dpiX = 0, dpiY = 0;
        QFont shown;
        QString folded;
        std::vector<int> firstRows;
        QRect textRect;
        std::shared_ptr<const QTextLayout> drawn; // the shown text, shaped once
        std::uint64_t made = 0;                   // which layout of the block's it is
    };
    // The last two: where the view's tick labels change the plot area's width, the room swings
    // between two sizes from one move to the next, the text the same.
    struct Layouts {
        Layout last, before;
    };
    // Nothing a placement follows changes while a chart draws, so a second placement in the
    // same replot (the grid kept off the box, then the block drawn) keeps the first. Prints and
    // exports draw outside a replot and always place anew.
    struct Placed {
        std::uint64_t replot = 0, layout = 0;
        QRectF area;
        std::vector<std::pair<Corner, QRectF>> earlier;
    };
    void convertAvoided();
    // Into counts, for each box (all with the same left and right edges).
    void pointsUnder(std::span<const QRectF> boxes, std::span<int> counts);
    std::vector<const AidTextBlock *> earlierBlockItems() const;
    std::vector<std::pair<Corner, QRectF>> earlierBlocks() const;
    const Layout &layout(QCPPainter *painter, double roomX, double roomY, double padX, double padY,
                         Layouts &kept);

    std::vector<QCPGraph *> mAvoided;
    std::vector<QCPCurve *> mAvoidedCurves; // parametric: every point is looked at
    std::vector<const ChartSketch *> mAvoidedMarks;
    bool mLooksFurther = false;
    Corner mCorner = Corner::TopRight;
    std::vector<Key> mKeys;
    bool mOnlyWhereFree = false;
    QRectF mBox;
    QString mShown;
    QFont mShownFont;
    std::vector<int> mFirstRows; // of each set line in the shown text
    QRect mTextRect;             // of the shown text, from its top left corner
    std::shared_ptr<const QTextLayout> mDrawn;
    std::vector<Pixels> mPixels;
    Layouts mLayouts;
    Layouts mNarrowLayouts; // folded to half the width, where the natural one covers the curves
    std::uint64_t mLayoutsMade = 0;
    std::uint64_t mReplot = 0; // counts the chart's replots
    bool mReplotting = false;
    std::optional<Placed> mPlaced;
};
