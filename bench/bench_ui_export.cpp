// The step chart's CSV export at the bound on samples, 10⁶ per curve, with a reference frozen:
// the file written through the save path, from the menu command. The rows are written as they
// are made, so the export adds little to the run's memory (counter export_MB: the peak of the
// whole process past the one the runs left; goal under 20 MB whatever the count, and 500 ms).
#include "Messages.h"
#include "Program.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unitoptions.h"
#include "charts/ChartMenu.h"
#include "charts/ChartSeries.h"
#include "charts/ReferenceCurves.h"
#include "files/FileCommands.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {
double peakMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1e3;
}

void exportCsv(benchmark::State &state) {
    QString refused;
    SetMessageHook([&](MessageKind, const QString &, const QString &text) { refused = text; });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reponse.csv"));
    SetFileDialogHook([&](const FileDialogRequest &, QWidget *) { return path; });
    Program p;
    p.FormOptions.EdTmax->setText(QStringLiteral("1000"));
    p.FormOptions.EdDt->setText(QStringLiteral("1"));
    p.FormOptions.BtOkClick();
    p.Form1.CBU->setChecked(true);
    p.Form1.CBE->setChecked(true);
    p.Form1.Button2->click();
    p.Form2.Reference->freeze();
    p.Form1.EdK->setText(QStringLiteral("2"));
    p.Form1.EdKExit(p.Form1.EdK);
    QAction *command = nullptr;
    for (QAction *a : ChartMenu(p.Form2.Chart1)->actions())
        if (a->text().startsWith(QStringLiteral("Exporter les données")))
            command = a;
    if (!command || !refused.isEmpty()) {
        state.SkipWithError(command ? qPrintable(refused) : "no export command");
        SetMessageHook({});
        SetFileDialogHook({});
        return;
    }
    const double before = peakMB();
    for (auto _ : state)
        command->trigger();
    state.counters["export_MB"] = peakMB() - before;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["samples"] = double(p.Form2.Series1->sampleCount());
    state.counters["goal_ms"] = 500;
    state.counters["goal_MB"] = 20;
    if (!refused.isEmpty())
        state.SkipWithError(qPrintable(refused));
    SetMessageHook({});
    SetFileDialogHook({});
}
BENCHMARK(exportCsv)
    ->Name("export/CSV, 10^6 samples with a reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
} // namespace
