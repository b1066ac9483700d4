// Each result window showing a run as the program hands it over on every slider move, and its
// repaint: the PID on 1/(s + 1)³ (K = 2, ωi = 0.5, ωd = 5, N = 10), two gains in turn, as a
// dragged slider changes the curves each time.
#include "AidSettings.h"
#include "AppSetup.h"
#include "PaintCounter.h"
#include "PlotSelection.h"
#include "RunResult.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit5.h"
#include "Unitpoles.h"
#include "charts/ChartSeries.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QEvent>

#include <array>
#include <memory>

namespace {
// Counts the paints of a widget, so that an iteration ends when the repaint really happened.
void waitForPaint(const PaintCounter &counter, int before) {
    for (int i = 0; i < 100 && counter.paints == before; ++i)
        QApplication::processEvents();
}

const Polynomial gn{1}, gd{1, 3, 3, 1};
const PlotSelection everything{true, true, true, true, true, true};

// The run at K = 2 and at a gain a little above it; `wi` changes the pole map's locus too.
std::array<std::shared_ptr<const RunResult>, 2> Runs(double wiOfTheSecond = 0.5) {
    std::array<std::shared_ptr<const RunResult>, 2> runs;
    for (int s = 0; s < 2; ++s) {
        RunRequest request;
        RunInput &in = request.run;
        in.K = 2.0 + 0.2 * s, in.wi = s ? wiOfTheSecond : 0.5, in.wd = 5, in.N = 10;
        in.Gn = &gn, in.Gd = &gd;
        in.timeWanted = in.frequencyWanted = true;
        request.Kmin = 1, request.Kmax = 10;
        runs[std::size_t(s)] = std::make_shared<const RunResult>(RunAndAnalyse(request));
    }
    return runs;
}

// As the main window hands a run to a result window.
template <class Window>
void Show(Window &w, const std::shared_ptr<const RunResult> &run, const AidSettings &aids) {
    w.OpenFor(*run, everything);
    w.ShowResult(run, everything, aids);
}

void StepChartShow(benchmark::State &state) {
    TForm2 w;
    const auto runs = Runs();
    const AidSettings aids;
    int i = 0;
    for (auto _ : state)
        Show(w, runs[std::size_t(++i % 2)], aids);
    state.SetItemsProcessed(state.iterations() * 3 * std::int64_t(runs[0]->output.time.size()));
}
BENCHMARK(StepChartShow)->Unit(benchmark::kMicrosecond);

void StepChartShowAndRepaint(benchmark::State &state) {
    TForm2 w;
    w.show();
    PaintCounter counter;
    w.Chart1->installEventFilter(&counter);
    const auto runs = Runs();
    const AidSettings aids;
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        const int before = counter.paints;
        Show(w, runs[std::size_t(++i % 2)], aids);
        waitForPaint(counter, before);
    }
    if (counter.paints < state.iterations())
        state.SkipWithError("a repaint was missed");
}
BENCHMARK(StepChartShowAndRepaint)->Unit(benchmark::kMicrosecond);

void BodeShowAndRepaint(benchmark::State &state) {
    TForm5 f;
    f.show();
    PaintCounter gain, phase;
    f.Gain->installEventFilter(&gain);
    f.Phase->installEventFilter(&phase);
    const auto runs = Runs();
    const AidSettings aids;
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        const int before = gain.paints + phase.paints;
        Show(f, runs[std::size_t(++i % 2)], aids);
        for (int n = 0; n < 100 && gain.paints + phase.paints < before + 2; ++n)
            QApplication::processEvents();
    }
}
BENCHMARK(BodeShowAndRepaint)->Unit(benchmark::kMicrosecond);

// Range 0, a K move (the poles at K and their own layer); range 1, ωi changes too (the whole
// locus, then a full repaint).
void PoleMapShowAndRepaint(benchmark::State &state) {
    TFormPoles f;
    f.show();
    PaintCounter counter;
    f.Chart1->installEventFilter(&counter);
    const bool wholeLocus = state.range(0) != 0;
    const auto runs = Runs(wholeLocus ? 0.6 : 0.5);
    const AidSettings aids;
    f.ShowResult(runs[0], everything, aids);
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        const int before = counter.paints;
        Show(f, runs[std::size_t(++i % 2)], aids);
        waitForPaint(counter, before);
    }
    if (counter.paints < state.iterations())
        state.SkipWithError("a repaint was missed");
    state.counters["locus_builds"] = f.LocusBuilds();
}
BENCHMARK(PoleMapShowAndRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// With its aids (grid, locus line, margins) or without them (argument 0).
void BlackShowAndRepaint(benchmark::State &state) {
    TForm3 f;
    f.show();
    PaintCounter counter;
    f.Chart1->installEventFilter(&counter);
    const auto runs = Runs();
    const bool on = state.range(0) != 0;
    const AidSettings aids{on, on, on};
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        const int before = counter.paints;
        Show(f, runs[std::size_t(++i % 2)], aids);
        waitForPaint(counter, before);
    }
    if (counter.paints < state.iterations())
        state.SkipWithError("a repaint was missed");
}
BENCHMARK(BlackShowAndRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
