#include "ChartPlot.h"

#include "PlotInternals.h"

#include <algorithm>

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

// A buffer above the bottom one. While none of its layers has anything to show it stays clear:
// it is then neither cleared again nor drawn over the chart (the pole map's buffer above its
// poles layer is, except while the readout shows).
class BlankableBuffer : public QCPPaintBufferPixmap {
public:
    BlankableBuffer(const QSize &size, double ratio, const QCustomPlot *chart)
        : QCPPaintBufferPixmap(size, ratio), mChart(chart) {}

    QCPPainter *startPainting() override {
        if (mBlank && showsAnything())
            mBlank = false;
        return QCPPaintBufferPixmap::startPainting();
    }
    void draw(QCPPainter *painter) const override {
        if (!mBlank)
            QCPPaintBufferPixmap::draw(painter);
    }
    void clear(const QColor &colour) override {
        if (mBlank && colour.alpha() == 0)
            return;
        QCPPaintBufferPixmap::clear(colour);
        mBlank = colour.alpha() == 0;
    }

protected:
    void reallocateBuffer() override {
        QCPPaintBufferPixmap::reallocateBuffer();
        mBlank = false; // a new picture holds anything until cleared
    }

private:
    // Whether a layer drawn into it has a visible layerable: only those are drawn.
    bool showsAnything() const {
        for (int i = 0; i < mChart->layerCount(); ++i) {
            const QCPLayer *layer = mChart->layer(i);
            if (LayerPaintBuffer(layer) != this)
                continue;
            const QList<QCPLayerable *> children = layer->children();
            if (std::any_of(children.begin(), children.end(),
                            [](const QCPLayerable *c) { return c->realVisibility(); }))
                return true;
        }
        return false;
    }

    const QCustomPlot *mChart;
    bool mBlank = false;
};
} // namespace

ChartPlot::ChartPlot(QWidget *parent) : QCustomPlot(parent) {
    // Before the buffers are set up and cleared for the replot.
    connect(this, &QCustomPlot::beforeReplot, this, &ChartPlot::useOwnBuffers);
}

void ChartPlot::useOwnBuffers() {
    // The buffers made for the last replot, as QCustomPlot makes them, are swapped for ours
    // before this one sets them up again and draws every layer.
    auto &buffers = PaintBuffers(this);
    for (qsizetype i = 1; i < buffers.size(); ++i)
        if (!dynamic_cast<BlankableBuffer *>(buffers[i].data()))
            buffers[i] = QSharedPointer<QCPAbstractPaintBuffer>(
                new BlankableBuffer(viewport().size(), bufferDevicePixelRatio(), this));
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
