// Exercise files. Reading checks every value (goal, counter goal_ms: 1 ms for the sample files, so
// that a drop or Ctrl+O feels instant, and 100 ms for the largest file the reader takes, 1 MB);
// opening adds applying the values and the one run with every window's series refilled (goal
// 50 ms with every box ticked); saving writes through a temporary file renamed over the old one
// (goal 20 ms, well under what a user notices).
#include "Messages.h"
#include "Program.h"
#include "Roots.h"
#include "files/Exercise.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {
const QString lag = QStringLiteral(PID_SOURCE_DIR "/examples/retard-troisieme-ordre.pid");

void readExample(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadExercise(lag));
    state.counters["goal_ms"] = 1;
}
BENCHMARK(readExample)->Name("exercise/read sample file")->Unit(benchmark::kMillisecond);

// The sample file padded with comment lines to just under the size limit.
void readLargest(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grand.pid"));
    QFile in(lag);
    in.open(QIODevice::ReadOnly);
    QByteArray text = in.readAll();
    const QByteArray comment = "; " + QByteArray(77, 'x') + '\n';
    while (text.size() + comment.size() <= MaxExerciseBytes)
        text += comment;
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(text);
    out.close();
    for (auto _ : state)
        if (!ReadExercise(path).exercise)
            state.SkipWithError("refused");
    state.counters["goal_ms"] = 100;
}
BENCHMARK(readLargest)->Name("exercise/read 1 MB file")->Unit(benchmark::kMillisecond);

// The sample file with state.range(0) keys it does not know: refused, in a time that grows with
// the file and no faster (goal 100 ms, as the largest file).
void readUnknownKeys(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("inconnues.pid"));
    QFile in(lag);
    in.open(QIODevice::ReadOnly);
    QByteArray text = in.readAll();
    for (int i = 0; i < state.range(0); ++i)
        text += "x" + QByteArray::number(i) + " = 1\n";
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(text);
    out.close();
    for (auto _ : state)
        if (ReadExercise(path).exercise)
            state.SkipWithError("accepted");
    state.counters["goal_ms"] = 100;
}
BENCHMARK(readUnknownKeys)
    ->Name("exercise/read unknown keys")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

void open(benchmark::State &state) {
    SetMessageHook([&](MessageKind, const QString &, const QString &text) {
        state.SkipWithError(qPrintable(text));
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tout.pid"));
    Exercise ex = ReadExercise(lag).exercise.value();
    ex.plots = {true, true, true, true, true, true};
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(WriteExercise(ex));
    out.close();
    Program p;
    for (auto _ : state)
        p.Form1.OpenExercise(path);
    SetMessageHook({});
    state.counters["goal_ms"] = 50;
}
BENCHMARK(open)->Name("exercise/open, every box ticked")->Unit(benchmark::kMillisecond);

// The heaviest file accepted: order 298 at the sample bound, K from -100 to 100, every box
// ticked. Each open has another ωi, so that no solve is kept from the one before (goal 500 ms,
// as every accepted action); dear_solves, the eigenvalue solves above degree 40 per open.
void openHeaviest(benchmark::State &state) {
    SetMessageHook([&](MessageKind, const QString &, const QString &text) {
        state.SkipWithError(qPrintable(text));
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lourd.pid"));
    Exercise ex = ReadExercise(lag).exercise.value();
    std::vector<double> c{1.0}; // (s + 1)^298, highest power first
    for (int k = 0; k < 298; ++k) {
        c.push_back(0.0);
        for (std::size_t i = c.size() - 1; i > 0; --i)
            c[i] += c[i - 1];
    }
    QStringList fields;
    for (double v : c)
        fields << ShortestNumber(v);
    ex.denominator = fields.join(u';');
    ex.K = {2.0, -100.0, 100.0};
    ex.settings.Tmax = 36.544;
    ex.settings.dt = 0.001;
    ex.plots = {true, true, true, true, true, true};
    Program p;
    int opened = 0;
    const long solvesBefore = DearSolveCount();
    for (auto _ : state) {
        state.PauseTiming();
        ex.wi.value = 0.5 + 1e-3 * ++opened;
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(WriteExercise(ex));
        out.close();
        state.ResumeTiming();
        p.Form1.OpenExercise(path);
        QCoreApplication::processEvents();
    }
    SetMessageHook({});
    state.counters["dear_solves"] =
        double(DearSolveCount() - solvesBefore) / double(state.iterations());
    state.counters["goal_ms"] = 500;
}
BENCHMARK(openHeaviest)
    ->Name("exercise/open the heaviest loop")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void save(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exercice.pid"));
    Program p;
    for (auto _ : state)
        p.Form1.SaveExercise(path);
    state.counters["goal_ms"] = 20;
}
BENCHMARK(save)->Name("exercise/save")->Unit(benchmark::kMillisecond);
} // namespace
