#pragma once

#include "AidSettings.h"
#include "ResultWindow.h"
#include "RootLocus.h"

#include <QRegion>

#include <complex>
#include <memory>
#include <optional>
#include <vector>

struct PlotSelection;
struct ReadoutHit;
struct RunResult;
class AidTextBlock;
class ChartReadout;
class ChartSketch;
class DampingGridLayer;
class PointSeries;
class QAction;
class QCPCurve;
class QCPGraph;
class UserZoom;
class QCPLayer;
class QMouseEvent;
class ReferenceCurves;

class ForbiddenRegions;
struct Requirements;

namespace Ui {
class TFormPoles;
}

// "Pôles et zéros": the closed-loop poles in the complex plane with their root locus in K across
// the K slider's bounds. Dragging K moves the highlighted poles only; the locus is recomputed
// when anything else it depends on changes. A click on a branch picks the K of that point.
class TFormPoles : public OneChartWindow {
    Q_OBJECT
public:
    explicit TFormPoles(QWidget *parent = nullptr);
    ~TFormPoles() override;

    QCPCurve *Branches;         // every branch, one after the other, NaN between them
    QCPGraph *OpenLoopPoles;    // ×, where the branches start (K = 0)
    QCPGraph *OpenLoopZeros;    // ○, where they end
    QCPGraph *ClosedLoopZeros;  // the zeros of Y/R, larger circles around the same points
    PointSeries *Poles;         // the closed-loop poles at the current K, on their own layer
    DampingGridLayer *Damping;  // ζ rays and ωn circles, behind everything
    ChartSketch *CrossingMarks; // where the branches cross the imaginary axis
    AidTextBlock *Notes;        // the limit gains
    AidTextBlock *Legend;       // what each mark and line is
    ReferenceCurves *Reference;
    ChartReadout *Readout;
    UserZoom *Zoom; // the wheel and a drag; the next fit brings the locus back
    QAction *ZieglerNicholsAction;
    QAction *ShowAllAction; // checked: the far poles too; unchecked: the close-up

    // The chart's layout, then the view fitted to it.
    void FormResize() override;

    // After a run, while the map is ticked: the locus of its loop and the poles at its K, with
    // the aids; no locus without a plant. A run stopped by an error still shows, unless it
    // could not form its corrector. The map needs no simulation.
    void OpenFor(const RunResult &, const PlotSelection &) {} // it comes out after the run
    // The regions the requirements forbid on this chart, shaded behind everything; none is
    // made while no requirement applies here.
    void ShowRequirements(const Requirements &requirements);
    ForbiddenRegions *Regions = nullptr;
    void ShowResult(const std::shared_ptr<const RunResult> &result, const PlotSelection &plots,
                    const AidSettings &aids);
    // After a run that ended without an error: out exactly while the map is ticked.
    void ShowOrHide(const PlotSelection &plots);

    const RootLocus &Locus() const { return locus_; }
    bool ShowsLocusOf(const LocusInput &in) const { return input_ && *input_ == in; }
    int LocusBuilds() const { return builds_; }
    double ShownK() const { return K_; }

    // The gain of the branch point nearest to `pixel`, within `radius` pixels, interpolated
    // between the locus' samples, and that point.
    struct BranchPoint {
        double K;
        std::complex<double> root;
        double distance; // pixels
    };
    std::optional<BranchPoint> BranchPointAt(const QPointF &pixel, double radius = 10) const;

signals:
    // A click on a branch: the main window takes it as a typed K.
    void gainPicked(double K);
    // Each move of a pole dragged along its branch: the same, run at the frame's end.
    void gainDragged(double K);
    // One of the corrector's zeros dragged: the ωi and ωd that put it there, N kept; the main
    // window takes them as typed.
    void zerosDragged(double wi, double wd);
    // A pole or a zero released, before the view is fitted again: the run a move left waiting
    // is made now.
    void dragEnded();
    void zieglerNicholsRequested();

private:
    // The locus for `in`, recomputed only when `in` differs from the last one, and the poles at
    // K. When only K changed, only the poles' layer is redrawn.
    // `poles`: the closed-loop poles at K when the caller has them (see LocusPolesAt).
    void ShowLoop(const LocusInput &in, double K,
                  const std::vector<std::complex<double>> &poles = {});
    // "Abaque" shows the ζ and ωn grid, "Marges" the limit gains; a change redraws the map.
    void ShowAids(const AidSettings &aids);
    void setUpChart();
    void setUpAids();
    void setUpConnections();
    void showLocus();
    void showCrossings();
    void showNotes();
    void showLegend();
    void showPoles();
    // Where the poles are drawn, in the chart's pixels.
    QRegion polesRegion() const;
    void fitView();
    void chartPress(QMouseEvent *event);
    void chartMove(QMouseEvent *event);
    void chartRelease(QMouseEvent *event);
    // What a press at `pixel` takes: a current closed-loop pole, or one of the corrector's
    // zeros (its index into correctorZeros_), within the grab radius.
    enum class Grab { None, Pole, Zero };
    Grab grabAt(const QPointF &pixel, std::size_t *zero = nullptr) const;
    std::optional<ReadoutHit> readoutAt(const QPointF &pixel) const;

    std::unique_ptr<Ui::TFormPoles> ui;
    QCPLayer *polesLayer;
    AidSettings aids_;
    std::optional<LocusInput> input_;
    RootLocus locus_;
    std::vector<std::string> delayLines_; // the Padé note, behind a delay
    bool plantHidden_ = false; // the open loop's poles and zeros, the plant's, in no text
    std::vector<std::complex<double>> poles_;
    double K_ = 0.0;
    int builds_ = 0;
    std::optional<QPointF> pressedAt_;
    Grab grab_ = Grab::None; // a pole's moves set K along its branch, a zero's ωi and ωd
    std::size_t grabbedZero_ = 0;
    std::vector<std::complex<double>> correctorZeros_; // of the locus' corrector, none at 0
    bool afterDoubleClick_ = false;
};
