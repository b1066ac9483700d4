#pragma once

#include <QString>
#include <QStringList>

// `pid [exercice.pid]`, `pid --help`, `pid --version`, `pid --masquer exercice.pid copie.pid`:
// what the program is asked at start-up.
struct CommandLine {
    enum class Action { Run, Help, Version, Refuse, HiddenCopy };
    Action action = Action::Run;
    QString exercise;    // Run: the file to open, if any; HiddenCopy: the file copied
    QString text;        // Help, Version: for the terminal; Refuse: the error and the usage
    QStringList toolkit; // Run: the windowing system's own options (-platform x…), in order
    QString copy;        // HiddenCopy: the file written, the plant hidden
};

// `arguments` starts with the program's name. Read whole before the windowing system starts, so
// that every answer works without a display. Help and version win over anything else before
// "--"; after it every argument is a file name. An empty argument is refused wherever it is.
CommandLine ReadCommandLine(const QStringList &arguments);
