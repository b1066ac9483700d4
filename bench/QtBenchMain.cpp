// The entry of the window benchmarks: a QApplication set up as the program's (offscreen unless a
// platform is chosen), then Google Benchmark. The offscreen screen is 1920 × 1080, where the
// result windows come out at their designed sizes: on Qt's default 800 × 800 screen they are
// shrunk to fit beside the main window, and would draw less than on a real display. The numbers
// the benchmarks type have a decimal point: they run in the C locale whatever the user's, or a
// French desktop would refuse them in a message box that waits for a click.
#include "AppSetup.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        const QByteArray screen = R"({"screens": [{"name": "large", "x": 0, "y": 0,
            "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        const bool written = dir.isValid() && file.open(QIODevice::WriteOnly) &&
                             file.write(screen) == screen.size() && file.flush();
        file.close();
        qputenv("QT_QPA_PLATFORM",
                written ? ("offscreen:configfile=" + config).toLocal8Bit() : "offscreen");
    }
    QApplication app(argc, argv);
    SetUpApplication(app);
    QLocale::setDefault(QLocale::c());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
