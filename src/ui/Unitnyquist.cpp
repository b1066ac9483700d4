#include "Unitnyquist.h"
#include "ui_Unitnyquist.h"

#include "AidSettings.h"
#include "Analysis.h"
#include "PlotSelection.h"
#include "RootLocus.h"
#include "RunResult.h"
#include "SweepPoint.h"
#include "charts/AidNumbers.h"
#include "charts/AidTextBlock.h"
#include "charts/ChartColours.h"
#include "charts/ChartExport.h"
#include "charts/ChartLayers.h"
#include "charts/ChartLayout.h"
#include "charts/ChartMenu.h"
#include "charts/ChartReadout.h"
#include "charts/ChartSeries.h"
#include "charts/ChartSketch.h"
#include "charts/PointLabel.h"
#include "charts/PulsationMarker.h"
#include "charts/ReferenceCurves.h"
#include "charts/UserZoom.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {
using complex = std::complex<double>;
const QColor locusColour(0, 0, 255);
const QColor arcColour(90, 90, 200);
const QColor criticalColour(255, 0, 0);
constexpr int criticalHalfSize = 4;
constexpr double readoutRadius = 40; // pixels

std::vector<QPointF> circle(complex centre, double radius) {
    std::vector<QPointF> points;
    constexpr int steps = 128;
    for (int i = 0; i <= steps; ++i) {
        const complex z = centre + std::polar(radius, 2 * std::numbers::pi * i / steps);
        points.emplace_back(z.real(), z.imag());
    }
    return points;
}

QCPCurve *addCurve(QCustomPlot *chart, const QPen &pen) {
    auto *curve = new QCPCurve(chart->xAxis, chart->yAxis);
    curve->setPen(pen);
    curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    curve->removeFromLegend();
    return curve;
}

QString pointText(complex z) {
    return QString::fromStdString(ComplexText(z, LocaleNumberFormat()));
}
} // namespace

TFormNyquist::TFormNyquist(QWidget *parent)
    : OneChartWindow(parent), ui(std::make_unique<Ui::TFormNyquist>()) {
    ui->setupUi(this);
    setUpShell(ui->Chart1, ui->BtPrint, ui->Label1, QPoint(683, 300));
    setUpChart();
    setUpAids();
    setUpConnections();

    FormResize();
    AppendPoint(Critical, -1.0, 0.0, criticalColour);
    Refresh();
    Label1->setText(QString());
    Timer1->start();
}

TFormNyquist::~TFormNyquist() = default;

void TFormNyquist::setUpChart() {
    SetUpChart(Chart1);
    Chart1->xAxis->setLabel(QStringLiteral("Partie réelle"));
    Chart1->yAxis->setLabel(QStringLiteral("Partie imaginaire"));
    AddAidLayers(Chart1);
    Locus = addCurve(Chart1, QPen(locusColour, 1.5));
    QPen dashed(locusColour, 1, Qt::DashLine);
    Mirror = addCurve(Chart1, dashed);
    Arcs = addCurve(Chart1, QPen(arcColour, 1, Qt::DashLine));
    Critical = AddPointSeries(Chart1, QString(), criticalColour, criticalHalfSize);
}

void TFormNyquist::setUpAids() {
    Circles = new ChartSketch(Chart1, gridLayerName);
    Marks = new ChartSketch(Chart1, aidsLayerName);
    Notes = new AidTextBlock(Chart1);
    ModulusText = new AidTextBlock(Chart1);
    Reference = new ReferenceCurves(this);
    const QColor light(175, 175, 255);
    Reference->addChart(Chart1, {{Locus, light}, {Mirror, light}});
    const auto twin = [this](QCPCurve *live) {
        return static_cast<QCPCurve *>(
            Reference->twinOf(static_cast<const QCPAbstractPlottable *>(live)));
    };
    ReferenceLegend = new AidTextBlock(Chart1);
    for (AidTextBlock *block : {Notes, ModulusText, ReferenceLegend}) {
        block->setAvoided({Critical});
        block->setAvoidedCurves({Locus, Mirror, twin(Locus), twin(Mirror)});
        block->setAvoidedMarks({Marks});
    }
    connect(Reference, &ReferenceCurves::changed, ReferenceLegend, [this, light] {
        ReferenceLegend->setKeys({QPen(light, 2)});
        const QString text = Reference->legendText();
        ReferenceLegend->setLines(text.isEmpty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{text.toStdString()});
    });
    const auto views = AddViewChoices(
        Chart1, this, {QStringLiteral("Vue autour de −1"), QStringLiteral("Vue d'ensemble")}, 0);
    CriticalViewAction = views[0];
    OverviewAction = views[1];
    Zoom = new UserZoom(Chart1, true);
    Readout = new ChartReadout(Chart1, [this](const QPointF &p) { return readoutAt(p); });
    connect(Readout, &ChartReadout::pointed, this, &TFormNyquist::pulsationPointed);
    LinkedMarker = new PulsationMarker(Chart1);
    AddExportCommands(Chart1, this, QStringLiteral("nyquist"), [this, twin] {
        std::vector<ExportColumn> columns;
        if (!points_.w.empty())
            columns = {{QStringLiteral("pulsation (rad/s)"), points_.w},
                       {QStringLiteral("partie réelle"), points_.re},
                       {QStringLiteral("partie imaginaire"), points_.im}};
        AppendCurve(columns, QStringLiteral("partie réelle référence"),
                    QStringLiteral("partie imaginaire référence"), twin(Locus));
        return columns;
    });
}

void TFormNyquist::setUpConnections() {
    connectShell();
    connect(CriticalViewAction, &QAction::triggered, this, [this] { ShowView(View::Critical); });
    connect(OverviewAction, &QAction::triggered, this, [this] { ShowView(View::Overview); });
    connect(Zoom, &UserZoom::moved, this, [this] { ShowView(View::User); });
}

void TFormNyquist::FormResize() {
    OneChartWindow::FormResize();
    if (view_ != View::User)
        Refresh();
}

void TFormNyquist::OpenFor(const RunResult &run, const PlotSelection &plots) {
    if (run.plantRunnable && run.output.frequencyRan && plots.Nyquist) {
        clearCurves();
        setVisible(true);
    }
}

void TFormNyquist::ShowResult(const std::shared_ptr<const RunResult> &result,
                              const PlotSelection &plots, const AidSettings &) {
    const RunResult &run = *result;
    if (!run.correctorFormed())
        return;
    if (!run.plantRunnable) {
        clearCurves();
        showAids(Analysis());
        Refresh();
        return;
    }
    if (!run.output.frequencyRan || !plots.Nyquist)
        return;
    const Analysis &a = run.analysis;
    showLocus(a.locus.size() > 0 ? a.locus : run.output.frequency, a.nyquist.arcs);
    showAids(a);
    Refresh();
}

void TFormNyquist::ShowLinkedPulsation(double w) {
    const auto p = isVisible() ? SweepPointAt(sweep_, w) : std::nullopt;
    if (p) {
        const complex l =
            std::polar(std::pow(10.0, p->gainDb / 20), p->phaseDeg * std::numbers::pi / 180);
        LinkedMarker->show(l.real(), l.imag(), LinkedPulsationText(w));
    } else {
        LinkedMarker->hide();
    }
}

void TFormNyquist::ShowOrHide(const PlotSelection &plots) {
    setVisible(plots.Nyquist);
}

void TFormNyquist::clearCurves() {
    points_ = ComplexLocus();
    sweep_.clear();
    labelled_.clear();
    for (QCPCurve *c : {Locus, Mirror, Arcs})
        c->data()->clear();
    Marks->clear();
    for (PointLabel *label : PulsationLabels)
        label->setVisible(false);
}

void TFormNyquist::showLocus(const FrequencySeries &sweep, const std::vector<InfiniteArc> &arcs) {
    sweep_ = sweep;
    points_ = ComplexPoints(sweep);
    const std::size_t n = points_.w.size();
    QVector<double> re, im, minusIm;
    double largest = 0.0;
    auto pole = arcs.begin();
    for (std::size_t k = 0; k < n; ++k) {
        // Through a pole on the axis the curve goes off to infinity: a gap, not a chord.
        bool across = false;
        for (; pole != arcs.end() && pole->w <= points_.w[k]; ++pole)
            across = across || (pole->w > 0 && k > 0);
        if (across)
            re.push_back(NAN), im.push_back(NAN), minusIm.push_back(NAN);
        re.push_back(points_.re[k]);
        im.push_back(points_.im[k]);
        minusIm.push_back(-points_.im[k]);
        const double r = std::hypot(points_.re[k], points_.im[k]);
        if (std::isfinite(r))
            largest = std::max(largest, r);
    }
    Locus->setData(re, im);
    Mirror->setData(re, minusIm);
    // Beyond the swept curve, so that the arc closes it from outside.
    arcRadius_ = std::max(1.5, 1.1 * largest);
}

void TFormNyquist::showAids(const Analysis &analysis) {
    using Role = ChartSketch::Role;
    Marks->clear();
    QVector<double> ax, ay;
    const auto addArc = [&](const std::vector<complex> &points) {
        if (!ax.isEmpty())
            ax.push_back(NAN), ay.push_back(NAN);
        for (complex z : points)
            ax.push_back(z.real()), ay.push_back(z.imag());
    };
    for (const InfiniteArc &arc : analysis.nyquist.arcs) {
        const std::vector<complex> points = ArcPoints(arc, arcRadius_, 64 * arc.multiplicity);
        addArc(points);
        if (arc.w > 0) { // and its mirror, at −jω
            std::vector<complex> mirrored;
            for (complex z : points)
                mirrored.push_back(std::conj(z));
            addArc(mirrored);
        }
    }
    Arcs->setData(ax, ay);

    // Arrows in the direction of increasing ω at each decade of the sweep, on both branches;
    // those far enough from the origin labelled.
    labelled_.clear();
    const std::vector<double> &w = points_.w;
    std::size_t shown = 0;
    if (w.size() >= 3)
        for (double decade = std::pow(10.0, std::ceil(std::log10(w.front()))); decade <= w.back();
             decade *= 10) {
            const auto at = std::lower_bound(w.begin(), w.end(), decade);
            const std::size_t i = std::size_t(at - w.begin());
            if (i == 0 || i + 1 >= w.size())
                continue;
            // The point at the decade itself, between its neighbours in ln ω.
            const double t = std::log(decade / w[i - 1]) / std::log(w[i] / w[i - 1]);
            const QPointF before(points_.re[i - 1], points_.im[i - 1]);
            const QPointF after(points_.re[i], points_.im[i]);
            const QPointF p = before + t * (after - before);
            // Near the origin the decades crowd: neither arrows nor labels there.
            if (!(std::hypot(p.x(), p.y()) >= 0.1))
                continue;
            // Along the chord round the decade: ω grows towards `after` on the locus, and towards
            // the mirror image of `before` on the mirror.
            const QPointF along = after - before;
            Marks->addArrow(p, p + along, locusColour, Role::Other);
            Marks->addArrow({p.x(), -p.y()}, {p.x() - along.x(), -p.y() + along.y()}, locusColour,
                            Role::Other);
            if (shown == PulsationLabels.size()) {
                auto *label = new PointLabel(Chart1);
                label->setLayer(aidsLayerName);
                label->setColor(ChartColours::pulsation);
                label->setKeptOff({Notes, ModulusText, ReferenceLegend});
                PulsationLabels.push_back(label);
            }
            PointLabel *label = PulsationLabels[shown++];
            label->setPoint(p.x(), p.y());
            label->setText(AidNumber(decade) + QStringLiteral(" rad/s"));
            label->setVisible(true);
            Marks->addDot(p, ChartColours::pulsation, Role::Other, 2.5);
            labelled_.push_back(decade);
        }
    for (std::size_t k = shown; k < PulsationLabels.size(); ++k)
        PulsationLabels[k]->setVisible(false);

    const ModulusMargin &mm = analysis.modulus;
    if (mm.state != ModulusState::NotAvailable && IsFinite(mm.touch)) {
        const QPen pen(ChartColours::modulusMargin, 1);
        Marks->addPolyline(circle(-1.0, mm.value), pen, Role::Other);
        Marks->addSegment({-1.0, 0.0}, {mm.touch.real(), mm.touch.imag()}, pen, Role::Other);
        Marks->addDot({mm.touch.real(), mm.touch.imag()}, ChartColours::modulusMargin, Role::Other);
    }

    // −1 among the marks too: the text blocks keep off it before the curves.
    Marks->addDot({-1.0, 0.0}, criticalColour, Role::Other, criticalHalfSize);
    Circles->clear();
    Circles->addHorizontalLine(0.0, QPen(ChartColours::axis, 1), Role::Other);
    Circles->addVerticalLine(0.0, QPen(ChartColours::axis, 1), Role::Other);
    Circles->addPolyline(circle(0.0, 1.0), QPen(ChartColours::pulsationCircle, 1), Role::Other);

    // The count changes seldom along a drag, the modulus margin at every move: blocks of their
    // own, so that the long lines keep their layout.
    Notes->setLines(analysis.available ? NyquistLines(analysis.nyquist)
                                       : std::vector<std::string>{});
    ModulusText->setLines(analysis.available ? std::vector<std::string>{ModulusMarginLine(
                                                   mm, LocaleNumberFormat(marginDigits))}
                                             : std::vector<std::string>{});
}

void TFormNyquist::Refresh() {
    switch (view_) {
    case View::Critical:
        SetEqualScaleRanges(Chart1, criticalLeft, criticalRight, -criticalHalfHeight,
                            criticalHalfHeight);
        break;
    case View::Overview: {
        double left = criticalLeft, right = criticalRight, top = criticalHalfHeight;
        for (std::size_t k = 0; k < points_.w.size(); ++k)
            if (std::isfinite(points_.re[k]) && std::isfinite(points_.im[k])) {
                left = std::min(left, points_.re[k]);
                right = std::max(right, points_.re[k]);
                top = std::max(top, std::fabs(points_.im[k]));
            }
        for (auto it = Arcs->data()->constBegin(); it != Arcs->data()->constEnd(); ++it)
            if (std::isfinite(it->key) && std::isfinite(it->value)) {
                left = std::min(left, it->key);
                right = std::max(right, it->key);
                top = std::max(top, std::fabs(it->value));
            }
        const double margin = 0.05 * std::max(right - left, 2 * top);
        SetEqualScaleRanges(Chart1, left - margin, right + margin, -top - margin, top + margin);
        break;
    }
    case View::User:
        Chart1->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    Zoom->setHome();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TFormNyquist::ShowView(View view) {
    view_ = view;
    CriticalViewAction->setChecked(view == View::Critical);
    OverviewAction->setChecked(view == View::Overview);
    if (view != View::User)
        Refresh();
}

std::optional<ReadoutHit> TFormNyquist::readoutAt(const QPointF &pixel) const {
    const QCPAxis *x = Chart1->xAxis, *y = Chart1->yAxis;
    int best = -1;
    double nearest = readoutRadius, sign = 1;
    for (std::size_t i = 0; i < points_.w.size(); ++i)
        for (double s : {1.0, -1.0}) {
            const double px = x->coordToPixel(points_.re[i]);
            const double py = y->coordToPixel(s * points_.im[i]);
            const double d = std::hypot(px - pixel.x(), py - pixel.y());
            if (std::isfinite(d) && d <= nearest)
                nearest = d, best = int(i), sign = s;
        }
    if (best < 0)
        return std::nullopt;
    const std::size_t i = std::size_t(best);
    const complex l(points_.re[i], sign * points_.im[i]);
    const QString text =
        QStringLiteral("ω = %1 rad/s\nL = %2\n|1 + L| = %3")
            .arg(AidNumber(sign * points_.w[i]), pointText(l), AidNumber(std::abs(1.0 + l)));
    return ReadoutHit{l.real(), l.imag(), text, points_.w[i]}; // ω > 0 for the other charts
}
