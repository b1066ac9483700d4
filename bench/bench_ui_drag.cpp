// A drag of the K slider with every curve and the pole map ticked and every aid on (and, in their
// own cases, the Nyquist diagram, and every requirement with its checklist and regions): each new
// position is a full run and a repaint of every chart (on the pole map, its highlighted poles). The
// curves follow the mouse at 60 frames per second if a move stays well under 16 ms; the goal
// (counter goal_ms) is a median under 2 ms per move on a realistic loop, the third-order lag
// 1/(s+1)³ under K = 2, ωi = 0.5, ωd = 5, N = 10, dragged around K = 2. The tenth-order lag shows
// how the cost grows with the order, and the loop-level run what realism costs.
#include "AppSetup.h"
#include "PaintCounter.h"
#include "Program.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unitnyquist.h"
#include "Unitoptions.h"
#include "Unitpoles.h"
#include "Unitrealism.h"
#include "Unitrequirements.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <time.h>

namespace {
std::vector<QCustomPlot *> charts(Program &p) {
    return {p.Form2.Chart1, p.Form3.Chart1,     p.Form5.Gain,
            p.Form5.Phase,  p.FormPoles.Chart1, p.FormNyquist.Chart1};
}

// The queued replots, then the paints they ask for.
void Repaint() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

// Processor time of the whole process (the painting threads included), in ms: on a shared
// machine it varies far less than the time on the clock.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::size_t(q * double(v.size() - 1))];
}

void Type(TForm1 &f, QLineEdit *box, const char *text, void (TForm1::*exit)(QObject *)) {
    box->setText(QString::fromLatin1(text));
    (f.*exit)(box);
}

// The plant and the corrector as a student would type them, every box ticked; the Nyquist box
// only when asked, so that the other cases stay comparable with the figures of before it.
void SetUp(Program &p, PaintCounter &counter, const char *den, bool nyquist = false) {
    TForm1 &f = p.Form1;
    f.show();
    Type(f, f.EdDen, den, &TForm1::EdDenExit);
    Type(f, f.EdK, "2", &TForm1::EdKExit);
    Type(f, f.EdI, "0.5", &TForm1::EdKExit);
    Type(f, f.EdD, "5", &TForm1::EdKExit);
    f.EdN->setText(QStringLiteral("10"));
    f.EdNChange();
    for (QCheckBox *box : {f.CBY, f.CBU, f.CBE, f.CbBlack, f.CbBode, f.CbPoles})
        if (!box->isChecked())
            box->click();
    if (nyquist && !f.CbNyquist->isChecked())
        f.CbNyquist->click();
    for (QCustomPlot *chart : charts(p))
        chart->installEventFilter(&counter);
    QCoreApplication::processEvents();
}

// K from 1 to 4 and back (positions 0 to 333 of the 1..10 slider), 1000 moves.
int Position(int move) {
    const int span = 333, k = move % (2 * span);
    return k <= span ? k : 2 * span - k;
}

// Processor time of each of 1000 moves, each `move(i)` followed by the repaints it asks for;
// `reset` before them and `pause` before each, untimed.
template <class Reset, class Move, class Pause = void (*)()>
void Measure(
    benchmark::State &state, PaintCounter &counter, double goalMs, Reset reset, Move move,
    Pause pause = [] {}) {
    std::vector<double> ms, wall;
    ms.reserve(1000);
    wall.reserve(1000);
    int paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        Repaint();
        counter.paints = 0;
        ms.clear();
        wall.clear();
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            pause();
            const double cpu = CpuMs();
            const auto start = std::chrono::steady_clock::now();
            move(i);
            Repaint();
            ms.push_back(CpuMs() - cpu);
            wall.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        paints = counter.paints;
    }
    state.counters["median_ms"] = Quantile(ms, 0.5);
    state.counters["p95_ms"] = Quantile(ms, 0.95);
    state.counters["max_ms"] = Quantile(ms, 1.0);
    state.counters["wall_median_ms"] = Quantile(wall, 0.5);
    state.counters["paints_per_move"] = paints / 1000.0;
    if (goalMs > 0)
        state.counters["goal_ms"] = goalMs;
    state.SetItemsProcessed(state.iterations() * 1000);
}

void Drag(benchmark::State &state, const char *den, double goalMs, bool abaqueView = false,
          const LoopRealism &realism = {}, bool nyquist = false,
          const Requirements &requirements = {}, const char *delay = nullptr,
          bool asymptotes = false, bool identified = false) {
    Program p;
    PaintCounter counter;
    SetUp(p, counter, den, nyquist);
    p.FormRealism.SetRealism(realism);
    if (delay)
        Type(p.Form1, p.Form1.EdDelay, delay, &TForm1::EdDelayExit);
    if (requirements.any()) {
        p.FormRequirements.SetRequirements(requirements);
        p.Form1.CbRequirements->click();
        QCoreApplication::processEvents();
    }
    if (abaqueView)
        p.Form3.AbaqueViewAction->trigger();
    if (asymptotes)
        p.Form5.AsymptotesAction->trigger();
    if (identified) {
        p.Form2.PlantAloneAction->trigger();
        p.Form2.BroidaAction->trigger();
    }
    QScrollBar *slider = p.Form1.ScrollBarK;
    Measure(
        state, counter, goalMs, [&] { slider->setValue(Position(999) + 1); },
        [&](int move) { slider->setValue(Position(move)); });
}

void DragK_lag3(benchmark::State &state) {
    Drag(state, "1;3;3;1", 2.0);
}
BENCHMARK(DragK_lag3)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The seven boxes: the Nyquist diagram drawn too.
void DragK_lag3_nyquist(benchmark::State &state) {
    Drag(state, "1;3;3;1", 2.0, false, {}, true);
}
BENCHMARK(DragK_lag3_nyquist)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The asymptotic Bode lines beside the exact ones: the open loop's roots at every move.
void DragK_lag3_asymptotes(benchmark::State &state) {
    Drag(state, "1;3;3;1", 2.0, false, {}, false, {}, nullptr, true);
}
BENCHMARK(DragK_lag3_asymptotes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The step chart on the plant's own response read by Broïda, which K does not change, beside
// the asymptotic Bode lines, which it moves.
void DragK_lag3_identified(benchmark::State &state) {
    Drag(state, "1;3;3;1", 2.0, false, {}, false, {}, nullptr, true, true);
}
BENCHMARK(DragK_lag3_identified)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Every requirement set, its checklist out and its regions drawn, with the seven boxes.
Requirements EveryRequirement() {
    Requirements r;
    const double bounds[] = {10, 2, 8, 0, 25, 45, 10, 1, 2.3, 0.5, 0.3, 0.5, 10};
    for (std::size_t i = 0; i < requirementCount; ++i)
        r.bound[i] = bounds[i];
    return r;
}

void DragK_lag3_requirements(benchmark::State &state) {
    Drag(state, "1;3;3;1", 2.0, false, {}, true, EveryRequirement());
}
BENCHMARK(DragK_lag3_requirements)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The actuator saturating with anti-windup, a load disturbance and measurement noise.
LoopRealism EveryRealism() {
    LoopRealism r;
    r.saturation = true, r.uMin = -1.2, r.uMax = 1.2, r.antiWindup = AntiWindup::BackCalculation;
    r.disturbance = 0.3, r.disturbanceTime = 20, r.noiseSigma = 0.01;
    return r;
}

// The loop-level case below with every requirement: the disturbance's bounds drawn about Y's
// value before it, the |U| bands about the delivered command.
void DragK_lag3_requirementsRealism(benchmark::State &state) {
    Drag(state, "1;3;3;1", 2.0, false, EveryRealism(), false, EveryRequirement());
}
BENCHMARK(DragK_lag3_requirementsRealism)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// Black in the grid's own view, every contour drawn and labelled.
void DragK_lag3_abaqueView(benchmark::State &state) {
    Drag(state, "1;3;3;1", 2.0, true);
}
BENCHMARK(DragK_lag3_abaqueView)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The loop-level run drawn instead: the actuator saturating with anti-windup, a load
// disturbance and measurement noise, each with its curve or mark.
void DragK_lag3_realism(benchmark::State &state) {
    Drag(state, "1;3;3;1", 2.0, false, EveryRealism());
}
BENCHMARK(DragK_lag3_realism)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same K from 1 to 4 and back, by a closed-loop pole dragged along its branch on the pole
// map: a mouse move each, as the slider's moves; it should cost no more than they do. A drag runs
// at most once a display frame: each move comes a frame after the last, so that each runs (moves
// a frame apart measure slower than moves back to back did, the same code either way).
void DragPole_lag3(benchmark::State &state) {
    Program p;
    PaintCounter counter;
    SetUp(p, counter, "1;3;3;1");
    p.Form1.ScrollBarK->setValue(0); // K = 1
    Repaint();
    QCustomPlot *chart = p.FormPoles.Chart1;
    chart->replot();
    const RootLocus &locus = p.FormPoles.Locus();
    std::size_t b = 0; // the upper complex branch
    while (b + 1 < locus.branches.size() && !(locus.branches[b].back().imag() > 0.5))
        ++b;
    std::vector<QPointF> at;
    for (int k = 0; k <= 333; ++k) {
        const double K = 1 + 9 * k / 1000.0;
        const auto j = std::min(
            std::size_t(std::lower_bound(locus.K.begin(), locus.K.end(), K) - locus.K.begin()),
            locus.branches[b].size() - 1);
        const auto z = locus.branches[b][j];
        at.emplace_back(chart->xAxis->coordToPixel(z.real()), chart->yAxis->coordToPixel(z.imag()));
    }
    const auto send = [&](QEvent::Type type, QPointF pixel, Qt::MouseButton button) {
        QMouseEvent event(type, pixel, chart->mapToGlobal(pixel), button, Qt::LeftButton, {});
        QApplication::sendEvent(chart, &event);
    };
    send(QEvent::MouseButtonPress, at[0], Qt::LeftButton);
    const auto aFrameLater = [] { std::this_thread::sleep_for(std::chrono::milliseconds(17)); };
    Measure(
        state, counter, 2.0,
        [&] {
            aFrameLater();
            send(QEvent::MouseMove, at[1], Qt::NoButton);
        },
        [&](int move) { send(QEvent::MouseMove, at[std::size_t(Position(move))], Qt::NoButton); },
        aFrameLater);
    send(QEvent::MouseButtonRelease, at[0], Qt::LeftButton);
}
BENCHMARK(DragPole_lag3)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Behind a dead time of 1 s, the seven boxes ticked: the loop-level run with its delayed input,
// the exact phase crossovers, Nyquist's count on the exact loop and the Padé locus.
void DragK_lag3_delay(benchmark::State &state) {
    Drag(state, "1;3;3;1", 2.0, false, {}, true, {}, "1");
}
BENCHMARK(DragK_lag3_delay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void DragK_lag10(benchmark::State &state) {
    Drag(state, "1;10;45;120;210;252;210;120;45;10;1", 0.0);
}
BENCHMARK(DragK_lag10)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same moves without the repaint: the run and the copy into the series alone.
void DragKRunOnly_lag3(benchmark::State &state) {
    Program p;
    PaintCounter counter;
    SetUp(p, counter, "1;3;3;1");
    QScrollBar *slider = p.Form1.ScrollBarK;
    int move = 0;
    for (auto _ : state)
        slider->setValue(Position(move++));
    Repaint();
}
BENCHMARK(DragKRunOnly_lag3)->Unit(benchmark::kMillisecond)->Iterations(1000);
} // namespace
