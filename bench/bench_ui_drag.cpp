// A drag of the K slider with every curve ticked: each new position is a full run and a repaint
// of the four charts. The curves follow the mouse at 60 frames per second if a move stays well
// under 16 ms; the goal is a median under 4 ms.
#include "AppSetup.h"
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
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {
std::vector<QCustomPlot *> charts(Program &p) {
    return {p.Form2.Chart1, p.Form3.Chart1, p.Form5.Gain, p.Form5.Phase};
}

// The queued replots, then the paints they ask for.
void Repaint() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::size_t(q * double(v.size() - 1))];
}

void SetUp(Program &p, PaintCounter &counter) {
    p.Form1.show();
    for (QCheckBox *box : {p.Form1.CBU, p.Form1.CBE, p.Form1.CbBlack, p.Form1.CbBode})
        box->click(); // Y is ticked at start-up
    for (QCustomPlot *chart : charts(p))
        chart->installEventFilter(&counter);
    QCoreApplication::processEvents();
}

void BM_DragK(benchmark::State &state) {
    Program p;
    PaintCounter counter;
    SetUp(p, counter);
    QScrollBar *slider = p.Form1.ScrollBarK;
    std::vector<double> ms;
    ms.reserve(1000);
    int paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        slider->setValue(1000);
        Repaint();
        counter.paints = 0;
        ms.clear();
        state.ResumeTiming();
        for (int position = 0; position < 1000; ++position) {
            const auto start = std::chrono::steady_clock::now();
            slider->setValue(position);
            Repaint();
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        paints = counter.paints;
    }
    state.counters["median_ms"] = Quantile(ms, 0.5);
    state.counters["p95_ms"] = Quantile(ms, 0.95);
    state.counters["max_ms"] = Quantile(ms, 1.0);
    state.counters["paints_per_move"] = paints / 1000.0;
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DragK)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same moves without the repaint: the run and the copy into the series alone.
void BM_DragKRunOnly(benchmark::State &state) {
    Program p;
    PaintCounter counter;
    SetUp(p, counter);
    QScrollBar *slider = p.Form1.ScrollBarK;
    int position = 0;
    for (auto _ : state) {
        slider->setValue(position);
        position = (position + 1) % 1000;
    }
    Repaint();
}
BENCHMARK(BM_DragKRunOnly)->Unit(benchmark::kMillisecond)->Iterations(1000);
} // namespace
