#include "ReferenceCurves.h"

#include "ChartCaption.h"
#include "ChartLayers.h"
#include "ChartMenu.h"
#include "ChartSeries.h"

#include <QAction>
#include <QMenu>

#include <cmath>
#include <cstddef>
#include <string>

ReferenceCurves::ReferenceCurves(QObject *parent)
    : QObject(parent), freezeAction(new QAction(QStringLiteral("Figer comme référence"), this)),
      clearAction(new QAction(QStringLiteral("Effacer la référence"), this)) {
    clearAction->setEnabled(false);
    connect(freezeAction, &QAction::triggered, this, &ReferenceCurves::freeze);
    connect(clearAction, &QAction::triggered, this, &ReferenceCurves::clear);
}

void ReferenceCurves::addChart(
    QCustomPlot *chart, const std::vector<std::pair<QCPAbstractPlottable *, QColor>> &curves) {
    mCharts.push_back(chart);
    for (const auto &[live, light] : curves) {
        QCPAbstractPlottable *frozen;
        if (auto *curve = qobject_cast<QCPCurve *>(live)) {
            auto *twin = new QCPCurve(chart->xAxis, chart->yAxis);
            twin->setPen(QPen(light, curve->pen().widthF()));
            twin->setScatterStyle(curve->scatterStyle());
            twin->setLineStyle(curve->lineStyle());
            frozen = twin;
        } else if (auto *points = qobject_cast<PointSeries *>(live)) {
            frozen = AddPointSeries(chart, live->name(), light,
                                    int(std::lround(points->scatterStyle().size() / 2)));
        } else if (qobject_cast<EnvelopeSeries *>(live)) {
            frozen = AddEnvelopeSeries(chart, live->name(), light);
        } else {
            frozen = AddLineSeries(chart, live->name(), light);
        }
        frozen->setName(live->name());
        frozen->removeFromLegend();
        frozen->setLayer(referenceLayerName);
        mTwins.push_back({live, frozen});
    }
    QMenu *menu = ChartMenu(chart);
    menu->addAction(freezeAction);
    menu->addAction(clearAction);
}

void ReferenceCurves::freeze() {
    for (const Twin &t : mTwins) {
        if (auto *curve = qobject_cast<QCPCurve *>(t.live)) {
            static_cast<QCPCurve *>(t.frozen)->data()->set(*curve->data());
            continue;
        }
        auto *live = static_cast<QCPGraph *>(t.live);
        if (qobject_cast<PointSeries *>(t.frozen) || qobject_cast<EnvelopeSeries *>(t.frozen)) {
            const SeriesSamples samples(live);
            std::vector<double> x(samples.size()), y(samples.size());
            for (std::size_t i = 0; i < samples.size(); ++i)
                x[i] = samples.key(i), y[i] = samples.value(i);
            SetSeriesData(static_cast<QCPGraph *>(t.frozen), x.data(), y.data(), x.size());
        } else {
            static_cast<QCPGraph *>(t.frozen)->data()->set(*live->data());
        }
    }
    mSet = true;
    mSettings = mCharts.empty() ? QString() : SettingsCaption(mCharts.front());
    // A print of the chart says which loop the reference was drawn from.
    for (QCustomPlot *chart : mCharts)
        SetReferenceCaption(chart, LoopCaption(chart));
    clearAction->setEnabled(true);
    emit changed();
    replotAll();
}

void ReferenceCurves::clear() {
    for (const Twin &t : mTwins) {
        if (auto *curve = qobject_cast<QCPCurve *>(t.frozen))
            curve->data()->clear();
        else
            ClearSeries(static_cast<QCPGraph *>(t.frozen));
    }
    mSet = false;
    mSettings.clear();
    for (QCustomPlot *chart : mCharts)
        SetReferenceCaption(chart, QString());
    clearAction->setEnabled(false);
    emit changed();
    replotAll();
}

QCPAbstractPlottable *ReferenceCurves::twinOf(const QCPAbstractPlottable *live) const {
    for (const Twin &t : mTwins)
        if (t.live == live)
            return t.frozen;
    return nullptr;
}

QCPGraph *ReferenceCurves::twinOf(const QCPGraph *live) const {
    return qobject_cast<QCPGraph *>(twinOf(static_cast<const QCPAbstractPlottable *>(live)));
}

QString ReferenceCurves::legendText() const {
    if (!mSet)
        return QString();
    return mSettings.isEmpty() ? QStringLiteral("Référence")
                               : QStringLiteral("Référence : ") + mSettings;
}

void ReferenceCurves::replotAll() {
    for (QCustomPlot *chart : mCharts)
        chart->replot(QCustomPlot::rpQueuedReplot);
}

AidTextBlock *AddReferenceLegend(QCustomPlot *chart, ReferenceCurves *reference,
                                 const QCPGraph *twin, std::vector<QCPGraph *> avoided) {
    auto *legend = new AidTextBlock(chart);
    legend->setAvoided(std::move(avoided));
    QObject::connect(reference, &ReferenceCurves::changed, legend, [=] {
        legend->setKeys({QPen(twin->pen().color(), 2)});
        const QString text = reference->legendText();
        legend->setLines(text.isEmpty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{text.toStdString()});
    });
    return legend;
}
