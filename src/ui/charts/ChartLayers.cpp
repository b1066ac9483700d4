#include "ChartLayers.h"

#include "ChartSeries.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

void AddAidLayers(QCustomPlot *chart) {
    chart->addLayer(gridLayerName, chart->layer(QStringLiteral("grid")), QCustomPlot::limAbove);
    chart->addLayer(referenceLayerName, chart->layer(gridLayerName), QCustomPlot::limAbove);
    chart->addLayer(aidsLayerName, chart->layer(QStringLiteral("main")), QCustomPlot::limAbove);
}

namespace {
// QCustomPlot refuses a range beyond ±QCPRange::maxRange and keeps the one it had: a run that
// overflowed would show a stale view. Such an axis covers the values that can be drawn instead.
void fitDrawable(QCustomPlot *chart, QCPAxis *axis) {
    const double drawable = QCPRange::maxRange * 1e-3; // room left for padding
    bool any = false, fits = true;
    for (int i = 0; i < chart->graphCount(); ++i) {
        const QCPGraph *g = chart->graph(i);
        if (!g->realVisibility() || (g->keyAxis() != axis && g->valueAxis() != axis))
            continue;
        bool found = false;
        const QCPRange r = g->keyAxis() == axis ? g->getKeyRange(found) : g->getValueRange(found);
        if (found)
            any = true, fits = fits && r.lower >= -drawable && r.upper <= drawable;
    }
    if (!any || fits)
        return;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < chart->graphCount(); ++i) {
        const QCPGraph *g = chart->graph(i);
        if (!g->realVisibility() || (g->keyAxis() != axis && g->valueAxis() != axis))
            continue;
        const bool key = g->keyAxis() == axis;
        const SeriesSamples samples(g);
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const double v = key ? samples.key(k) : samples.value(k);
            if (std::abs(v) <= drawable)
                lo = std::min(lo, v), hi = std::max(hi, v);
        }
    }
    if (lo > hi)
        return;
    if (hi - lo < QCPRange::minRange * std::max(1.0, std::abs(lo)))
        lo -= 0.5, hi += 0.5; // one value: as QCustomPlot centres a flat range
    axis->setRange(lo, hi);
}
} // namespace

void RescaleToData(QCustomPlot *chart) {
    QCPLayer *frozen = chart->layer(referenceLayerName);
    // The live series are never hidden, so leaving out the invisible plottables leaves out
    // exactly the frozen ones.
    const bool visible = frozen && frozen->visible();
    if (frozen)
        frozen->setVisible(false);
    chart->rescaleAxes(true);
    for (QCPAxis *axis : chart->axisRect()->axes())
        if (axis->scaleType() == QCPAxis::stLinear)
            fitDrawable(chart, axis);
    if (frozen)
        frozen->setVisible(visible);
}
