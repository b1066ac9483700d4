#pragma once

#include "Identification.h"
#include "Requirements.h"
#include "ResultWindow.h"
#include "SimLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct Analysis;
struct AidSettings;
struct PlotSelection;
struct RunResult;
struct ReadoutHit;
class AidTextBlock;
class PointLabel;
class ChartSketch;
class QCPItemText;
class ChartReadout;
class EnvelopeSeries;
class ReferenceCurves;
class UserZoom;
class QAction;

class ForbiddenRegions;

namespace Ui {
class TForm2;
}

// "Réponse à un échelon unitaire": the closed loop's step response, Y, U and E against time.
class TForm2 : public OneChartWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    // Drawn from their envelope on screen; their samples are the run's own arrays.
    EnvelopeSeries *Series1; // Y, red
    EnvelopeSeries *Series2; // U, navy
    EnvelopeSeries *Series3; // E, green
    // With the loop-level run: the noisy measurement, lighter behind Y, and the corrector's
    // demand, dashed, where the actuator saturates.
    EnvelopeSeries *Measurement;
    EnvelopeSeries *Demand;
    ChartSketch *LoopMarks; // the actuator's limits and the disturbance's time
    AidTextBlock *Measures; // the verdict, the measures, the sampling warning
    AidTextBlock *Legend;   // the curves drawn, the set point, the reference
    ChartSketch *Consigne;  // r = 1 (or t, t²/2) from t = 0, behind the curves
    ChartSketch *StepMarks; // peak, 10 % and 90 % of the rise, the ±5 % band
    PointLabel *PeakLabel;  // beside the peak, where it is free
    ReferenceCurves *Reference;
    ChartReadout *Readout;
    // The wheel zooms and a drag moves the view; it then stays where the user put it, run after
    // run, until a view of the menu is chosen: the output and the set point alone (a command
    // spike no longer flattens Y), or back to the automatic range.
    UserZoom *Zoom;
    QAction *OutputViewAction;
    QAction *AutomaticViewAction;
    // In the menu, off: the plant's own step response in place of the loop's, and a model read
    // from it by Broïda's or Strejc's method (one at most), drawn over it; "Proposer comme
    // procédé" hands the model to the main window. Each change asks for a run.
    QAction *PlantAloneAction;
    QAction *BroidaAction, *StrejcAction, *ProposeModelAction;
    EnvelopeSeries *Model; // the identified model's response, dashed
    IdentificationMethod Identification() const;
    // The run whose plant response and model are drawn, for the next run to take them from.
    const RunResult *PlantShown() const { return plantShown_.get(); }
    // Asked as PlantAloneAction is ticked: why the plant's response cannot be added, or nothing.
    // A refusal is shown and leaves the entry unticked, with no run.
    std::function<std::optional<QString>()> plantAloneGuard;
    enum class View { Automatic, Output, User };
    View view() const { return view_; }
    void ShowView(View view);

    // After the series were refilled: automatic axes to the data (gaps left out), or the view
    // chosen, one repaint.
    void Refresh();

    // A run's step response, as far as the run got, in the run's order: the window comes out
    // emptied (or goes, no curve being ticked); then the ticked curves, and what the analysis
    // says about their loop. A run that stopped before the response leaves the window as it was,
    // and one without a plant empties it.
    void OpenFor(const RunResult &result, const PlotSelection &plots);
    // The regions the requirements forbid on this chart, shaded behind everything; none is
    // made while no requirement applies here. Besides the step template: |U| about the command
    // while its curve is drawn, and the disturbance's bounds after it acts.
    void ShowRequirements(const Requirements &requirements);
    ForbiddenRegions *Regions = nullptr;
    void ShowResult(const std::shared_ptr<const RunResult> &result, const PlotSelection &plots,
                    const AidSettings &aids);
    // After a run that ended without an error: out exactly while one of its curves is ticked.
    void ShowOrHide(const PlotSelection &plots);

signals:
    void plantViewChanged();
    void modelProposed(const LagModel &model);

private:
    void setUpChart();
    void setUpConnections();
    void setUpAids();
    void showLegend();
    void fitOutput();
    void roomForPeakLabel();
    double rightEnd() const;
    void showAids(const Analysis &analysis, const AidSettings &aids);
    void showStepMarks(const Analysis &analysis, const AidSettings &aids);
    void showLoopExtras(const RunResult &run, const PlotSelection &plots);
    void showPlantAlone(const RunResult &run, const AidSettings &aids);
    std::optional<ReadoutHit> readoutAt(const QPointF &pixel) const;
    void showRegions();

    std::unique_ptr<Ui::TForm2> ui;
    std::vector<double> demandShown_;        // the demand where it is not delivered, gaps elsewhere
    std::shared_ptr<const RunResult> shown_; // the series show its samples, without a copy
    // In the plant's own view: the run whose samples the curves show, kept while the plant,
    // the sampling and the method stay, and whether its block had the measures.
    std::shared_ptr<const RunResult> plantShown_;
    bool plantMeasures_ = false;
    bool showsPlantOf(const RunResult &run) const;
    SetPoint setPoint_ = SetPoint::Step; // what the set point line, its key and the title show
    QString stepTitle_;
    View view_ = View::Automatic;
    Requirements requirements_;
};
