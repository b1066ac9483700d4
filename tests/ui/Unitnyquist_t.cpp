#include "AppSetup.h"
#include "LargeScreen.h"
#include "Messages.h"
#include "Program.h"
#include "charts/AidTextBlock.h"
#include "charts/ChartReadout.h"
#include "charts/ChartSeries.h"
#include "charts/PulsationMarker.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

class UnitnyquistTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;
    std::unique_ptr<QSignalSpy> runs;

    TForm1 &main() { return program->Form1; }
    TFormNyquist &nyquist() { return program->FormNyquist; }

    void Type(QLineEdit *box, const QString &text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void Tick(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8)); }
    // The example exercise's loop: 1/(s + 1)³ under K = 2, ωi = 0.5, ωd = 5, N = 10.
    void SetExampleLoop() {
        Type(main().EdDen, QStringLiteral("1;3;3;1"));
        Type(main().EdK, QStringLiteral("2"));
        Type(main().EdI, QStringLiteral("0.5"));
        Type(main().EdD, QStringLiteral("5"));
        Type(main().EdN, QStringLiteral("10"));
    }
    QString NotesText() { return nyquist().Notes->text(); }

private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    void init() {
        SetMessageHook([](MessageKind, const QString &, const QString &) {});
        program = std::make_unique<Program>();
        runs = std::make_unique<QSignalSpy>(&main(), &TForm1::runStarted);
        main().show();
        QVERIFY(QTest::qWaitForWindowActive(&main()));
        main().Button2->setFocus();
    }

    void cleanup() {
        runs.reset();
        program.reset();
        SetMessageHook({});
    }

    void theBoxIsUntickedBelowThePoleMap() {
        TForm1 &f = main();
        QCOMPARE(f.CbNyquist->text(), QStringLiteral("Nyquist"));
        QVERIFY(!f.CbNyquist->isChecked());
        QCOMPARE(f.CbNyquist->parentWidget(), f.GroupBox5);
        QCOMPARE(f.CbNyquist->geometry(), QRect(8, 112, 97, 17));
        QVERIFY(f.GroupBox5->geometry().bottom() < f.Button2->geometry().top());
        QCOMPARE(nyquist().windowTitle(), QStringLiteral("Lieu de Nyquist"));
        QVERIFY(!nyquist().isVisible());
    }

    void tickingShowsTheLocusAndTheCriterion() {
        SetExampleLoop();
        Tick(main().CbNyquist);
        QVERIFY(nyquist().isVisible());
        QVERIFY(nyquist().Locus->dataCount() >= 200);
        QCOMPARE(nyquist().Mirror->dataCount(), nyquist().Locus->dataCount());
        QCOMPARE(nyquist().Critical->dataCount(), 1);
        const QString text = NotesText();
        QVERIFY2(text.contains(QStringLiteral("P = 0 pôle instable en boucle ouverte, N = 0 tour "
                                              "de −1 :\nZ = N + P = 0 pôle instable")),
                 qPrintable(text));
        QCOMPARE(nyquist().ModulusText->text(), QStringLiteral("ΔM = 0.489 à 1.05 rad/s"));
        // The integral action's pole at 0: the arc at infinity and its note.
        QVERIFY(nyquist().Arcs->dataCount() > 0);
        QVERIFY(text.contains(QStringLiteral("Arc à l'infini")));
        QVERIFY(nyquist().labelledPulsations() == std::vector<double>({0.1, 1.0}));
        Tick(main().CbNyquist);
        QVERIFY(!nyquist().isVisible());
    }

    // Routh: (s + 1)³ + K is unstable above K = 8, by two poles that the locus counts.
    void anUnstableLoopIsCounted() {
        Type(main().EdDen, QStringLiteral("1;3;3;1"));
        Type(main().EdK, QStringLiteral("10"));
        Tick(main().CbNyquist);
        QVERIFY2(NotesText().contains(QStringLiteral("N = 2 tours de −1 :\nZ = N + P = 2 pôles "
                                                     "instables en boucle fermée")),
                 qPrintable(NotesText()));
        QCOMPARE(nyquist().Arcs->dataCount(), 0);
    }

    // The other charts' margin texts name ΔM only while the Nyquist diagram is open.
    void theModulusMarginJoinsTheOtherMarginsWhenTicked() {
        SetExampleLoop();
        Tick(main().CbBlack);
        Tick(main().CbBode);
        const QString dm = QStringLiteral("ΔM = 0.489 à 1.05 rad/s");
        QVERIFY(!program->Form3.Notes->text().contains(QStringLiteral("ΔM")));
        QVERIFY(!program->Form5.GainMarginText->text().contains(QStringLiteral("ΔM")));
        Tick(main().CbNyquist);
        QVERIFY(program->Form3.Notes->text().contains(QStringLiteral("rad/s\n") + dm));
        QVERIFY(program->Form5.GainMarginText->text().endsWith(dm));
        QVERIFY(!program->Form5.PhaseMarginText->text().contains(QStringLiteral("ΔM")));
    }

    void theViewsAndTheWheel() {
        SetExampleLoop();
        Tick(main().CbNyquist);
        QCustomPlot *chart = nyquist().Chart1;
        chart->replot();
        QCOMPARE(nyquist().view(), TFormNyquist::View::Critical);
        const QCPRange x = chart->xAxis->range(), y = chart->yAxis->range();
        QVERIFY(x.lower <= TFormNyquist::criticalLeft && x.upper >= TFormNyquist::criticalRight);
        QVERIFY(y.lower <= -TFormNyquist::criticalHalfHeight);
        // One unit as long across as up: the circles stay round.
        const QRect area = chart->axisRect()->rect();
        QVERIFY(std::abs(x.size() / area.width() - y.size() / area.height()) <
                1e-6 * x.size() / area.width());

        nyquist().OverviewAction->trigger();
        QCOMPARE(nyquist().view(), TFormNyquist::View::Overview);
        // The integral action sends the locus to about −100j at the sweep's start (ω = 0.01).
        QVERIFY(chart->yAxis->range().lower < -90);
        QVERIFY(!nyquist().CriticalViewAction->isChecked());

        QWheelEvent wheel(QPointF(200, 150), chart->mapToGlobal(QPointF(200, 150)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &wheel);
        QCOMPARE(nyquist().view(), TFormNyquist::View::User);
        const QCPRange zoomed = chart->xAxis->range();
        main().ScrollBarK->setValue(300); // a new run keeps the user's view
        QCOMPARE(chart->xAxis->range(), zoomed);
        nyquist().CriticalViewAction->trigger();
        QVERIFY(chart->xAxis->range().lower <= TFormNyquist::criticalLeft);
        QVERIFY(chart->xAxis->range().upper < 5);
    }

    // The view fits the plot area with one scale, the tick labels change with the view and the
    // area's width with them: at some sizes each redraw's fit used to undo the last one. The view
    // at one K must not hang on what came before it, and must be the fit of the area it is drawn
    // in.
    void theViewAtOneKIsTheSameWhateverCameBefore() {
        SetExampleLoop();
        Tick(main().CbNyquist);
        QCustomPlot *chart = nyquist().Chart1;
        struct Drawn {
            QCPRange x, y;
            QRect area;
            bool operator==(const Drawn &) const = default;
        };
        const auto at = [&](int position) {
            main().ScrollBarK->setValue(position);
            QCoreApplication::sendPostedEvents();
            chart->replot();
            return Drawn{chart->xAxis->range(), chart->yAxis->range(), chart->axisRect()->rect()};
        };
        // The offscreen drag benchmark's size, the smallest one, the designed one.
        for (const QSize size : {QSize(221, 259), QSize(200, 200), QSize(443, 397)}) {
            nyquist().resize(size);
            for (const auto view : {TFormNyquist::View::Critical, TFormNyquist::View::Overview}) {
                nyquist().ShowView(view);
                at(100);
                const Drawn once = at(200);
                at(300);
                at(250);
                const Drawn after = at(200);
                const QString where = QStringLiteral("%1×%2, view %3")
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(int(view));
                QVERIFY2(once == after, qPrintable(where));
                const double across = after.x.size() / after.area.width();
                const double up = after.y.size() / after.area.height();
                QVERIFY2(std::abs(across - up) < 1e-9 * across, qPrintable(where));
            }
        }
    }

    void theReadoutGivesThePulsationAndTheDistanceToMinusOne() {
        SetExampleLoop();
        Tick(main().CbNyquist);
        QCustomPlot *chart = nyquist().Chart1;
        chart->replot();
        // A point of the mirror, ω < 0.
        const auto it = nyquist().Locus->data()->constBegin() + 100;
        const QPointF pixel(chart->xAxis->coordToPixel(it->key),
                            chart->yAxis->coordToPixel(-it->value));
        QVERIFY(nyquist().Readout->showAt(pixel));
        const QString text = nyquist().Readout->text();
        QVERIFY2(text.startsWith(QStringLiteral("ω = -")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("|1 + L| = ")));
        QCOMPARE(nyquist().Readout->point().y(), -it->value);
    }

    // Hovering Bode marks the same pulsation on Black and Nyquist, without a run; leaving takes
    // the marks away. Hovering Nyquist's mirror marks the positive pulsation.
    void onePulsationOnEveryChart() {
        SetExampleLoop();
        for (QCheckBox *box : {main().CbBode, main().CbBlack, main().CbNyquist})
            Tick(box);
        TForm3 &black = program->Form3;
        TForm5 &bode = program->Form5;
        for (QCustomPlot *chart : {black.Chart1, bode.Gain, bode.Phase, nyquist().Chart1})
            chart->replot();
        runs->clear();
        const auto point = bode.Series1->data()->at(120);
        const double w = point->key;
        QVERIFY(bode.GainReadout->showAt(bode.Series1->coordsToPixels(point->key, point->value)));
        const QString text = LinkedPulsationText(w);
        QVERIFY(black.LinkedMarker->isShown());
        QCOMPARE(black.LinkedMarker->text(), text);
        QCOMPARE(nyquist().LinkedMarker->text(), text);
        // On a sweep point the mark is that point of each chart.
        const auto phase = bode.Series2->data()->at(120)->value;
        QCOMPARE(black.LinkedMarker->point(), QPointF(phase, point->value));
        const QPointF l = nyquist().LinkedMarker->point();
        QVERIFY(std::abs(std::hypot(l.x(), l.y()) - std::pow(10, point->value / 20)) < 1e-9);
        QVERIFY(std::abs(std::atan2(l.y(), l.x()) - std::remainder(phase * std::numbers::pi / 180,
                                                                   2 * std::numbers::pi)) < 1e-9);
        QVERIFY(!bode.GainMarker->isShown());

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(bode.Gain, &leave);
        QVERIFY(!black.LinkedMarker->isShown());
        QVERIFY(!nyquist().LinkedMarker->isShown());

        nyquist().Chart1->replot();
        const auto it = nyquist().Locus->data()->constBegin() + 90;
        QVERIFY(
            nyquist().Readout->showAt(QPointF(nyquist().Chart1->xAxis->coordToPixel(it->key),
                                              nyquist().Chart1->yAxis->coordToPixel(-it->value))));
        QVERIFY(bode.GainMarker->isShown() && bode.PhaseMarker->isShown());
        QVERIFY(bode.GainMarker->point().x() > 0);
        QVERIFY(black.LinkedMarker->isShown());
        QCOMPARE(runs->count(), 0);
    }
};

QTEST_MAIN_LARGE_SCREEN(UnitnyquistTest)
#include "Unitnyquist_t.moc"
