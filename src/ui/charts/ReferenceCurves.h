#pragma once

#include "AidTextBlock.h"

#include <qcustomplot.h>

#include <QColor>
#include <QString>

#include <utility>
#include <vector>

class QAction;

// "Figer comme référence" copies the live curves of a window into light ones drawn behind them;
// "Effacer la référence" empties those. One menu per chart, shared actions: on the Bode window
// both charts freeze together.
class ReferenceCurves : public QObject {
    Q_OBJECT
public:
    explicit ReferenceCurves(QObject *parent);

    // Each live graph or curve gets a frozen twin on the chart's reference layer, in `light`.
    void addChart(QCustomPlot *chart,
                  const std::vector<std::pair<QCPAbstractPlottable *, QColor>> &curves);

    void freeze();
    void clear();
    bool isSet() const { return mSet; }
    // The settings it was frozen under, "Référence : K = 2, ωi = 0,5, ωd = 5, N = 10", or
    // "Référence" where none were known; empty while none is frozen.
    QString legendText() const;
    QCPGraph *twinOf(const QCPGraph *live) const;
    QCPAbstractPlottable *twinOf(const QCPAbstractPlottable *live) const;

    QAction *freezeAction;
    QAction *clearAction;

signals:
    void changed(); // frozen or cleared

private:
    struct Twin {
        QCPAbstractPlottable *live, *frozen;
    };
    void replotAll();

    std::vector<QCustomPlot *> mCharts;
    std::vector<Twin> mTwins;
    QString mSettings;
    bool mSet = false;
};

// A one-line legend that names the frozen reference, keyed in the light colour of `twin`, shown
// while one is frozen; it keeps off the `avoided` graphs.
AidTextBlock *AddReferenceLegend(QCustomPlot *chart, ReferenceCurves *reference,
                                 const QCPGraph *twin, std::vector<QCPGraph *> avoided);
