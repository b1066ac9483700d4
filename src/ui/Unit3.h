#pragma once

#include "BlackLocus.h"
#include "ResultWindow.h"
#include "Run.h"

#include <memory>
#include <optional>

struct Analysis;
struct AidSettings;
struct PlotSelection;
struct RunResult;
struct ReadoutHit;
struct StabilityMargins;
class AidTextBlock;
class ChartReadout;
class PulsationMarker;
class ChartSketch;
class NicholsGridLayer;
class PointSeries;
class QAction;
class QCPGraph;
struct QCPRange;
class ReferenceCurves;
class UserZoom;

class ForbiddenRegions;
struct Requirements;

namespace Ui {
class TForm3;
}

// "Diagramme de Black": the open loop's gain (dB) against its phase (degrees), as dots, with the
// critical point (-180°, 0 dB).
class TForm3 : public OneChartWindow {
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    PointSeries *Series1;     // the locus, each dot in the colour it was given
    PointSeries *Series2;     // the critical point alone, red; never cleared
    NicholsGridLayer *Abaque; // behind the locus
    ChartSketch *MarginMarks; // the crossover points and the margins
    AidTextBlock *Notes;      // the margins and the resonance
    ReferenceCurves *Reference;
    AidTextBlock *ReferenceLegend; // what the frozen locus was drawn under
    ChartReadout *Readout;
    PulsationMarker *LinkedMarker;
    // The chart's menu: the grid's own window, and back to the automatic range. The wheel
    // zooms and a drag moves the view; it then stays where the user put it until one of these
    // is chosen.
    UserZoom *Zoom;
    QAction *AbaqueViewAction;
    QAction *AutomaticViewAction;
    enum class View { Automatic, Abaque, User };
    View view() const { return view_; }

    // The grid's window, -360..0° by -40..+40 dB, on the turn that holds the most dots of the
    // locus within ±40 dB.
    static QCPRange AbaquePhaseRange(const QCPGraph *locus);
    static constexpr double abaqueGainDb = 40.0;

    // After the locus was refilled: both axes to the dots, widened so the extreme dots show
    // whole (or the view chosen in the menu, or the user's zoom); one repaint.
    void Refresh();
    void ShowView(View view);

    // A run's sweep, when this window asked for it, in the run's order: the window comes out
    // emptied; then the locus in blue, and what the analysis says about its loop. A run that did
    // not sweep leaves the window as it was, and one without a plant empties it (the critical
    // point stays).
    void OpenFor(const RunResult &result, const PlotSelection &plots);
    // The regions the requirements forbid on this chart, shaded behind everything; none is
    // made while no requirement applies here.
    void ShowRequirements(const Requirements &requirements);
    ForbiddenRegions *Regions = nullptr;
    void ShowResult(const std::shared_ptr<const RunResult> &result, const PlotSelection &plots,
                    const AidSettings &aids);
    // After a run that ended without an error: out exactly while Black is ticked.
    void ShowOrHide(const PlotSelection &plots);

    // The pulsation another frequency chart points at, marked on the curve while this window is
    // out; NaN takes the mark away.
    void ShowLinkedPulsation(double w);

signals:
    // The pulsation of the point the readout shows here, NaN once the mouse has left.
    void pulsationPointed(double w);

private:
    void setUpChart();
    void setUpConnections();
    void setUpAids();
    // `sweep` is the locus drawn, the analysis that of its loop.
    // `modulus`: the modulus margin after the others, while the Nyquist diagram is open.
    void showAids(const Analysis &analysis, const FrequencySeries &sweep, const AidSettings &aids,
                  bool modulus);
    void markMargins(const StabilityMargins &margins);
    std::optional<ReadoutHit> readoutAt(const QPointF &pixel) const;

    std::unique_ptr<Ui::TForm3> ui;
    FrequencySeries sweep_; // for the readout: the pulsation of each dot
    View view_ = View::Automatic;
    std::optional<BlackView> delayedView_; // the automatic view behind a delay
};
