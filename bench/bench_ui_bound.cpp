// One whole run from the "Simul" button at large sample counts Tmax/dt, with Y, U and E ticked:
// the simulation, the three step-response series filled and the chart repainted. At the options
// dialog's bound on that count the goal (counters goal_ms, goal_MB) is a run with its repaint
// under 80 ms, and under 80 MB peak for the whole process, so that a drag there stays fluid.
// Peak memory: run one case alone under /usr/bin/time -v, e.g.
//   /usr/bin/time -v bench_ui_bound --benchmark_filter='lag3/1000000$'
#include "AppSetup.h"
#include "ChartHelpers.h"
#include "Messages.h"
#include "PaintCounter.h"
#include "Program.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unitoptions.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <sys/resource.h>

namespace {

// Plant 1/den with K = 1 (both closed loops stable, so every sample is computed), dt = 1 ms.
void run(benchmark::State &state, const char *den) {
    QString refused;
    SetMessageHook([&](MessageKind, const QString &, const QString &text) { refused = text; });
    Program p;
    p.Form1.show();
    p.Form1.EdDen->setText(QString::fromLatin1(den));
    p.Form1.EdDenExit(p.Form1.EdDen);
    p.FormOptions.EdTmax->setText(QString::number(double(state.range(0)) / 1000.0, 'g', 15));
    p.FormOptions.EdDt->setText(QStringLiteral("1"));
    p.FormOptions.BtOkClick();
    p.Form1.CBU->setChecked(true);
    p.Form1.CBE->setChecked(true); // Y is ticked at start-up
    if (!refused.isEmpty()) {
        SetMessageHook({});
        state.SkipWithError(qPrintable(refused));
        return;
    }
    PaintCounter counter;
    p.Form2.Chart1->installEventFilter(&counter);
    QCoreApplication::processEvents();

    for (auto _ : state) {
        const int before = counter.paints;
        p.Form1.Button2->click();
        // The queued replot, then the paint it asks for.
        for (int i = 0; i < 100 && counter.paints == before; ++i)
            QCoreApplication::processEvents();
    }
    SetMessageHook({});
    if (counter.paints < state.iterations())
        state.SkipWithError("a repaint was missed");
    state.counters["samples"] = double(p.Form2.Series1->sampleCount());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1e3; // whole process so far
    if (state.range(0) == TFormOptions::MaxSamples) {
        state.counters["goal_ms"] = 80;
        state.counters["goal_MB"] = 80;
    }
}

void lag3(benchmark::State &state) {
    run(state, "1;3;3;1");
}
void lag10(benchmark::State &state) {
    run(state, "1;10;45;120;210;252;210;120;45;10;1");
}
} // namespace

BENCHMARK(lag3)
    ->Arg(100'000)
    ->Arg(TFormOptions::MaxSamples)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(lag10)
    ->Arg(100'000)
    ->Arg(TFormOptions::MaxSamples)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
