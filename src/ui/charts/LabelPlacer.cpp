#include "LabelPlacer.h"

#include "LineClip.h"

#include <algorithm>
#include <cmath>

void LabelPlacer::avoidLine(std::vector<QPolygonF> pieces) {
    for (QPolygonF &p : pieces) {
        if (p.size() < 2)
            continue;
        const std::size_t index = mPieces.size();
        mPieces.push_back(std::move(p));
        const QPolygonF &piece = mPieces.back();
        for (qsizetype from = 0; from + 1 < piece.size(); from += run) {
            const qsizetype to = std::min(piece.size() - 1, from + run);
            mRuns.push_back(
                {QPolygonF(piece.mid(from, to - from + 1)).boundingRect(), index, from, to});
        }
    }
}

void LabelPlacer::avoidDots(double reach, std::vector<QPointF> at) {
    Dots &d = mDots.emplace_back();
    d.reach = reach;
    d.byX = std::move(at);
    const auto notNumber = [](const QPointF &p) { return std::isnan(p.x()); };
    if (std::any_of(d.byX.begin(), d.byX.end(), notNumber)) {
        std::copy_if(d.byX.begin(), d.byX.end(), std::back_inserter(d.unsorted), notNumber);
        d.byX.erase(std::remove_if(d.byX.begin(), d.byX.end(), notNumber), d.byX.end());
    }
    const auto byX = [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); };
    if (!std::is_sorted(d.byX.begin(), d.byX.end(), byX))
        std::sort(d.byX.begin(), d.byX.end(), byX);
}

bool LabelPlacer::crossesLine(const QRectF &box) const {
    for (const Run &r : mRuns) {
        if (!r.bounds.intersects(box))
            continue;
        const QPolygonF &piece = mPieces[r.piece];
        for (qsizetype i = r.from; i < r.to; ++i) {
            const QPointF a = piece[i], b = piece[i + 1];
            double t0, t1;
            if (QRectF(a, b).normalized().adjusted(-0.5, -0.5, 0.5, 0.5).intersects(box) &&
                ClipSegment(a.x(), a.y(), b.x(), b.y(),
                            {box.left(), box.right(), box.top(), box.bottom()}, t0, t1))
                return true;
        }
    }
    return false;
}

bool LabelPlacer::nearDots(const QRectF &box) const {
    for (const Dots &g : mDots) {
        const QRectF near = box.adjusted(-g.reach, -g.reach, g.reach, g.reach);
        const double left = std::min(near.left(), near.right());
        const double right = std::max(near.left(), near.right());
        auto it = std::lower_bound(g.byX.begin(), g.byX.end(), left,
                                   [](const QPointF &p, double x) { return p.x() < x; });
        for (; it != g.byX.end() && it->x() <= right; ++it)
            if (near.contains(*it))
                return true;
        for (const QPointF &p : g.unsorted)
            if (near.contains(p))
                return true;
    }
    return false;
}

bool LabelPlacer::isFree(const QRectF &box) const {
    if (!mArea.contains(box))
        return false;
    const QRectF room = box.adjusted(-3, -2, 3, 2);
    if (std::any_of(mTaken.begin(), mTaken.end(),
                    [&](const QRectF &r) { return r.intersects(room); }))
        return false;
    return !crossesLine(box) && !nearDots(box);
}

QRectF LabelPlacer::centredBox(QPointF at, QSizeF size) {
    return QRectF(at - QPointF(size.width() / 2, size.height() / 2), size);
}

std::optional<QRectF> LabelPlacer::takeCentred(QSizeF size, std::span<const QPointF> anchors) {
    for (QPointF at : anchors)
        if (const QRectF box = centredBox(at, size); isFree(box)) {
            take(box);
            return box;
        }
    return std::nullopt;
}

QRectF LabelPlacer::besideBox(QPointF at, QSizeF size, double gap, Corner corner) {
    const bool left = corner == Corner::AboveLeft || corner == Corner::BelowLeft;
    const bool above = corner == Corner::AboveLeft || corner == Corner::AboveRight;
    return QRectF(
        at + QPointF(left ? -gap - size.width() : gap, above ? -gap - size.height() : gap), size);
}

std::optional<QRectF> LabelPlacer::takeBeside(QPointF at, QSizeF size, double gap,
                                              std::span<const Corner> corners) {
    for (Corner corner : corners)
        if (const QRectF box = besideBox(at, size, gap, corner); isFree(box)) {
            take(box);
            return box;
        }
    return std::nullopt;
}

void LinePieces::add(QPointF p) {
    if (std::isfinite(p.x()) && std::isfinite(p.y()) && mWithin.contains(p))
        mPiece << p;
    else
        close();
}

void LinePieces::close() {
    if (mPiece.size() >= 2)
        mPieces.push_back(mPiece);
    mPiece.clear();
}

std::vector<QPolygonF> LinePieces::take() {
    close();
    return std::move(mPieces);
}
