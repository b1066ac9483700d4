#pragma once

#include "ResultWindow.h"
#include "Run.h"

#include <QSharedPointer>

#include <memory>
#include <optional>

struct Analysis;
struct AidSettings;
struct PlotSelection;
struct RunResult;
struct ReadoutHit;
class AidTextBlock;
class ChartReadout;
class PulsationMarker;
class ChartSketch;
class PictureTicker;
class QAction;
class QCPGraph;
class QPointF;
class ReferenceCurves;

class ForbiddenRegions;
struct Requirements;

namespace Ui {
class TForm5;
}

// "Diagrammes de Bode": the open loop's gain (dB) over its phase (degrees), both against a
// logarithmic pulsation axis.
class TForm5 : public ResultWindow {
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

    QCustomPlot *Gain;
    QCustomPlot *Phase;
    QCPGraph *Series1;                   // gain, dB
    QCPGraph *Series2;                   // phase, degrees
    ChartSketch *GainMarks, *PhaseMarks; // crossovers and margins
    AidTextBlock *PhaseMarginText;       // each margin on the chart it is read on
    AidTextBlock *GainMarginText;
    ReferenceCurves *Reference;  // both charts at once
    AidTextBlock *GainReference; // what the frozen curves were drawn under, on each chart
    AidTextBlock *PhaseReference;
    ChartReadout *GainReadout, *PhaseReadout;
    PulsationMarker *GainMarker, *PhaseMarker;
    // In the gain chart's menu, off: the gain axis stays at -40..40 dB.
    QAction *AutoGainAction;
    // In both charts' menu, off: the straight-line gain and phase beside the exact curves, the
    // corners marked. Toggling it asks for a run.
    QAction *AsymptotesAction;
    ChartSketch *GainAsymptotes, *PhaseAsymptotes;
    AidTextBlock *GainAsymptoteText, *PhaseAsymptoteText;

    // Proposed outer size, frame included: room for two charts.
    static bool FormCanResize(int newWidth, int newHeight);
    void FormResize() override;
    void BtPrintClick() override;
    void GainDblClick();
    void PhaseDblClick();

    // After the series were refilled: the pulsation axes and the phase axis to the data (gaps
    // left out, a few pixels of room; the gain axis stays at -40..40 dB unless AutoGainAction),
    // one repaint of each chart.
    void Refresh();

    // A run's sweep, when this window asked for it, in the run's order: the window comes out
    // emptied; then the gain and the phase, and the margins of their loop. A run that did not
    // sweep leaves the window as it was, and one without a plant empties it.
    void OpenFor(const RunResult &result, const PlotSelection &plots);
    // The margins asked for, as bars at the crossovers where they are read: on the phase chart
    // from −180° up by the phase margin at the gain crossover, on the gain chart from 0 dB down
    // by the gain margin at the phase crossover. Nothing is made while neither is asked.
    void ShowRequirements(const Requirements &requirements);
    ForbiddenRegions *GainRegions = nullptr, *PhaseRegions = nullptr;

    void ShowResult(const std::shared_ptr<const RunResult> &result, const PlotSelection &plots,
                    const AidSettings &aids);
    // After a run that ended without an error: out exactly while Bode is ticked.
    void ShowOrHide(const PlotSelection &plots);

    // The pulsation another frequency chart points at, marked on the curve while this window is
    // out; NaN takes the mark away.
    void ShowLinkedPulsation(double w);

    // The width reserved on both charts for the vertical-axis labels.
    int labelWidth() const;

    // The printed page, P × Q printer pixels: gain in the top rectangle, phase in the bottom
    // one, and the label room the page asks for.
    static QRect GainPageRect(const QSize &page);
    static QRect PhasePageRect(const QSize &page);
    static int PageLabelWidth(const QSize &page);

signals:
    // The pulsation of the point the readout shows here, NaN once the mouse has left.
    void pulsationPointed(double w);
    // The gain curve dragged up or down: K times the factor of the shift, at every move; the
    // main window takes it as a typed K.
    void gainDragged(double K);
    // The gain curve released, before its axis follows it again: the run a move left waiting is
    // made now.
    void dragEnded();
    void asymptotesToggled();

private:
    void gainPress(QMouseEvent *event);
    void gainMove(QMouseEvent *event);
    bool nearTheGainCurve(const QPointF &pixel) const;

    FrequencySeries sweep_; // for the marks of a pulsation pointed at elsewhere
    double K_ = 0.0;        // the gain the curves were drawn for
    // Where a drag of the gain curve started, and K then.
    struct GainDrag {
        double y, K;
    };
    std::optional<GainDrag> gainDrag_;
    void setUpChart(QCustomPlot *chart, const QString &title,
                    QSharedPointer<PictureTicker> valueTicker);
    void setUpConnections();
    void setUpAids();
    // The margins of the loop whose curves are drawn.
    // `modulus`: the modulus margin after the others, while the Nyquist diagram is open.
    void showAids(const Analysis &analysis, const AidSettings &aids, bool modulus);
    // The readout of either chart: the point of `on` nearest to the mouse, with the other
    // chart's value at the same pulsation.
    std::optional<ReadoutHit> readoutAt(const QCPGraph *on, const QPointF &pixel) const;
    void reserveLabelWidths(int width);
    void showAsymptotes(const RunResult &run);
    void showRequirementBars();

    std::unique_ptr<Ui::TForm5> ui;
    int reservedLabelWidth = 0;
    std::optional<double> phaseMarginAsked_, gainMarginAsked_;
    double gainCrossover_ = NAN, phaseCrossover_ = NAN; // of the margins shown, NaN without
};
