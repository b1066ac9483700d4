#pragma once

#include <QPolygonF>
#include <QRectF>

#include <optional>
#include <span>
#include <vector>

// Labels of a chart placed in pixels one after the other, the most important first: a label goes
// where it lies inside the plot area and meets no box taken before it (with a little room), no
// avoided line and no avoided dot; where it does not fit, it is not drawn. The Black grid and the
// pole map place their labels with it.
class LabelPlacer {
public:
    explicit LabelPlacer(const QRectF &area) : mArea(area) {}

    // Taken already: a text block drawn above the labels, a label drawn elsewhere.
    void keepOff(const QRectF &box) { mTaken.push_back(box); }
    // A line in pixels, broken between its pieces, that labels may not cross.
    void avoidLine(std::vector<QPolygonF> pieces);
    // Markers of half size `reach` at these pixels, in any order, that labels keep off.
    void avoidDots(double reach, std::vector<QPointF> at);

    bool isFree(const QRectF &box) const;
    void take(const QRectF &box) { mTaken.push_back(box); }
    // A grid line's label: centred on the first of its anchors where it is free, the best first.
    std::optional<QRectF> takeCentred(QSizeF size, std::span<const QPointF> anchors);

    // A marked point's label: beside it, `gap` pixels off on each axis, in the first of the
    // corners, in the layer's order, where it is free (y grows downwards).
    enum class Corner { AboveLeft, BelowLeft, AboveRight, BelowRight };
    std::optional<QRectF> takeBeside(QPointF at, QSizeF size, double gap,
                                     std::span<const Corner> corners);

    const QRectF &area() const { return mArea; }
    const std::vector<QPolygonF> &linePieces() const { return mPieces; }

private:
    static QRectF centredBox(QPointF at, QSizeF size);
    static QRectF besideBox(QPointF at, QSizeF size, double gap, Corner corner);
    bool crossesLine(const QRectF &box) const;
    bool nearDots(const QRectF &box) const;

    QRectF mArea;
    std::vector<QRectF> mTaken;
    // The line in runs of a few segments with their bounding boxes: a label box is tested
    // against a run's box first.
    static constexpr int run = 16;
    struct Run {
        QRectF bounds;
        std::size_t piece;
        qsizetype from, to; // segments from..to-1
    };
    std::vector<QPolygonF> mPieces;
    std::vector<Run> mRuns;
    // Each group's dots sorted by x: a box looks only at the dots in its own columns.
    struct Dots {
        double reach;
        std::vector<QPointF> byX;      // x a number
        std::vector<QPointF> unsorted; // x not a number: QRectF::contains may still take them
    };
    std::vector<Dots> mDots;
};

// A line to avoid as its points come, in pixels: broken where a point is not a number or lies
// outside `within` (far outside the plot area a pixel is no number to trust, and labels lie
// inside anyway). Single points are dropped.
class LinePieces {
public:
    explicit LinePieces(const QRectF &within) : mWithin(within) {}
    void add(QPointF p);
    // Ends the current piece: the next point starts another.
    void close();
    std::vector<QPolygonF> take();

private:
    QRectF mWithin;
    QPolygonF mPiece;
    std::vector<QPolygonF> mPieces;
};
