#include "ChartPlot.h"

#include "PlotInternals.h"

namespace {
class OpaqueBuffer : public QCPPaintBufferPixmap {
public:
    OpaqueBuffer(const QSize &size, double ratio, const ChartPlot *chart)
        : QCPPaintBufferPixmap(size, ratio), mChart(chart) {}

    // Filled with the background when it is one opaque colour; otherwise clear, as any buffer.
    // With an alpha channel all the same: an opaque picture would be copied to the screen with
    // wide vector moves, which slow the processor's next work down more than the blend costs.
    void clear(const QColor &colour) override {
        const QBrush background = mChart->backgroundBrush();
        mOpaque = background.style() == Qt::SolidPattern && background.color().alpha() == 255;
        if (mOpaque && !mBuffer.hasAlphaChannel())
            mBuffer.fill(Qt::transparent); // gives it the channel
        mBuffer.fill(mOpaque ? background.color() : colour);
    }
    bool opaque() const { return mOpaque; }

private:
    const ChartPlot *mChart;
    bool mOpaque = false;
};
} // namespace

ChartPlot::ChartPlot(QWidget *parent) : QCustomPlot(parent) {
    // Before the buffers are set up and cleared for the replot.
    connect(this, &QCustomPlot::beforeReplot, this, &ChartPlot::useOwnBuffers);
}

void ChartPlot::useOwnBuffers() {
    // The bottom buffer made for the last replot, as QCustomPlot makes it, is swapped for ours
    // before this one sets the buffers up again and draws every layer.
    auto &buffers = PaintBuffers(this);
    if (!buffers.isEmpty() && dynamic_cast<OpaqueBuffer *>(buffers.first().data()))
        return;
    auto base = QSharedPointer<QCPAbstractPaintBuffer>(
        new OpaqueBuffer(viewport().size(), bufferDevicePixelRatio(), this));
    if (buffers.isEmpty())
        buffers.append(base);
    else
        buffers.first() = base;
}

void ChartPlot::paintEvent(QPaintEvent *event) {
    const auto &buffers = PaintBuffers(this);
    const auto *base =
        buffers.isEmpty() ? nullptr : dynamic_cast<const OpaqueBuffer *>(buffers.first().data());
    if (!base || !base->opaque()) {
        QCustomPlot::paintEvent(event);
        return;
    }
    QCPPainter painter(this);
    if (!painter.isActive())
        return;
    drawBackground(&painter); // a background picture, if one is set
    for (const auto &buffer : buffers)
        buffer->draw(&painter);
}
