// One whole run from the "Simul" button at large sample counts Tmax/dt, with Y, U and E ticked:
// the simulation, the three step-response series filled and the chart repainted. At the options
// dialog's bound on that count the goal (counters goal_ms, goal_MB) is a run with its repaint
// under 80 ms, and under 80 MB peak for the whole process, so that a drag there stays fluid.
// lagN: the heaviest settings accepted under the bound on samples × (order + 1), all five plots
// ticked; each action there must stay within about half a second. heaviestLocus: the same with
// the pole map too, K from −100 to 100, at order 298 and on the locus that costs the most, at the
// ordinary degree: one ωi slider step redoes the locus, the analysis and every chart (goal_ms
// 500); dear_solves, its eigenvalue solves above degree 40.
// Peak memory: run one case alone under /usr/bin/time -v, e.g.
//   /usr/bin/time -v bench_ui_bound --benchmark_filter='lag3/1000000$'
#include "AppSetup.h"
#include "Messages.h"
#include "PaintCounter.h"
#include "Program.h"
#include "Roots.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unitoptions.h"
#include "Unitpoles.h"
#include "charts/ChartSeries.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <sys/resource.h>

namespace {

// A plant denominator of order n, highest power first: (s + 1)^n while its coefficients stay
// within the double range, s^n + 1 above (unstable, but its growth stays far from overflow
// within the horizons it is run with).
QString lagOfOrder(int n, double pole = 1.0) {
    if (n > 300) {
        QStringList fields(n + 1, QStringLiteral("0"));
        fields.front() = fields.back() = QStringLiteral("1");
        return fields.join(u';');
    }
    std::vector<double> c{1.0}; // (s + pole)^n, exact for a pole of 1 or 2
    for (int k = 0; k < n; ++k) {
        c.push_back(0.0);
        for (std::size_t i = c.size() - 1; i > 0; --i)
            c[i] += pole * c[i - 1];
    }
    QStringList fields;
    for (double x : c)
        fields << QString::number(x, 'g', 17);
    return fields.join(u';');
}

// Plant 1/den with K = 1 (both closed loops stable, so every sample is computed), dt = 1 ms.
void run(benchmark::State &state, const QString &den, bool allPlots = false) {
    QString refused;
    SetMessageHook([&](MessageKind, const QString &, const QString &text) { refused = text; });
    Program p;
    p.Form1.show();
    p.FormOptions.EdTmax->setText(QString::number(double(state.range(0)) / 1000.0, 'g', 15));
    p.FormOptions.EdDt->setText(QStringLiteral("1"));
    p.FormOptions.BtOkClick();
    p.Form1.EdDen->setText(den); // checked against the settings
    p.Form1.EdDenExit(p.Form1.EdDen);
    p.Form1.CBU->setChecked(true);
    p.Form1.CBE->setChecked(true); // Y is ticked at start-up
    p.Form1.CbBode->setChecked(allPlots);
    p.Form1.CbBlack->setChecked(allPlots);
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
    if (!allPlots && state.range(0) == TFormOptions::MaxSamples) {
        state.counters["goal_ms"] = 80;
        state.counters["goal_MB"] = 80;
    }
}

void lag3(benchmark::State &state) {
    run(state, QStringLiteral("1;3;3;1"));
}
void lag10(benchmark::State &state) {
    run(state, QStringLiteral("1;10;45;120;210;252;210;120;45;10;1"));
}
// 1/(s + 1)^n (or 1/(s^n + 1)), n = range(1), with all five plots ticked when range(2) is 1.
void lagN(benchmark::State &state) {
    run(state, lagOfOrder(int(state.range(1))), state.range(2) != 0);
}

// Every box ticked, K from −100 to 100, the samples at the work bound: one step of the ωi slider,
// to the pole map's repaint; with `newPlant`, the denominator entered again, scaled by another
// factor each time, so that no solve is kept from the one before: a first run.
void heaviestLocus(benchmark::State &state, const QString &num, const QString &den,
                   const QString &Tmax, bool newPlant = false) {
    QString refused;
    SetMessageHook([&](MessageKind, const QString &, const QString &text) { refused = text; });
    Program p;
    p.Form1.show();
    p.FormOptions.EdTmax->setText(Tmax);
    p.FormOptions.EdDt->setText(QStringLiteral("1")); // ms
    p.FormOptions.BtOkClick();
    p.Form1.EdDen->setText(den);
    p.Form1.EdDenExit(p.Form1.EdDen);
    p.Form1.EdNum->setText(num);
    p.Form1.EdNumExit(p.Form1.EdNum);
    p.Form1.EdKmin->setText(QStringLiteral("-100"));
    p.Form1.EdKminExit(p.Form1.EdKmin);
    p.Form1.EdKmax->setText(QStringLiteral("100"));
    p.Form1.EdKmaxExit(p.Form1.EdKmax);
    for (QCheckBox *box : {p.Form1.CBU, p.Form1.CBE, p.Form1.CbBode, p.Form1.CbBlack})
        box->setChecked(true);
    p.Form1.CbPoles->click();
    if (!refused.isEmpty() || !p.FormPoles.Locus().available) {
        SetMessageHook({});
        state.SkipWithError(refused.isEmpty() ? "no locus" : qPrintable(refused));
        return;
    }
    PaintCounter counter;
    p.FormPoles.Chart1->installEventFilter(&counter);
    QCoreApplication::processEvents();
    QScrollBar *slider = p.Form1.ScrollBarI;
    const long solvesBefore = DearSolveCount();
    int entered = 0;
    for (auto _ : state) {
        const int before = counter.paints;
        if (newPlant) {
            state.PauseTiming();
            QStringList scaled;
            for (const QString &c : den.split(u';'))
                scaled << QString::number(c.toDouble() * (1.0 + 1e-3 * ++entered), 'g', 17);
            p.Form1.EdDen->setText(scaled.join(u';'));
            state.ResumeTiming();
            p.Form1.EdDenExit(p.Form1.EdDen);
        } else {
            // Always a new value: a step back would find every solve kept from the one before.
            slider->setValue(slider->value() < slider->maximum() ? slider->value() + 1 : 0);
        }
        for (int i = 0; i < 100 && counter.paints == before; ++i)
            QCoreApplication::processEvents();
    }
    SetMessageHook({});
    if (counter.paints < state.iterations())
        state.SkipWithError("a repaint was missed");
    state.counters["locus_samples"] = double(p.FormPoles.Locus().K.size());
    state.counters["dear_solves"] =
        double(DearSolveCount() - solvesBefore) / double(state.iterations());
    state.counters["goal_ms"] = 500;
}

// The main window's repaint with a long plant denominator, 2·s^n + … + 2, its formula of n + 1
// terms running far past the window.
void formula(benchmark::State &state) {
    SetMessageHook([](MessageKind, const QString &, const QString &) {});
    Program p;
    p.Form1.show();
    p.FormOptions.EdTmax->setText(QStringLiteral("0.001"));
    p.FormOptions.BtOkClick();
    p.Form1.EdDen->setText(QStringLiteral("2;").repeated(int(state.range(0))) + u'2');
    p.Form1.EdDenExit(p.Form1.EdDen);
    QCoreApplication::processEvents();
    for (auto _ : state)
        p.Form1.repaint();
    SetMessageHook({});
    state.counters["coefficients"] = double(p.Form1.denominator.count);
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
// The heaviest settings accepted: samples × (order + 1) at the bound, from the sample-count
// bound down to the highest order.
BENCHMARK(lagN)
    ->Args({1'000'000, 10, 1})
    ->Args({100'000, 109, 1})
    ->Args({36'544, 300, 1})
    ->Args({10'000, 1'099, 1})
    ->Args({1'100, 9'999, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 1/(s + 1)^298; and (s + 2)^38/(s + 1)^38 under the PID, whose locus costs the most: its sweep, at
// the degree below the dear solves, runs on eigenvalue solves alone until its budget is spent.
BENCHMARK_CAPTURE(heaviestLocus, order298, QStringLiteral("1"), lagOfOrder(298),
                  QStringLiteral("36.544"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(heaviestLocus, order298 first run, QStringLiteral("1"), lagOfOrder(298),
                  QStringLiteral("36.544"), true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(heaviestLocus, biproper38, lagOfOrder(38, 2.0), lagOfOrder(38),
                  QStringLiteral("282.05"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK(formula)->Arg(300)->Arg(5000)->Arg(9999)->Unit(benchmark::kMillisecond);
