#include "PointLabel.h"

#include "ChartLayers.h"
#include "ChartSeries.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

PointLabel::PointLabel(QCustomPlot *chart) : QCPItemText(chart) {
    setLayer(aidsLayerName);
    setSelectable(false);
    setFont(chart->font());
    setVisible(false);
}

void PointLabel::draw(QCPPainter *painter) {
    std::vector<QRectF> blocks;
    for (AidTextBlock *block : mKeptOff)
        if (block && block->realVisibility())
            blocks.push_back(block->place(painter));
    painter->setFont(mainFont());
    const QRectF text = painter->fontMetrics().boundingRect(
        0, 0, 0, 0, Qt::TextDontClip | int(mTextAlignment), mText);
    const QPointF at = position->pixelPosition();
    const QRectF area = clipRect();
    constexpr double across = 4, up = 2; // from the point, beside and above or below
    const QSizeF size(text.width() + across, text.height() + up);
    struct Side {
        Qt::Alignment alignment;
        QMargins padding;
        QPointF topLeft;
    };
    const Side sides[] = {
        {Qt::AlignLeft | Qt::AlignBottom, QMargins(across, 0, 0, up),
         at - QPointF(0, size.height())},
        {Qt::AlignRight | Qt::AlignBottom, QMargins(0, 0, across, up),
         at - QPointF(size.width(), size.height())},
        {Qt::AlignLeft | Qt::AlignTop, QMargins(across, up, 0, 0), at},
        {Qt::AlignRight | Qt::AlignTop, QMargins(0, up, across, 0), at - QPointF(size.width(), 0)},
    };
    const auto freeOfBlocks = [&](const QRectF &box) {
        return std::none_of(blocks.begin(), blocks.end(),
                            [&](const QRectF &b) { return b.intersects(box); });
    };
    // Off the blocks and the curves: beside the point, then further out along the same rows.
    std::optional<Side> chosen;
    if (!mCurves.empty())
        for (const double further : {0.0, 12.0, 24.0, 40.0, 60.0}) {
            for (const Side &side : sides) {
                const bool right = side.alignment & Qt::AlignLeft;
                Side moved = side;
                moved.topLeft += QPointF(right ? further : -further, 0);
                moved.padding +=
                    right ? QMargins(int(further), 0, 0, 0) : QMargins(0, 0, int(further), 0);
                const QRectF box(moved.topLeft, size);
                if (area.contains(box) && freeOfBlocks(box) && !meetsACurve(box)) {
                    chosen = moved;
                    break;
                }
            }
            if (chosen)
                break;
        }
    if (!chosen)
        for (const Side &side : sides) {
            const QRectF box(side.topLeft, size);
            if (!area.contains(box))
                continue;
            if (!chosen)
                chosen = side;
            if (freeOfBlocks(box)) {
                chosen = side;
                break;
            }
        }
    if (!chosen)
        chosen = sides[0];
    setPositionAlignment(chosen->alignment);
    setPadding(chosen->padding);
    mBox = QRectF(chosen->topLeft, size);
    QCPItemText::draw(painter);
}

bool PointLabel::meetsACurve(const QRectF &box) const {
    // A pixel inside, so that the point's own curve, which passes by the corner, does not count.
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    for (const QCPGraph *g : mCurves) {
        if (!g || !g->realVisibility())
            continue;
        const SeriesSamples samples(g);
        if (samples.size() == 0)
            continue;
        const double kl = g->keyAxis()->pixelToCoord(inner.left());
        const double kr = g->keyAxis()->pixelToCoord(inner.right());
        const double vt = g->valueAxis()->pixelToCoord(inner.top());
        const double vb = g->valueAxis()->pixelToCoord(inner.bottom());
        const double k0 = std::min(kl, kr), k1 = std::max(kl, kr);
        const double v0 = std::min(vt, vb), v1 = std::max(vt, vb);
        // From the sample before the box, so that a segment that enters it counts.
        std::size_t i = samples.lowerBound(k0);
        const std::size_t end = std::min(samples.size(), samples.upperBound(k1) + 1);
        bool below = false, above = false, started = false;
        for (i = i > 0 ? i - 1 : 0; i < end; ++i) {
            const double v = samples.value(i);
            if (!std::isfinite(v)) {
                started = false;
                continue;
            }
            const bool inKeys = samples.key(i) >= k0 && samples.key(i) <= k1;
            if (inKeys && v >= v0 && v <= v1)
                return true;
            // A steep segment can jump over the box between two samples.
            if (started && ((below && v > v1) || (above && v < v0)))
                return true;
            below = v < v0;
            above = v > v1;
            started = true;
        }
    }
    return false;
}
