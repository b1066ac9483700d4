#include "PulsationMarker.h"

#include "AidNumbers.h"
#include "ChartColours.h"
#include "ChartLayers.h"

#include <algorithm>
#include <cmath>

PulsationMarker::PulsationMarker(QCustomPlot *chart)
    : QObject(chart), mChart(chart), mMark(new QCPItemTracer(chart)),
      mLabel(new QCPItemText(chart)) {
    for (QCPAbstractItem *item :
         {static_cast<QCPAbstractItem *>(mMark), static_cast<QCPAbstractItem *>(mLabel)}) {
        item->setLayer(readoutLayerName);
        item->setSelectable(false);
        item->setVisible(false);
    }
    mMark->setStyle(QCPItemTracer::tsSquare);
    mMark->setSize(7);
    mMark->setPen(QPen(ChartColours::linkedPulsation, 1.5));
    mMark->setBrush(ChartColours::linkedPulsation);
    mLabel->position->setType(QCPItemPosition::ptAbsolute);
    mLabel->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    mLabel->setPadding(QMargins(3, 1, 3, 1));
    mLabel->setBrush(ChartColours::labelGround);
    mLabel->setColor(ChartColours::linkedPulsation);
    mLabel->setFont(chart->font());
    mLabel->setClipToAxisRect(false);
}

void PulsationMarker::show(double x, double y, const QString &text) {
    mMark->position->setCoords(x, y);
    mLabel->setText(text);
    const QPointF at = mMark->position->pixelPosition();
    const QRectF box = QFontMetricsF(mLabel->font()).boundingRect(text);
    const double w = box.width() + 6, h = box.height() + 2;
    const QRectF area = mChart->axisRect()->rect();
    if (!area.contains(at)) { // out of this chart's view: nothing to point at
        hide();
        return;
    }
    // Below and to the left of the point, turned back at the plot area's edges: the pointing
    // chart's own readout sits above and to the right.
    double lx = at.x() - 8 - w, ly = at.y() + 8;
    if (lx < area.left())
        lx = at.x() + 8;
    if (ly + h > area.bottom())
        ly = at.y() - 8 - h;
    lx = std::clamp(lx, 0.0, std::max(0.0, mChart->width() - w));
    ly = std::clamp(ly, 0.0, std::max(0.0, mChart->height() - h));
    mLabel->position->setCoords(std::round(lx), std::round(ly));
    mMark->setVisible(true);
    mLabel->setVisible(true);
    mChart->layer(readoutLayerName)->setMode(QCPLayer::lmBuffered);
    mChart->layer(readoutLayerName)->replot();
}

void PulsationMarker::hide() {
    if (!mLabel->visible())
        return;
    mMark->setVisible(false);
    mLabel->setVisible(false);
    mChart->replot(QCustomPlot::rpQueuedReplot);
}

QString LinkedPulsationText(double w) {
    return QStringLiteral("ω = %1 rad/s").arg(AidNumber(w));
}
