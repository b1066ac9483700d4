#pragma once

#include <QString>
#include <QStringList>

// `pid [exercice.pid]`, `pid --help`, `pid --version`: what the program is asked at start-up.
struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    QString exercise; // Run: the file to open, if any
    QString text;     // Help, Version: for the terminal; Refuse: the error, for stderr
};

// `arguments` starts with the program's name. Help and version win over anything else, so that
// they answer even before the windowing system (whose options are not taken out yet) starts.
CommandLine ReadCommandLine(const QStringList &arguments);
