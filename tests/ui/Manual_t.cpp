#include "FileBytes.h"
#include "Messages.h"
#include "files/Exercise.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The manual page as `man` shows it, with every run of blanks made one space so that the
// layout's line breaks and column padding do not count; no hyphenation, one long line.
QString RenderedManual() {
    QProcess groff;
    groff.start(QStringLiteral("groff"),
                {QStringLiteral("-k"), QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                 QStringLiteral("-rLL=1000n"), QStringLiteral("-rHY=0"), QStringLiteral("-P-cbou"),
                 QStringLiteral(PID_MANUAL)});
    if (!groff.waitForFinished(20000) || groff.exitCode() != 0)
        return {};
    return QString::fromUtf8(groff.readAllStandardOutput());
}

// The names the entries' tags give under the page's subheading `heading` (".SS [procede]"), in
// the page's source: ".TP" then the tag, ".B K" or ".BR K ", " Kmin", and its text.
QStringList EntryNames(const QString &source, const QString &heading) {
    const QStringList lines = source.split(u'\n');
    QStringList names;
    for (qsizetype i = lines.indexOf(QStringLiteral(".SS ") + heading) + 1;
         i > 0 && i + 1 < lines.size() && !lines[i].startsWith(QStringLiteral(".S")); ++i)
        if (lines[i] == QStringLiteral(".TP")) {
            QString tag = lines[i + 1].section(u' ', 1);
            tag.remove(u'"').replace(u',', u' ');
            names << tag.split(u' ', Qt::SkipEmptyParts);
        }
    return names;
}

QString Flattened(const QString &text) {
    return text.simplified();
}

// From the heading `from` (a line of its own) to the next heading at the same indentation.
QString Section(const QString &page, const QString &from) {
    const QStringList lines = page.split(u'\n');
    const qsizetype start = lines.indexOf(from);
    if (start < 0)
        return {};
    const qsizetype indent = from.size() - QString(from).trimmed().size();
    QStringList body;
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const qsizetype lead = line.size() - line.trimmed().size();
        if (!line.trimmed().isEmpty() && lead <= indent)
            break;
        body << line;
    }
    return body.join(u'\n');
}
} // namespace

Q_DECLARE_METATYPE(Exercise)

class ManualTest : public QObject {
    Q_OBJECT
    QString page;

private slots:
    void initTestCase() {
        page = RenderedManual();
        QVERIFY2(page.contains(QStringLiteral("NOM")), "groff could not render the page");
    }

    // Each line of `pid --help` is an entry of OPTIONS, word for word; the usage is the synopsis.
    void helpAndManualAgree() {
        const QString options = Flattened(Section(page, QStringLiteral("OPTIONS")));
        QVERIFY(Texts::commandLineHelp.startsWith(Texts::commandLineUsage));
        const QStringList help = Texts::commandLineHelp.mid(Texts::commandLineUsage.size())
                                     .split(u'\n', Qt::SkipEmptyParts);
        int entries = 0;
        for (const QString &line : help) {
            if (!line.startsWith(QStringLiteral("  ")))
                continue;
            const QStringList parts =
                line.trimmed().split(QRegularExpression(QStringLiteral(" {2,}")));
            QCOMPARE(parts.size(), 2);
            QVERIFY2(options.contains(parts[0] + u' ' + parts[1]), qPrintable(line));
            ++entries;
        }
        QCOMPARE(entries, 6);
        const QString usage = Flattened(Texts::commandLineUsage);
        QVERIFY(usage.startsWith(QStringLiteral("Utilisation : ")));
        QVERIFY(Flattened(Section(page, QStringLiteral("SYNOPSIS")))
                    .contains(usage.mid(usage.indexOf(QStringLiteral("pid")))));
    }

    // Every section and key that the program writes is an entry under its section's heading,
    // the optional ones too: a teacher writing a file by hand has only this page to go by.
    void everyKeyIsDescribed_data() {
        QTest::addColumn<Exercise>("exercise");
        QTest::addColumn<int>("keyCount");
        QTest::newRow("défaut") << Exercise{} << 28;
        Exercise all;
        all.delay = 1.0;
        all.plots.Nyquist = true;
        all.realism.setPoint = SetPoint::Ramp;
        all.realism.disturbance = 0.3;
        for (std::optional<double> &bound : all.requirements.bound)
            bound = 0.5;
        QTest::newRow("facultatives") << all << 28 + 3 + 10 + int(requirementCount);
    }
    void everyKeyIsDescribed() {
        QFETCH(Exercise, exercise);
        QFETCH(int, keyCount);
        const QString source = QString::fromUtf8(ReadAll(QStringLiteral(PID_MANUAL)));
        QString section;
        QStringList described;
        int keys = 0;
        for (const QString &line : QString::fromUtf8(WriteExercise(exercise)).split(u'\n')) {
            if (line.startsWith(u'[')) {
                section = line;
                described = EntryNames(source, line);
                QVERIFY2(!described.isEmpty(), qPrintable(line));
            } else if (line.contains(u'=') && !line.startsWith(u';')) {
                const QString key = line.left(line.indexOf(u'=')).trimmed();
                QVERIFY2(described.contains(key), qPrintable(section + u' ' + key));
                ++keys;
            }
        }
        QCOMPARE(keys, keyCount);
    }

    // The page's example is a whole exercise that the program opens and computes.
    void exampleOpens() {
        const QString source = QString::fromUtf8(ReadAll(QStringLiteral(PID_MANUAL)));
        const QRegularExpression block(QStringLiteral("\\.EX\n(.*?)\\.EE"),
                                       QRegularExpression::DotMatchesEverythingOption);
        QString example;
        for (auto it = block.globalMatch(source); it.hasNext();) {
            const QString text = it.next().captured(1);
            if (text.contains(QStringLiteral("[exercice]")))
                example = text;
        }
        QVERIFY(!example.isEmpty());
        example.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("exemple.pid"));
        QVERIFY(WriteAll(path, example.toUtf8()));
        const ExerciseRead read = ReadExercise(path, true);
        QVERIFY2(read.exercise, qPrintable(DescribeFault(path, read.fault)));
    }
};

QTEST_GUILESS_MAIN(ManualTest)

#include "Manual_t.moc"
