#include "PlotInternals.h"

#include <QPaintEngine>

#include <algorithm>

namespace {
// Derived only to name a protected member; never made.
struct PlotAccess : QCustomPlot {
    static QList<QSharedPointer<QCPAbstractPaintBuffer>> &buffersOf(QCustomPlot *chart) {
        return chart->*&PlotAccess::mPaintBuffers;
    }
};
} // namespace

QList<QSharedPointer<QCPAbstractPaintBuffer>> &PaintBuffers(QCustomPlot *chart) {
    return PlotAccess::buffersOf(chart);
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
