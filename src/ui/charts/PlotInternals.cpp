#include "PlotInternals.h"

#include <QPaintEngine>

#include <algorithm>

namespace {
// Derived only to name protected members; never made.
struct PlotAccess : QCustomPlot {
    static QList<QSharedPointer<QCPAbstractPaintBuffer>> &buffersOf(QCustomPlot *chart) {
        return chart->*&PlotAccess::mPaintBuffers;
    }
    static bool invalidated(QCustomPlot *chart) {
        return (chart->*&PlotAccess::hasInvalidatedPaintBuffers)();
    }
};

struct LayerAccess : QCPLayer {
    static QSharedPointer<QCPAbstractPaintBuffer> bufferOf(const QCPLayer *layer) {
        return (layer->*&LayerAccess::mPaintBuffer).toStrongRef();
    }
    static void drawIntoBuffer(QCPLayer *layer) { (layer->*&LayerAccess::drawToPaintBuffer)(); }
};

struct PixmapAccess : QCPPaintBufferPixmap {
    static QPixmap &pixmapOf(QCPPaintBufferPixmap *buffer) {
        return buffer->*&PixmapAccess::mBuffer;
    }
};
} // namespace

QList<QSharedPointer<QCPAbstractPaintBuffer>> &PaintBuffers(QCustomPlot *chart) {
    return PlotAccess::buffersOf(chart);
}

void ReplotLayerIn(QCPLayer *layer, const QRegion &changed) {
    QCustomPlot *chart = layer->parentPlot();
    const QSharedPointer<QCPAbstractPaintBuffer> buffer = LayerAccess::bufferOf(layer);
    if (layer->mode() != QCPLayer::lmBuffered || !buffer || PlotAccess::invalidated(chart)) {
        layer->replot();
        return;
    }
    // Beyond `changed` the layer drew nothing, then or now: only there is its picture cleared.
    const QRect bounds = changed.boundingRect();
    if (auto *pixmap = dynamic_cast<QCPPaintBufferPixmap *>(buffer.data())) {
        QPainter painter(&PixmapAccess::pixmapOf(pixmap));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(bounds, Qt::transparent);
    } else {
        buffer->clear(Qt::transparent);
    }
    LayerAccess::drawIntoBuffer(layer);
    buffer->setInvalidated(false);
    // One rectangle: a paint clipped to several goes through the engine's slow clipping, which
    // cost more than repainting the whole chart.
    chart->update(bounds);
}

void RunLayoutPasses(QCustomPlot *chart) {
    QCPLayoutGrid *layout = chart->plotLayout();
    layout->update(QCPLayoutElement::upPreparation);
    layout->update(QCPLayoutElement::upMargins);
    layout->update(QCPLayoutElement::upLayout);
}

void FillInBands(QCPPainter *painter, const QRect &rect) {
    painter->setPen(Qt::NoPen);
    if (painter->paintEngine()->type() != QPaintEngine::Raster) {
        painter->drawRect(rect);
        return;
    }
    // Qt hands a fill of more than about a hundred spans to its thread pool, and waking the
    // threads costs more than this fill: bands of a few rows, without antialiasing so that they
    // meet exactly (the rectangle has whole-pixel corners).
    constexpr int band = 16;
    const bool antialiased = painter->antialiasing();
    painter->setAntialiasing(false);
    for (int y = rect.top(); y <= rect.bottom(); y += band)
        painter->drawRect(
            QRect(rect.left(), y, rect.width(), std::min(band, rect.bottom() + 1 - y)));
    painter->setAntialiasing(antialiased);
}
