#include "Unit5.h"
#include "ui_Unit5.h"

#include "AidSettings.h"
#include "Analysis.h"
#include "Messages.h"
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
#include "charts/ChartPrint.h"
#include "charts/ChartReadout.h"
#include "charts/ChartSeries.h"
#include "charts/ChartSketch.h"
#include "charts/ForbiddenRegions.h"
#include "charts/PulsationMarker.h"
#include "charts/ReferenceCurves.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

TForm5::TForm5(QWidget *parent)
    : ResultWindow(parent, &FormCanResize), ui(std::make_unique<Ui::TForm5>()) {
    ui->setupUi(this);
    Gain = ui->Gain;
    Phase = ui->Phase;
    setUpShell(ui->BtPrint, ui->Label1, QPoint(732, 110));
    setUpChart(Gain, QStringLiteral("Gain"), QSharedPointer<PictureTicker>::create("0dB"));
    setUpChart(Phase, QStringLiteral("Phase"), QSharedPointer<AngleTicker>::create("##0.#°"));
    // The gain is replotted just before the phase, whose replot repaints the window at once:
    // both charts are then painted and sent to the display in one go.
    Gain->setPlottingHint(QCP::phImmediateRefresh, false);
    Gain->yAxis->setRange(-40.0, 40.0);
    Series1 = AddLineSeries(Gain, QStringLiteral("dB"), QColor(0, 0, 128));
    Series2 = AddLineSeries(Phase, QStringLiteral("Deg"), QColor(0, 0, 128));
    setUpAids();
    setUpConnections();

    FormResize();
    Label1->setText(QString());
}

TForm5::~TForm5() = default;

void TForm5::setUpChart(QCustomPlot *chart, const QString &title,
                        QSharedPointer<PictureTicker> valueTicker) {
    SetUpChart(chart);
    QFont titleFont = chart->font();
    titleFont.setBold(true);
    chart->plotLayout()->insertRow(0);
    chart->plotLayout()->addElement(0, 0, new QCPTextElement(chart, title, titleFont));

    QCPAxis *w = chart->xAxis;
    w->setScaleType(QCPAxis::stLogarithmic);
    const auto pulsations =
        QSharedPointer<PictureLogTicker>::create(QStringLiteral("#,##0.#rad/s"));
    pulsations->setAxis(w);
    w->setTicker(pulsations);
    chart->xAxis2->setScaleType(QCPAxis::stLogarithmic);

    // The label of a decade at the right end is centred on it: room for its half.
    const int half =
        LabelWidth(w, FormatPicture(1000.0, QStringLiteral("#,##0.#rad/s"), chart->locale())) / 2;
    QMargins room = chart->axisRect()->minimumMargins();
    room.setRight(std::max(room.right(), half + 2));
    chart->axisRect()->setMinimumMargins(room);

    QCPAxis *v = chart->yAxis;
    v->setTicker(valueTicker);
    QFont labels(QStringLiteral("Courier New"));
    labels.setPixelSize(chart->font().pixelSize());
    v->setTickLabelFont(labels);
}

void TForm5::setUpAids() {
    AddAidLayers(Gain);
    AddAidLayers(Phase);
    GainMarks = new ChartSketch(Gain, aidsLayerName);
    PhaseMarks = new ChartSketch(Phase, aidsLayerName);
    GainMarginText = new AidTextBlock(Gain);
    PhaseMarginText = new AidTextBlock(Phase);
    Reference = new ReferenceCurves(this);
    const QColor light(165, 165, 215);
    Reference->addChart(Gain, {{Series1, light}});
    Reference->addChart(Phase, {{Series2, light}});
    GainMarginText->setAvoided({Series1, Reference->twinOf(Series1)});
    PhaseMarginText->setAvoided({Series2, Reference->twinOf(Series2)});
    GainMarginText->setAvoidedMarks({GainMarks});
    PhaseMarginText->setAvoidedMarks({PhaseMarks});
    GainMarginText->setLooksFurther(true);
    PhaseMarginText->setLooksFurther(true);
    GainReference = AddReferenceLegend(Gain, Reference, Reference->twinOf(Series1),
                                       {Series1, Reference->twinOf(Series1)});
    PhaseReference = AddReferenceLegend(Phase, Reference, Reference->twinOf(Series2),
                                        {Series2, Reference->twinOf(Series2)});
    AutoGainAction = new QAction(QStringLiteral("Gain : échelle automatique"), this);
    AutoGainAction->setCheckable(true);
    ChartMenu(Gain)->addSeparator();
    ChartMenu(Gain)->addAction(AutoGainAction);
    AsymptotesAction = new QAction(QStringLiteral("Tracé asymptotique"), this);
    AsymptotesAction->setCheckable(true);
    ChartMenu(Phase)->addSeparator();
    for (QCustomPlot *chart : {Gain, Phase})
        ChartMenu(chart)->addAction(AsymptotesAction);
    GainAsymptotes = new ChartSketch(Gain, aidsLayerName);
    PhaseAsymptotes = new ChartSketch(Phase, aidsLayerName);
    GainAsymptoteText = new AidTextBlock(Gain);
    PhaseAsymptoteText = new AidTextBlock(Phase);
    GainAsymptoteText->setAvoided({Series1});
    PhaseAsymptoteText->setAvoided({Series2});
    GainAsymptoteText->setAvoidedMarks({GainMarks, GainAsymptotes});
    PhaseAsymptoteText->setAvoidedMarks({PhaseMarks, PhaseAsymptotes});
    GainReadout =
        new ChartReadout(Gain, [this](const QPointF &p) { return readoutAt(Series1, p); });
    PhaseReadout =
        new ChartReadout(Phase, [this](const QPointF &p) { return readoutAt(Series2, p); });
    for (ChartReadout *readout : {GainReadout, PhaseReadout})
        connect(readout, &ChartReadout::pointed, this, &TForm5::pulsationPointed);
    GainMarker = new PulsationMarker(Gain);
    PhaseMarker = new PulsationMarker(Phase);
    // Either chart exports the window's whole picture and data, gain and phase, as it prints.
    const auto columns = [this] {
        std::vector<ExportColumn> columns;
        AppendCurves(
            columns, QStringLiteral("pulsation (rad/s)"),
            {{Series1, QStringLiteral("gain (dB)")}, {Series2, QStringLiteral("phase (°)")}});
        AppendCurves(columns, QStringLiteral("pulsation référence (rad/s)"),
                     {{Reference->twinOf(Series1), QStringLiteral("gain référence (dB)")},
                      {Reference->twinOf(Series2), QStringLiteral("phase référence (°)")}});
        return columns;
    };
    for (QCustomPlot *chart : {Gain, Phase})
        AddExportCommands(chart, this, QStringLiteral("bode"), columns, {Gain, Phase});
}

std::optional<ReadoutHit> TForm5::readoutAt(const QCPGraph *on, const QPointF &pixel) const {
    const std::optional<NearestPoint> near = FindNearest({on}, pixel, 40);
    if (!near)
        return std::nullopt;
    const auto point = on->data()->at(near->index);
    // Both curves come from one sweep: the same index is the same pulsation.
    const auto valueOf = [&](const QCPGraph *g) {
        if (g->dataCount() != on->dataCount())
            return std::numeric_limits<double>::quiet_NaN();
        return g->data()->at(near->index)->value;
    };
    const QString text =
        QStringLiteral("ω = %1 rad/s\nGain : %2 dB\nPhase : %3°")
            .arg(AidNumber(point->key), AidNumber(valueOf(Series1)), AidNumber(valueOf(Series2)));
    return ReadoutHit{point->key, point->value, text, point->key};
}

void TForm5::OpenFor(const RunResult &run, const PlotSelection &plots) {
    if (run.plantRunnable && run.output.frequencyRan && plots.Bode) {
        ClearSeries(Series1);
        ClearSeries(Series2);
        setVisible(true);
    }
}

void TForm5::ShowResult(const std::shared_ptr<const RunResult> &result, const PlotSelection &plots,
                        const AidSettings &aids) {
    const RunResult &run = *result;
    if (!run.correctorFormed())
        return;
    if (!run.plantRunnable) {
        ClearSeries(Series1);
        ClearSeries(Series2);
        sweep_.clear();
        showAsymptotes(run);
        showAids(Analysis(), AidSettings{false, false, false}, false);
        Refresh();
        return;
    }
    if (!run.output.frequencyRan || !plots.Bode)
        return;
    const FrequencySeries &s = run.output.frequency;
    SetSeriesData(Series1, s.w.data(), s.gain.data(), s.size());
    SetSeriesData(Series2, s.w.data(), s.phase.data(), s.size());
    sweep_ = s;
    K_ = run.K;
    showAsymptotes(run);
    Refresh();
    showAids(run.analysis, aids, plots.Nyquist);
}

// Sketches, not series: the axes' ranges stay those of the exact curves. The phase line is
// shifted by whole turns onto the exact phase's branch at the sweep's first pulsation.
void TForm5::showAsymptotes(const RunResult &run) {
    GainAsymptotes->clear();
    PhaseAsymptotes->clear();
    GainAsymptoteText->setLines({});
    PhaseAsymptoteText->setLines({});
    const FrequencySeries &s = run.output.frequency;
    if (!AsymptotesAction->isChecked() || !run.asymptotes || !run.plantRunnable || s.size() < 2)
        return;
    const BodeAsymptotes &a = *run.asymptotes;
    const double wMin = s.w.front(), wMax = s.w.back();
    const QPen line(ChartColours::asymptote, 1.5, Qt::DashLine);
    const auto points = [](const std::vector<AsymptotePoint> &from, double shift) {
        std::vector<QPointF> to;
        for (const AsymptotePoint &p : from)
            to.emplace_back(p.w, p.value + shift);
        return to;
    };
    GainAsymptotes->addPolyline(points(AsymptoticGainLine(a, wMin, wMax), 0), line,
                                ChartSketch::Role::Other);
    const double turns = std::round((s.phase.front() - AsymptoticPhaseDeg(a, wMin)) / 360.0);
    const double shift = std::isfinite(turns) ? 360.0 * turns : 0.0;
    PhaseAsymptotes->addPolyline(points(AsymptoticPhaseLine(a, wMin, wMax), shift), line,
                                 ChartSketch::Role::Other);
    for (const AsymptoteCorner &k : a.corners) {
        if (k.w <= wMin || k.w >= wMax)
            continue;
        const QPen corner(ChartColours::asymptote, 1, Qt::DotLine);
        GainAsymptotes->addVerticalLine(k.w, corner, ChartSketch::Role::Other);
        PhaseAsymptotes->addVerticalLine(k.w, corner, ChartSketch::Role::Other);
        GainAsymptotes->addDot({k.w, AsymptoticGainDb(a, k.w)}, ChartColours::asymptote,
                               ChartSketch::Role::Other);
        if (k.peak != 0)
            GainAsymptotes->addSegment({k.w, AsymptoticGainDb(a, k.w)},
                                       {k.w, AsymptoticGainDb(a, k.w) + k.peak},
                                       QPen(ChartColours::asymptote, 2), ChartSketch::Role::Other);
    }
    GainAsymptoteText->setLines(AsymptoteGainLines(a, LocaleNumberFormat(marginDigits)));
    PhaseAsymptoteText->setLines(AsymptotePhaseLines(a));
}

void TForm5::ShowLinkedPulsation(double w) {
    const auto p = isVisible() ? SweepPointAt(sweep_, w) : std::nullopt;
    if (p) {
        GainMarker->show(w, p->gainDb, LinkedPulsationText(w));
        PhaseMarker->show(w, p->phaseDeg, LinkedPulsationText(w));
    } else {
        GainMarker->hide();
        PhaseMarker->hide();
    }
}

void TForm5::ShowOrHide(const PlotSelection &plots) {
    setVisible(plots.Bode);
}

// On each chart, a vertical line at the crossover that gives a margin; the margin itself on the
// chart it is read on: the phase margin from -180° up to the phase at the gain crossover, the
// gain margin from the gain at the phase crossover up to 0 dB.
void TForm5::showAids(const Analysis &analysis, const AidSettings &aids, bool modulus) {
    using Role = ChartSketch::Role;
    GainMarks->clear();
    PhaseMarks->clear();
    const StabilityMargins &m = analysis.margins;
    const auto shownCrossover = [](const Margin &margin, const std::vector<Crossover> &list) {
        return margin.state == MarginState::Defined && margin.index >= 0 &&
                       std::size_t(margin.index) < list.size() &&
                       list[std::size_t(margin.index)].inSweep
                   ? &list[std::size_t(margin.index)]
                   : nullptr;
    };
    if (aids.margins) {
        // What the phase margin is measured from.
        PhaseMarks->addHorizontalLine(-180.0, QPen(ChartColours::phaseLine, 1, Qt::DashLine),
                                      Role::Other);
        if (const Crossover *c = shownCrossover(m.phaseMargin, m.gainCrossovers)) {
            const QPen line(ChartColours::phaseMargin, 1, Qt::DashLine);
            GainMarks->addVerticalLine(c->w, line, Role::GainCrossover);
            PhaseMarks->addVerticalLine(c->w, line, Role::GainCrossover);
            GainMarks->addDot({c->w, c->gainDb}, ChartColours::phaseMargin, Role::GainCrossover);
            PhaseMarks->addSegment({c->w, c->criticalPhase}, {c->w, c->phaseDeg},
                                   QPen(ChartColours::phaseMargin, 2), Role::PhaseMargin);
            PhaseMarks->addDot({c->w, c->phaseDeg}, ChartColours::phaseMargin, Role::PhaseMargin);
        }
        if (const Crossover *c = shownCrossover(m.gainMargin, m.phaseCrossovers)) {
            const QPen line(ChartColours::gainMargin, 1, Qt::DashLine);
            GainMarks->addVerticalLine(c->w, line, Role::PhaseCrossover);
            PhaseMarks->addVerticalLine(c->w, line, Role::PhaseCrossover);
            PhaseMarks->addDot({c->w, c->phaseDeg}, ChartColours::gainMargin, Role::PhaseCrossover);
            GainMarks->addSegment({c->w, c->gainDb}, {c->w, 0.0}, QPen(ChartColours::gainMargin, 2),
                                  Role::GainMargin);
            GainMarks->addDot({c->w, c->gainDb}, ChartColours::gainMargin, Role::GainMargin);
        }
        // The phase margin's lines come first, the gain margin's from its own line on.
        std::vector<std::string> lines = MarginLines(m, LocaleNumberFormat(marginDigits));
        if (modulus) // on the gain chart, with the gain margin
            lines.push_back(ModulusMarginLine(analysis.modulus, LocaleNumberFormat(marginDigits)));
        const auto gainPart = std::find_if(
            lines.begin(), lines.end(), [](const std::string &l) { return l.starts_with("MG"); });
        PhaseMarginText->setLines({lines.begin(), gainPart});
        GainMarginText->setLines({gainPart, lines.end()});
    } else {
        PhaseMarginText->setLines({});
        GainMarginText->setLines({});
    }
    const Crossover *gc = shownCrossover(m.phaseMargin, m.gainCrossovers);
    const Crossover *pc = shownCrossover(m.gainMargin, m.phaseCrossovers);
    gainCrossover_ = gc ? gc->w : NAN;
    phaseCrossover_ = pc ? pc->w : NAN;
    showRequirementBars();
    Gain->replot(QCustomPlot::rpQueuedReplot);
    Phase->replot(QCustomPlot::rpQueuedReplot);
}

void TForm5::setUpConnections() {
    connectShell();
    connect(Gain, &QCustomPlot::mouseDoubleClick, this, &TForm5::GainDblClick);
    connect(Phase, &QCustomPlot::mouseDoubleClick, this, &TForm5::PhaseDblClick);
    connect(AutoGainAction, &QAction::toggled, this, &TForm5::Refresh);
    connect(AsymptotesAction, &QAction::toggled, this, &TForm5::asymptotesToggled);
    connect(Gain, &QCustomPlot::mousePress, this, &TForm5::gainPress);
    connect(Gain, &QCustomPlot::mouseMove, this, &TForm5::gainMove);
    connect(Gain, &QCustomPlot::mouseRelease, this, [this] {
        if (!gainDrag_)
            return;
        emit dragEnded();
        gainDrag_.reset();
        if (AutoGainAction->isChecked())
            Refresh(); // to the curve where the drag left it
    });
}

// Pixels: a press this near the gain curve grabs it. Generous, as a thin curve is hard to aim at.
constexpr double gainGrabRadius = 12;

bool TForm5::nearTheGainCurve(const QPointF &pixel) const {
    return K_ != 0.0 && FindNearest({Series1}, pixel, gainGrabRadius).has_value();
}

void TForm5::gainPress(QMouseEvent *event) {
    gainDrag_.reset();
    if (event->button() == Qt::LeftButton && nearTheGainCurve(event->position()))
        gainDrag_ = GainDrag{event->position().y(), K_};
}

// The gain of L is proportional to K: a shift of the curve by Δ dB is K·10^(Δ/20).
void TForm5::gainMove(QMouseEvent *event) {
    if (!gainDrag_) {
        if (!(event->buttons() & Qt::LeftButton))
            Gain->setCursor(nearTheGainCurve(event->position()) ? Qt::SizeVerCursor
                                                                : Qt::ArrowCursor);
        return;
    }
    const QCPAxis *y = Gain->yAxis;
    const double shiftDb = y->pixelToCoord(event->position().y()) - y->pixelToCoord(gainDrag_->y);
    const double K = gainDrag_->K * std::pow(10.0, shiftDb / 20.0);
    if (std::isfinite(K) && K != K_)
        emit gainDragged(K);
}

bool TForm5::FormCanResize(int newWidth, int newHeight) {
    return newWidth >= 400 && newHeight >= 400;
}

void TForm5::reserveLabelWidths(int width) {
    reservedLabelWidth = width;
    ReserveLabelWidth(Gain->yAxis, width);
    ReserveLabelWidth(Phase->yAxis, width);
}

int TForm5::labelWidth() const {
    return reservedLabelWidth;
}

QRect TForm5::GainPageRect(const QSize &page) {
    const int P = page.width(), Q = page.height(), m = int(P * 0.02);
    return QRect(QPoint(m, 0), QPoint(P - m, (Q - 1) / 2));
}

QRect TForm5::PhasePageRect(const QSize &page) {
    const int P = page.width(), Q = page.height(), m = int(P * 0.02);
    return QRect(QPoint(m, (Q - 1) / 2 + 1), QPoint(P - m, Q - 1));
}

int TForm5::PageLabelWidth(const QSize &page) {
    return int(page.width() * 0.025);
}

void TForm5::FormResize() {
    const int W = width(), H = height();
    const int hb = BtPrint->height(), wb = BtPrint->width();
    const int hl = Label1->height();
    const int g = int((H - 1.5 * hb) * 0.5);
    Gain->setGeometry(0, 0, W, g);
    Phase->setGeometry(0, g, W, g);
    BtPrint->move(W - wb - 10, int(H - 1.25 * hb));
    Label1->move(10, int(H - 1.25 * hl));
    // Room for the widest gain label, on both charts, so that their plot areas line up.
    const auto *ticker = static_cast<const PictureTicker *>(Gain->yAxis->ticker().data());
    reserveLabelWidths(
        LabelWidth(Gain->yAxis, FormatPicture(-4000.0, ticker->format(), Gain->locale())));
    Gain->replot(QCustomPlot::rpQueuedReplot);
    Phase->replot(QCustomPlot::rpQueuedReplot);
}

void TForm5::BtPrintClick() {
    try {
        if (!printer)
            printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!RunPrintDialog(*printer, this))
            return;
        NamePrintJob(*printer, windowTitle(), windowTitle());

        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        QApplication::processEvents();
        // Whatever happens while printing, the window ends in its normal state.
        struct Normal {
            TForm5 *w;
            ~Normal() {
                w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized |
                                                       Qt::WindowFullScreen));
                w->FormResize();
            }
        } normal{this};

        const QSize page(printer->width(), printer->height());
        const double scale = PrintScale(*printer);
        // The page's label room, unless the labels at their printed size need more: a label cut
        // off at the page rectangle would not be whole.
        const auto *ticker = static_cast<const PictureTicker *>(Gain->yAxis->ticker().data());
        const int needed =
            LabelWidth(Gain->yAxis, FormatPicture(-4000.0, ticker->format(), Gain->locale()));
        reserveLabelWidths(std::max(int(std::ceil(PageLabelWidth(page) / scale)), needed));

        QCPPainter painter;
        BeginPrinting(painter, *printer);
        DrawChartInto(Gain, painter, GainPageRect(page), scale, false); // one caption, below
        DrawChartInto(Phase, painter, PhasePageRect(page), scale);
        painter.end();
    } catch (const std::exception &e) {
        ShowException(this, e);
    }
}

void TForm5::GainDblClick() {
    copyWithStatus(Gain, QStringLiteral("Gain -> presse-papier"));
}

void TForm5::PhaseDblClick() {
    copyWithStatus(Phase, QStringLiteral("Phase -> presse-papier"));
}

void TForm5::Refresh() {
    // Pulsations far beyond what the axes can draw keep the part that they can, instead of the
    // previous view.
    for (const QCPGraph *g : {Series1, Series2}) {
        if (g->data()->isEmpty())
            continue;
        QCPAxis *w = g->keyAxis();
        w->setRange(
            DrawableLogRange(g->data()->constBegin()->key, (g->data()->constEnd() - 1)->key));
        SnapToDecades(w);
    }
    // A few pixels of room, so that a curve along an end of the range is not drawn on the frame.
    constexpr int room = 4;
    constexpr double flatDeg = 1.0, flatDb = 1.0;
    LayOutChart(Phase);
    Series2->rescaleValueAxis();
    PadAxis(Phase->yAxis, room, flatDeg);
    // While the gain curve is dragged its axis stays: the shift is read on it.
    if (gainDrag_) {
    } else if (AutoGainAction->isChecked()) {
        LayOutChart(Gain);
        Series1->rescaleValueAxis();
        PadAxis(Gain->yAxis, room, flatDb);
    } else {
        Gain->yAxis->setRange(-40.0, 40.0);
    }
    Gain->replot(QCustomPlot::rpQueuedReplot);
    Phase->replot(QCustomPlot::rpQueuedReplot);
}

void TForm5::ShowRequirements(const Requirements &requirements) {
    phaseMarginAsked_ = requirements[RequirementKind::PhaseMargin];
    gainMarginAsked_ = requirements[RequirementKind::GainMargin];
    if (!GainRegions && !phaseMarginAsked_ && !gainMarginAsked_)
        return;
    if (!GainRegions) {
        GainRegions = new ForbiddenRegions(Gain);
        PhaseRegions = new ForbiddenRegions(Phase);
    }
    showRequirementBars();
    Gain->replot(QCustomPlot::rpQueuedReplot);
    Phase->replot(QCustomPlot::rpQueuedReplot);
}

void TForm5::showRequirementBars() {
    if (!GainRegions)
        return;
    constexpr double halfWidth = 5; // pixels, wider than the margin's own segment
    GainRegions->clear();
    PhaseRegions->clear();
    if (phaseMarginAsked_)
        PhaseRegions->addBar(gainCrossover_, -180.0, -180.0 + *phaseMarginAsked_, halfWidth);
    if (gainMarginAsked_)
        GainRegions->addBar(phaseCrossover_, -*gainMarginAsked_, 0.0, halfWidth);
}
