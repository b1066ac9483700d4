#include "Unit3.h"
#include "ui_Unit3.h"

#include "AidSettings.h"
#include "Analysis.h"
#include "NicholsGrid.h"
#include "PlotSelection.h"
#include "Requirements.h"
#include "RunResult.h"
#include "SweepPoint.h"
#include "charts/AidNumbers.h"
#include "charts/AidTextBlock.h"
#include "charts/AxisTickers.h"
#include "charts/ChartColours.h"
#include "charts/ChartExport.h"
#include "charts/ChartLayers.h"
#include "charts/ChartLayout.h"
#include "charts/ChartMenu.h"
#include "charts/ChartReadout.h"
#include "charts/ChartSeries.h"
#include "charts/ChartSketch.h"
#include "charts/ForbiddenRegions.h"
#include "charts/NicholsGridLayer.h"
#include "charts/PulsationMarker.h"
#include "charts/ReferenceCurves.h"
#include "charts/UserZoom.h"

#include <QAction>
#include <QTimer>

#include <cmath>
#include <map>

namespace {
constexpr int locusHalfSize = 2;
constexpr int criticalHalfSize = 4;
} // namespace

TForm3::TForm3(QWidget *parent) : OneChartWindow(parent), ui(std::make_unique<Ui::TForm3>()) {
    ui->setupUi(this);
    setUpShell(ui->Chart1, ui->BtPrint, ui->Label1, QPoint(683, 274));
    setUpChart();
    setUpAids();
    setUpConnections();

    FormResize();
    AppendPoint(Series2, -180.0, 0.0, QColor(255, 0, 0));
    Refresh();
    Label1->setText(QString());
    Timer1->start();
}

TForm3::~TForm3() = default;

void TForm3::setUpChart() {
    SetUpChart(Chart1);
    Chart1->xAxis->setLabel(QStringLiteral("deg."));
    Chart1->yAxis->setLabel(QStringLiteral("dB"));
    for (QCPAxis *axis : {Chart1->xAxis, Chart1->yAxis}) {
        const auto ticker = QSharedPointer<SpacedTicker>::create();
        ticker->setAxis(axis);
        axis->setTicker(ticker);
    }
    Series1 = AddPointSeries(Chart1, QString(), QColor(0, 0, 128), locusHalfSize);
    Series2 = AddPointSeries(Chart1, QString(), QColor(255, 0, 0), criticalHalfSize);
}

void TForm3::setUpAids() {
    AddAidLayers(Chart1);
    Abaque = new NicholsGridLayer(Chart1);
    MarginMarks = new ChartSketch(Chart1, aidsLayerName);
    Notes = new AidTextBlock(Chart1);
    Reference = new ReferenceCurves(this);
    Reference->addChart(Chart1, {{Series1, QColor(175, 175, 255)}});
    Notes->setAvoided({Series1, Reference->twinOf(Series1)});
    Abaque->setAvoided({Series1, Series2, Reference->twinOf(Series1)});
    ReferenceLegend = AddReferenceLegend(Chart1, Reference, Reference->twinOf(Series1),
                                         {Series1, Reference->twinOf(Series1)});
    Abaque->setKeptOff({Notes, ReferenceLegend});
    const auto views = AddViewChoices(
        Chart1, this, {QStringLiteral("Vue de l'abaque"), QStringLiteral("Vue automatique")}, 1);
    AbaqueViewAction = views[0];
    AutomaticViewAction = views[1];
    Zoom = new UserZoom(Chart1, true);
    Readout = new ChartReadout(Chart1, [this](const QPointF &p) { return readoutAt(p); });
    connect(Readout, &ChartReadout::pointed, this, &TForm3::pulsationPointed);
    LinkedMarker = new PulsationMarker(Chart1);
    // The locus in the order of its pulsations, as the run swept them; the frozen one as drawn.
    AddExportCommands(Chart1, this, QStringLiteral("black"), [this] {
        std::vector<ExportColumn> columns;
        if (Series1->dataCount() > 0)
            columns = {{QStringLiteral("pulsation (rad/s)"), sweep_.w},
                       {QStringLiteral("phase (°)"), sweep_.phase},
                       {QStringLiteral("gain (dB)"), sweep_.gain}};
        AppendCurves(columns, QStringLiteral("phase référence (°)"),
                     {{Reference->twinOf(Series1), QStringLiteral("gain référence (dB)")}});
        return columns;
    });
}

void TForm3::OpenFor(const RunResult &run, const PlotSelection &plots) {
    if (run.plantRunnable && run.output.frequencyRan && plots.Black) {
        ClearSeries(Series1);
        setVisible(true);
    }
}

void TForm3::ShowResult(const std::shared_ptr<const RunResult> &result, const PlotSelection &plots,
                        const AidSettings &aids) {
    const RunResult &run = *result;
    if (!run.correctorFormed())
        return;
    if (!run.plantRunnable) {
        ClearSeries(Series1);
        delayedView_.reset();
        showAids(Analysis(), FrequencySeries(), AidSettings{false, false, false}, false);
        Refresh();
        return;
    }
    if (!run.output.frequencyRan || !plots.Black)
        return;
    const FrequencySeries &s = run.output.frequency;
    SetSeriesData(Series1, s.phase.data(), s.gain.data(), s.size(), QColor(0, 0, 255));
    delayedView_ = DelayedBlackView(s, run.analysis.margins);
    Refresh();
    showAids(run.analysis, s, aids, plots.Nyquist);
}

void TForm3::ShowLinkedPulsation(double w) {
    const auto p = isVisible() ? SweepPointAt(sweep_, w) : std::nullopt;
    if (p)
        LinkedMarker->show(p->phaseDeg, p->gainDb, LinkedPulsationText(w));
    else
        LinkedMarker->hide();
}

void TForm3::ShowOrHide(const PlotSelection &plots) {
    setVisible(plots.Black);
}

void TForm3::showAids(const Analysis &analysis, const FrequencySeries &sweep,
                      const AidSettings &aids, bool modulus) {
    sweep_ = sweep;
    const Resonance &r = analysis.resonance;
    // The closed loop's resonance means nothing when that loop diverges.
    const bool resonance = aids.grid && analysis.poles.stability != Stability::Unstable;
    Abaque->setVisible(aids.grid);
    Abaque->setLocus(aids.grid ? analysis.locus : FrequencySeries{});
    Abaque->setHighlight(resonance && r.state == ResonanceState::Peak ? std::optional(r.gainDb)
                                                                      : std::nullopt);
    MarginMarks->clear();
    std::vector<std::string> lines;
    if (aids.margins) {
        markMargins(analysis.margins);
        lines = MarginLines(analysis.margins, LocaleNumberFormat(marginDigits));
        if (modulus)
            lines.push_back(ModulusMarginLine(analysis.modulus, LocaleNumberFormat(marginDigits)));
    }
    if (resonance)
        lines.push_back(ResonanceLine(r, LocaleNumberFormat()));
    Notes->setLines(lines);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// The phase margin along 0 dB from the critical point to the gain crossover, the gain margin
// upwards from the phase crossover to 0 dB; the other crossovers as small dots.
void TForm3::markMargins(const StabilityMargins &margins) {
    using Role = ChartSketch::Role;
    const Margin &pm = margins.phaseMargin, &gm = margins.gainMargin;
    for (int i = 0; i < int(margins.gainCrossovers.size()); ++i) {
        const Crossover &c = margins.gainCrossovers[std::size_t(i)];
        const bool shown = pm.state == MarginState::Defined && pm.index == i;
        if (!c.inSweep)
            continue;
        if (shown)
            MarginMarks->addSegment({c.criticalPhase, 0.0}, {c.phaseDeg, 0.0},
                                    QPen(ChartColours::phaseMargin, 2), Role::PhaseMargin);
        MarginMarks->addDot({c.phaseDeg, c.gainDb}, ChartColours::phaseMargin, Role::GainCrossover,
                            shown ? 4.0 : 2.5);
    }
    // Behind a delay the others never end, and the text names none: the gain margin's alone.
    for (int i = 0; i < int(margins.phaseCrossovers.size()); ++i) {
        const Crossover &c = margins.phaseCrossovers[std::size_t(i)];
        const bool shown = gm.state == MarginState::Defined && gm.index == i;
        if (!c.inSweep || (!shown && margins.delay > 0.0))
            continue;
        if (shown)
            MarginMarks->addSegment({c.phaseDeg, c.gainDb}, {c.phaseDeg, 0.0},
                                    QPen(ChartColours::gainMargin, 2), Role::GainMargin);
        MarginMarks->addDot({c.phaseDeg, c.gainDb}, ChartColours::gainMargin, Role::PhaseCrossover,
                            shown ? 4.0 : 2.5);
    }
}

std::optional<ReadoutHit> TForm3::readoutAt(const QPointF &pixel) const {
    constexpr double radius = 40;
    const QCPAxis *x = Chart1->xAxis, *y = Chart1->yAxis;
    int best = -1;
    double nearest = radius;
    for (std::size_t i = 0; i < sweep_.size(); ++i) {
        const double px = x->coordToPixel(sweep_.phase[i]), py = y->coordToPixel(sweep_.gain[i]);
        const double d = std::hypot(px - pixel.x(), py - pixel.y());
        if (std::isfinite(d) && d <= nearest)
            nearest = d, best = int(i);
    }
    if (best < 0)
        return std::nullopt;
    const std::size_t i = std::size_t(best);
    const ClosedLoopValue closed = ClosedLoopAt(sweep_.gain[i], sweep_.phase[i]);
    const QString text =
        QStringLiteral("ω = %1 rad/s\nBoucle ouverte : %2 dB ; %3°\n"
                       "Boucle fermée : %4 dB ; %5°")
            .arg(AidNumber(sweep_.w[i]), AidNumber(sweep_.gain[i]), AidNumber(sweep_.phase[i]),
                 AidNumber(closed.gainDb), AidNumber(closed.phaseDeg));
    return ReadoutHit{sweep_.phase[i], sweep_.gain[i], text, sweep_.w[i]};
}

void TForm3::setUpConnections() {
    connectShell();
    connect(AbaqueViewAction, &QAction::triggered, this, [this] { ShowView(View::Abaque); });
    connect(AutomaticViewAction, &QAction::triggered, this, [this] { ShowView(View::Automatic); });
    connect(Zoom, &UserZoom::moved, this, [this] { ShowView(View::User); });
}

void TForm3::Refresh() {
    switch (view_) {
    case View::Automatic:
        if (delayedView_) {
            Chart1->xAxis->setRange(delayedView_->phaseLow, delayedView_->phaseHigh);
            Chart1->yAxis->setRange(delayedView_->gainLow, delayedView_->gainHigh);
        } else {
            RescaleToData(Chart1);
        }
        WidenForMarks(Chart1, criticalHalfSize + 1);
        break;
    case View::Abaque:
        Chart1->xAxis->setRange(AbaquePhaseRange(Series1));
        Chart1->yAxis->setRange(-abaqueGainDb, abaqueGainDb);
        break;
    case View::User:
        Chart1->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    Zoom->setHome();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TForm3::ShowView(View view) {
    view_ = view;
    // The grid's own view is read like a printed chart: every contour around the critical point.
    Abaque->setFixedGains(
        view == View::Abaque
            ? std::optional(std::vector<double>(std::begin(abaqueGainsDb), std::end(abaqueGainsDb)))
            : std::nullopt);
    AbaqueViewAction->setChecked(view == View::Abaque);
    AutomaticViewAction->setChecked(view == View::Automatic);
    if (view != View::User)
        Refresh();
}

QCPRange TForm3::AbaquePhaseRange(const QCPGraph *locus) {
    std::map<long long, int> dotsPerTurn; // turn k: -360(k + 1)..-360k
    for (auto it = locus->data()->constBegin(); it != locus->data()->constEnd(); ++it)
        if (std::abs(it->value) <= abaqueGainDb && std::isfinite(it->key) &&
            std::abs(it->key) < 1e15)
            ++dotsPerTurn[(long long)std::floor(-it->key / 360.0)];
    long long turn = 0;
    int most = 0;
    for (const auto &[k, n] : dotsPerTurn)
        if (n > most)
            most = n, turn = k;
    return QCPRange(-360.0 * double(turn + 1), -360.0 * double(turn));
}

void TForm3::ShowRequirements(const Requirements &requirements) {
    const std::optional<double> &Q = requirements[RequirementKind::Resonance];
    const std::optional<double> &PM = requirements[RequirementKind::PhaseMargin];
    const std::optional<double> &GM = requirements[RequirementKind::GainMargin];
    if (!Regions && !Q && !PM && !GM)
        return;
    if (!Regions)
        Regions = new ForbiddenRegions(Chart1);
    Regions->clear();
    // Inside the closed contour |T| = Q around each critical point the chart can show; a
    // contour at or below 0 dB is not closed and bounds nothing.
    if (Q && *Q > 0) {
        const NicholsView wide{-1080.0, 720.0, -80.0, 80.0};
        for (const GridPolyline &piece : IsoGainContour(*Q, wide).pieces) {
            QPolygonF polygon;
            for (std::size_t i = 0; i < piece.phase.size(); ++i)
                polygon << QPointF(piece.phase[i], piece.gain[i]);
            Regions->addPolygon(polygon);
        }
    }
    // The margins keep the locus off a box around the critical point: PM on either side of
    // −180° along 0 dB, GM above and below 0 dB along −180°.
    if (PM || GM) {
        const double halfPhase = PM ? *PM : 1.0, halfGain = GM ? *GM : 0.5;
        Regions->addBox(-180.0 - halfPhase, -180.0 + halfPhase, -halfGain, halfGain);
    }
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}
