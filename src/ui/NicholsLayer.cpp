#include "NicholsLayer.h"

#include "ChartAids.h"

#include <algorithm>
#include <numeric>

namespace {
const QColor gainGrey(185, 185, 185);
const QColor phaseGrey(210, 210, 210);
const QColor labelGrey(110, 110, 110);
const QColor resonanceColour(230, 120, 0);

bool sameView(const NicholsView &a, const NicholsView &b) {
    return a.phaseMin == b.phaseMin && a.phaseMax == b.phaseMax && a.gainMin == b.gainMin &&
           a.gainMax == b.gainMax;
}
} // namespace

NicholsGridLayer::NicholsGridLayer(QCustomPlot *chart) : QCPLayerable(chart, gridLayerName) {
    const auto stale = [this] { mStale = true; };
    connect(chart->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, stale);
    connect(chart->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, stale);
}

void NicholsGridLayer::setHighlight(std::optional<double> closedLoopDb) {
    if (closedLoopDb && !std::isfinite(*closedLoopDb))
        closedLoopDb.reset();
    if (closedLoopDb != mHighlightDb)
        mHighlightDb = closedLoopDb, mHighlightStale = true;
}

NicholsView NicholsGridLayer::visibleView() const {
    const QCPRange x = parentPlot()->xAxis->range(), y = parentPlot()->yAxis->range();
    return {x.lower, x.upper, y.lower, y.upper};
}

void NicholsGridLayer::fitToView() {
    if (mStale || mBuilds == 0) {
        mStale = false;
        const NicholsView v = visibleView();
        if (mBuilds == 0 || !sameView(v, mView)) {
            mView = v;
            mGrid = BuildNicholsGrid(v);
            mHighlightStale = true;
            ++mBuilds;
        }
    }
    if (mHighlightStale) {
        mHighlightStale = false;
        mHighlightLabels.clear();
        mHighlight = mHighlightDb ? IsoGainContour(*mHighlightDb, mView, &mHighlightLabels)
                                  : NicholsContour{ContourKind::IsoGain, 0.0, {}};
    }
}

QRect NicholsGridLayer::clipRect() const {
    return parentPlot()->axisRect()->rect();
}

void NicholsGridLayer::applyDefaultAntialiasingHint(QCPPainter *painter) const {
    applyAntialiasingHint(painter, mAntialiased, QCP::aeOther);
}

void NicholsGridLayer::draw(QCPPainter *painter) {
    fitToView();
    const QCPAxis *x = parentPlot()->xAxis, *y = parentPlot()->yAxis;
    const auto pixel = [&](double phase, double gain) {
        return QPointF(x->coordToPixel(phase), y->coordToPixel(gain));
    };
    const auto stroke = [&](const NicholsContour &c, const QPen &pen) {
        painter->setPen(pen);
        for (const GridPolyline &piece : c.pieces) {
            QPolygonF line(qsizetype(piece.phase.size()));
            for (std::size_t i = 0; i < piece.phase.size(); ++i)
                line[qsizetype(i)] = pixel(piece.phase[i], piece.gain[i]);
            painter->drawPolyline(line);
        }
    };
    painter->setBrush(Qt::NoBrush);
    for (const NicholsContour &c : mGrid.contours)
        stroke(c, QPen(c.kind == ContourKind::IsoGain ? gainGrey : phaseGrey, 1));
    stroke(mHighlight, QPen(resonanceColour, 2));

    // The resonance's labels first, then the grid's by priority; a label that would overlap
    // one already placed, or leave the plot area, is dropped.
    std::vector<std::pair<const NicholsLabel *, bool>> order;
    for (const NicholsLabel &l : mHighlightLabels)
        order.push_back({&l, true});
    std::vector<const NicholsLabel *> gridLabels;
    for (const NicholsLabel &l : mGrid.labels)
        gridLabels.push_back(&l);
    std::stable_sort(
        gridLabels.begin(), gridLabels.end(),
        [](const NicholsLabel *a, const NicholsLabel *b) { return a->priority < b->priority; });
    for (const NicholsLabel *l : gridLabels)
        order.push_back({l, false});

    QFont font = parentPlot()->font();
    font.setPixelSize(std::max(1, font.pixelSize() - 1));
    painter->setFont(font);
    const QFontMetricsF metrics = painter->fontMetrics();
    const QRectF area = clipRect();
    const NumberFormat format = LocaleNumberFormat();
    std::vector<QRectF> placed;
    mDrawn.clear();
    for (const auto &[label, highlighted] : order) {
        const QString text = QString::fromStdString(NicholsLabelText(*label, format));
        const QSizeF size = metrics.size(Qt::TextSingleLine, text) + QSizeF(4, 0);
        const QPointF at = pixel(label->phase, label->gain);
        const QRectF box(at - QPointF(size.width() / 2, size.height() / 2), size);
        if (!area.contains(box))
            continue;
        const QRectF room = box.adjusted(-3, -2, 3, 2);
        if (std::any_of(placed.begin(), placed.end(),
                        [&](const QRectF &r) { return r.intersects(room); }))
            continue;
        placed.push_back(box);
        mDrawn.push_back(*label);
        painter->fillRect(box, QColor(255, 255, 255, 200));
        painter->setPen(highlighted ? resonanceColour : labelGrey);
        painter->drawText(box, Qt::AlignCenter, text);
    }
}
