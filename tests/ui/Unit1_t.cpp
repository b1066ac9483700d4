#include "AidSettings.h"
#include "AppSetup.h"
#include "FileBytes.h"
#include "Messages.h"
#include "NumberText.h"
#include "PrintCheck.h"
#include "Program.h"
#include "SamplesOf.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unitoptions.h"
#include "Unitrealism.h"
#include "charts/AidTextBlock.h"
#include "charts/ChartSeries.h"
#include "charts/ChartSketch.h"
#include "files/Exercise.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {
struct Message {
    MessageKind kind;
    QString text;
};

// The seven windows as the program creates them.

struct Points {
    std::vector<double> x, y;
    bool operator==(const Points &) const = default;
};

Points PointsOf(const QCPGraph *g) {
    Points p;
    for (const auto &[key, value] : SamplesOf(g)) {
        p.x.push_back(key);
        p.y.push_back(value);
    }
    return p;
}

// What a user error leaves behind: the three parameters with their sliders, and N.
struct ParameterState {
    double values[11];
    int positions[3];
    bool operator==(const ParameterState &) const = default;
};

ParameterState StateOf(const TForm1 &f) {
    return {{f.K.value, f.K.lower, f.K.upper, f.wi.value, f.wi.lower, f.wi.upper, f.wd.value,
             f.wd.lower, f.wd.upper, f.N, f.delay},
            {f.ScrollBarK->value(), f.ScrollBarI->value(), f.ScrollBarD->value()}};
}

QString Encode(const std::vector<FormulaPiece> &pieces) {
    QString out;
    for (const FormulaPiece &p : pieces)
        out += p.kind == FormulaPiece::Kind::RaisedDot  ? QStringLiteral("·")
               : p.kind == FormulaPiece::Kind::Exponent ? QLatin1Char('^') + p.text
                                                        : p.text;
    return out;
}

Polynomial Read(const QString &text) {
    Polynomial p;
    const QByteArray bytes = To8Bit(text);
    ReadCoefficients(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                     LocaleDecimalSeparator(), p);
    return p;
}

const QString degreeMessage =
    QStringLiteral("Le degré du numérateur doit être inférieur ou égal à celui du dénominateur");
} // namespace

class Unit1Test : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;
    std::vector<Message> messages;
    std::unique_ptr<QSignalSpy> runs;

    TForm1 &form() { return program->Form1; }

    // Replaces the text the way a user does: the box gets the focus, all is selected, then typed.
    void Type(QLineEdit *box, const QString &text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }
    void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }
    // A turn of the wheel as the window system delivers it, so that it moves the focus.
    void Wheel(QWidget *w, int angle) {
        const QPointF at = QRectF(w->rect()).center();
        QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(w, &wheel);
    }
    // On the box itself: past a short caption, a click hits nothing.
    void Click(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8)); }
    int Runs() const { return int(runs->count()); }
    void ForgetRuns() { runs->clear(); }

private slots:
    void init() {
        messages.clear();
        SetMessageHook([this](MessageKind kind, const QString &, const QString &text) {
            messages.push_back({kind, text});
        });
        Start();
        // Out of the edit boxes, so that a first click does not also leave one.
        form().Button2->setFocus();
    }

    // The program as it starts (again, after a change of locale).
    void Start() {
        runs.reset();
        program.reset();
        program = std::make_unique<Program>();
        runs = std::make_unique<QSignalSpy>(&form(), &TForm1::runStarted);
        form().show();
        QVERIFY(QTest::qWaitForWindowActive(&form()));
    }

    // Opens the options from the main window and confirms Tmax (s) and dt (ms) with Ok; a
    // refused pair is then cancelled. Gives the dialog's result.
    int ConfirmOptions(const QString &Tmax, const QString &dt) {
        int result = 0;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TFormOptions *>(QApplication::activeModalWidget());
            if (!d)
                return;
            d->EdTmax->setText(Tmax);
            d->EdDt->setText(dt);
            d->BtOk->click();
            result = d->result();
            if (d->isVisible())
                d->BtAnnuler->click();
        });
        Click(form().BtOpt);
        return result;
    }

    // The plant box's text replaced by a paste, as a user does with a long list.
    void Paste(QLineEdit *box, const QString &text) {
        QApplication::clipboard()->setText(text);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }

    void cleanup() {
        runs.reset();
        program.reset();
        SetMessageHook({});
        QLocale::setDefault(QLocale::c());
    }

    void startsWithTheDefaultsAndNoRun() {
        TForm1 &f = form();
        QCOMPARE(StateOf(f), (ParameterState{{1, 1, 10, 0, 0, 10, 0, 0, 10, 0}, {1, 0, 0}}));
        QCOMPARE(f.numerator.count, 1);
        QCOMPARE(f.denominator.count, 1);
        QVERIFY(f.PIDs->isVisible() && !f.PIDp->isVisible());
        QVERIFY(!program->Form2.isVisible() && !program->Form3.isVisible() &&
                !program->Form5.isVisible() && !program->Form4.isVisible() &&
                !program->Form6.isVisible());
        QCOMPARE(int(SeriesSamples(program->Form2.Series1).size()), 0);
    }

    void startUpCurves() {
        TForm1 &f = form();
        Click(f.CBU);
        Click(f.CBE);
        QCOMPARE(Runs(), 2);
        QVERIFY(program->Form2.isVisible());
        const Points y = PointsOf(program->Form2.Series1), u = PointsOf(program->Form2.Series2),
                     e = PointsOf(program->Form2.Series3);
        QCOMPARE(y.x.size(), std::size_t(3002));
        QCOMPARE(u.x, y.x);
        QCOMPARE(e.x, y.x);
        // G = 1, K = 1: Y/R = 1/2 is a pure gain, computed without rounding.
        for (std::size_t i = 0; i < y.y.size(); ++i) {
            QCOMPARE(y.y[i], 0.5);
            QCOMPARE(u.y[i], 0.5);
            QCOMPARE(e.y[i], i == 0 ? -0.5 : 0.5);
        }
        QVERIFY(!program->Form3.isVisible() && !program->Form5.isVisible());
    }

    void strictlyProperPlant() {
        TForm1 &f = form();
        Click(f.CBU);
        Click(f.CBE);
        Type(f.EdDen, QStringLiteral("1;1"));
        ForgetRuns();
        QTest::keyClick(f.EdDen, Qt::Key_Return);
        QCOMPARE(Runs(), 1);
        QCOMPARE(f.focusWidget(), f.EdDen);
        const Points y = PointsOf(program->Form2.Series1), u = PointsOf(program->Form2.Series2),
                     e = PointsOf(program->Form2.Series3);
        QCOMPARE(y.x[0], 0.0);
        QCOMPARE(y.x[1], 0.0);
        QCOMPARE(y.y[0], 0.0);
        QCOMPARE(e.y[0], 0.0);
        QCOMPARE(u.y[0], 1.0); // K·(N + 1)
        // Y/R = 1/(s + 2), y(t) = (1 - e^-2t)/2: every value is drawn at its own time (RK4 with
        // dt = 0.01 s is within 1e-9 of it; one period late would be 1e-2 off).
        for (std::size_t i : {2, 3, 100, 1500, 3001})
            QVERIFY2(std::abs(y.y[i] - (1 - std::exp(-2 * y.x[i])) / 2) < 1e-9,
                     qPrintable(QString::number(i)));
        QCOMPARE(y.x[2], 0.01);
    }

    void simulWithNoBoxTicked() {
        TForm1 &f = form();
        Click(f.CbBode);
        Click(f.CbBlack);
        QVERIFY(program->Form2.isVisible() && program->Form3.isVisible() &&
                program->Form5.isVisible());
        const Points before = PointsOf(program->Form2.Series1);
        const Points bode = PointsOf(program->Form5.Series1);
        for (QCheckBox *box : {f.CBY, f.CbBode, f.CbBlack})
            box->setChecked(false);
        ForgetRuns();
        Click(f.Button2);
        QCOMPARE(Runs(), 1);
        QVERIFY(!program->Form2.isVisible() && !program->Form3.isVisible() &&
                !program->Form5.isVisible());
        QCOMPARE(PointsOf(program->Form2.Series1), before);
        QCOMPARE(PointsOf(program->Form5.Series1), bode);
    }

    void onlyErrorTicked() {
        TForm1 &f = form();
        Click(f.CBU); // fills Y and U
        QCOMPARE(int(SeriesSamples(program->Form2.Series2).size()), 3002);
        f.CBY->setChecked(false);
        f.CBU->setChecked(false);
        Click(f.CBE);
        QCOMPARE(int(SeriesSamples(program->Form2.Series1).size()), 0);
        QCOMPARE(int(SeriesSamples(program->Form2.Series2).size()), 0);
        QCOMPARE(int(SeriesSamples(program->Form2.Series3).size()), 3002);
    }

    void untickingBodeHidesAndKeepsItsCurves() {
        TForm1 &f = form();
        Click(f.CbBode);
        QVERIFY(program->Form5.isVisible());
        const Points gain = PointsOf(program->Form5.Series1);
        QCOMPARE(gain.x.size(), std::size_t(200));
        Type(f.EdK, QStringLiteral("2"));
        f.CbBode->setChecked(false); // the next run is the one that hides it
        QTest::keyClick(f.EdK, Qt::Key_Tab);
        QVERIFY(!program->Form5.isVisible());
        QCOMPARE(PointsOf(program->Form5.Series1), gain);
        Click(f.CbBode);
        QVERIFY(program->Form5.isVisible());
        const Points again = PointsOf(program->Form5.Series1);
        QCOMPARE(again.x, gain.x);
        // K doubled: the gain rises by 20·log10(2) dB everywhere.
        QVERIFY(std::abs(again.y[0] - gain.y[0] - 20 * std::log10(2.0)) < 1e-9);
    }

    void refusedEntryChangesNothing_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("conversion");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("Doit être compris entre bornes min. et max. !");
        QTest::addRow("value above upper") << "EdK"
                                           << "11" << int(Qt::Key_Tab) << false << range;
        QTest::addRow("value below lower, Enter") << "EdK"
                                                  << "0.5" << int(Qt::Key_Return) << false << range;
        QTest::addRow("value of wd below 0") << "EdD"
                                             << "-1" << int(Qt::Key_Tab) << false << range;
        QTest::addRow("value not a number")
            << "EdI"
            << "abc" << int(Qt::Key_Tab) << true << "'abc' n'est pas une valeur numérique correcte";
        QTest::addRow("lower at upper")
            << "EdKmin"
            << "10" << int(Qt::Key_Tab) << false << "Borne supérieure au max. !";
        QTest::addRow("lower above upper, Enter")
            << "EdImin"
            << "12" << int(Qt::Key_Return) << false << "Borne supérieure au max. !";
        QTest::addRow("upper at lower")
            << "EdKmax"
            << "1" << int(Qt::Key_Backtab) << false << "Borne inférieure au min. !";
        QTest::addRow("upper with the wrong separator")
            << "EdDmax"
            << "1,5" << int(Qt::Key_Tab) << true << "'1,5' n'est pas une valeur numérique correcte";
        QTest::addRow("negative delay")
            << "EdDelay"
            << "-0.5" << int(Qt::Key_Return) << false << Texts::delayRange;
        QTest::addRow("delay beyond the bound")
            << "EdDelay"
            << "1e4" << int(Qt::Key_Tab) << false << Texts::delayRange;
        QTest::addRow("delay too short to compute")
            << "EdDelay"
            << "1e-80" << int(Qt::Key_Tab) << false << Texts::delayTooShort;
        QTest::addRow("delay not a number")
            << "EdDelay"
            << "1 s" << int(Qt::Key_Tab) << true << "'1 s' n'est pas une valeur numérique correcte";
    }
    void refusedEntryChangesNothing() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(bool, conversion);
        QFETCH(QString, message);
        TForm1 &f = form();
        auto *edit = f.findChild<QLineEdit *>(box);
        const ParameterState before = StateOf(f);
        Type(edit, text);
        ForgetRuns();
        QTest::keyClick(edit, Qt::Key(key),
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0].kind, conversion ? MessageKind::Exception : MessageKind::Error);
        QCOMPARE(messages[0].text, message);
        QCOMPARE(f.focusWidget(), edit);
        QCOMPARE(edit->text(), text);
        QCOMPARE(StateOf(f), before);
        QCOMPARE(Runs(), 0);
    }

    void typedValueIsTheValueUsed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("nextPosition");
        QTest::addColumn<QString>("nextText");
        // Bounds 1 and 10: position p shows 1 + 0.009·p.
        QTest::addRow("between two grid steps") << "5.55" << 5.55 << 505 << 506 << "5.554";
        QTest::addRow("slider already there") << "1.01" << 1.01 << 1 << 2 << "1.018";
        QTest::addRow("the lower bound") << "1" << 1.0 << 0 << 1 << "1.009";
        QTest::addRow("the upper bound") << "10" << 10.0 << 1000 << 999 << "9.991";
    }
    void typedValueIsTheValueUsed() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(int, position);
        QFETCH(int, nextPosition);
        QFETCH(QString, nextText);
        TForm1 &f = form();
        Type(f.EdK, text);
        ForgetRuns();
        QTest::keyClick(f.EdK, Qt::Key_Tab);
        QCOMPARE(Runs(), 1);
        QCOMPARE(f.K.value, value); // the typed number itself, not the slider grid
        QCOMPARE(f.EdK->text(), text);
        QCOMPARE(f.ScrollBarK->value(), position);
        QVERIFY(f.K.syncText);

        f.ScrollBarK->setValue(nextPosition); // the next move writes the box again
        QCOMPARE(f.EdK->text(), nextText);
        QCOMPARE(Runs(), 2);
    }

    void boundMovesTheValue_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("startPosition");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("valueText");
        QTest::addColumn<int>("position");
        QTest::addRow("lower raised past the value") << "EdKmin"
                                                     << "3" << 1 << 3.0 << "3" << 0;
        QTest::addRow("upper lowered past the value") << "EdKmax"
                                                      << "4" << 1000 << 4.0 << "4" << 1000;
        QTest::addRow("upper raised") << "EdKmax"
                                      << "19" << 500 << 5.5 << "5.5" << 250;
        QTest::addRow("lower lowered") << "EdKmin"
                                       << "-8" << 500 << 5.5 << "5.5" << 750;
    }
    void boundMovesTheValue() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, startPosition);
        QFETCH(double, value);
        QFETCH(QString, valueText);
        QFETCH(int, position);
        TForm1 &f = form();
        f.ScrollBarK->setValue(startPosition);
        auto *edit = f.findChild<QLineEdit *>(box);
        Type(edit, text);
        ForgetRuns();
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(Runs(), 1);
        QCOMPARE(f.K.value, value);
        QCOMPARE(f.EdK->text(), valueText);
        QCOMPARE(f.ScrollBarK->value(), position);
        QCOMPARE(edit->text(), text); // bound boxes are never rewritten
        QVERIFY(messages.empty());
    }

    void sliderMovesRewriteTheValue() {
        TForm1 &f = form();
        ForgetRuns();
        for (int p = 0; p <= 1000; p += 125) {
            f.ScrollBarK->setValue(p);
            // 1 + 0.009·p in extended precision, then rounded once: within one ulp of 10.
            QVERIFY(std::abs(f.K.value - (1 + 0.009 * p)) < 4e-15);
            QCOMPARE(f.EdK->text(), FormatGeneral(f.K.value));
        }
        QCOMPARE(Runs(), 9);
        // A click on the slider's right arrow is one small step.
        QTest::mouseClick(f.ScrollBarK, Qt::LeftButton, {},
                          QPoint(f.ScrollBarK->width() - 4, f.ScrollBarK->height() / 2));
        QTRY_COMPARE(f.ScrollBarK->value(), 1000); // already at the end: nothing moves
        f.ScrollBarK->setValue(500);
        QTest::mouseClick(f.ScrollBarK, Qt::LeftButton, {},
                          QPoint(f.ScrollBarK->width() - 4, f.ScrollBarK->height() / 2));
        QCOMPARE(f.ScrollBarK->value(), 501);
        QCOMPARE(f.EdK->text(), QStringLiteral("5.509"));
        QCOMPARE(Runs(), 11);
    }

    // A drag shows one run a frame: the box follows every move, the curves the latest value by
    // the frame's end, and the release runs what still waits.
    void aDraggedHandleRunsOncePerFrame() {
        TForm1 &f = form();
        QScrollBar *bar = f.ScrollBarK;
        bar->setValue(500);
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        QPoint at =
            bar->style()
                ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar)
                .center();
        const auto shownY = [&] { return SamplesOf(program->Form2.Series1); };
        const auto drag = [&](int moves) {
            for (int i = 0; i < moves; ++i) {
                at.rx() += 2;
                QTest::mouseMove(bar, at);
                QCOMPARE(f.EdK->text(), FormatGeneral(f.K.value));
            }
        };
        QTest::qWait(40);
        ForgetRuns();
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        QVERIFY(bar->isSliderDown());
        QElapsedTimer clock;
        clock.start();
        drag(1);
        QCOMPARE(Runs(), 1); // after a pause, at once
        drag(5);
        if (clock.elapsed() < 10) // a machine that slow ends the frame before the moves do
            QCOMPARE(Runs(), 1);
        QTRY_VERIFY(Runs() >= 2);
        const auto paced = shownY();
        const int pacedRuns = Runs();
        f.Button2Click();
        QCOMPARE(shownY(), paced); // the run of the value the handle reached
        QTest::qWait(40);
        QCOMPARE(Runs(), pacedRuns + 1); // nothing left waiting
        drag(3);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
        const auto released = shownY(); // at once, not a frame later
        const int releasedRuns = Runs();
        f.Button2Click();
        QCOMPARE(shownY(), released);
        QVERIFY(released != paced);
        QTest::qWait(40);
        QCOMPARE(Runs(), releasedRuns + 1);
    }

    void typedValueAppliedBeforeTheSlider_data() {
        QTest::addColumn<bool>("wheel");
        QTest::addRow("click in the trough") << false;
        QTest::addRow("wheel") << true;
    }
    void typedValueAppliedBeforeTheSlider() {
        QFETCH(bool, wheel);
        TForm1 &f = form();
        Type(f.EdK, QStringLiteral("8"));
        ForgetRuns();
        if (wheel)
            Wheel(f.ScrollBarK, 120);
        else // left of the handle, past the arrow: one page down
            QTest::mouseClick(f.ScrollBarK, Qt::LeftButton, {},
                              QPoint(24, f.ScrollBarK->height() / 2));
        QCOMPARE(f.focusWidget(), f.ScrollBarK);
        // 8 placed the slider at 777; the slider then moved from there.
        const int moved = f.ScrollBarK->value();
        QCOMPARE(moved, wheel ? 780 : 677); // the wheel away from you raises the value
        QCOMPARE(Runs(), 2);
        QVERIFY(std::abs(f.K.value - (1 + 0.009 * moved)) < 1e-14);
        QCOMPARE(f.EdK->text(), FormatGeneral(f.K.value));
        QVERIFY(messages.empty());
    }

    void sliderKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("position");
        QTest::addRow("right: small step") << int(Qt::Key_Right) << 501;
        QTest::addRow("left: small step") << int(Qt::Key_Left) << 499;
        QTest::addRow("up: small step") << int(Qt::Key_Up) << 501;
        QTest::addRow("page up: large step") << int(Qt::Key_PageUp) << 600;
        QTest::addRow("page down: large step") << int(Qt::Key_PageDown) << 400;
        QTest::addRow("home") << int(Qt::Key_Home) << 0;
        QTest::addRow("end") << int(Qt::Key_End) << 1000;
    }
    void sliderKeys() {
        QFETCH(int, key);
        QFETCH(int, position);
        TForm1 &f = form();
        f.ScrollBarI->setValue(500);
        f.EdImin->setFocus();
        QTest::keyClick(f.EdImin, Qt::Key_Backtab, Qt::ShiftModifier); // to the slider before it
        QCOMPARE(f.focusWidget(), f.ScrollBarI);
        ForgetRuns();
        QTest::keyClick(f.ScrollBarI, Qt::Key(key));
        QCOMPARE(f.ScrollBarI->value(), position);
        QCOMPARE(Runs(), 1);
        QVERIFY(std::abs(f.wi.value - 0.01 * position) < 1e-14);
        QCOMPARE(f.EdI->text(), FormatGeneral(f.wi.value));
    }

    // Every way to start a run from the mouse leaves the box first: a refused bound stops it.
    void refusedBoundBlocksEveryPath_data() {
        QTest::addColumn<QString>("path");
        for (const char *path : {"slider", "wheel", "Simul", "check box", "Options..."})
            QTest::addRow("%s", path) << path;
    }
    void refusedBoundBlocksEveryPath() {
        QFETCH(QString, path);
        TForm1 &f = form();
        f.ScrollBarK->setValue(500);
        Type(f.EdKmax, QStringLiteral("0.5"));
        QTest::keyClick(f.EdKmax, Qt::Key_Tab);
        QCOMPARE(messages.size(), std::size_t(1));
        const ParameterState before = StateOf(f);
        bool dialogShown = false;
        QTimer closer; // an options dialog opened by mistake must not block the test
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<TFormOptions *>(QApplication::activeModalWidget())) {
                dialogShown = true;
                d->BtAnnuler->click();
            }
        });
        closer.start(10);
        ForgetRuns();
        if (path == "slider")
            QTest::mouseClick(f.ScrollBarK, Qt::LeftButton, {},
                              QPoint(24, f.ScrollBarK->height() / 2));
        else if (path == "wheel")
            Wheel(f.ScrollBarK, 120);
        else if (path == "Simul")
            Click(f.Button2);
        else if (path == "check box")
            Click(f.CBU);
        else
            Click(f.BtOpt);
        QTest::qWait(30);
        QCOMPARE(messages.size(), std::size_t(2)); // leaving the box refused it again
        QCOMPARE(messages[1].text, QStringLiteral("Borne inférieure au min. !"));
        QCOMPARE(f.focusWidget(), f.EdKmax);
        QCOMPARE(Runs(), 0);
        QCOMPARE(StateOf(f), before);
        QVERIFY(!f.CBU->isChecked());
        QVERIFY(!dialogShown);
    }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addRow("Simul") << "Button2";
        QTest::addRow("Quitter") << "Button1";
        QTest::addRow("Options...") << "BtOpt";
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, button);
        TForm1 &f = form();
        auto *pressed = f.findChild<QPushButton *>(button);
        int dialogResult = 0;
        QTimer::singleShot(50, [&] {
            if (auto *d = qobject_cast<TFormOptions *>(QApplication::activeModalWidget())) {
                QTest::keyClick(d->EdTmax, Qt::Key_Return); // Enter in the dialog is Ok
                dialogResult = d->result();
            }
        });
        pressed->setFocus();
        ForgetRuns();
        QTest::keyClick(pressed, Qt::Key_Return);
        if (pressed == f.Button1) {
            QVERIFY(!f.isVisible());
            QCOMPARE(Runs(), 0);
            return;
        }
        QVERIFY(f.isVisible());
        QCOMPARE(Runs(), 1);
        QCOMPARE(dialogResult, pressed == f.BtOpt ? 1 : 0);
    }

    void enterOnImprimerOpensThePrintDialog_data() {
        QTest::addColumn<int>("window");
        QTest::addRow("step response") << 2;
        QTest::addRow("Black") << 3;
        QTest::addRow("Bode") << 5;
        QTest::addRow("pole map") << 7;
    }
    void enterOnImprimerOpensThePrintDialog() {
        QFETCH(int, window);
        QTemporaryDir dir;
        PdfPrinterSeam seam(dir.filePath(QStringLiteral("chart.pdf")), false);
        QPushButton *print = window == 2   ? program->Form2.BtPrint
                             : window == 3 ? program->Form3.BtPrint
                             : window == 5 ? program->Form5.BtPrint
                                           : program->FormPoles.BtPrint;
        print->window()->show();
        print->setFocus();
        QTest::keyClick(print, Qt::Key_Return);
        QCOMPARE(seam.shown, 1);
    }

    void startUpFocusThenTheTabOrder() {
        Start();
        TForm1 &f = form();
        const std::vector<QWidget *> order = {
            f.ScrollBarK, f.EdKmin,         f.EdK,       f.EdKmax,
            f.ScrollBarI, f.EdImin,         f.EdI,       f.EdImax,
            f.ScrollBarD, f.EdDmin,         f.EdD,       f.EdDmax,
            f.EdN,        f.EdNum,          f.EdDen,     f.EdDelay,
            f.Button1,    f.Button2,        f.CBY,       f.CBU,
            f.CBE,        f.CbBode,         f.CbBlack,   f.CbPoles,
            f.CbNyquist,  f.CbRequirements, f.BtOpt,     f.Label3,
            f.Label8,     f.BtRealism,      f.ScrollBarK};
        for (QWidget *expected : order) {
            QCOMPARE(f.focusWidget(), expected);
            QTest::keyClick(expected, Qt::Key_Tab);
        }
        QVERIFY(messages.empty());
    }

    // Lists far past a line edit's usual 32 767 characters are held whole, then read or refused
    // with a message.
    void longPastedListIsHeldWhole_data() {
        QTest::addColumn<QString>("Tmax");
        QTest::addColumn<QString>("coefficient");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        const QString reduce = QStringLiteral(
            "\nRéduire l'ordre, ou, dans Options..., augmenter la période d'échantillonnage ou "
            "réduire la durée.");
        QTest::addRow("12 001 coefficients, 60 001 characters, under the defaults")
            << "30"
            << "1.25" << 12001
            << QStringLiteral("Ordre du procédé trop élevé pour 3\u00a0000 points de simulation "
                              "(au plus 3\u00a0665)") +
                   reduce;
        QTest::addRow("the same for a short run")
            << "0.01"
            << "1.25" << 12001
            << QStringLiteral("Ordre du procédé trop élevé (au plus 9\u00a0999)\nRéduire l'ordre "
                              "du dénominateur.");
        QTest::addRow("8 000 coefficients, 56 000 characters, for a short run")
            << "0.01"
            << "0.0001" << 8000 << QString();
    }
    void longPastedListIsHeldWhole() {
        QFETCH(QString, Tmax);
        QFETCH(QString, coefficient);
        QFETCH(int, count);
        QFETCH(QString, message);
        TForm1 &f = form();
        QCOMPARE(ConfirmOptions(Tmax, QStringLiteral("10")), 1);
        const QString list = (coefficient + u';').repeated(count - 1) + QLatin1Char('1');
        QVERIFY(list.size() > 50000);
        Paste(f.EdDen, list);
        QCOMPARE(f.EdDen->text(), list);
        ForgetRuns();
        QTest::keyClick(f.EdDen, Qt::Key_Return);
        if (message.isEmpty()) {
            QVERIFY(messages.empty());
            QCOMPARE(f.denominator.count, count);
            QCOMPARE(f.denominator[0], 1.0);
            QCOMPARE(f.denominator[count - 1], coefficient.toDouble());
            QCOMPARE(Runs(), 1);
            return;
        }
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0].text, message);
        QCOMPARE(f.denominator.count, 0); // as a list that does not read: no run will take it
        QCOMPARE(f.focusWidget(), f.EdDen);
        QCOMPARE(f.EdDen->text(), list); // the refused text stays for correcting
        QCOMPARE(Runs(), 0);
    }

    // The work of a run, samples × (order + 1), is bounded at both ends: the plant entry under
    // the settings, and the options' Ok under the plant.
    void workBound_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("Tmax");
        QTest::addColumn<QString>("dt");
        QTest::addColumn<bool>("plantFirst");
        QTest::addColumn<QString>("message");
        const QString plant = QStringLiteral(
            "Ordre du procédé trop élevé pour 1\u00a0000\u00a0000 points de simulation (au plus "
            "10)\nRéduire l'ordre, ou, dans Options..., augmenter la période d'échantillonnage ou "
            "réduire la durée.");
        const QString options =
            QStringLiteral("Trop de points de simulation pour un procédé d'ordre 11 (plus de "
                           "916\u00a0666)\nAugmenter la période d'échantillonnage ou réduire la "
                           "durée.");
        QTest::addRow("order 10 at 10⁶ samples, plant last") << 10 << "1000"
                                                             << "1" << false << "";
        QTest::addRow("order 11 at 10⁶ samples, plant last") << 11 << "1000"
                                                             << "1" << false << plant;
        QTest::addRow("order 10 at 10⁶ samples, options last") << 10 << "1000"
                                                               << "1" << true << "";
        QTest::addRow("order 11 at 10⁶ samples, options last") << 11 << "1000"
                                                               << "1" << true << options;
        QTest::addRow("order 11 at 916 666 samples, options last") << 11 << "916.666"
                                                                   << "1" << true << "";
        QTest::addRow("order 3665 under the defaults") << 3665 << "30"
                                                       << "10" << false << "";
    }
    void workBound() {
        QFETCH(int, order);
        QFETCH(QString, Tmax);
        QFETCH(QString, dt);
        QFETCH(bool, plantFirst);
        QFETCH(QString, message);
        TForm1 &f = form();
        f.CBY->setChecked(false); // the bound holds whatever is ticked; nothing needs to run
        const QString den = QStringLiteral("1") + QStringLiteral(";0").repeated(order - 1) +
                            QStringLiteral(";1"); // s^order + 1
        if (!plantFirst)
            QCOMPARE(ConfirmOptions(Tmax, dt), 1);
        Paste(f.EdDen, den);
        QTest::keyClick(f.EdDen, Qt::Key_Return);
        const SimulationSettings before = program->FormOptions.Settings();
        if (plantFirst) {
            QCOMPARE(f.denominator.count, order + 1);
            f.Button2->setFocus();
            QCOMPARE(ConfirmOptions(Tmax, dt), message.isEmpty() ? 1 : 0);
        }
        QCOMPARE(messages.size(), std::size_t(message.isEmpty() ? 0 : 1));
        if (message.isEmpty())
            return;
        QCOMPARE(messages[0].text, message);
        if (plantFirst) { // the settings stay; the plant too
            QCOMPARE(program->FormOptions.Settings().Tmax, before.Tmax);
            QCOMPARE(f.denominator.count, order + 1);
        } else {
            QCOMPARE(f.denominator.count, 0);
        }
    }

    // Every run an action causes counts toward the work bound, the plant's own response on the
    // step chart too, twice under a hidden plant (the identified model is checked against it
    // over as many samples). (s + 1)¹⁰ at 1 ms: 10⁶ samples for one run, 500 000 for two,
    // 333 333 for three. The file sets up the plant, the settings and the disturbance; no curve
    // is ticked, since the bound holds whatever is shown.
    void workBoundCountsThePlantsOwnResponse_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("Tmax");
        QTest::addColumn<bool>("disturbance");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("message");
        const QString over = Texts::plantWorkTooLarge;
        QTest::addRow("ticked, two runs of 600 000") << "tick" << 600.0 << false << false << over;
        QTest::addRow("typed while ticked") << "type" << 600.0 << false << false << over;
        QTest::addRow("opened while ticked") << "open" << 600.0 << false << false << over;
        QTest::addRow("options while ticked") << "options" << 600.0 << false << false << over;
        QTest::addRow("ticked beside a disturbance, three runs of 400 000")
            << "tick" << 400.0 << true << false << over;
        QTest::addRow("disturbance while ticked")
            << "disturbance" << 400.0 << false << false << over;
        QTest::addRow("ticked under a hidden plant, three runs of 400 000")
            << "tick" << 400.0 << false << true << over;
        QTest::addRow("hidden plant opened while ticked")
            << "open" << 400.0 << false << true << over;
        QTest::addRow("ticked, two runs of 500 000") << "tick" << 500.0 << false << false << "";
        QTest::addRow("typed beside a disturbance, three runs of 333 333")
            << "type" << 333.333 << true << false << "";
        QTest::addRow("hidden plant opened, three runs of 333 333")
            << "open" << 333.333 << false << true << "";
    }
    void workBoundCountsThePlantsOwnResponse() {
        QFETCH(QString, action);
        QFETCH(double, Tmax);
        QFETCH(bool, disturbance);
        QFETCH(bool, hidden);
        QFETCH(QString, message);
        TForm1 &f = form();
        TForm2 &step = program->Form2;
        const QString lag10 = QStringLiteral("1;10;45;120;210;252;210;120;45;10;1");
        Exercise ex;
        ex.denominator = action == "type" ? QStringLiteral("1") : lag10;
        ex.hidden = hidden;
        ex.plots = PlotSelection{false, false, false, false, false, false, false};
        ex.settings.Tmax = action == "options" ? 1.0 : Tmax;
        ex.settings.dt = 0.001;
        if (disturbance)
            ex.realism.disturbance = 0.5, ex.realism.disturbanceTime = 1;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("exercice.pid"));
        QVERIFY(WriteAll(path, WriteExercise(ex)));
        if (action == "open") {
            step.PlantAloneAction->setChecked(true);
        } else {
            QVERIFY(f.OpenExercise(path));
            if (action != "tick")
                step.PlantAloneAction->setChecked(true);
        }
        QVERIFY(messages.empty());
        ForgetRuns();

        if (action == "tick") {
            step.PlantAloneAction->trigger();
        } else if (action == "type") {
            Paste(f.EdDen, lag10);
            QTest::keyClick(f.EdDen, Qt::Key_Return);
        } else if (action == "open") {
            f.OpenExercise(path);
        } else if (action == "options") {
            f.Button2->setFocus();
            ConfirmOptions(QString::number(Tmax), QStringLiteral("1"));
        } else {
            TFormRealism &window = program->FormRealism;
            window.EdA->setText(QStringLiteral("0.5"));
            window.EditExit(window.EdA);
        }

        const bool accepted = message.isEmpty();
        QCOMPARE(messages.size(), std::size_t(accepted ? 0 : 1));
        if (!accepted)
            QVERIFY2(messages[0].text.contains(message), qPrintable(messages[0].text));
        // The options run on Annuler too, with the settings as they were.
        QCOMPARE(Runs(), accepted || action == "options" ? 1 : 0);
        const double horizon = program->FormOptions.Settings().Tmax;
        if (action == "tick") {
            QCOMPARE(step.PlantAloneAction->isChecked(), accepted);
            QCOMPARE(step.BroidaAction->isEnabled(), accepted);
        } else if (action == "type") {
            QCOMPARE(f.denominator.count, accepted ? 11 : 0);
        } else if (action == "open") {
            QCOMPARE(horizon, accepted ? Tmax : 30.0);
            QCOMPARE(f.denominator.count, accepted ? 11 : 1);
        } else if (action == "options") {
            QCOMPARE(horizon, accepted ? Tmax : 1.0);
        } else {
            QCOMPARE(program->FormRealism.Realism().disturbance, accepted ? 0.5 : 0.0);
        }
    }

    // "٫" (Arabic, Persian) cannot be read back by the number grammar: the boxes use ".".
    void decimalSeparatorBothWays_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("written");
        QTest::addRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "1.009";
        QTest::addRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << "1,009";
        QTest::addRow("ar_EG") << QLocale(QLocale::Arabic, QLocale::Egypt) << "1.009";
        QTest::addRow("fa_IR") << QLocale(QLocale::Persian, QLocale::Iran) << "1.009";
    }
    void decimalSeparatorBothWays() {
        QFETCH(QLocale, locale);
        QFETCH(QString, written);
        QLocale::setDefault(locale);
        Start();
        TForm1 &f = form();
        f.ScrollBarK->setValue(0);
        f.ScrollBarK->setValue(1);
        QCOMPARE(f.EdK->text(), written);
        // The program reads its own text back: leaving the box, or Ok in the options.
        f.EdK->setFocus();
        QTest::keyClick(f.EdK, Qt::Key_Tab);
        QVERIFY2(messages.empty(), messages.empty() ? "" : qPrintable(messages[0].text));
        QCOMPARE(f.K.value, 1.009);
        QCOMPARE(program->FormOptions.EdWmin->text(),
                 QString(written).replace("1.009", "0.01").replace("1,009", "0,01"));
        program->FormOptions.BtOkClick();
        QVERIFY(messages.empty());
        QCOMPARE(program->FormOptions.result(), 1);
    }

    // A run started while the stored plant cannot be simulated (from no box: a menu, a
    // shortcut): the windows still follow their boxes, and nothing of the earlier plant stays.
    void runWithARefusedPlantShowsNothingStale() {
        TForm1 &f = form();
        Type(f.EdDen, QStringLiteral("1;1")); // a plant with a pole, for a locus
        QTest::keyClick(f.EdDen, Qt::Key_Return);
        for (QCheckBox *box : {f.CBU, f.CBE, f.CbBode, f.CbBlack, f.CbPoles})
            Click(box);
        QVERIFY(!SamplesOf(program->Form2.Series1).empty() &&
                !SamplesOf(program->Form5.Series1).empty());
        QVERIFY(!program->FormPoles.Locus().branches.empty());
        QVERIFY(!program->Form2.Measures->text().isEmpty());
        QVERIFY(!program->Form5.PhaseMarks->marks().empty());
        Type(f.EdNum, QStringLiteral("1;0;0"));
        QTest::keyClick(f.EdNum, Qt::Key_Return);
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0].text, degreeMessage);

        f.CbBode->setChecked(false);
        ForgetRuns();
        f.Button2Click();
        QCOMPARE(Runs(), 1);
        QVERIFY(program->Form2.isVisible() && program->Form3.isVisible() &&
                program->FormPoles.isVisible());
        QVERIFY(!program->Form5.isVisible());
        QVERIFY(program->FormPoles.Locus().branches.empty());
        for (const QCPGraph *g : std::initializer_list<const QCPGraph *>{
                 program->Form2.Series1, program->Form2.Series2, program->Form2.Series3,
                 program->Form5.Series1, program->Form5.Series2})
            QVERIFY(SamplesOf(g).empty());
        QCOMPARE(program->Form3.Series1->dataCount(), 0);
        QCOMPARE(program->Form3.Series2->dataCount(), 1); // the critical point
        QVERIFY(program->Form2.Measures->text().isEmpty());
        QVERIFY(program->Form3.Notes->text().isEmpty());
        QVERIFY(program->Form3.MarginMarks->marks().empty());
        QVERIFY(program->Form5.GainMarks->marks().empty());
        QVERIFY(program->Form5.PhaseMarks->marks().empty());

        // A valid plant brings everything back.
        Type(f.EdNum, QStringLiteral("1"));
        QTest::keyClick(f.EdNum, Qt::Key_Return);
        QCOMPARE(SamplesOf(program->Form2.Series1).size(), std::size_t(3002));
        QVERIFY(!program->Form2.Measures->text().isEmpty());
        QCOMPARE(program->Form3.Series1->dataCount(), 200);
    }

    void typingN() {
        TForm1 &f = form();
        Type(f.EdN, QStringLiteral("3"));
        QCOMPARE(f.N, 3.0);
        ForgetRuns();
        QTest::keyClick(f.EdN, Qt::Key_Backspace); // a run with "3", then the box is empty
        QCOMPARE(Runs(), 1);
        QCOMPARE(f.EdN->text(), QString());
        QCOMPARE(f.N, 0.0);

        QTest::keyClicks(f.EdN, QStringLiteral("3"));
        ForgetRuns();
        QTest::keyClick(f.EdN, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f.EdN, QStringLiteral("-"));
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0].kind, MessageKind::Exception);
        QCOMPARE(messages[0].text, QStringLiteral("'-' n'est pas une valeur numérique correcte"));
        QCOMPARE(f.N, 3.0);
        QCOMPARE(f.focusWidget(), f.EdN);
        const int beforeDigit = Runs();

        QTest::keyClicks(f.EdN, QStringLiteral("5")); // reads "-" again: no run for this key
        QCOMPARE(messages.size(), std::size_t(2));
        QCOMPARE(Runs(), beforeDigit);
        QCOMPARE(f.N, -5.0);
        QTest::keyClick(f.EdN, Qt::Key_Return);
        QCOMPARE(Runs(), beforeDigit + 1);
        QCOMPARE(messages.size(), std::size_t(2));
    }

    void degreeMessageOnEveryExit() {
        TForm1 &f = form();
        Type(f.EdNum, QStringLiteral("1;0"));
        ForgetRuns();
        QTest::keyClick(f.EdNum, Qt::Key_Tab);
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0].text, degreeMessage);
        QCOMPARE(f.numerator.count, 2); // kept, although refused
        QCOMPARE(f.focusWidget(), f.EdNum);
        QTest::keyClick(f.EdNum, Qt::Key_Tab);
        Click(f.EdDen);
        QCOMPARE(messages.size(), std::size_t(3));
        QCOMPARE(f.focusWidget(), f.EdNum);
        QCOMPARE(Runs(), 0);

        // The click leaves EdNum first; refused again, the click is lost.
        Click(f.Button2);
        QCOMPARE(Runs(), 0);
        QCOMPARE(messages.size(), std::size_t(4));
        QVERIFY(!program->Form2.isVisible());

        Type(f.EdNum, QStringLiteral("2"));
        QTest::keyClick(f.EdNum, Qt::Key_Tab);
        QCOMPARE(messages.size(), std::size_t(4));
        QCOMPARE(f.numerator.count, 1);
        QVERIFY(program->Form2.isVisible());
    }

    void realMessageBoxTakingTheFocusIsNoExit() {
        SetMessageHook({});
        TForm1 &f = form();
        Type(f.EdNum, QStringLiteral("1;0"));
        int boxes = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++boxes;
                box->accept();
            }
        });
        closer.start(20);
        QTest::keyClick(f.EdNum, Qt::Key_Tab);
        QTest::qWait(300);
        QCOMPARE(boxes, 1);
        QCOMPARE(f.focusWidget(), f.EdNum);
        QCOMPARE(f.numerator.count, 2);
    }

    void clickThatLeftARefusedBoxIsLost() {
        SetMessageHook({});
        TForm1 &f = form();
        Type(f.EdK, QStringLiteral("20"));
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                QTest::mouseRelease(box, Qt::LeftButton); // the click ends on the message box
                box->accept();
            }
        });
        closer.start(20);
        ForgetRuns();
        QTest::mouseClick(f.Button2, Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY(!f.Button2->isDown());
        QCOMPARE(Runs(), 0);
        QCOMPARE(f.focusWidget(), f.EdK);
    }

    void enterThenTabRunsTwice() {
        TForm1 &f = form();
        Type(f.EdDen, QStringLiteral("1;1"));
        ForgetRuns();
        QTest::keyClick(f.EdDen, Qt::Key_Enter);
        QCOMPARE(Runs(), 1);
        QCOMPARE(f.focusWidget(), f.EdDen);
        QTest::keyClick(f.EdDen, Qt::Key_Tab);
        QCOMPARE(Runs(), 2);
        QCOMPARE(f.denominator.count, 2);
    }

    void normalisationErrorLeavesEverythingAsItWas() {
        TForm1 &f = form();
        Click(f.CbBode);
        const Points y = PointsOf(program->Form2.Series1);
        const Points gain = PointsOf(program->Form5.Series1);
        // K = 1, G = 1/(-1): the closed loop's denominator 1·(-1) + 1·1 is zero.
        Type(f.EdDen, QStringLiteral("-1"));
        f.CbBode->setChecked(false);
        QTest::keyClick(f.EdDen, Qt::Key_Return);
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0].kind, MessageKind::Exception);
        QCOMPARE(messages[0].text, QStringLiteral("Division par zéro"));
        QVERIFY(program->Form2.isVisible() && program->Form5.isVisible());
        QCOMPARE(PointsOf(program->Form2.Series1), y);
        QCOMPARE(PointsOf(program->Form5.Series1), gain);
    }

    void unstableLoopDrawsUpToTheOverflow() {
        TForm1 &f = form();
        Click(f.CbBode);
        const Points gain = PointsOf(program->Form5.Series1);
        // Y/R = 1/(s - 49) leaves the double range near t = 709/49 ≈ 14.5 s.
        Type(f.EdDen, QStringLiteral("1;-50"));
        f.CbBode->setChecked(false);
        QTest::keyClick(f.EdDen, Qt::Key_Return);
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0].text, QStringLiteral("Dépassement de capacité en virgule flottante"));
        const Points y = PointsOf(program->Form2.Series1);
        QVERIFY(program->Form2.isVisible());
        QVERIFY(y.x.size() > 1000 && y.x.size() < 2000);
        QVERIFY(std::isfinite(y.y.back()) && y.y.back() > 1e300);
        QVERIFY(y.x.back() > 14 && y.x.back() < 15);
        // The frequency stage did not run: Bode neither refreshed nor hidden.
        QVERIFY(program->Form5.isVisible());
        QCOMPARE(PointsOf(program->Form5.Series1), gain);
    }

    void openLoopOverflowLeavesTheFrequencyWindowsAlone() {
        TForm1 &f = form();
        Click(f.CbBode);
        Click(f.CBY); // Bode alone
        Type(f.EdK, QStringLiteral("2"));
        QTest::keyClick(f.EdK, Qt::Key_Tab);
        QVERIFY(messages.empty());
        const Points gain = PointsOf(program->Form5.Series1);
        QVERIFY(!gain.x.empty());
        // K·1.7e308 leaves the double range in the open loop's numerator.
        Type(f.EdNum, QStringLiteral("1.7e308"));
        QTest::keyClick(f.EdNum, Qt::Key_Return);
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0].text, QStringLiteral("Dépassement de capacité en virgule flottante"));
        QVERIFY(program->Form5.isVisible() && !program->Form3.isVisible());
        QCOMPARE(PointsOf(program->Form5.Series1), gain);
    }

    void laplaceSymbolToggle() {
        TForm1 &f = form();
        const QRect formula(8, 461, 233, 75);
        const QImage withS = f.grab(formula).toImage();
        ForgetRuns();
        Click(f.Label3);
        QCOMPARE(f.symbol, LaplaceSymbol::p);
        QVERIFY(f.PIDp->isVisible() && !f.PIDs->isVisible());
        // "+1 over +1" has no letter; a first-degree denominator shows it.
        QVERIFY(f.grab(formula).toImage() == withS);
        Type(f.EdDen, QStringLiteral("1;1"));
        QTest::keyClick(f.EdDen, Qt::Key_Return);
        const QImage withP = f.grab(formula).toImage();
        Click(f.Label3);
        QCOMPARE(f.symbol, LaplaceSymbol::s);
        QVERIFY(f.PIDs->isVisible() && !f.PIDp->isVisible());
        QVERIFY(f.grab(formula).toImage() != withP);
        QCOMPARE(Runs(), 1); // the Enter; the toggles run nothing
    }

    void fractionBarSpansTheLongerPolynomial() {
        TForm1 &f = form();
        // The fraction hangs under the plant's group box.
        const int under = f.GroupBox4->geometry().top() + f.GroupBox4->height();
        const auto barEnd = [&] {
            const QImage image = f.grab().toImage();
            int end = 0;
            for (int x = 8; x < 366; ++x)
                if (image.pixelColor(x, under + 31) == QColor(0, 0, 255))
                    end = x;
            return end;
        };
        const auto rightmostBlue = [&](int top, int bottom) {
            const QImage image = f.grab().toImage();
            int end = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = 8; x < 366; ++x)
                    if (image.pixelColor(x, y).blue() > 128 && image.pixelColor(x, y).red() < 128)
                        end = std::max(end, x);
            return end;
        };
        const int plusOne = barEnd();
        QVERIFY(plusOne > 12);
        QVERIFY(std::abs(rightmostBlue(under + 33, under + 49) - plusOne) <= 2);
        Type(f.EdDen, QStringLiteral("1;2;3"));
        QTest::keyClick(f.EdDen, Qt::Key_Return);
        const int longer = barEnd();
        QVERIFY(longer > plusOne + 30);
        QVERIFY(std::abs(rightmostBlue(under + 33, under + 49) - longer) <= 2);
    }

    // A delay typed runs the loop behind it: the step response waits τ, the formula gains its
    // factor after the bar, the captions name it; 0 takes it all back.
    void typedDelayRunsAndShowsItsFactor() {
        TForm1 &f = form();
        const auto rightmostBlue = [&] {
            const QImage image = f.grab().toImage();
            int end = 0;
            for (int y = 462; y < 520; ++y)
                for (int x = 8; x < 240; ++x)
                    if (image.pixelColor(x, y).blue() > 128 && image.pixelColor(x, y).red() < 128)
                        end = std::max(end, x);
            return end;
        };
        Click(f.CbPoles);
        const QString pade = QStringLiteral("Retard approché par Padé d'ordre 4");
        QVERIFY(!program->FormPoles.Notes->text().contains(pade));
        const int without = rightmostBlue();
        Type(f.EdDelay, QStringLiteral("0.5"));
        ForgetRuns();
        QTest::keyClick(f.EdDelay, Qt::Key_Return);
        QCOMPARE(Runs(), 1);
        QVERIFY(messages.empty());
        QCOMPARE(f.delay, 0.5);
        QVERIFY(rightmostBlue() > without + 20);
        QVERIFY(f.LoopText().contains(QStringLiteral("1 / 1 · e^(−0.5·s)")));
        QVERIFY(program->FormPoles.Notes->text().contains(pade));
        const auto y = SamplesOf(program->Form2.Series1);
        QVERIFY(y.size() > 51);
        QCOMPARE(y[50].second, 0.0); // t = 0.49 s, after the edge's two samples at 0
        QCOMPARE(y[51].second, 1.0); // G = 1: the first command, τ later
        // Drawn with the coefficients' six digits, a proposed model's τ stays inside the frame.
        const auto fraction = [&] { return f.grab(f.FractionArea()).toImage(); };
        Type(f.EdDelay, QStringLiteral("1.09566"));
        QTest::keyClick(f.EdDelay, Qt::Key_Return);
        const QImage six = fraction();
        Type(f.EdDelay, QStringLiteral("1.09566337469179"));
        QTest::keyClick(f.EdDelay, Qt::Key_Return);
        QCOMPARE(f.delay, 1.09566337469179);
        QCOMPARE(fraction(), six);
        Type(f.EdDelay, QStringLiteral("0"));
        QTest::keyClick(f.EdDelay, Qt::Key_Tab);
        QCOMPARE(f.delay, 0.0);
        QCOMPARE(rightmostBlue(), without);
        QVERIFY(!program->FormPoles.Notes->text().contains(pade));
        QVERIFY(SamplesOf(program->Form2.Series1)[50].second > 0.0);
    }

    // "s/p" and "@" reached by Tab answer Space and Enter as a button does; F1 is "@" too.
    void labelsByKeyboard_data() {
        QTest::addColumn<int>("tabsFromOptions");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("toggles");
        QTest::addRow("s/p, Space") << 1 << int(Qt::Key_Space) << true;
        QTest::addRow("s/p, Enter") << 1 << int(Qt::Key_Return) << true;
        QTest::addRow("@, Space") << 2 << int(Qt::Key_Space) << false;
        QTest::addRow("@, keypad Enter") << 2 << int(Qt::Key_Enter) << false;
        QTest::addRow("F1 from a box") << -1 << int(Qt::Key_F1) << false;
    }
    void labelsByKeyboard() {
        QFETCH(int, tabsFromOptions);
        QFETCH(int, key);
        QFETCH(bool, toggles);
        TForm1 &f = form();
        QWidget *at = f.EdK;
        at->setFocus();
        if (tabsFromOptions >= 0) {
            f.BtOpt->setFocus();
            for (int tab = 0; tab < tabsFromOptions; ++tab)
                QTest::keyClick(f.focusWidget(), Qt::Key_Tab);
            at = f.focusWidget();
            QCOMPARE(at, tabsFromOptions == 1 ? f.Label3 : f.Label8);
        }
        ForgetRuns();
        QTest::keyClick(at, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(f.symbol, toggles ? LaplaceSymbol::p : LaplaceSymbol::s);
        QCOMPARE(program->Form4.isVisible(), !toggles);
        QCOMPARE(Runs(), 0);
        QVERIFY(messages.empty());
    }

    // A long fraction keeps to its place left of "Tracés" and above the buttons: smaller, then
    // wrapped, then cut with "…", while an ordinary one is drawn as ever.
    void longFractionFits_data() {
        QTest::addColumn<QString>("den");
        QTest::addColumn<bool>("smaller");
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<bool>("cut");
        QString s10 = QStringLiteral("1");
        for (int i = 1; i <= 10; ++i)
            s10 += QStringLiteral(";2.5");
        QString s40 = QStringLiteral("1");
        for (int i = 1; i <= 40; ++i)
            s40 += QStringLiteral(";1234.5");
        QTest::addRow("(s+1)^3, as ever") << "1;3;3;1" << false << false << false;
        QTest::addRow("(s+1)^8, smaller") << "1;8;28;56;70;56;28;8;1" << true << false << false;
        QTest::addRow("degree 10, wrapped") << s10 << true << true << false;
        QTest::addRow("degree 40, cut") << s40 << true << true << true;
    }
    void longFractionFits() {
        QFETCH(QString, den);
        QFETCH(bool, smaller);
        QFETCH(bool, wrapped);
        QFETCH(bool, cut);
        TForm1 &f = form();
        Click(f.CBY); // no run: any list will do, stable or not
        Type(f.EdDen, den);
        QTest::keyClick(f.EdDen, Qt::Key_Return);
        QVERIFY2(messages.empty(), messages.empty() ? "" : qPrintable(messages.front().text));
        const FractionLayout layout = f.LayOutFraction();
        QCOMPARE(layout.pointSize < 10, smaller);
        QCOMPARE(layout.denominator.size() > 1, wrapped);
        QCOMPARE(layout.cut, cut);
        QString drawn;
        for (const auto &line : layout.denominator)
            drawn += Encode(line);
        const QString whole = Encode(PolynomialPieces(f.denominator, QLatin1Char('s')));
        if (cut)
            QVERIFY(drawn.endsWith(QStringLiteral("…")) && whole.startsWith(drawn.chopped(1)));
        else
            QCOMPARE(drawn, whole);
        // With "Tracés" out of the way, no ink of the fraction where it stands, nor lower than
        // the place given to it.
        f.GroupBox5->hide();
        const QImage image = f.grab().toImage();
        f.GroupBox5->show();
        const QRect area = f.FractionArea();
        QVERIFY(area.right() < f.GroupBox5->geometry().left());
        int right = 0, bottom = 0;
        for (int y = area.top(); y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y);
                    c.blue() > 128 && c.red() < 100 && c.green() < 100)
                    right = std::max(right, x), bottom = std::max(bottom, y);
        QVERIFY2(right <= area.right() && bottom <= area.bottom(),
                 qPrintable(QStringLiteral("ink to %1, %2").arg(right).arg(bottom)));
    }

    void polynomialPieces_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("frenchLocale");
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<QString>("drawn");
        QTest::addRow("start-up") << "1" << false << QChar('s') << "+1";
        QTest::addRow("unit leading coefficient") << "1;2;3" << false << QChar('s') << "+s^2+2·s+3";
        QTest::addRow("zero terms") << "-1;0;0" << false << QChar('s') << "-1·s^2+0";
        QTest::addRow("point") << "0.5" << false << QChar('s') << "+0.5";
        QTest::addRow("comma under French settings") << "0,5" << true << QChar('s') << "+0.5";
        QTest::addRow("small") << "1e-05;1" << false << QChar('p') << "+1E-05·p+1";
        QTest::addRow("six digits") << "1234567" << false << QChar('s') << "+1.23457E+06";
        QTest::addRow("two-digit exponent")
            << "1;0;0;0;0;0;0;0;0;0;0;-2.5" << false << QChar('s') << "+s^11-2.5";
    }
    void polynomialPieces() {
        QFETCH(QString, text);
        QFETCH(bool, frenchLocale);
        QFETCH(QChar, letter);
        QFETCH(QString, drawn);
        if (frenchLocale)
            QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        const Polynomial p = Read(text);
        QVERIFY(p.count > 0);
        QCOMPARE(Encode(PolynomialPieces(p, letter)), drawn);
    }

    void optionsDialogThenRun_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addRow("Ok") << true;
        QTest::addRow("Annuler") << false;
    }
    void optionsDialogThenRun() {
        QFETCH(bool, confirm);
        TForm1 &f = form();
        int result = -1;
        QTimer::singleShot(50, [&] {
            auto *dialog = qobject_cast<TFormOptions *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            if (confirm)
                dialog->BtOk->click();
            else
                dialog->BtAnnuler->click();
            result = dialog->result();
        });
        ForgetRuns();
        Click(f.BtOpt);
        QCOMPARE(result, confirm ? 1 : 2);
        QCOMPARE(Runs(), 1);
        QVERIFY(program->Form2.isVisible());
    }

    void informationWindows() {
        TForm1 &f = form();
        Click(f.Label8);
        QVERIFY(program->Form4.isVisible());
        Click(f.Label8);
        QVERIFY(program->Form4.isVisible());

        for (int click = 1; click <= 10; ++click) {
            Click(f.LbNop);
            QCOMPARE(program->Form6.isVisible(), click % 5 == 0);
            program->Form6.hide();
        }
        QVERIFY(program->Form6.Memo1->toPlainText().startsWith(
            QStringLiteral("Bonjour,\nsi vous êtes arrivés ici, c'est sûrement que vous vous "
                           "ennuyez...\nvoici donc de quoi passer le temps :\n")));
        QCOMPARE(Runs(), 0);
    }

    // ωd = 0 with N ≠ 0 is the form's limit K·(1 + N + ωi/s): the window says so under the ωd
    // slider, in a place of its own, for as long as it holds.
    void derivativeBranchAsGainNIsShown_data() {
        QTest::addColumn<QStringList>("steps"); // box=text typed then Enter, "ωd slider=p", "s/p"
        QTest::addColumn<QString>("shown");     // empty: hidden
        const QString gainN = QStringLiteral(
            "ωd = 0 : la branche dérivée devient le gain N,\nC(%1) = K·(1 + N + ωi/%1)");
        QTest::addRow("start-up, N = 0") << QStringList() << QString();
        QTest::addRow("N typed while ωd = 0") << QStringList{"EdN=10"} << gainN.arg(QChar(u's'));
        QTest::addRow("in p") << QStringList{"EdN=10", "s/p"} << gainN.arg(QChar(u'p'));
        QTest::addRow("ωd above 0") << QStringList{"EdN=10", "EdD=2"} << QString();
        QTest::addRow("ωd dragged back to 0")
            << QStringList{"EdN=10", "EdD=2", "ωd slider=0"} << gainN.arg(QChar(u's'));
        QTest::addRow("N back to 0") << QStringList{"EdN=10", "EdN=0"} << QString();
    }
    void derivativeBranchAsGainNIsShown() {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        TForm1 &f = form();
        for (const QString &step : steps) {
            if (step == QStringLiteral("s/p")) {
                f.Label3Click();
            } else if (step.startsWith(QStringLiteral("ωd slider="))) {
                f.ScrollBarD->setValue(step.section(u'=', 1).toInt());
            } else {
                QLineEdit *box = f.findChild<QLineEdit *>(step.section(u'=', 0, 0));
                QVERIFY(box);
                Type(box, step.section(u'=', 1));
                QTest::keyClick(box, Qt::Key_Return);
            }
        }
        QVERIFY(messages.empty());
        const QLabel *label = f.LbEffectiveCorrector;
        QCOMPARE(label->isVisible(), !shown.isEmpty());
        if (shown.isEmpty())
            return;
        QCOMPARE(label->text(), shown);
        // In the ωd group, over none of its controls, its text whole.
        QVERIFY(f.GroupBox3->contentsRect().contains(label->geometry()));
        for (const QWidget *other : f.GroupBox3->findChildren<QWidget *>())
            if (other != label)
                QVERIFY2(!other->geometry().intersects(label->geometry()),
                         qPrintable(other->objectName()));
        const QRect text = label->fontMetrics().boundingRect(label->rect(), 0, label->text());
        QVERIFY2(label->rect().contains(text),
                 qPrintable(QStringLiteral("%1×%2").arg(text.width()).arg(text.height())));
    }
};

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    SetUpApplication(app);
    Unit1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "Unit1_t.moc"
