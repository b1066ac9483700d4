#pragma once

#include "Nyquist.h"
#include "ResultWindow.h"

#include <memory>
#include <optional>
#include <vector>

struct AidSettings;
struct Analysis;
struct PlotSelection;
struct RunResult;
struct ReadoutHit;
class AidTextBlock;
class ChartReadout;
class PulsationMarker;
class ChartSketch;
class PointLabel;
class PointSeries;
class QAction;
class QCPCurve;
class ReferenceCurves;
class UserZoom;

namespace Ui {
class TFormNyquist;
}

// "Lieu de Nyquist": the open loop L(jω) in the complex plane, its mirror for ω < 0 dashed, the
// critical point −1 and the unit circle; the arcs at infinity of the poles on the imaginary
// axis, the modulus margin's circle round −1, and what Nyquist's criterion counts.
class TFormNyquist : public OneChartWindow {
    Q_OBJECT
public:
    explicit TFormNyquist(QWidget *parent = nullptr);
    ~TFormNyquist() override;

    QCPCurve *Locus;           // ω > 0
    QCPCurve *Mirror;          // ω < 0, dashed
    QCPCurve *Arcs;            // the arcs at infinity, dashed, at a finite radius
    PointSeries *Critical;     // −1 alone, red; never cleared
    ChartSketch *Circles;      // the unit circle, behind the curves
    ChartSketch *Marks;        // arrows, labelled pulsations, the modulus margin
    AidTextBlock *Notes;       // what the criterion counts
    AidTextBlock *ModulusText; // the modulus margin
    ReferenceCurves *Reference;
    AidTextBlock *ReferenceLegend;
    ChartReadout *Readout;
    PulsationMarker *LinkedMarker;
    UserZoom *Zoom;
    std::vector<PointLabel *> PulsationLabels;
    // The chart's menu: the region round −1 (the window opens on it) or the whole curve. The
    // wheel zooms and a drag moves the view, which then stays until one of these is chosen.
    QAction *CriticalViewAction;
    QAction *OverviewAction;
    enum class View { Critical, Overview, User };
    View view() const { return view_; }

    // What the region round −1 shows at least: the unit circle and the critical point.
    static constexpr double criticalLeft = -2.2, criticalRight = 1.2, criticalHalfHeight = 1.7;

    void FormResize() override;
    void Refresh();
    void ShowView(View view);

    // As the other frequency windows: emptied and shown when the run swept and Nyquist is
    // ticked, then drawn; a run without a plant empties it; hidden while unticked.
    void OpenFor(const RunResult &result, const PlotSelection &plots);
    void ShowResult(const std::shared_ptr<const RunResult> &result, const PlotSelection &plots,
                    const AidSettings &aids);
    void ShowOrHide(const PlotSelection &plots);

    // The pulsation another frequency chart points at, marked on the curve while this window is
    // out; NaN takes the mark away.
    void ShowLinkedPulsation(double w);

    // The pulsations labelled on the curve: each decade of the sweep.
    const std::vector<double> &labelledPulsations() const { return labelled_; }

signals:
    // The pulsation of the point the readout shows here, NaN once the mouse has left.
    void pulsationPointed(double w);

private:
    void setUpChart();
    void setUpAids();
    void setUpConnections();
    void clearCurves();
    void showLocus(const FrequencySeries &sweep, const std::vector<InfiniteArc> &arcs);
    void showAids(const Analysis &analysis);
    std::optional<ReadoutHit> readoutAt(const QPointF &pixel) const;

    std::unique_ptr<Ui::TFormNyquist> ui;
    ComplexLocus points_; // ω > 0, as drawn
    FrequencySeries sweep_;
    double arcRadius_ = 0.0;
    std::vector<double> labelled_;
    View view_ = View::Critical;
};
