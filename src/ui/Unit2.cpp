#include "Unit2.h"
#include "ui_Unit2.h"

#include "Messages.h"

#include "AidSettings.h"
#include "Analysis.h"
#include "PlotSelection.h"
#include "Requirements.h"
#include "RunResult.h"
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
#include "charts/PointLabel.h"
#include "charts/ReferenceCurves.h"
#include "charts/UserZoom.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>

#include <limits>

TForm2::TForm2(QWidget *parent) : OneChartWindow(parent), ui(std::make_unique<Ui::TForm2>()) {
    ui->setupUi(this);
    setUpShell(ui->Chart1, ui->BtPrint, ui->Label1, QPoint(439, 219));
    setWindowIcon(QIcon(QStringLiteral(":/icons/pid.xpm")));
    setUpChart();
    setUpAids();
    setUpConnections();

    FormResize();
    Label1->setText(QString());
    Timer1->start();
}

TForm2::~TForm2() = default;

namespace {
constexpr int edgeRoom = 2; // pixels, beyond the ticks
const QPen consignePen(ChartColours::setPoint, 1, Qt::DashLine);
const QPen bandPen(ChartColours::settlingBand, 1, Qt::DotLine);
const QPen limitPen(ChartColours::actuatorLimit, 1, Qt::DashLine);
const QPen disturbancePen(ChartColours::disturbance, 1, Qt::DashDotLine);

// The curves' names in the legend and in the exported columns.
const QString outputName = QStringLiteral("Y (sortie)");
const QString commandName = QStringLiteral("U (commande)");
const QString errorName = QStringLiteral("E (erreur)");
const QString measurementName = QStringLiteral("Y mesurée (bruit)");
const QString demandName = QStringLiteral("U demandée (saturation)");
const QString plantName = QStringLiteral("Y (procédé seul)");
const QString modelName = QStringLiteral("Modèle identifié");

std::size_t Drawn(const QCPGraph *g) {
    return SeriesSamples(g).size();
}
} // namespace

void TForm2::setUpChart() {
    SetUpChart(Chart1);
    QCPAxis *time = Chart1->xAxis;
    time->setTicker(QSharedPointer<PictureTicker>::create(QStringLiteral("#,##0.0##")));
    time->setTickLabelRotation(-90);
    time->setSubTicks(false);
    Chart1->yAxis->setTicker(
        QSharedPointer<PictureTicker>::create(QStringLiteral("#,##0.0##"), 0.01));
    Series1 = AddEnvelopeSeries(Chart1, QStringLiteral("Y"), QColor(255, 0, 0));
    Series2 = AddEnvelopeSeries(Chart1, QStringLiteral("U"), QColor(0, 0, 128));
    Series3 = AddEnvelopeSeries(Chart1, QStringLiteral("E"), QColor(0, 128, 0));
    Measurement = AddEnvelopeSeries(Chart1, QStringLiteral("Y mesurée"), ChartColours::measurement);
    Demand = AddEnvelopeSeries(Chart1, QStringLiteral("U demandée"), QColor(0, 0, 128));
    Model = AddEnvelopeSeries(Chart1, QStringLiteral("Modèle"), QColor(230, 120, 0));
    QPen modelPen = Model->pen();
    modelPen.setStyle(Qt::DashLine);
    modelPen.setWidthF(1.5);
    Model->setPen(modelPen);
    QPen dashed = Demand->pen();
    dashed.setStyle(Qt::DashLine);
    Demand->setPen(dashed);
}

void TForm2::setUpAids() {
    AddAidLayers(Chart1);
    Consigne = new ChartSketch(Chart1, referenceLayerName);
    StepMarks = new ChartSketch(Chart1, aidsLayerName);
    LoopMarks = new ChartSketch(Chart1, referenceLayerName);
    // Behind Y, over the frozen curves.
    Measurement->setLayer(referenceLayerName);
    PeakLabel = new PointLabel(Chart1);
    PeakLabel->setColor(ChartColours::peak);
    Measures = new AidTextBlock(Chart1);
    Legend = new AidTextBlock(Chart1);
    PeakLabel->setKeptOff({Measures, Legend});
    PeakLabel->setCurvesKeptOff({Series1, Series2, Series3});
    Reference = new ReferenceCurves(this);
    Reference->addChart(Chart1, {{Series1, QColor(255, 170, 170)},
                                 {Series2, QColor(165, 165, 215)},
                                 {Series3, QColor(160, 210, 160)}});
    for (AidTextBlock *block : {Measures, Legend}) {
        block->setAvoided({Series1, Series2, Series3, Demand, Reference->twinOf(Series1),
                           Reference->twinOf(Series2), Reference->twinOf(Series3)});
        block->setAvoidedMarks({StepMarks});
        block->setLooksFurther(true);
    }
    connect(Reference, &ReferenceCurves::changed, this, &TForm2::showLegend);
    Readout = new ChartReadout(Chart1, [this](const QPointF &p) { return readoutAt(p); });
    Zoom = new UserZoom(Chart1, true);
    OutputViewAction = new QAction(QStringLiteral("Vue sur la sortie Y"), this);
    AutomaticViewAction = new QAction(QStringLiteral("Vue automatique"), this);
    for (QAction *a : {OutputViewAction, AutomaticViewAction})
        a->setCheckable(true);
    AutomaticViewAction->setChecked(true);
    AddExportCommands(Chart1, this, QStringLiteral("reponse-indicielle"), [this] {
        std::vector<ExportColumn> columns;
        // The plant's own response and its model, on the same instants, in the plant's view.
        AppendCurves(columns, QStringLiteral("t (s)"),
                     {{Series1, plantShown_ ? plantName : outputName},
                      {Model, modelName},
                      {Series2, commandName},
                      {Series3, errorName}});
        if (Drawn(Measurement) + Drawn(Demand) > 0)
            AppendCurves(columns, QStringLiteral("t boucle (s)"),
                         {{Measurement, measurementName}, {Demand, demandName}});
        AppendCurves(columns, QStringLiteral("t référence (s)"),
                     {{Reference->twinOf(Series1), QStringLiteral("Y référence")},
                      {Reference->twinOf(Series2), QStringLiteral("U référence")},
                      {Reference->twinOf(Series3), QStringLiteral("E référence")}});
        return columns;
    });
    QMenu *menu = ChartMenu(Chart1);
    menu->addSeparator();
    menu->addAction(OutputViewAction);
    menu->addAction(AutomaticViewAction);
    menu->addSeparator();
    PlantAloneAction = new QAction(QStringLiteral("Réponse du procédé seul"), this);
    BroidaAction = new QAction(QStringLiteral("Identifier (Broïda)"), this);
    StrejcAction = new QAction(QStringLiteral("Identifier (Strejc)"), this);
    ProposeModelAction = new QAction(QStringLiteral("Proposer le modèle comme procédé…"), this);
    for (QAction *a : {PlantAloneAction, BroidaAction, StrejcAction}) {
        a->setCheckable(true);
        menu->addAction(a);
    }
    menu->addAction(ProposeModelAction);
    auto *methods = new QActionGroup(this);
    methods->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    methods->addAction(BroidaAction);
    methods->addAction(StrejcAction);
    for (QAction *a : {BroidaAction, StrejcAction, ProposeModelAction})
        a->setEnabled(false);
}

IdentificationMethod TForm2::Identification() const {
    if (!PlantAloneAction->isChecked())
        return IdentificationMethod::None;
    return BroidaAction->isChecked()   ? IdentificationMethod::Broida
           : StrejcAction->isChecked() ? IdentificationMethod::Strejc
                                       : IdentificationMethod::None;
}

// The plant's own response on Y's curve, named so in the legend, the model over it, and its
// lines in the block.
void TForm2::showPlantAlone(const RunResult &run, const AidSettings &aids) {
    ClearSeries(Model);
    const IdentifiedModel &m = run.identified;
    if (m.model && m.y.size() == run.plantT.size())
        Model->showSamples(run.plantT.data(), m.y.data(), m.y.size());
    ProposeModelAction->setEnabled(m.model.has_value());
    std::vector<std::string> lines =
        aids.metrics ? IdentificationLines(m, LocaleNumberFormat()) : std::vector<std::string>{};
    // The truth the student cannot see, against the model: shown whatever the aids.
    if (const std::optional<PlantGap> &g = run.hiddenGap)
        lines.push_back(
            Texts::hiddenModelGap.arg(AidNumber(g->gap), AidNumber(g->horizon)).toStdString());
    Measures->setLines(lines);
    Measures->setPen(QPen(ChartColours::blockFrame));
    StepMarks->clear();
    PeakLabel->setVisible(false);
}

std::optional<ReadoutHit> TForm2::readoutAt(const QPointF &pixel) const {
    const std::optional<NearestPoint> near = FindNearest({Series1, Series2, Series3}, pixel, 40);
    if (!near)
        return std::nullopt;
    const SeriesSamples nearest(near->graph);
    const std::size_t index = std::size_t(near->index);
    const double key = nearest.key(index);
    // The three series share their times, so one index gives the values at that time.
    QString text = QStringLiteral("t = %1 s").arg(AidNumber(key));
    for (const QCPGraph *g : {Series1, Series2, Series3}) {
        const SeriesSamples samples(g);
        if (samples.size() == nearest.size())
            text += QStringLiteral("\n%1 = %2").arg(g->name(), AidNumber(samples.value(index)));
    }
    return ReadoutHit{key, nearest.value(index), text};
}

void TForm2::OpenFor(const RunResult &run, const PlotSelection &plots) {
    if (!run.plantRunnable)
        return;
    if (!plots.step()) {
        setVisible(false);
    } else if (run.output.timeRan) {
        setVisible(true);
        if (!showsPlantOf(run))
            for (QCPGraph *series : {Series1, Series2, Series3, Measurement, Demand})
                ClearSeries(series);
    }
}

bool TForm2::showsPlantOf(const RunResult &run) const {
    return plantShown_ && run.plantRan && plantShown_->plantInput == run.plantInput;
}

void TForm2::ShowResult(const std::shared_ptr<const RunResult> &result, const PlotSelection &plots,
                        const AidSettings &aids) {
    const RunResult &run = *result;
    if (!run.correctorFormed())
        return;
    if (!run.plantRunnable) {
        for (QCPGraph *series : {Series1, Series2, Series3, Measurement, Demand})
            ClearSeries(series);
        LoopMarks->clear();
        shown_.reset();
        plantShown_.reset();
        showRegions();
        showAids(Analysis(), AidSettings{false, false, false});
        Refresh();
        return;
    }
    if (!run.output.timeRan)
        return; // not wanted, or no closed loop
    // K or the corrector moved, which the plant's own response and its model do not follow: they
    // stay as drawn.
    if (showsPlantOf(run) && plantMeasures_ == aids.metrics) {
        shown_ = result;
        return;
    }
    shown_ = result;
    ClearSeries(Model);
    // The plant's own response is to a unit step whatever the set point.
    const SetPoint input = run.plantRan ? SetPoint::Step : run.realism.setPoint;
    if (setPoint_ != input) {
        if (setPoint_ == SetPoint::Step)
            stepTitle_ = windowTitle();
        setPoint_ = input;
        setWindowTitle(setPoint_ == SetPoint::Step   ? stepTitle_
                       : setPoint_ == SetPoint::Ramp ? QStringLiteral("Réponse à une rampe")
                                                     : QStringLiteral("Réponse à une parabole"));
    }
    if (run.plantRan) {
        plantShown_ = result;
        plantMeasures_ = aids.metrics;
        for (QCPGraph *series : {Series1, Series2, Series3, Measurement, Demand})
            ClearSeries(series);
        LoopMarks->clear();
        Series1->showSamples(run.plantT.data(), run.plantY.data(), run.plantT.size());
        showRegions();
        showPlantAlone(run, aids);
        Refresh();
        Chart1->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    plantShown_.reset();
    ProposeModelAction->setEnabled(false);
    // The loop-level run's samples when it ran, else the closed loop's: the same three curves.
    const auto showCurves = [&](const auto &s) {
        if (plots.Y)
            Series1->showSamples(s.t.data(), s.y.data(), s.size());
        if (plots.U)
            Series2->showSamples(s.t.data(), s.u.data(), s.size());
        if (plots.E)
            Series3->showSamples(s.t.data(), s.e.data(), s.size());
    };
    if (run.output.loopRan)
        showCurves(run.output.loop);
    else
        showCurves(run.output.time);
    showLoopExtras(run, plots);
    showRegions();
    Refresh();
    // A response cut short by an overflow has its measures and warning too.
    showAids(run.analysis, aids);
}

void TForm2::ShowOrHide(const PlotSelection &plots) {
    setVisible(plots.step());
}

void TForm2::showAids(const Analysis &analysis, const AidSettings &aids) {
    std::vector<std::string> lines;
    const char *warning = SamplingWarning(analysis);
    if (aids.metrics)
        lines = StepChartLines(analysis, LocaleNumberFormat());
    else if (warning)
        lines = {warning}; // curves that are not the loop's response are never left unexplained
    Measures->setLines(lines);
    Measures->setPen(QPen(warning ? ChartColours::blockWarning : ChartColours::blockFrame));
    showStepMarks(analysis, aids);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TForm2::showLoopExtras(const RunResult &run, const PlotSelection &plots) {
    ClearSeries(Measurement);
    ClearSeries(Demand);
    LoopMarks->clear();
    if (!run.output.loopRan)
        return;
    const LoopSeries &s = run.output.loop;
    const LoopRealism &r = run.realism;
    if (plots.Y && r.noiseSigma != 0.0)
        Measurement->showSamples(s.t.data(), s.measurement.data(), s.size());
    if (plots.U && r.saturation) {
        // The demand only where it differs from what the actuator delivers, each stretch joined
        // to the delivered curve at its ends.
        demandShown_.assign(s.size(), std::numeric_limits<double>::quiet_NaN());
        for (std::size_t i = 0; i < s.size(); ++i) {
            const bool here = s.u[i] != s.demand[i];
            const bool next = i + 1 < s.size() && s.u[i + 1] != s.demand[i + 1];
            const bool before = i > 0 && s.u[i - 1] != s.demand[i - 1];
            if (here || next || before)
                demandShown_[i] = s.demand[i];
        }
        Demand->showSamples(s.t.data(), demandShown_.data(), demandShown_.size());
        for (double limit : {r.uMin, r.uMax})
            LoopMarks->addHorizontalLine(limit, limitPen, ChartSketch::Role::Other);
    }
    if (r.disturbance != 0.0 && run.analysis.loop.disturbance.present)
        LoopMarks->addVerticalLine(run.analysis.loop.disturbance.time, disturbancePen,
                                   ChartSketch::Role::Other);
}

// On the output curve: the peak with its value and time, the 10 % and 90 % crossings of the rise
// and the ±5 % band of the settling time, each while its measure is defined.
void TForm2::showStepMarks(const Analysis &analysis, const AidSettings &aids) {
    StepMarks->clear();
    PeakLabel->setVisible(false);
    const StepMetrics &m = analysis.step;
    if (!aids.metrics || Drawn(Series1) == 0 || !m.finalValue.defined())
        return;
    const double final = m.finalValue.value;
    if (m.settlingTime.defined()) {
        const double end = rightEnd();
        for (double side : {0.95, 1.05})
            StepMarks->addSegment({0.0, side * final}, {end, side * final}, bandPen,
                                  ChartSketch::Role::Other);
    }
    if (m.riseTime.defined()) {
        StepMarks->addDot({m.rise10, 0.1 * final}, ChartColours::rise, ChartSketch::Role::Other,
                          2.5);
        StepMarks->addDot({m.rise90, 0.9 * final}, ChartColours::rise, ChartSketch::Role::Other,
                          2.5);
    }
    if (m.overshoot.defined() && m.overshoot.value > 0) {
        StepMarks->addDot({m.peakTime, m.peakValue}, ChartColours::peak, ChartSketch::Role::Other,
                          3.0);
        PeakLabel->setPoint(m.peakTime, m.peakValue);
        PeakLabel->setText(
            QStringLiteral("%1 à %2 s").arg(AidNumber(m.peakValue), AidNumber(m.peakTime)));
        PeakLabel->setVisible(true);
    }
}

// The curves drawn, named, and what else a printed chart needs to read alone.
void TForm2::showLegend() {
    std::vector<std::string> lines;
    std::vector<QPen> keys;
    const bool plantAlone = shown_ && shown_->plantRan;
    const std::pair<const QCPGraph *, const QString &> curves[] = {
        {Series1, plantAlone ? plantName : outputName},
        {Model, modelName},
        {Series2, commandName},
        {Series3, errorName},
        {Measurement, measurementName},
        {Demand, demandName}};
    const QCPGraph *light = nullptr;
    for (const auto &[g, name] : curves) {
        if (Drawn(g) == 0)
            continue;
        lines.push_back(name.toStdString());
        keys.push_back(QPen(g->pen().color(), 2, g->pen().style()));
        const QCPGraph *twin = Reference->twinOf(g); // none for the loop-level extras
        if (!light && twin && Drawn(twin) > 0)
            light = twin;
    }
    if (lines.empty()) {
        Legend->setLines({});
        return;
    }
    lines.emplace_back(plantAlone                    ? "u = 1 (échelon)"
                       : setPoint_ == SetPoint::Step ? "r = 1 (consigne)"
                       : setPoint_ == SetPoint::Ramp ? "r = t (consigne)"
                                                     : "r = t²/2 (consigne)");
    keys.push_back(consignePen);
    if (Reference->isSet() && light) {
        lines.push_back(Reference->legendText().toStdString());
        keys.push_back(QPen(light->pen().color(), 2));
    }
    Legend->setKeys(keys);
    Legend->setLines(lines);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TForm2::setUpConnections() {
    connectShell();
    connect(OutputViewAction, &QAction::triggered, this, [this] { ShowView(View::Output); });
    connect(AutomaticViewAction, &QAction::triggered, this, [this] { ShowView(View::Automatic); });
    connect(Zoom, &UserZoom::moved, this, [this] { ShowView(View::User); });
    connect(PlantAloneAction, &QAction::toggled, this, [this](bool on) {
        if (on && plantAloneGuard)
            if (const std::optional<QString> fault = plantAloneGuard()) {
                const QSignalBlocker unticked(PlantAloneAction);
                PlantAloneAction->setChecked(false);
                ShowError(this, *fault);
                return;
            }
        BroidaAction->setEnabled(on);
        StrejcAction->setEnabled(on);
        emit plantViewChanged();
    });
    for (QAction *a : {BroidaAction, StrejcAction})
        connect(a, &QAction::triggered, this, &TForm2::plantViewChanged);
    connect(ProposeModelAction, &QAction::triggered, this, [this] {
        if (shown_ && shown_->identified.model)
            emit modelProposed(*shown_->identified.model);
    });
}

// Where the set point and the band end: the right edge, or the last sample when the user's view
// stops short of it (the lines then stay whole when the view moves on).
double TForm2::rightEnd() const {
    double end = Chart1->xAxis->range().upper;
    for (const QCPGraph *g : {Series1, Series2, Series3})
        if (const SeriesSamples samples(g); samples.size() > 0)
            end = std::max(end, samples.key(samples.size() - 1));
    return end;
}

void TForm2::Refresh() {
    if (view_ != View::User) {
        RescaleToData(Chart1);
        if (view_ == View::Output)
            fitOutput();
        // A few pixels of room beyond the ticks: the edge at t = 0 and values on the range's
        // ends would otherwise lie under the frame's lines and ticks.
        WidenForMarks(Chart1, edgeRoom + std::max(Chart1->xAxis->tickLengthIn(),
                                                  Chart1->yAxis->tickLengthIn()));
        if (view_ == View::Output)
            roomForPeakLabel();
        Zoom->setHome();
    }
    Consigne->clear();
    if (Drawn(Series1) + Drawn(Series2) + Drawn(Series3) > 0) {
        const double end = rightEnd();
        if (setPoint_ == SetPoint::Step) {
            Consigne->addSegment({0.0, 1.0}, {end, 1.0}, consignePen, ChartSketch::Role::Other);
        } else {
            // A ramp is straight; a parabola's chords are within a pixel at this count.
            const int pieces = setPoint_ == SetPoint::Ramp ? 1 : 200;
            std::vector<QPointF> line;
            for (int i = 0; i <= pieces; ++i) {
                const double t = end * i / pieces;
                line.emplace_back(t, SetPointAt(setPoint_, t));
            }
            Consigne->addPolyline(std::move(line), consignePen, ChartSketch::Role::Other);
        }
    }
    showLegend();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Y and the set point r = 1 on the value axis; the automatic range stays when Y is not drawn or
// cannot be drawn.
void TForm2::fitOutput() {
    bool found = false;
    QCPRange y = Series1->getValueRange(found);
    if (!found)
        return;
    y.expand(1.0);
    const double drawable = QCPRange::maxRange * 1e-3;
    if (y.lower >= -drawable && y.upper <= drawable)
        Chart1->yAxis->setRange(y);
}

// The peak is Y's top in the output's view: a row above it for its label.
void TForm2::roomForPeakLabel() {
    const int room = QFontMetrics(PeakLabel->font()).height() + 2;
    const int height = Chart1->axisRect()->height();
    if (height <= 2 * room)
        return;
    const QCPRange y = Chart1->yAxis->range();
    Chart1->yAxis->setRange(y.lower, y.upper + y.size() * room / (height - room));
}

void TForm2::ShowView(View view) {
    view_ = view;
    OutputViewAction->setChecked(view == View::Output);
    AutomaticViewAction->setChecked(view == View::Automatic);
    if (view != View::User)
        Refresh();
}

void TForm2::ShowRequirements(const Requirements &requirements) {
    requirements_ = requirements;
    showRegions();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// After each run too: the disturbance's bounds stand about Y's value before it acts.
void TForm2::showRegions() {
    const RunResult *run = shown_ && !shown_->plantRan ? shown_.get() : nullptr;
    const DisturbanceMeasures *disturbance =
        run && run->analysis.loopRan && run->analysis.loop.disturbance.present
            ? &run->analysis.loop.disturbance
            : nullptr;
    // The template bounds the loop's answer to its step: not a ramp's, nor the plant's own.
    const bool loopStep = setPoint_ == SetPoint::Step && !(shown_ && shown_->plantRan);
    const std::vector<TemplateBox> output =
        loopStep
            ? StepTemplate(requirements_, disturbance ? disturbance->time
                                                      : std::numeric_limits<double>::infinity())
            : std::vector<TemplateBox>{};
    const std::vector<TemplateBox> after =
        disturbance ? DisturbanceTemplate(requirements_, disturbance->time, disturbance->baseline)
                    : std::vector<TemplateBox>{};
    const std::vector<TemplateBox> command =
        Drawn(Series2) > 0 ? CommandTemplate(requirements_) : std::vector<TemplateBox>{};
    if (!Regions && output.empty() && after.empty() && command.empty())
        return;
    if (!Regions)
        Regions = new ForbiddenRegions(Chart1);
    Regions->clear();
    for (const auto *boxes : {&output, &after})
        for (const TemplateBox &b : *boxes)
            Regions->addBox(b.t0, b.t1, b.y0, b.y1);
    for (const TemplateBox &b : command)
        Regions->addBox(b.t0, b.t1, b.y0, b.y1, ForbiddenRegions::commandFill);
}
