#include "ChartReadout.h"

#include "ChartColours.h"
#include "ChartLayers.h"
#include "ChartSeries.h"

#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

std::optional<NearestPoint> FindNearest(const std::vector<const QCPGraph *> &graphs,
                                        const QPointF &pixel, double radius) {
    std::optional<NearestPoint> best;
    for (const QCPGraph *g : graphs) {
        const SeriesSamples samples(g);
        if (!g || !g->realVisibility() || !g->keyAxis() || !g->valueAxis() || samples.size() == 0)
            continue;
        const QCPAxis *key = g->keyAxis();
        double lo = key->pixelToCoord(pixel.x() - radius),
               hi = key->pixelToCoord(pixel.x() + radius);
        if (lo > hi)
            std::swap(lo, hi);
        const std::size_t end = samples.upperBound(hi);
        for (std::size_t i = samples.lowerBound(lo); i < end; ++i) {
            const double v = samples.value(i);
            if (!std::isfinite(v))
                continue;
            const QPointF p = g->coordsToPixels(samples.key(i), v);
            const double d = std::hypot(p.x() - pixel.x(), p.y() - pixel.y());
            if (d <= radius && (!best || d < best->distance))
                best = NearestPoint{g, int(i), d};
        }
    }
    return best;
}

ChartReadout::ChartReadout(QCustomPlot *chart, ReadoutFinder finder)
    : QObject(chart), mChart(chart), mFinder(std::move(finder)), mTracer(new QCPItemTracer(chart)),
      mLabel(new QCPItemText(chart)) {
    for (QCPAbstractItem *item :
         {static_cast<QCPAbstractItem *>(mTracer), static_cast<QCPAbstractItem *>(mLabel)}) {
        item->setLayer(readoutLayerName);
        item->setSelectable(false);
        item->setVisible(false);
    }
    // A buffer of its own only while shown: an empty one would still be cleared and blended
    // over the chart on every repaint.
    mChart->layer(readoutLayerName)->setMode(QCPLayer::lmLogical);
    mTracer->setStyle(QCPItemTracer::tsCircle);
    mTracer->setSize(9);
    mTracer->setPen(QPen(Qt::black, 1.5));
    mTracer->setBrush(Qt::NoBrush);
    mLabel->position->setType(QCPItemPosition::ptAbsolute);
    mLabel->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    mLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    mLabel->setPadding(QMargins(4, 2, 4, 2));
    mLabel->setBrush(ChartColours::readoutGround);
    mLabel->setPen(QPen(ChartColours::readoutFrame));
    mLabel->setFont(chart->font());
    mLabel->setClipToAxisRect(false);
    chart->setMouseTracking(true);
    chart->installEventFilter(this);
}

bool ChartReadout::showAt(const QPointF &pixel) {
    const std::optional<ReadoutHit> hit = mFinder ? mFinder(pixel) : std::nullopt;
    if (!hit) {
        hide();
        return false;
    }
    mTracer->position->setCoords(hit->x, hit->y);
    mLabel->setText(hit->text);
    const QPointF at = mTracer->position->pixelPosition();
    const QRectF text = QFontMetricsF(mLabel->font())
                            .boundingRect(QRectF(), Qt::TextDontClip | Qt::AlignLeft, hit->text);
    const double w = text.width() + 8, h = text.height() + 4;
    const QRectF area = mChart->axisRect()->rect();
    // Up and to the right of the point, turned back where that leaves the plot area.
    double x = at.x() + 10, y = at.y() - 10 - h;
    if (x + w > area.right())
        x = at.x() - 10 - w;
    if (y < area.top())
        y = at.y() + 10;
    x = std::clamp(x, 0.0, std::max(0.0, mChart->width() - w));
    y = std::clamp(y, 0.0, std::max(0.0, mChart->height() - h));
    mLabel->position->setCoords(std::round(x), std::round(y));
    // The chart's tip ("Double cliquer…") would lie over the values being read.
    if (!mLabel->visible() && QToolTip::isVisible())
        QToolTip::hideText();
    mTracer->setVisible(true);
    mLabel->setVisible(true);
    // The first move repaints the chart once to give the layer its buffer; later moves repaint
    // that layer alone.
    mChart->layer(readoutLayerName)->setMode(QCPLayer::lmBuffered);
    mChart->layer(readoutLayerName)->replot();
    mPointed = std::isfinite(hit->pulsation);
    if (mPointed)
        emit pointed(hit->pulsation);
    return true;
}

void ChartReadout::hide() {
    if (mPointed) {
        mPointed = false;
        emit pointed(NAN);
    }
    if (!mLabel->visible())
        return;
    mTracer->setVisible(false);
    mLabel->setVisible(false);
    mChart->layer(readoutLayerName)->setMode(QCPLayer::lmLogical);
    mChart->replot(QCustomPlot::rpQueuedReplot);
}

bool ChartReadout::eventFilter(QObject *, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        // A move with a button held drags something: nothing is being read.
        const auto *move = static_cast<QMouseEvent *>(event);
        if (move->buttons() == Qt::NoButton)
            showAt(move->position());
        else
            hide();
        break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        hide();
        break;
    case QEvent::ToolTip:
        return mLabel->visible(); // no tip over a readout: it comes where the mouse rests apart
    default:
        break;
    }
    return false;
}
