#include "AppSetup.h"
#include "Messages.h"
#include "Program.h"
#include "SamplesOf.h"
#include "Unitrealism.h"
#include "charts/ChartSketch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {
struct Shown {
    MessageKind kind;
    QString text;
};

class Boxes {
public:
    Boxes() {
        SetMessageHook([this](MessageKind k, const QString &, const QString &x) {
            shown.append({k, x});
        });
    }
    ~Boxes() { SetMessageHook({}); }
    QList<Shown> shown;
};

// Types into a box of the window and leaves it with Enter.
void enter(QLineEdit *edit, const QString &text) {
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}
} // namespace

class UnitrealismTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    void startsNeutral() {
        TFormRealism w;
        QVERIFY(!w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Perturbation et saturation"));
        QVERIFY(w.Realism() == LoopRealism{});
        QVERIFY(!w.Realism().active());
        QCOMPARE(w.EdB->text(), QStringLiteral("1"));
        QCOMPARE(w.ScrollBarB->value(), 1000);
        QCOMPARE(w.ScrollBarA->value(), 500);
        QVERIFY(!w.EdTt->isEnabled()); // only back-calculation has a tracking time
    }

    void refusalsChangeNothing_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const int error = int(MessageKind::Error), exception = int(MessageKind::Exception);
        QTest::addRow("limits crossed") << "EdUmin"
                                        << "1" << error << Texts::limitsOrder;
        QTest::addRow("limits equal") << "EdUmax"
                                      << "-1" << error << Texts::limitsOrder;
        QTest::addRow("negative noise") << "EdSigma"
                                        << "-0.01" << error << Texts::noiseNegative;
        QTest::addRow("disturbance after the horizon")
            << "EdTd"
            << "31" << error << Texts::disturbanceTimeOutside;
        QTest::addRow("disturbance before 0") << "EdTd"
                                              << "-1" << error << Texts::disturbanceTimeOutside;
        QTest::addRow("tracking time zero") << "EdTt"
                                            << "0" << error << Texts::trackingTimeNotPositive;
        QTest::addRow("not a number") << "EdA"
                                      << "1,5x" << exception << QString();
    }

    void refusalsChangeNothing() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, message);
        TFormRealism w;
        w.SetRunContext(30, 0.01, 4);
        LoopRealism start; // the tracking time's box open
        start.antiWindup = AntiWindup::BackCalculation, start.automaticTracking = false;
        w.SetRealism(start);
        QSignalSpy changed(&w, &TFormRealism::changed);
        auto *edit = w.findChild<QLineEdit *>(box);
        QVERIFY(edit);
        Boxes boxes;
        w.EditExit((edit->setText(text), edit));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(int(boxes.shown[0].kind), kind);
        if (!message.isEmpty())
            QCOMPARE(boxes.shown[0].text, message);
        QVERIFY(w.Realism() == start);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(w.focusWidget(), edit);
    }

    // 10⁶ samples of an eleventh-order plant fill the work bound alone: the loop-level run on
    // top of them is refused, and a shorter horizon takes it.
    void workBoundCountsTheLoopLevelRun() {
        TFormRealism w;
        w.SetRunContext(30, 3e-5, 11);
        Boxes boxes;
        enter(w.EdA, QStringLiteral("0.5"));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, Texts::loopWorkTooLarge);
        QCOMPARE(w.Realism().disturbance, 0.0);
        w.CbSaturation->click();
        QVERIFY(!w.Realism().saturation);
        QVERIFY(!w.CbSaturation->isChecked());
        w.SetRunContext(15, 3e-5, 11);
        enter(w.EdA, QStringLiteral("0.5"));
        QCOMPARE(w.Realism().disturbance, 0.5);
    }

    void acceptedValuesRunOnce() {
        TFormRealism w;
        w.SetRunContext(20, 0.01, 4);
        QSignalSpy changed(&w, &TFormRealism::changed);
        enter(w.EdA, QStringLiteral("0.5"));
        QCOMPARE(w.Realism().disturbance, 0.5);
        QCOMPARE(w.ScrollBarA->value(), 625);
        QCOMPARE(changed.count(), 1);
        enter(w.EdA, QStringLiteral("0.5")); // the same value: nothing to run
        QCOMPARE(changed.count(), 1);
        w.ScrollBarTd->setValue(250); // a quarter of the 20 s horizon
        QCOMPARE(w.Realism().disturbanceTime, 5.0);
        QCOMPARE(w.EdTd->text(), QStringLiteral("5"));
        QCOMPARE(changed.count(), 2);
        w.CbAntiWindup->setCurrentIndex(2);
        emit w.CbAntiWindup->activated(2);
        QCOMPARE(w.Realism().antiWindup, AntiWindup::BackCalculation);
        QVERIFY(w.CbTtAuto->isEnabled());
        w.CbTtAuto->click();
        QVERIFY(!w.Realism().automaticTracking);
        QVERIFY(w.EdTt->isEnabled());
        QCOMPARE(changed.count(), 4);
        w.BtNeutral->click();
        QVERIFY(!w.Realism().active());
        QCOMPARE(w.EdA->text(), QStringLiteral("0"));
        QCOMPARE(changed.count(), 5);
    }

    // A slider that would cross the limits stays where its value is, without a message.
    void sliderCannotCrossTheLimits() {
        TFormRealism w;
        Boxes boxes;
        enter(w.EdUmin, QStringLiteral("0.5"));
        QCOMPARE(w.Realism().uMin, 0.5);
        w.ScrollBarUmax->setValue(30); // 0.3, below U min
        QCOMPARE(w.Realism().uMax, 1.0);
        QCOMPARE(w.ScrollBarUmax->value(), 100);
        QCOMPARE(w.EdUmax->text(), QStringLiteral("1"));
        QVERIFY(boxes.shown.empty());
    }

    // A plant typed under settings that hold its step response alone: refused while the
    // loop-level run is on, whether the window's settings or a ramp or parabola set point cause
    // it, and accepted once it is off.
    void thePlantCountsTheLoopLevelRun_data() {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<int>("setPoint");
        QTest::addRow("noise") << 0.01 << int(SetPoint::Step);
        QTest::addRow("ramp") << 0.0 << int(SetPoint::Ramp);
        QTest::addRow("parabola") << 0.0 << int(SetPoint::Parabola);
    }

    void thePlantCountsTheLoopLevelRun() {
        QFETCH(double, sigma);
        QFETCH(int, setPoint);
        Program program;
        TForm1 &f = program.Form1;
        f.show();
        SimulationSettings s;
        s.dt = 3e-5; // 10⁶ samples over 30 s
        TFormOptions &options = program.FormOptions;
        options.SetSettings(s, options.Aids(), SetPoint(setPoint));
        LoopRealism r;
        r.noiseSigma = sigma;
        program.FormRealism.SetRealism(r);
        Boxes boxes;
        f.EdDen->setText(QStringLiteral("1;10;45;120;210;252;210;120;45;10;1"));
        f.EdDenExit(f.EdDen);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, Texts::loopWorkTooLarge);
        QCOMPARE(f.denominator.count, 0);
        program.FormRealism.SetRealism({});
        options.SetSettings(s, options.Aids());
        f.EdDenExit(f.EdDen);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(f.denominator.count, 11);
    }

    // G = 1, K = 1 at start-up: Y = U = 0.5. With U ≤ 0.2 the actuator holds U and Y at 0.2, the
    // demand 1 − 0.2 = 0.8 drawn dashed; all off again gives the linear curves back, bit for bit.
    void theStepChartShowsTheLoopLevelRun() {
        Program program;
        program.Form1.show();
        program.Form1.CBU->setChecked(true);
        program.Form1.Button2Click();
        const auto linear = SamplesOf(program.Form2.Series1);
        QCOMPARE(linear.size(), std::size_t(3002));
        TFormRealism &w = program.FormRealism;
        enter(w.EdUmax, QStringLiteral("0.2"));
        w.CbSaturation->click(); // runs
        const auto y = SamplesOf(program.Form2.Series1);
        QCOMPARE(y.size(), linear.size());
        for (const auto &[t, v] : y)
            QCOMPARE(v, 0.2);
        const auto demand = SamplesOf(program.Form2.Demand);
        QCOMPARE(demand.size(), linear.size());
        QCOMPARE(demand[10].second, 0.8);
        QVERIFY(SamplesOf(program.Form2.Measurement).empty()); // no noise
        // The limits across the chart; with a disturbance, its time too, and the noisy
        // measurement behind Y.
        const auto marks = [&] {
            int across = 0, down = 0;
            for (const ChartSketch::Mark &m : program.Form2.LoopMarks->marks())
                (m.fullWidth ? across : down) += m.fullWidth || m.fullHeight;
            return std::pair(across, down);
        };
        QCOMPARE(marks(), std::pair(2, 0));
        enter(w.EdTd, QStringLiteral("10"));
        enter(w.EdA, QStringLiteral("0.1"));
        enter(w.EdSigma, QStringLiteral("0.01"));
        QCOMPARE(marks(), std::pair(2, 1));
        QCOMPARE(SamplesOf(program.Form2.Measurement).size(), linear.size());
        w.BtNeutral->click();
        QVERIFY(SamplesOf(program.Form2.Series1) == linear);
        QVERIFY(SamplesOf(program.Form2.Demand).empty());
    }
};

QTEST_MAIN(UnitrealismTest)
#include "Unitrealism_t.moc"
