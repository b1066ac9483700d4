#include "AppSetup.h"
#include "Messages.h"
#include "Unitoptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
struct Shown {
    MessageKind kind;
    QString title, text;
};

// Captures the message boxes while alive.
class Boxes {
public:
    Boxes() {
        SetMessageHook([this](MessageKind k, const QString &t, const QString &x) {
            shown.append({k, t, x});
        });
    }
    ~Boxes() { SetMessageHook({}); }
    QList<Shown> shown;
};

bool operator==(const SimulationSettings &a, const SimulationSettings &b) {
    return a.wmin == b.wmin && a.wmax == b.wmax && a.pointCount == b.pointCount &&
           a.Tmax == b.Tmax && a.dt == b.dt;
}

QStringList texts(const TFormOptions &d) {
    return {d.EdTmax->text(), d.EdDt->text(), d.EdWmin->text(), d.EdWmax->text(), d.EdNbp->text()};
}

void type(TFormOptions &d, const QStringList &t) {
    d.EdTmax->setText(t[0]);
    d.EdDt->setText(t[1]);
    d.EdWmin->setText(t[2]);
    d.EdWmax->setText(t[3]);
    d.EdNbp->setText(t[4]);
}

const QString range = QStringLiteral("Valeur incorrecte\nIntervalle autorisé : [50,2000]");
const QString period = QStringLiteral("Valeur incorrecte\nIntervalle autorisé : [1µs,1s]");
} // namespace

class UnitoptionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void startsFromTheDefaults() {
        TFormOptions d;
        QVERIFY(!d.isVisible());
        QCOMPARE(d.windowTitle(), QStringLiteral("PID : Options"));
        QCOMPARE(d.size(), QSize(210, 323));
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(texts(d), QStringList({"30", "10", "0.01", "1000", "200"}));
        QVERIFY(d.Settings() == SimulationSettings());
        QCOMPARE(d.BtOk->text(), QStringLiteral("Ok"));
        QCOMPARE(d.BtAnnuler->text(), QStringLiteral("Annuler"));
    }

    // Texts typed in the order Tmax, dt (ms), ωmin, ωmax, pointCount.
    void validates_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("focus");
        const QString pm =
            QStringLiteral("Pulsation minimale : Valeur incorrecte\nPulsation négative ?");
        const QString pM = QStringLiteral("Pulsation maximale : Valeur incorrecte\nDoit être "
                                          "supérieure à la pulsation minimale.");
        const QString tm =
            QStringLiteral("Durée de simulation : Valeur incorrecte\nTemps négatif ou nul ?");
        QTest::addRow("defaults") << QStringList{"30", "10", "0.01", "1000", "200"} << ""
                                  << "";
        QTest::addRow("50 points") << QStringList{"30", "10", "0.01", "1000", "50"} << ""
                                   << "";
        QTest::addRow("2000 points") << QStringList{"30", "10", "0.01", "1000", "2000"} << ""
                                     << "";
        QTest::addRow("49 points")
            << QStringList{"30", "10", "0.01", "1000", "49"} << range << "EdNbp";
        QTest::addRow("2001 points")
            << QStringList{"30", "10", "0.01", "1000", "2001"} << range << "EdNbp";
        QTest::addRow("-1 points")
            << QStringList{"30", "10", "0.01", "1000", "-1"} << range << "EdNbp";
        QTest::addRow("wmin 0") << QStringList{"30", "10", "0", "1000", "200"} << pm << "EdWmin";
        QTest::addRow("wmax = wmin") << QStringList{"30", "10", "5", "5", "200"} << pM << "EdWmax";
        QTest::addRow("Tmax 0") << QStringList{"0", "10", "0.01", "1000", "200"} << tm << "EdTmax";
        QTest::addRow("1 µs") << QStringList{"1", "0.001", "0.01", "1000", "200"} << ""
                              << "";
        QTest::addRow("1 s") << QStringList{"30", "1000", "0.01", "1000", "200"} << ""
                             << "";
        QTest::addRow("0.9 µs") << QStringList{"30", "0.0009", "0.01", "1000", "200"} << period
                                << "EdDt";
        QTest::addRow("1001 ms") << QStringList{"30", "1001", "0.01", "1000", "200"} << period
                                 << "EdDt";
        // The count of periods Tmax/dt is bounded by TFormOptions::MaxSamples (10⁶).
        const QString many = QStringLiteral(
            "Trop de points de simulation (plus de 1\u00a0000\u00a0000)\nAugmenter la période "
            "d'échantillonnage ou réduire la durée.");
        QTest::addRow("1000 s at 1 ms") << QStringList{"1000", "1", "0.01", "1000", "200"} << ""
                                        << "";
        QTest::addRow("300 s at 0.3 ms, rounded above") // 300 / 0.0003 gives 10⁶ + 1 ulp
            << QStringList{"300", "0.3", "0.01", "1000", "200"} << ""
            << "";
        QTest::addRow("30 s at 1 µs")
            << QStringList{"30", "0.001", "0.01", "1000", "200"} << many << "EdDt";
        QTest::addRow("1000.001 s at 1 ms")
            << QStringList{"1000.001", "1", "0.01", "1000", "200"} << many << "EdDt";
        QTest::addRow("1.000001 s at 1 µs") // 1 s at 1 µs, the bound: row "1 µs"
            << QStringList{"1.000001", "0.001", "0.01", "1000", "200"} << many << "EdDt";
        QTest::addRow("1e308 s at 1 s")
            << QStringList{"1e308", "1000", "0.01", "1000", "200"} << many << "EdDt";
        QTest::addRow("first failure only")
            << QStringList{"0", "0", "0", "0", "49"} << range << "EdNbp";
        QTest::addRow("points before pulsations")
            << QStringList{"30", "10", "0", "1000", "2001"} << range << "EdNbp";
    }
    void validates() {
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        Boxes boxes;
        TFormOptions d;
        d.show();
        type(d, typed);
        QTest::mouseClick(d.BtOk, Qt::LeftButton);
        if (message.isEmpty()) {
            QVERIFY(boxes.shown.isEmpty());
            QCOMPARE(d.result(), 1);
            QVERIFY(!d.isVisible());
            const SimulationSettings &s = d.Settings();
            QCOMPARE(s.Tmax, typed[0].toDouble());
            QCOMPARE(s.dt, typed[1].toDouble() * 0.001);
            QCOMPARE(s.wmin, typed[2].toDouble());
            QCOMPARE(s.wmax, typed[3].toDouble());
            QCOMPARE(s.pointCount, typed[4].toUInt());
            return;
        }
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].kind, MessageKind::Error);
        QCOMPARE(boxes.shown[0].title, QStringLiteral("Erreur"));
        QCOMPARE(boxes.shown[0].text, message);
        QVERIFY(d.isVisible());
        QCOMPARE(d.focusWidget()->objectName(), focus);
        QVERIFY(d.Settings() == SimulationSettings()); // nothing stored
        QCOMPARE(texts(d), typed);
    }

    // With the loop-level settings on, the horizon must still hold the disturbance's time, and
    // the work bound counts the loop-level run beside the step response.
    void realismBoundsTheHorizonAndThePeriod_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::addRow("disturbance past the horizon")
            << QStringList{"15", "10", "0.01", "1000", "200"} << Texts::disturbanceTimeOutside
            << "EdTmax";
        QTest::addRow("twice the work of 10⁶ samples of an eleventh order")
            << QStringList{"30", "0.03", "0.01", "1000", "200"} << Texts::loopWorkTooLarge
            << "EdDt";
        QTest::addRow("half the horizon")
            << QStringList{"20", "0.06", "0.01", "1000", "200"} << QString() << QString();
    }

    void realismBoundsTheHorizonAndThePeriod() {
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        Boxes boxes;
        TFormOptions d;
        d.SetDenominatorCount(11);
        LoopRealism r;
        r.disturbance = 0.5, r.disturbanceTime = 20;
        d.SetRealism(r);
        d.show();
        type(d, typed);
        d.BtOkClick();
        if (message.isEmpty()) {
            QVERIFY(boxes.shown.isEmpty());
            QCOMPARE(d.Settings().Tmax, 20.0);
            return;
        }
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, message);
        QCOMPARE(d.focusWidget()->objectName(), focus);
        QVERIFY(d.Settings() == SimulationSettings());
    }

    void refusesWhatIsNotANumber() {
        Boxes boxes;
        TFormOptions d;
        d.show();
        d.EdWmax->setText("abc");
        d.BtOkClick();
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].kind, MessageKind::Exception);
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("'abc' n'est pas une valeur numérique correcte"));
        QCOMPARE(d.focusWidget(), d.EdWmax);
        QVERIFY(d.isVisible());
        QVERIFY(d.Settings() == SimulationSettings());
    }

    void cancelShowsTheStoredValuesAgain() {
        TFormOptions d;
        type(d, {"12", "5", "1", "100", "50"});
        QTimer::singleShot(0, d.BtOk, &QPushButton::click);
        QCOMPARE(d.exec(), 1);
        const SimulationSettings stored = d.Settings();
        QCOMPARE(stored.dt, 0.005);

        type(d, {"x", "", "-3", "y", "7"});
        QTimer::singleShot(0, d.BtAnnuler, &QPushButton::click);
        QCOMPARE(d.exec(), 2);
        QCOMPARE(texts(d), QStringList({"12", "5", "1", "100", "50"}));
        QVERIFY(d.Settings() == stored);

        type(d, {"x", "", "-3", "y", "7"});
        QTimer::singleShot(0, &d, [&] { QTest::keyClick(&d, Qt::Key_Escape); });
        QCOMPARE(d.exec(), 2); // Escape is Annuler
        QCOMPARE(texts(d), QStringList({"12", "5", "1", "100", "50"}));
    }

    void enterIsOkEscapeIsAnnuler_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::addRow("Enter in a box") << "EdTmax" << int(Qt::Key_Return) << 1;
        QTest::addRow("keypad Enter in a box") << "EdNbp" << int(Qt::Key_Enter) << 1;
        QTest::addRow("Enter on a check box") << "CbMesures" << int(Qt::Key_Return) << 1;
        QTest::addRow("Enter on Annuler") << "BtAnnuler" << int(Qt::Key_Return) << 2;
        QTest::addRow("Escape") << "EdWmin" << int(Qt::Key_Escape) << 2;
    }
    void enterIsOkEscapeIsAnnuler() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, result);
        TFormOptions d;
        d.EdTmax->setText(QStringLiteral("12"));
        QTimer::singleShot(0, &d, [&] {
            QWidget *w = d.findChild<QWidget *>(focus);
            w->setFocus();
            QTest::keyClick(w, Qt::Key(key));
        });
        QTimer::singleShot(2000, &d, &QDialog::reject); // a key that did nothing ends as Annuler
        QCOMPARE(d.exec(), result);
        QCOMPARE(d.Settings().Tmax, result == 1 ? 12.0 : 30.0);
        QVERIFY(d.CbMesures->isChecked());
    }

    void followsACommaLocale() {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        Boxes boxes;
        TFormOptions d;
        d.show();
        QCOMPARE(d.EdWmin->text(), QStringLiteral("0,01"));
        d.EdDt->setText("2,5");
        d.EdWmin->setText("0.01");
        d.BtOkClick();
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].kind, MessageKind::Exception);
        QCOMPARE(d.focusWidget(), d.EdWmin);
        d.EdWmin->setText("0,02");
        d.BtOkClick();
        QCOMPARE(d.result(), 1);
        QCOMPARE(d.Settings().wmin, 0.02);
        QCOMPARE(d.Settings().dt, 0.0025);
        QCOMPARE(d.EdDt->text(), QStringLiteral("2,5"));
    }
};

QTEST_MAIN(UnitoptionsTest)
#include "Unitoptions_t.moc"
