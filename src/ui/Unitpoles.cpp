#include "Unitpoles.h"
#include "ui_Unitpoles.h"

#include "CorrectorZeros.h"
#include "Messages.h"
#include "PlotSelection.h"
#include "Requirements.h"
#include "RunResult.h"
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
#include "charts/DampingGridLayer.h"
#include "charts/ForbiddenRegions.h"
#include "charts/PlotInternals.h"
#include "charts/ReferenceCurves.h"
#include "charts/UserZoom.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
using complex = std::complex<double>;

const QString polesLayerName = QStringLiteral("poles");
constexpr int poleHalfSize = 5;
constexpr double crossingRadius = 4; // pixels
constexpr double pickRadius = 6;     // pixels: a click this near a branch picks its K
// Pixels: a press this near a pole grabs it, and a pole dragged follows the branch point nearest
// to the mouse within the follow radius. Generous: a small dot on a curve is hard to aim at.
constexpr double grabRadius = 12;
constexpr double followRadius = 60;
constexpr double readoutRadius = 10; // pixels

void setPoints(QCPGraph *g, const std::vector<complex> &points) {
    std::vector<double> x, y;
    for (complex z : points)
        x.push_back(z.real()), y.push_back(z.imag());
    SetSeriesData(g, x.data(), y.data(), x.size());
}

QString complexText(complex z) {
    return QString::fromStdString(ComplexText(z, LocaleNumberFormat()));
}

// The value, ζ and ωn of a point of the plane.
QString poleText(complex z) {
    const Damping d = DampingOf(z);
    return QStringLiteral("%1\nζ = %2 ; ωn = %3 rad/s")
        .arg(complexText(z), AidNumber(d.zeta), AidNumber(d.wn));
}
} // namespace

TFormPoles::TFormPoles(QWidget *parent)
    : OneChartWindow(parent), ui(std::make_unique<Ui::TFormPoles>()) {
    ui->setupUi(this);
    setUpShell(ui->Chart1, ui->BtPrint, ui->Label1, QPoint(620, 380));
    setUpChart();
    setUpAids();
    setUpConnections();

    FormResize();
    Label1->setText(QString());
    Timer1->start();
}

TFormPoles::~TFormPoles() = default;

void TFormPoles::setUpChart() {
    SetUpChart(Chart1);
    // The wheel zooms (both axes alike, the grid keeps its angles), a drag moves the view.
    Zoom = new UserZoom(Chart1, true);
    for (QCPAxis *axis : {Chart1->xAxis, Chart1->yAxis})
        axis->grid()->setVisible(false); // the damping grid takes its place
    Chart1->xAxis->setLabel(QStringLiteral("Partie réelle"));
    Chart1->yAxis->setLabel(QStringLiteral("Partie imaginaire"));
    AddAidLayers(Chart1);
    // The poles at the current K on a buffered layer of their own: a K move redraws it alone.
    // Above the axes, so that the layers below share one buffer: one picture less to paint.
    Chart1->addLayer(polesLayerName, Chart1->layer(QStringLiteral("legend")),
                     QCustomPlot::limAbove);
    polesLayer = Chart1->layer(polesLayerName);
    polesLayer->setMode(QCPLayer::lmBuffered);

    Branches = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Branches->setName(QStringLiteral("Lieu"));
    Branches->setPen(QPen(ChartColours::branch, 1));
    Branches->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    Branches->removeFromLegend();

    const auto marks = [this](const QString &name, QCPScatterStyle::ScatterShape shape,
                              const QColor &colour, double size) {
        QCPGraph *g = Chart1->addGraph();
        g->setName(name);
        g->setLineStyle(QCPGraph::lsNone);
        g->setPen(QPen(colour, 1.5));
        g->setScatterStyle(QCPScatterStyle(shape, QPen(colour, 1.5), Qt::NoBrush, size));
        g->removeFromLegend();
        return g;
    };
    OpenLoopPoles =
        marks(QStringLiteral("Pôles BO"), QCPScatterStyle::ssCross, ChartColours::openLoop, 9);
    OpenLoopZeros =
        marks(QStringLiteral("Zéros BO"), QCPScatterStyle::ssCircle, ChartColours::openLoop, 9);
    ClosedLoopZeros =
        marks(QStringLiteral("Zéros Y/R"), QCPScatterStyle::ssCircle, ChartColours::closedLoop, 15);
    Poles =
        AddPointSeries(Chart1, QStringLiteral("Pôles BF"), ChartColours::closedLoop, poleHalfSize);
    Poles->setLayer(polesLayer);
}

void TFormPoles::setUpAids() {
    Damping = new DampingGridLayer(Chart1);
    CrossingMarks = new ChartSketch(Chart1, aidsLayerName);
    Notes = new AidTextBlock(Chart1);
    Reference = new ReferenceCurves(this);
    Reference->addChart(Chart1,
                        {{Branches, QColor(175, 185, 230)}, {Poles, QColor(255, 175, 175)}});
    auto *frozenBranches = static_cast<QCPCurve *>(
        Reference->twinOf(static_cast<const QCPAbstractPlottable *>(Branches)));
    Legend = new AidTextBlock(Chart1);
    for (AidTextBlock *block : {Notes, Legend}) {
        block->setAvoided({OpenLoopPoles, OpenLoopZeros, Poles});
        block->setAvoidedCurves({Branches, frozenBranches});
    }
    // The legend tells what the map shows, never at the cost of hiding it.
    Legend->setAvoided(
        {OpenLoopPoles, OpenLoopZeros, ClosedLoopZeros, Poles, Reference->twinOf(Poles)});
    Legend->setOnlyWhereFree(true);
    // The current poles move with K without a redraw of the labels: the branches they lie on
    // keep the labels off them.
    Damping->setAvoided({OpenLoopPoles, OpenLoopZeros, ClosedLoopZeros, Reference->twinOf(Poles)});
    Damping->setAvoidedCurves({Branches, frozenBranches});
    Damping->setAvoidedSketch(CrossingMarks);
    Damping->setKeptOff({Notes, Legend});
    connect(Reference, &ReferenceCurves::changed, this, &TFormPoles::showLegend);
    QMenu *menu = ChartMenu(Chart1);
    menu->addSeparator();
    ShowAllAction = menu->addAction(QStringLiteral("Tout afficher"));
    ShowAllAction->setCheckable(true);
    ZieglerNicholsAction = menu->addAction(QStringLiteral("Réglage de Ziegler–Nichols"));
    AddExportCommands(Chart1, this, QStringLiteral("poles"), [this] {
        const auto points = [](const QString &what) {
            return std::pair{what + QStringLiteral(" : partie réelle"),
                             what + QStringLiteral(" : partie imaginaire")};
        };
        std::vector<ExportColumn> columns;
        const auto add = [&](const QCPGraph *g, const QString &what) {
            const auto [re, im] = points(what);
            AppendCurves(columns, re, {{g, im}});
        };
        add(Poles, QStringLiteral("pôles BF"));
        if (!plantHidden_) { // the plant's own poles and zeros among them
            add(OpenLoopPoles, QStringLiteral("pôles BO"));
            add(OpenLoopZeros, QStringLiteral("zéros BO"));
            add(ClosedLoopZeros, QStringLiteral("zéros Y/R"));
        }
        const auto [re, im] = points(QStringLiteral("lieu"));
        AppendCurve(columns, re, im, Branches);
        add(Reference->twinOf(static_cast<const QCPGraph *>(Poles)),
            QStringLiteral("pôles BF référence"));
        const auto [rre, rim] = points(QStringLiteral("lieu référence"));
        AppendCurve(columns, rre, rim,
                    static_cast<const QCPCurve *>(
                        Reference->twinOf(static_cast<const QCPAbstractPlottable *>(Branches))));
        return columns;
    });
    Readout = new ChartReadout(Chart1, [this](const QPointF &p) { return readoutAt(p); });
}

void TFormPoles::setUpConnections() {
    // Before the copy, which may show a message: the double click's release is no click on a
    // branch.
    connect(Chart1, &QCustomPlot::mouseDoubleClick, this, [this] { afterDoubleClick_ = true; });
    connectShell();
    connect(Chart1, &QCustomPlot::mousePress, this, &TFormPoles::chartPress);
    connect(Chart1, &QCustomPlot::mouseMove, this, &TFormPoles::chartMove);
    connect(Chart1, &QCustomPlot::mouseRelease, this, &TFormPoles::chartRelease);
    connect(ZieglerNicholsAction, &QAction::triggered, this, &TFormPoles::zieglerNicholsRequested);
    connect(ShowAllAction, &QAction::toggled, this, [this] {
        showNotes();
        fitView();
        Chart1->replot(QCustomPlot::rpQueuedReplot);
    });
}

// ---- The locus and the poles ---------------------------------------------------------------

void TFormPoles::ShowResult(const std::shared_ptr<const RunResult> &result,
                            const PlotSelection &plots, const AidSettings &aids) {
    const RunResult &run = *result;
    if (!run.correctorFormed() || !plots.Poles)
        return;
    if (!run.plantRunnable) {
        ShowLoop(LocusInput(), run.K);
        return;
    }
    ShowAids(aids);
    std::vector<std::string> delayLines = DelayPoleLines(run.analysis);
    const bool newLines = delayLines != delayLines_ || run.hiddenPlant != plantHidden_;
    plantHidden_ = run.hiddenPlant;
    delayLines_ = std::move(delayLines);
    ShowLoop(run.locus, run.K, run.analysis.poles.poles);
    if (newLines) {
        showNotes();
        Chart1->replot(QCustomPlot::rpQueuedReplot);
    }
}

void TFormPoles::ShowOrHide(const PlotSelection &plots) {
    setVisible(plots.Poles);
}

void TFormPoles::ShowLoop(const LocusInput &in, double K,
                          const std::vector<std::complex<double>> &poles) {
    K_ = K;
    if (input_ && *input_ == in) {
        const QRegion before = polesRegion();
        poles_ = LocusPolesAt(locus_, K, poles);
        showPoles();
        ReplotLayerIn(polesLayer, before + polesRegion());
        return;
    }
    input_ = in;
    // Those the drawn zeros hold: none at 0, where they cancel the integrator.
    correctorZeros_.clear();
    for (complex z : CorrectorZeros(in.wi, in.wd, in.N))
        if (z != 0.0 && IsFinite(z))
            correctorZeros_.push_back(z);
    locus_ = ComputeRootLocus(in);
    ++builds_;
    poles_ = LocusPolesAt(locus_, K, poles);
    showLocus();
    showPoles();
    // A zero being dragged keeps the view under the hand: it is fitted again on release.
    if (grab_ == Grab::None)
        fitView();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

QRegion TFormPoles::polesRegion() const {
    // A dot's whole picture: its outline and its rounding to whole pixels stay within its size.
    const double reach = Poles->scatterStyle().size() + 2;
    const QRectF chart = Chart1->rect();
    QRegion region;
    for (auto it = Poles->data()->constBegin(); it != Poles->data()->constEnd(); ++it) {
        const QPointF p = Poles->coordsToPixels(it->key, it->value);
        const QRectF box(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach);
        if (box.intersects(chart))
            region += box.intersected(chart).toAlignedRect();
    }
    return region;
}

void TFormPoles::showPoles() {
    setPoints(Poles, poles_);
}

void TFormPoles::showLocus() {
    QVector<QCPCurveData> data;
    const double gap = std::numeric_limits<double>::quiet_NaN();
    double t = 0;
    for (const auto &branch : locus_.branches) {
        for (complex z : branch)
            data.append(
                QCPCurveData(t++, IsFinite(z) ? z.real() : gap, IsFinite(z) ? z.imag() : gap));
        data.append(QCPCurveData(t++, gap, gap)); // no line from one branch to the next
    }
    Branches->data()->set(data, true);
    setPoints(OpenLoopPoles, locus_.openLoopPoles);
    setPoints(OpenLoopZeros, locus_.zeros);
    setPoints(ClosedLoopZeros, locus_.zeros);

    showCrossings();
    showNotes();
    showLegend();
}

void TFormPoles::ShowAids(const AidSettings &aids) {
    if (aids == aids_)
        return;
    aids_ = aids;
    Damping->setGridShown(aids.grid);
    showCrossings();
    showNotes();
    showLegend();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Where the branches cross the imaginary axis, with their gains on the stable side.
void TFormPoles::showCrossings() {
    CrossingMarks->clear();
    std::vector<DampingGridLayer::PointLabel> labels;
    if (aids_.margins)
        for (const LimitCrossing &c : locus_.crossings) {
            CrossingMarks->addDot({0.0, c.w}, ChartColours::crossing, ChartSketch::Role::Other,
                                  crossingRadius);
            if (c.w > 0.0)
                CrossingMarks->addDot({0.0, -c.w}, ChartColours::crossing, ChartSketch::Role::Other,
                                      crossingRadius);
            labels.push_back({QPointF(0.0, c.w), QStringLiteral("K = %1").arg(AidNumber(c.K)),
                              ChartColours::crossing});
        }
    Damping->setPointLabels(std::move(labels));
}

void TFormPoles::showNotes() {
    // Without "Marges", only a locus that could not be drawn is explained.
    std::vector<std::string> lines = aids_.margins || !locus_.available || locus_.K.empty()
                                         ? LimitGainLines(locus_, LocaleNumberFormat())
                                         : std::vector<std::string>{};
    // What the poles are behind a delay, whatever the aids.
    lines.insert(lines.begin(), delayLines_.begin(), delayLines_.end());
    if (!ShowAllAction->isChecked() && !locus_.outOfFocus.empty() && plantHidden_) {
        lines.push_back(
            Texts::hiddenOutOfFrame.arg(qsizetype(locus_.outOfFocus.size())).toStdString());
    } else if (!ShowAllAction->isChecked() && !locus_.outOfFocus.empty()) {
        QStringList far;
        for (complex z : locus_.outOfFocus)
            far << complexText(z);
        lines.push_back(QStringLiteral("Hors du cadre : %1 (menu « Tout afficher »)")
                            .arg(far.join(QStringLiteral(" ; ")))
                            .toStdString());
    }
    Notes->setLines(lines);
}

// Each kind of mark and line on the map, as far as it is drawn.
void TFormPoles::showLegend() {
    std::vector<std::string> lines;
    std::vector<AidTextBlock::Key> keys;
    const auto add = [&](const QString &text, const QPen &line, QCPScatterStyle mark) {
        lines.push_back(text.toStdString());
        keys.push_back({line, mark});
    };
    const auto markOf = [](const QCPGraph *g, double size) {
        QCPScatterStyle mark = g->scatterStyle();
        mark.setSize(size); // one row high
        if (!mark.isPenDefined())
            mark.setPen(g->pen()); // a point series' dots take its colour
        return mark;
    };
    if (!locus_.openLoopPoles.empty())
        add(QStringLiteral("Pôles BO (K = 0)"), Qt::NoPen, markOf(OpenLoopPoles, 9));
    if (!locus_.zeros.empty()) {
        add(QStringLiteral("Zéros BO"), Qt::NoPen, markOf(OpenLoopZeros, 9));
        add(QStringLiteral("Zéros de Y/R"), Qt::NoPen, markOf(ClosedLoopZeros, 12));
    }
    if (!locus_.branches.empty()) {
        add(QStringLiteral("Pôles BF au K du curseur"), Qt::NoPen, markOf(Poles, 2 * poleHalfSize));
        add(QStringLiteral("Lieu, K de %1 à %2")
                .arg(AidNumber(locus_.K.front()), AidNumber(locus_.K.back())),
            QPen(ChartColours::branch, 2), QCPScatterStyle());
    }
    if (aids_.margins && !locus_.crossings.empty())
        add(QStringLiteral("K limite (axe imaginaire)"), Qt::NoPen,
            QCPScatterStyle(QCPScatterStyle::ssDisc, ChartColours::crossing, 2 * crossingRadius));
    if (Reference->isSet())
        add(Reference->legendText(),
            QPen(static_cast<const QCPCurve *>(
                     Reference->twinOf(static_cast<const QCPAbstractPlottable *>(Branches)))
                     ->pen()
                     .color(),
                 2),
            markOf(Reference->twinOf(Poles), 2 * poleHalfSize));
    Legend->setKeys(std::move(keys));
    Legend->setLines(lines);
}

// The locus' close-up (or all of it) with the origin and the crossings, a margin around, one scale
// for both axes (the ζ rays keep their angles, the ωn circles stay round).
void TFormPoles::fitView() {
    LocusBox box = ShowAllAction->isChecked() ? locus_.view : locus_.focus;
    const auto include = [&box](complex z) {
        if (!IsFinite(z))
            return;
        box.left = std::min(box.left, z.real()), box.right = std::max(box.right, z.real());
        box.bottom = std::min(box.bottom, z.imag()), box.top = std::max(box.top, z.imag());
    };
    include(0.0); // the imaginary axis always shows
    for (const LimitCrossing &c : locus_.crossings)
        include({0.0, c.w}), include({0.0, -c.w});
    const double margin = 0.08 * std::max(box.size(), 1e-300);
    SetEqualScaleRanges(Chart1, box.left - margin, box.right + margin, box.bottom - margin,
                        box.top + margin);
    // Most of the room left over across goes to the stable side: the right half-plane is a
    // warning, not where the eye should rest.
    const QCPRange x = Chart1->xAxis->range();
    const double spare = (x.upper - (box.right + margin)) / 2;
    if (spare > 0)
        Chart1->xAxis->setRange(x.lower - spare, x.upper - spare);
    Zoom->setHome();
}

// ---- The mouse -----------------------------------------------------------------------------

std::optional<TFormPoles::BranchPoint> TFormPoles::BranchPointAt(const QPointF &pixel,
                                                                 double radius) const {
    const QCPAxis *x = Chart1->xAxis, *y = Chart1->yAxis;
    const auto toPixel = [&](complex z) {
        return QPointF(x->coordToPixel(z.real()), y->coordToPixel(z.imag()));
    };
    std::optional<BranchPoint> best;
    for (const auto &branch : locus_.branches) {
        for (std::size_t j = 0; j + 1 < branch.size(); ++j) {
            const complex p = branch[j], q = branch[j + 1];
            if (!IsFinite(p) || !IsFinite(q))
                continue;
            const QPointF a = toPixel(p), b = toPixel(q), d = b - a;
            const double length2 = QPointF::dotProduct(d, d);
            const double t = length2 > 0
                                 ? std::clamp(QPointF::dotProduct(pixel - a, d) / length2, 0.0, 1.0)
                                 : 0.0;
            const QPointF nearest = a + t * d;
            const double distance = std::hypot(nearest.x() - pixel.x(), nearest.y() - pixel.y());
            if (!best || distance < best->distance)
                best = BranchPoint{locus_.K[j] + t * (locus_.K[j + 1] - locus_.K[j]),
                                   p + t * (q - p), distance};
        }
    }
    if (best && best->distance <= radius)
        return best;
    return std::nullopt;
}

std::optional<ReadoutHit> TFormPoles::readoutAt(const QPointF &pixel) const {
    const auto nearestOf = [&](const QCPGraph *g) {
        return FindNearest({g}, pixel, readoutRadius);
    };
    const auto hitOf = [](const NearestPoint &n, const QString &title) {
        const auto point = n.graph->data()->at(n.index);
        return ReadoutHit{point->key, point->value,
                          title + QLatin1Char('\n') + poleText({point->key, point->value})};
    };
    if (const auto n = nearestOf(Poles))
        return hitOf(*n, QStringLiteral("Pôle de la boucle fermée (K = %1)").arg(AidNumber(K_)));
    // The open loop's poles and zeros are the plant's, when it is hidden: no value is read there.
    if (plantHidden_) {
        if (nearestOf(OpenLoopPoles) || nearestOf(OpenLoopZeros))
            return std::nullopt;
    } else if (const auto n = nearestOf(OpenLoopPoles)) {
        return hitOf(*n, QStringLiteral("Pôle de la boucle ouverte (départ du lieu, K = 0)"));
    } else if (const auto n = nearestOf(OpenLoopZeros)) {
        return hitOf(*n, QStringLiteral("Zéro de la boucle ouverte et de Y/R"));
    }
    if (const auto b = BranchPointAt(pixel))
        return ReadoutHit{b->root.real(), b->root.imag(),
                          QStringLiteral("K = %1\n").arg(AidNumber(b->K)) + poleText(b->root)};
    return std::nullopt;
}

TFormPoles::Grab TFormPoles::grabAt(const QPointF &pixel, std::size_t *zero) const {
    const QCPAxis *x = Chart1->xAxis, *y = Chart1->yAxis;
    const auto distance = [&](complex z) {
        return std::hypot(x->coordToPixel(z.real()) - pixel.x(),
                          y->coordToPixel(z.imag()) - pixel.y());
    };
    // The nearest within reach: a pole often sits close to the zero it is drawn towards.
    Grab grab = Grab::None;
    double nearest = grabRadius;
    if (!locus_.branches.empty())
        for (complex p : poles_)
            if (const double d = distance(p); d <= nearest)
                nearest = d, grab = Grab::Pole;
    for (std::size_t i = 0; i < correctorZeros_.size(); ++i)
        if (const double d = distance(correctorZeros_[i]); d <= nearest) {
            nearest = d, grab = Grab::Zero;
            if (zero)
                *zero = i;
        }
    return grab;
}

void TFormPoles::chartPress(QMouseEvent *event) {
    pressedAt_.reset();
    if (event->button() != Qt::LeftButton)
        return;
    pressedAt_ = event->position();
    // A pole grabbed moves along its branch, a corrector's zero where the mouse takes it;
    // elsewhere the press moves the view. The chart takes the press after this signal, so the
    // view's drag is off before it starts.
    grab_ = grabAt(event->position(), &grabbedZero_);
    Chart1->setInteraction(QCP::iRangeDrag, grab_ == Grab::None);
    if (grab_ != Grab::None)
        Chart1->setCursor(Qt::ClosedHandCursor);
}

void TFormPoles::chartMove(QMouseEvent *event) {
    switch (grab_) {
    case Grab::None:
        if (!(event->buttons() & Qt::LeftButton))
            Chart1->setCursor(grabAt(event->position()) != Grab::None ? Qt::OpenHandCursor
                                                                      : Qt::ArrowCursor);
        return;
    case Grab::Pole: {
        const std::optional<BranchPoint> best = BranchPointAt(event->position(), followRadius);
        // The locus spans the slider's bounds: its gains stay inside them.
        if (best && best->K != K_)
            emit gainDragged(best->K);
        return;
    }
    case Grab::Zero:
        break;
    }
    if (!input_ || grabbedZero_ >= correctorZeros_.size())
        return;
    const complex grabbed = correctorZeros_[grabbedZero_];
    const complex to(Chart1->xAxis->pixelToCoord(event->position().x()),
                     std::fabs(Chart1->yAxis->pixelToCoord(event->position().y())));
    // A real zero stays on the real axis and the other keeps its place; a pair moves together.
    std::vector<complex> zeros;
    if (grabbed.imag() != 0.0) {
        zeros = {to};
    } else {
        zeros = {complex(to.real(), 0.0)};
        if (correctorZeros_.size() == 2)
            zeros.push_back(correctorZeros_[1 - grabbedZero_]);
    }
    if (const auto c = CorrectorForZeros(zeros, input_->N, input_->wi, input_->wd))
        emit zerosDragged(c->wi, c->wd);
}

void TFormPoles::chartRelease(QMouseEvent *event) {
    if (grab_ != Grab::None)
        emit dragEnded();
    const std::optional<QPointF> pressed = pressedAt_;
    pressedAt_.reset();
    if (const Grab released = std::exchange(grab_, Grab::None); released != Grab::None) {
        if (released == Grab::Zero) {
            fitView();
            Chart1->replot(QCustomPlot::rpQueuedReplot);
        }
        Chart1->setInteraction(QCP::iRangeDrag, true);
        Chart1->setCursor(grabAt(event->position()) != Grab::None ? Qt::OpenHandCursor
                                                                  : Qt::ArrowCursor);
    }
    if (std::exchange(afterDoubleClick_, false) || !pressed || event->button() != Qt::LeftButton)
        return;
    const QPointF moved = event->position() - *pressed;
    if (std::hypot(moved.x(), moved.y()) > 4)
        return; // a drag, not a click
    if (const auto b = BranchPointAt(event->position()); b && b->distance <= pickRadius)
        emit gainPicked(b->K);
}

// ---- The window ----------------------------------------------------------------------------

void TFormPoles::FormResize() {
    OneChartWindow::FormResize();
    fitView();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TFormPoles::ShowRequirements(const Requirements &requirements) {
    const std::optional<double> &zeta = requirements[RequirementKind::Damping];
    const std::optional<double> &sigma = requirements[RequirementKind::DecayRate];
    if (!Regions && !zeta && !sigma)
        return;
    if (!Regions)
        Regions = new ForbiddenRegions(Chart1);
    Regions->clear();
    if (zeta) // the sector of the poles damped at least ζ: |arg(−λ)| ≤ arccos ζ
        Regions->addOutsideSector(std::acos(*zeta));
    if (sigma)
        Regions->addBox(-*sigma, INFINITY, -INFINITY, INFINITY);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}
