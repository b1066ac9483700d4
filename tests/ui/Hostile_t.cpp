// Texts that are no number, typed or pasted into every number box of the main window and of the
// options dialog, then confirmed the way a user does: each is refused with its message, leaves
// the model as it was and runs nothing.
#include "AppSetup.h"
#include "Messages.h"
#include "Program.h"
#include "SamplesOf.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unitoptions.h"
#include "charts/ChartSeries.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

struct Shown {
    MessageKind kind;
    QString text;
    bool operator==(const Shown &) const = default;
};

struct Hostile {
    const char *name;
    QString text;
    bool typed; // key by key; otherwise pasted (setText)
};

// Typing a long text key by key would take minutes: those are pasted.
const std::vector<Hostile> &HostileTexts() {
    static const std::vector<Hostile> texts = {
        {"empty", QString(), true},
        {"spaces", QStringLiteral("   "), true},
        {"1e99999", QStringLiteral("1e99999"), true},
        {"nan", QStringLiteral("nan"), true},
        {"inf", QStringLiteral("inf"), true},
        {"0x10", QStringLiteral("0x10"), true},
        {"100000 digits", QString(100000, QLatin1Char('7')), false},
        {"100000 characters", QStringLiteral("7 ").repeated(50000), false},
        {"e acute", QStringLiteral("é"), true},
        {"fullwidth 5", QStringLiteral("５"), true},
        {"one half", QStringLiteral("½"), true},
        {"emoji", QStringLiteral("😀"), true},
    };
    return texts;
}

// The model of the main window and what the runs left in the result windows.
struct MainState {
    std::vector<double> model;
    std::vector<int> positions;
    std::vector<bool> syncText;
    std::vector<double> numerator, denominator;
    char symbol;
    std::vector<bool> visible;
    std::vector<int> points;
    bool operator==(const MainState &) const = default;
};

std::vector<double> Coefficients(const Polynomial &p) {
    return p.count ? std::vector<double>(p.data(), p.data() + p.count) : std::vector<double>();
}

MainState StateOf(const Program &p) {
    const TForm1 &f = p.Form1;
    return {{f.K.value, f.K.lower, f.K.upper, f.wi.value, f.wi.lower, f.wi.upper, f.wd.value,
             f.wd.lower, f.wd.upper, f.N, f.Tmax, f.dt},
            {f.ScrollBarK->value(), f.ScrollBarI->value(), f.ScrollBarD->value()},
            {f.K.syncText, f.wi.syncText, f.wd.syncText},
            Coefficients(f.numerator),
            Coefficients(f.denominator),
            char(f.symbol),
            {p.Form2.isVisible(), p.Form3.isVisible(), p.Form5.isVisible()},
            {int(SeriesSamples(p.Form2.Series1).size()), p.Form3.Series1->dataCount(),
             p.Form5.Series1->dataCount()}};
}

bool operator==(const SimulationSettings &a, const SimulationSettings &b) {
    return a.wmin == b.wmin && a.wmax == b.wmax && a.pointCount == b.pointCount &&
           a.Tmax == b.Tmax && a.dt == b.dt;
}

// What the box holds once the text is in: a number box keeps its first 32767 characters, a plant
// box all of them.
QString Held(const QLineEdit *box, const QString &text) {
    return text.left(box->maxLength());
}

// The conversion error quotes the box's text: a long one by its first 64 characters and "…".
Shown ConversionError(const QString &held) {
    const QString quote = held.size() <= 64 ? held : held.left(64) + QStringLiteral("…");
    return {MessageKind::Exception,
            QStringLiteral("'%1' n'est pas une valeur numérique correcte").arg(quote)};
}

const QStringList mainBoxes = {"EdKmin", "EdK", "EdKmax", "EdImin", "EdI",   "EdImax",
                               "EdDmin", "EdD", "EdDmax", "EdN",    "EdNum", "EdDen"};
const QStringList optionBoxes = {"EdTmax", "EdDt", "EdWmin", "EdWmax", "EdNbp"};
} // namespace

class HostileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;
    std::vector<Shown> shown;
    std::unique_ptr<QSignalSpy> runs;

    // Replaces the whole text, as a user does by selecting all and typing, or by pasting.
    void Enter(QLineEdit *box, const QString &text, bool typed) {
        box->setFocus();
        if (!typed) {
            box->setText(text);
            return;
        }
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        // One key per character, as a keyboard or an input method sends it: no key code beyond
        // ASCII, an emoji in one event.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype n = text.at(i).isHighSurrogate() ? 2 : 1;
            const QString character = text.mid(i, n);
            i += n - 1;
            if (character.at(0).unicode() < 128)
                QTest::keyClick(box, character.at(0).toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, character, {});
        }
    }

private slots:
    void initTestCase() {
        SetMessageHook([this](MessageKind k, const QString &, const QString &t) {
            shown.push_back({k, t});
        });
    }
    void cleanupTestCase() { SetMessageHook({}); }

    void init() {
        program = std::make_unique<Program>();
        TForm1 &f = program->Form1;
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // Something to lose: N set, and curves in the step-response window.
        f.EdN->setText(QStringLiteral("2"));
        f.Button2->click();
        QVERIFY(program->Form2.isVisible());
        shown.clear();
        runs = std::make_unique<QSignalSpy>(&f, &TForm1::runStarted);
    }
    void cleanup() {
        runs.reset();
        program.reset();
    }

    void mainWindowBoxes_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("key"); // confirms the entry
        for (const QString &box : mainBoxes) {
            int i = 0;
            for (const Hostile &h : HostileTexts()) {
                // N has no exit: Enter is its only confirmation. The others take both, in turn.
                const Qt::Key key = box == "EdN" || i++ % 2 ? Qt::Key_Return : Qt::Key_Tab;
                // Typing into N runs the simulation on each key, with the text before it.
                const bool typed = h.typed && box != "EdN";
                QTest::addRow("%s: %s", qPrintable(box), h.name)
                    << box << h.text << typed << int(key);
            }
        }
    }
    void mainWindowBoxes() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(bool, typed);
        QFETCH(int, key);
        TForm1 &f = program->Form1;
        auto *edit = f.findChild<QLineEdit *>(box);
        QVERIFY(edit);
        MainState expected = StateOf(*program);
        const bool plant = box == "EdNum" || box == "EdDen";
        const bool blank = text.trimmed().isEmpty();

        Enter(edit, text, typed);
        QCOMPARE(edit->text(), Held(edit, text));
        QTest::keyClick(edit, Qt::Key(key));

        std::vector<Shown> messages;
        int expectedRuns = 0;
        if (plant) {
            // A refused list leaves its polynomial empty.
            (box == "EdNum" ? expected.numerator : expected.denominator).clear();
            messages = {{MessageKind::Error, QStringLiteral("Polynôme incorrect !")}};
        } else if (box == "EdN" && blank) {
            expected.model[9] = 0.0; // an empty N means no derivative filter term
            expectedRuns = 1;        // and Enter runs with it
        } else if (box == "EdN") {
            // Read on the change, and again on the key press of Enter.
            messages = {ConversionError(Held(edit, text)), ConversionError(Held(edit, text))};
        } else {
            messages = {ConversionError(Held(edit, text))};
        }
        QCOMPARE(shown, messages);
        QCOMPARE(int(runs->count()), expectedRuns);
        QCOMPARE(StateOf(*program), expected);
        QCOMPARE(f.focusWidget(), edit);
        QCOMPARE(edit->text(), Held(edit, text)); // the refused text stays for correcting
    }

    void optionFields_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed");
        for (const QString &box : optionBoxes)
            for (const Hostile &h : HostileTexts())
                QTest::addRow("%s: %s", qPrintable(box), h.name) << box << h.text << h.typed;
    }
    void optionFields() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(bool, typed);
        TFormOptions &d = program->FormOptions;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto *edit = d.findChild<QLineEdit *>(box);
        QVERIFY(edit);
        const SimulationSettings before = d.Settings();
        const MainState main = StateOf(*program);
        QStringList others;
        for (const QString &name : optionBoxes)
            if (name != box)
                others << d.findChild<QLineEdit *>(name)->text();

        Enter(edit, text, typed);
        QCOMPARE(edit->text(), Held(edit, text));
        QTest::mouseClick(d.BtOk, Qt::LeftButton);

        QCOMPARE(shown, std::vector<Shown>{ConversionError(Held(edit, text))});
        QVERIFY(d.Settings() == before);
        QVERIFY(d.isVisible());
        QCOMPARE(d.focusWidget(), edit);
        QCOMPARE(edit->text(), Held(edit, text));
        QStringList after;
        for (const QString &name : optionBoxes)
            if (name != box)
                after << d.findChild<QLineEdit *>(name)->text();
        QCOMPARE(after, others);
        QCOMPARE(int(runs->count()), 0);
        QCOMPARE(StateOf(*program), main);
    }
};

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    SetUpApplication(app);
    HostileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Hostile_t.moc"
