#include "AppSetup.h"
#include "Messages.h"
#include "Program.h"
#include "files/CommandLine.h"
#include "files/FileCommands.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {
int Answer(const CommandLine &line) {
    std::fputs(line.text.toLocal8Bit().constData(),
               line.action == CommandLine::Action::Refuse ? stderr : stdout);
    return line.action == CommandLine::Action::Refuse ? 2 : 0;
}

QStringList Arguments(int argc, char *argv[]) {
    QStringList out;
    for (int i = 0; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]);
    return out;
}
} // namespace

int main(int argc, char *argv[]) {
    // Read whole before the windowing system: every answer, usage errors included, works on a
    // terminal without a display.
    const CommandLine line = ReadCommandLine(Arguments(argc, argv));
    if (line.action == CommandLine::Action::HiddenCopy) {
        bool written = false;
        const QString text = WriteHiddenCopy(line.exercise, line.copy, written);
        std::fputs(text.toLocal8Bit().constData(), written ? stdout : stderr);
        return written ? 0 : 1;
    }
    if (line.action != CommandLine::Action::Run)
        return Answer(line);
    // The toolkit gets its own options only: an exercise named like one of them, after "--",
    // stays a file name.
    std::vector<QByteArray> kept{QByteArray(argv[0])};
    for (const QString &option : line.toolkit)
        kept.push_back(option.toLocal8Bit());
    std::vector<char *> toolkitArgv;
    for (QByteArray &arg : kept)
        toolkitArgv.push_back(arg.data());
    toolkitArgv.push_back(nullptr);
    int toolkitArgc = int(kept.size());
    PidApplication app(toolkitArgc, toolkitArgv.data());
    try {
        SetUpApplication(app);
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/pid.svg")));
        QGuiApplication::setDesktopFileName(QStringLiteral("pid"));

        Program program;
        program.Form1.show();
        if (!line.exercise.isEmpty())
            QTimer::singleShot(0, &program.Form1,
                               [&program, &line] { program.Form1.OpenExercise(line.exercise); });
        QApplication::exec();
    } catch (const std::exception &error) {
        ShowException(nullptr, error);
    }
    return 0;
}
