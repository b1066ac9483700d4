#include "CommandLine.h"

#include "Messages.h"

namespace {
// The toolkit's options that the program lets through, with or without a value: Qt's own, which
// it takes out of the command line when it starts.
const QStringList toolkitWithValue = {QStringLiteral("platform"),
                                      QStringLiteral("platformpluginpath"),
                                      QStringLiteral("platformtheme"),
                                      QStringLiteral("plugin"),
                                      QStringLiteral("qwindowgeometry"),
                                      QStringLiteral("qwindowicon"),
                                      QStringLiteral("qwindowtitle"),
                                      QStringLiteral("session"),
                                      QStringLiteral("display"),
                                      QStringLiteral("geometry"),
                                      QStringLiteral("style"),
                                      QStringLiteral("stylesheet"),
                                      QStringLiteral("name"),
                                      QStringLiteral("title")};
const QStringList toolkitFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                  QStringLiteral("nograb"), QStringLiteral("dograb"),
                                  QStringLiteral("sync")};

// "-platform", "--platform=x" give "platform"; the toolkit reads one dash or two alike.
QString optionName(const QString &arg) {
    QString name = arg.mid(arg.startsWith(QStringLiteral("--")) ? 2 : 1);
    return name.left(name.indexOf(u'='));
}

// An answer for the terminal, every other field left empty.
CommandLine answer(CommandLine::Action action, const QString &text) {
    CommandLine line;
    line.action = action;
    line.text = text;
    return line;
}
} // namespace

CommandLine ReadCommandLine(const QStringList &arguments) {
    const QStringList args = arguments.mid(1);
    for (const QString &a : args) {
        if (a == QStringLiteral("--"))
            break;
        if (a == QStringLiteral("-h") || a == QStringLiteral("--help"))
            return answer(CommandLine::Action::Help, Texts::commandLineHelp);
        if (a == QStringLiteral("-v") || a == QStringLiteral("--version"))
            return answer(CommandLine::Action::Version,
                          QStringLiteral("pid %1\n").arg(QStringLiteral(PID_VERSION)));
    }
    const auto refuse = [](const QString &why) {
        return answer(CommandLine::Action::Refuse, Texts::CommandLineRefusal(why));
    };
    CommandLine line;
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a.isEmpty())
            return refuse(Texts::commandLineEmpty);
        if (options && a == QStringLiteral("--")) {
            options = false;
            continue;
        }
        if (options && a == QStringLiteral("--masquer")) {
            // Its two files are names, whatever they look like.
            if (i + 2 >= args.size())
                return refuse(Texts::commandLineHiddenFiles);
            if (args[i + 1].isEmpty() || args[i + 2].isEmpty())
                return refuse(Texts::commandLineEmpty);
            if (line.action == CommandLine::Action::HiddenCopy || !line.exercise.isEmpty())
                return refuse(Texts::commandLineOneExercise);
            line.action = CommandLine::Action::HiddenCopy;
            line.exercise = args[++i];
            line.copy = args[++i];
            continue;
        }
        if (options && a.startsWith(u'-') && a != QStringLiteral("-")) {
            const QString name = optionName(a);
            if (toolkitFlags.contains(name) && !a.contains(u'=')) {
                line.toolkit << a;
                continue;
            }
            if (!toolkitWithValue.contains(name))
                return refuse(Texts::commandLineUnknownOption.arg(a));
            line.toolkit << a;
            if (a.contains(u'='))
                continue;
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return refuse(Texts::commandLineNoValue.arg(a));
            line.toolkit << args[++i];
            continue;
        }
        if (!line.exercise.isEmpty() || line.action == CommandLine::Action::HiddenCopy)
            return refuse(Texts::commandLineOneExercise);
        line.exercise = a;
    }
    return line;
}
