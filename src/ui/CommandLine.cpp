#include "CommandLine.h"

namespace {
const QString help =
    QStringLiteral("Utilisation : pid [exercice.pid]\n"
                   "Simulateur interactif de boucle d'asservissement à correcteur PID.\n"
                   "\n"
                   "  exercice.pid   ouvre cet exercice au démarrage\n"
                   "  -h, --help     affiche cette aide\n"
                   "  -v, --version  affiche la version\n");
} // namespace

CommandLine ReadCommandLine(const QStringList &arguments) {
    const QStringList args = arguments.mid(1);
    for (const QString &a : args) {
        if (a == QStringLiteral("-h") || a == QStringLiteral("--help"))
            return {CommandLine::Action::Help, {}, help};
        if (a == QStringLiteral("-v") || a == QStringLiteral("--version"))
            return {CommandLine::Action::Version,
                    {},
                    QStringLiteral("pid %1\n").arg(QStringLiteral(PID_VERSION))};
    }
    const auto refuse = [](const QString &why) {
        return CommandLine{CommandLine::Action::Refuse,
                           {},
                           QStringLiteral("pid : %1\nEssayez « pid --help ».\n").arg(why)};
    };
    CommandLine line;
    for (const QString &a : args) {
        if (a.startsWith(u'-') && a != QStringLiteral("-"))
            return refuse(QStringLiteral("option inconnue « %1 »").arg(a));
        if (!line.exercise.isEmpty())
            return refuse(QStringLiteral("un seul exercice à la fois"));
        line.exercise = a;
    }
    return line;
}
