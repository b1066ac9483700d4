// Filling the result charts as the run does on every slider move, and repainting them.
#include "AidSettings.h"
#include "Analysis.h"
#include "AppSetup.h"
#include "PaintCounter.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit5.h"
#include "Unitpoles.h"
#include "charts/ChartSeries.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>

#include <cmath>
#include <vector>

namespace {
// Counts the paints of a widget, so that an iteration ends when the repaint really happened.
void waitForPaint(const PaintCounter &counter, int before) {
    for (int i = 0; i < 100 && counter.paints == before; ++i)
        QApplication::processEvents();
}

struct StepData {
    std::vector<double> t{0.0}, y{0.0}, u{1.0}, e{0.0};
    explicit StepData(double phase) {
        for (int j = 0; j <= 3000; ++j) {
            const double s = j * 0.01;
            const double v = 1 - std::exp(-0.3 * s) * std::cos(1.2 * s + phase);
            t.push_back(s);
            y.push_back(v);
            u.push_back(1 - 0.5 * v);
            e.push_back(1 - v);
        }
    }
};

// Two data sets taken in turn, as a dragged slider changes the curves each time.
void fillStep(TForm2 &w, const StepData &d) {
    for (QCPGraph *g : {w.Series1, w.Series2, w.Series3})
        ClearSeries(g);
    SetSeriesData(w.Series1, d.t.data(), d.y.data(), d.t.size());
    SetSeriesData(w.Series2, d.t.data(), d.u.data(), d.t.size());
    SetSeriesData(w.Series3, d.t.data(), d.e.data(), d.t.size());
}

void StepChartFill(benchmark::State &state) {
    TForm2 w;
    const StepData a(0.0), b(0.3);
    int i = 0;
    for (auto _ : state)
        fillStep(w, ++i % 2 ? a : b);
    state.SetItemsProcessed(state.iterations() * 3 * std::int64_t(a.t.size()));
}
BENCHMARK(StepChartFill)->Unit(benchmark::kMicrosecond);

void StepChartFillAndRepaint(benchmark::State &state) {
    TForm2 w;
    w.show();
    PaintCounter counter;
    w.Chart1->installEventFilter(&counter);
    const StepData a(0.0), b(0.3);
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        const int before = counter.paints;
        fillStep(w, ++i % 2 ? a : b);
        w.Refresh();
        waitForPaint(counter, before);
    }
    if (counter.paints < state.iterations())
        state.SkipWithError("a repaint was missed");
}
BENCHMARK(StepChartFillAndRepaint)->Unit(benchmark::kMicrosecond);

void BodeFillAndRepaint(benchmark::State &state) {
    TForm5 f;
    f.show();
    PaintCounter gain, phase;
    f.Gain->installEventFilter(&gain);
    f.Phase->installEventFilter(&phase);
    std::vector<double> w, g[2], p[2];
    for (int k = 0; k < 200; ++k) {
        const double om = 0.01 * std::pow(1e5, k / 199.0);
        w.push_back(om);
        for (int s = 0; s < 2; ++s) {
            const double K = 2.0 + s;
            g[s].push_back(20 * std::log10(K / (om * std::hypot(1, om))));
            p[s].push_back(-90 - std::atan(om * (1 + 0.1 * s)) * 180 / M_PI);
        }
    }
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        const int s = ++i % 2;
        const int before = gain.paints + phase.paints;
        ClearSeries(f.Series1);
        ClearSeries(f.Series2);
        SetSeriesData(f.Series1, w.data(), g[s].data(), w.size());
        SetSeriesData(f.Series2, w.data(), p[s].data(), w.size());
        f.Refresh();
        for (int n = 0; n < 100 && gain.paints + phase.paints < before + 2; ++n)
            QApplication::processEvents();
    }
}
BENCHMARK(BodeFillAndRepaint)->Unit(benchmark::kMicrosecond);

// The pole map of the PID on 1/(s + 1)³ (K = 2, ωi = 0.5, ωd = 5, N = 10) as a run leaves it:
// range 0, a K move (the poles at K and their own layer); range 1, ωi changes too (the whole
// locus, then a full repaint).
void PoleMapShowAndRepaint(benchmark::State &state) {
    TFormPoles f;
    f.show();
    PaintCounter counter;
    f.Chart1->installEventFilter(&counter);
    LocusInput in;
    in.Gn = {1}, in.Gd = {1, 3, 3, 1}, in.Kmin = 1, in.Kmax = 10;
    in.wi = 0.5, in.wd = 5, in.N = 10;
    f.ShowLoop(in, 2);
    QApplication::processEvents();
    const bool wholeLocus = state.range(0) != 0;
    int i = 0;
    for (auto _ : state) {
        ++i;
        const int before = counter.paints;
        if (wholeLocus)
            in.wi = i % 2 ? 0.6 : 0.5;
        f.ShowLoop(in, i % 2 ? 2.009 : 2.0);
        waitForPaint(counter, before);
    }
    if (counter.paints < state.iterations())
        state.SkipWithError("a repaint was missed");
    state.counters["locus_builds"] = f.LocusBuilds();
}
BENCHMARK(PoleMapShowAndRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The Black chart of 2·(1 + 0.5/s + …)/(s + 1)³ with its aids (grid, locus line, margins) or
// without them (argument 0), two gains in turn.
void BlackFillAndRepaint(benchmark::State &state) {
    TForm3 f;
    f.show();
    PaintCounter counter;
    f.Chart1->installEventFilter(&counter);
    const Polynomial gn{1}, gd{1, 3, 3, 1};
    RunInput in[2];
    RunOutput out[2];
    Analysis analysis[2];
    for (int s = 0; s < 2; ++s) {
        in[s].K = 2.0 + 0.2 * s, in[s].wi = 0.5, in[s].wd = 5, in[s].N = 10;
        in[s].Gn = &gn, in[s].Gd = &gd, in[s].frequencyPhase = true;
        RunSimulation(in[s], out[s]);
        analysis[s] = AnalyseLoop(in[s], out[s]);
    }
    const bool on = state.range(0) != 0;
    const AidSettings aids{on, on, on};
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        const int s = ++i % 2;
        const int before = counter.paints;
        const FrequencySeries &d = out[s].frequency;
        SetSeriesData(f.Series1, d.phase.data(), d.gain.data(), d.size(), QColor(0, 0, 255));
        f.Refresh();
        f.ShowAids(analysis[s], d, aids);
        waitForPaint(counter, before);
    }
    if (counter.paints < state.iterations())
        state.SkipWithError("a repaint was missed");
}
BENCHMARK(BlackFillAndRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
