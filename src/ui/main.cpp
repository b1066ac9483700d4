#include "AppSetup.h"
#include "CommandLine.h"
#include "Messages.h"
#include "Program.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>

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
    // Before the windowing system: these answer on a terminal without a display.
    if (const CommandLine early = ReadCommandLine(Arguments(argc, argv));
        early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version)
        return Answer(early);
    QApplication app(argc, argv);
    const CommandLine line = ReadCommandLine(QApplication::arguments()); // Qt's options taken out
    if (line.action != CommandLine::Action::Run)
        return Answer(line);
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
