#include "Unit4.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

class Unit4Test : public QObject {
    Q_OBJECT
private slots:
    // What the program is, the version of this build, and no address that leads nowhere.
    void tellsWhatAndWhichVersion() {
        TForm4 about;
        QStringList lines;
        for (const char *name : {"Label1", "Label2", "Label3", "Label4", "Label5"}) {
            const auto *label = about.findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(label, name);
            lines << label->text();
        }
        QCOMPARE(lines[0], QStringLiteral("Simulateur de correcteur PID"));
        QVERIFY(lines.contains(QStringLiteral("Version %1").arg(QStringLiteral(PID_VERSION))));
        for (const QString &line : lines)
            QVERIFY2(!line.contains(u'@') && !line.contains(QStringLiteral("example")),
                     qPrintable(line));
    }
};

QTEST_MAIN(Unit4Test)

#include "Unit4_t.moc"
