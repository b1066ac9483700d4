#pragma once

#include "AidText.h"

#include <qcustomplot.h>

#include <QColor>
#include <QPen>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class ChartSketch;
class QAction;
class QTextLayout;
class QMenu;

// ---- Layers and numbers ---------------------------------------------------------------------

// Behind the curves: "abaque" (the Black grid), then "reference" (frozen curves); above them
// "aids" (markers and text blocks). The readout goes to QCustomPlot's buffered "overlay" layer,
// so that a mouse move repaints that layer alone.
inline const QString gridLayerName = QStringLiteral("abaque");
inline const QString referenceLayerName = QStringLiteral("reference");
inline const QString aidsLayerName = QStringLiteral("aids");
inline const QString readoutLayerName = QStringLiteral("overlay");
void AddAidLayers(QCustomPlot *chart);

// Four significant digits (or `digits`) in the user's locale, no "-0".
QString AidNumber(double value, int digits = 4);
NumberFormat LocaleNumberFormat(int digits = 4);
// The margin boxes: three digits keep them short.
inline constexpr int marginDigits = 3;
QString JoinLines(const std::vector<std::string> &lines);

// rescaleAxes() from the live series only: frozen copies on the reference layer would
// otherwise widen the automatic ranges.
void RescaleToData(QCustomPlot *chart);

// ---- Nearest point --------------------------------------------------------------------------

struct NearestPoint {
    const QCPGraph *graph = nullptr;
    int index = -1;        // into graph->data()
    double distance = 0.0; // pixels
};

// The data point of `graphs` nearest to `pixel`, within `radius` pixels. Keys are sorted in a
// graph, so only the points whose key lies within the radius are looked at.
std::optional<NearestPoint> FindNearest(const std::vector<const QCPGraph *> &graphs,
                                        const QPointF &pixel, double radius);

// ---- A text block that keeps off the curves -------------------------------------------------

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
        std::uint64_t made = 0;                   // counts the layouts made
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
                         Layout &slot);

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
    Layout mLayout;
    Layout mNarrowLayout;      // folded to half the width, where the natural one covers the curves
    std::uint64_t mReplot = 0; // counts the chart's replots
    bool mReplotting = false;
    std::optional<Placed> mPlaced;
};

// ---- A label beside a point -----------------------------------------------------------------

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

// ---- Markers --------------------------------------------------------------------------------

// Lines, segments and dots in plot coordinates (a log axis included), not plottables: they take
// no part in the automatic ranges.
class ChartSketch : public QCPLayerable {
    Q_OBJECT
public:
    enum class Role { GainCrossover, PhaseCrossover, PhaseMargin, GainMargin, Other };
    struct Mark {
        Role role;
        QPen pen;
        std::vector<QPointF> points; // one: a dot; two or more: a polyline
        bool fullHeight = false;     // a vertical line at points[0].x() across the plot area
        double radius = 0.0;         // of a dot, pixels
        bool fullWidth = false;      // a horizontal line at points[0].y() across the plot area
    };

    ChartSketch(QCustomPlot *chart, const QString &layer);

    void clear() { mMarks.clear(); }
    void addVerticalLine(double x, const QPen &pen, Role role);
    void addHorizontalLine(double y, const QPen &pen, Role role);
    void addSegment(QPointF from, QPointF to, const QPen &pen, Role role);
    void addDot(QPointF at, const QColor &colour, Role role, double radius = 3.5);
    const std::vector<Mark> &marks() const { return mMarks; }

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    std::vector<Mark> mMarks;
};

// ---- Readout under the mouse ----------------------------------------------------------------

struct ReadoutHit {
    double x, y; // plot coordinates of the point
    QString text;
};
using ReadoutFinder = std::function<std::optional<ReadoutHit>(const QPointF &pixel)>;

// A ring on the nearest curve point and a small label with its values, following the mouse.
// Only the overlay layer is repainted. Hidden when the mouse leaves or presses, so that a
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCustomPlot *mChart;
    ReadoutFinder mFinder;
    QCPItemTracer *mTracer;
    QCPItemText *mLabel;
};

// ---- Context menu ---------------------------------------------------------------------------

// The chart's context menu, made on first use and opened by a right click; every window adds
// its entries to the same one.
QMenu *ChartMenu(QCustomPlot *chart);

// ---- Reference curves -----------------------------------------------------------------------

// "Figer comme référence" copies the live curves of a window into light ones drawn behind them;
// "Effacer la référence" empties those. One menu per chart, shared actions: on the Bode window
// both charts freeze together.
class ReferenceCurves : public QObject {
    Q_OBJECT
public:
    explicit ReferenceCurves(QObject *parent);

    // Each live graph or curve gets a frozen twin on the chart's reference layer, in `light`.
    void addChart(QCustomPlot *chart,
                  const std::vector<std::pair<QCPAbstractPlottable *, QColor>> &curves);

    void freeze();
    void clear();
    bool isSet() const { return mSet; }
    // The settings it was frozen under, "Référence : K = 2, ωi = 0,5, ωd = 5, N = 10", or
    // "Référence" where none were known; empty while none is frozen.
    QString legendText() const;
    QCPGraph *twinOf(const QCPGraph *live) const;
    QCPAbstractPlottable *twinOf(const QCPAbstractPlottable *live) const;

    QAction *freezeAction;
    QAction *clearAction;

signals:
    void changed(); // frozen or cleared

private:
    struct Twin {
        QCPAbstractPlottable *live, *frozen;
    };
    void replotAll();

    std::vector<QCustomPlot *> mCharts;
    std::vector<Twin> mTwins;
    QString mSettings;
    bool mSet = false;
};

// A one-line legend that names the frozen reference, keyed in the light colour of `twin`, shown
// while one is frozen; it keeps off the `avoided` graphs.
AidTextBlock *AddReferenceLegend(QCustomPlot *chart, ReferenceCurves *reference,
                                 const QCPGraph *twin, std::vector<QCPGraph *> avoided);
