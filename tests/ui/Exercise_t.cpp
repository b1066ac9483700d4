#include "AppSetup.h"
#include "FileBytes.h"
#include "Messages.h"
#include "NumberText.h"
#include "Program.h"
#include "RunBudget.h"
#include "SamplesOf.h"
#include "charts/AidTextBlock.h"
#include "files/CommandLine.h"
#include "files/Exercise.h"
#include "files/FileCommands.h"
#include "files/InputRules.h"

#include <QComboBox>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>

namespace {
// Every field an exercise carries, as the user sees it and as the model holds it, by name.
using StateTable = QList<QPair<QString, QString>>;

QString Exact(double v) {
    return QString::number(v, 'g', 17);
}

QString Coefficients(const Polynomial &p) {
    QStringList out;
    for (int i = p.count - 1; i >= 0; --i)
        out << Exact(p[i]);
    return out.join(u';');
}

StateTable StateOf(const Program &p) {
    const TForm1 &f = p.Form1;
    StateTable t;
    const auto add = [&t](const QString &name, const QString &value) { t.append({name, value}); };
    add(QStringLiteral("EdNum"), f.EdNum->text());
    add(QStringLiteral("EdDen"), f.EdDen->text());
    add(QStringLiteral("numerator"), Coefficients(f.numerator));
    add(QStringLiteral("denominator"), Coefficients(f.denominator));
    add(QStringLiteral("symbol"), QString(QLatin1Char(char(f.symbol))));
    add(QStringLiteral("delay"), Exact(f.delay) + u'|' + f.EdDelay->text());
    add(QStringLiteral("PIDp shown"), QString::number(f.PIDp->isVisibleTo(&p.Form1)));
    const struct {
        const char *name;
        const BoundedParameter &value;
        QLineEdit *lower, *edit, *upper;
        QScrollBar *slider;
    } rows[] = {{"K", f.K, f.EdKmin, f.EdK, f.EdKmax, f.ScrollBarK},
                {"wi", f.wi, f.EdImin, f.EdI, f.EdImax, f.ScrollBarI},
                {"wd", f.wd, f.EdDmin, f.EdD, f.EdDmax, f.ScrollBarD}};
    for (const auto &r : rows) {
        const QString n = QLatin1String(r.name);
        add(n + QStringLiteral(".value"), Exact(r.value.value));
        add(n + QStringLiteral(".lower"), Exact(r.value.lower));
        add(n + QStringLiteral(".upper"), Exact(r.value.upper));
        add(n + QStringLiteral(".syncText"), QString::number(r.value.syncText));
        add(n + QStringLiteral(" boxes"),
            r.lower->text() + u'|' + r.edit->text() + u'|' + r.upper->text());
        add(n + QStringLiteral(" slider"), QString::number(r.slider->value()));
    }
    add(QStringLiteral("N"), Exact(f.N));
    add(QStringLiteral("EdN"), f.EdN->text());
    for (const QCheckBox *box : {f.CBY, f.CBU, f.CBE, f.CbBode, f.CbBlack, f.CbPoles, f.CbNyquist})
        add(box->objectName(), QString::number(box->isChecked()));
    const SimulationSettings &s = p.FormOptions.Settings();
    add(QStringLiteral("Tmax"), Exact(s.Tmax));
    add(QStringLiteral("dt"), Exact(s.dt));
    add(QStringLiteral("wmin"), Exact(s.wmin));
    add(QStringLiteral("wmax"), Exact(s.wmax));
    add(QStringLiteral("pointCount"), QString::number(s.pointCount));
    const TFormOptions &o = p.FormOptions;
    add(QStringLiteral("option boxes"),
        QStringList{o.EdTmax->text(), o.EdDt->text(), o.EdWmin->text(), o.EdWmax->text(),
                    o.EdNbp->text()}
            .join(u'|'));
    const AidSettings &a = o.Aids();
    add(QStringLiteral("aids"), QStringLiteral("%1%2%3").arg(a.metrics).arg(a.margins).arg(a.grid));
    add(QStringLiteral("aid boxes"), QStringLiteral("%1%2%3")
                                         .arg(o.CbMesures->isChecked())
                                         .arg(o.CbMarges->isChecked())
                                         .arg(o.CbAbaque->isChecked()));
    add(QStringLiteral("set point"),
        QStringLiteral("%1 %2").arg(int(o.SetPointChoice())).arg(o.CbConsigne->currentIndex()));
    const TFormRealism &w = p.FormRealism;
    const LoopRealism &r = w.Realism();
    add(QStringLiteral("realism"),
        QStringList{Exact(r.disturbance), Exact(r.disturbanceTime), Exact(r.noiseSigma),
                    QString::number(r.saturation), Exact(r.uMin), Exact(r.uMax),
                    QString::number(int(r.antiWindup)), QString::number(r.automaticTracking),
                    Exact(r.trackingTime), Exact(r.b), Exact(r.c)}
            .join(u'|'));
    QStringList boxes;
    for (const QLineEdit *box :
         {w.EdA, w.EdTd, w.EdSigma, w.EdUmin, w.EdUmax, w.EdTt, w.EdB, w.EdC})
        boxes << box->text();
    boxes << QString::number(w.CbSaturation->isChecked())
          << QString::number(w.CbTtAuto->isChecked())
          << QString::number(w.CbAntiWindup->currentIndex());
    add(QStringLiteral("realism boxes"), boxes.join(u'|'));
    return t;
}

// Lines the table differs on, for the failure message.
QString Differences(const StateTable &a, const StateTable &b) {
    QStringList out;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            out << QStringLiteral("%1: %2 / %3").arg(a[i].first, a[i].second, b[i].second);
    return out.join(u'\n');
}

std::vector<double> Samples(const QCPGraph *g) {
    std::vector<double> v;
    // A gap (the demand's, where the actuator follows it) as infinity, which equals itself.
    for (const auto &[key, value] : SamplesOf(g))
        v.insert(v.end(), {key, std::isnan(value) ? HUGE_VAL : value});
    return v;
}

// Every curve of the three result windows, point by point.
std::vector<std::vector<double>> CurvesOf(const Program &p) {
    return {Samples(p.Form2.Series1),   Samples(p.Form2.Series2),
            Samples(p.Form2.Series3),   Samples(p.Form3.Series1),
            Samples(p.Form5.Series1),   Samples(p.Form5.Series2),
            Samples(p.FormPoles.Poles), Samples(p.FormPoles.OpenLoopPoles),
            Samples(p.Form2.Demand),    Samples(p.Form2.Measurement)};
}

// A number as typed in the user's locale.
QString Typed(const char *text) {
    return QString::fromLatin1(text).replace(u'.', QLatin1Char(LocaleDecimalSeparator()));
}

void Enter(QLineEdit *box, const QString &text, void (TForm1::*exit)(QObject *), TForm1 &f) {
    box->setText(text);
    (f.*exit)(box);
}

// The text of the lag exercise with the line that sets `key` replaced (or removed when empty).
QByteArray WithLine(const QByteArray &text, const QByteArray &key, const QByteArray &line) {
    QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(key + " =")) {
            if (line.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = line;
            return lines.join('\n');
        }
    qFatal("no line for %s", key.constData());
}

// The line of a hidden plant's code.
QByteArray CodeLine(const QByteArray &text) {
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith("masque = "))
            return line;
    qFatal("no hidden plant");
}

int LineOf(const QByteArray &text, const QByteArray &line) {
    return int(text.split('\n').indexOf(line)) + 1;
}

// A plant whose every number is told apart from the rest of the file, hidden.
Exercise HiddenExercise() {
    Exercise ex;
    ex.numerator = QStringLiteral("1.85");
    ex.denominator = QStringLiteral("3.2;4.7;1.35");
    ex.delay = 0.65;
    ex.hidden = true;
    ex.K = {2, 0, 10};
    ex.wi = {0.5, 0, 2};
    ex.plots.Bode = ex.plots.Black = true;
    return ex;
}

Exercise LagExercise() {
    Exercise ex;
    ex.denominator = QStringLiteral("1;3;3;1");
    ex.K = {2, 0, 10};
    ex.wi = {0.5, 0, 2};
    ex.wd = {5, 0, 10};
    ex.N = 10;
    ex.plots.Bode = ex.plots.Black = true;
    return ex;
}
} // namespace

class ExerciseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;
    std::unique_ptr<QSignalSpy> runs;
    QStringList messages;
    QTemporaryDir dir;

    TForm1 &form() { return program->Form1; }
    QString PathOf(const QString &name) const { return dir.filePath(name); }
    std::optional<Exercise> ReadBack(const QByteArray &text) const {
        const QString path = PathOf(QStringLiteral("relu.pid"));
        if (!WriteAll(path, text))
            return std::nullopt;
        return ReadExercise(path).exercise;
    }

    // Every field away from its default, each through its own box and handler.
    void SetEveryField(Program &p) {
        TForm1 &f = p.Form1;
        Enter(f.EdDen, Typed("1;3;3;1"), &TForm1::EdDenExit, f);
        Enter(f.EdNum, Typed("0.5;2"), &TForm1::EdNumExit, f);
        f.Label3Click();
        Enter(f.EdKmax, Typed("20"), &TForm1::EdKmaxExit, f);
        Enter(f.EdKmin, Typed("0.5"), &TForm1::EdKminExit, f);
        Enter(f.EdK, Typed("2.5"), &TForm1::EdKExit, f);
        Enter(f.EdImax, Typed("4"), &TForm1::EdKmaxExit, f);
        Enter(f.EdImin, Typed("0.1"), &TForm1::EdKminExit, f);
        f.ScrollBarI->setValue(250); // a value from the slider, off the typed grid
        Enter(f.EdDmax, Typed("8"), &TForm1::EdKmaxExit, f);
        Enter(f.EdDmin, Typed("1"), &TForm1::EdKminExit, f);
        Enter(f.EdD, Typed("5"), &TForm1::EdKExit, f);
        f.EdN->setText(Typed("12.5"));
        Enter(f.EdDelay, Typed("0.25"), &TForm1::EdDelayExit, f);
        f.CBY->setChecked(false);
        for (QCheckBox *box : {f.CBU, f.CBE, f.CbBode, f.CbBlack, f.CbPoles, f.CbNyquist})
            box->setChecked(true);
        TFormOptions &o = p.FormOptions;
        o.EdTmax->setText(Typed("12"));
        o.EdDt->setText(Typed("5"));
        o.EdWmin->setText(Typed("0.05"));
        o.EdWmax->setText(Typed("500"));
        o.EdNbp->setText(QStringLiteral("300"));
        for (QCheckBox *box : {o.CbMesures, o.CbMarges, o.CbAbaque})
            box->setChecked(false);
        o.CbConsigne->setCurrentIndex(2); // parabole
        o.BtOkClick();
        TFormRealism &w = p.FormRealism;
        for (const auto &[box, text] :
             std::initializer_list<std::pair<QLineEdit *, const char *>>{{w.EdA, "0.3"},
                                                                         {w.EdTd, "6"},
                                                                         {w.EdSigma, "0.01"},
                                                                         {w.EdUmax, "1.5"},
                                                                         {w.EdUmin, "-0.5"},
                                                                         {w.EdB, "0.5"},
                                                                         {w.EdC, "0"}})
            w.EditExit((box->setText(Typed(text)), box));
        w.CbSaturation->click();
        w.CbAntiWindup->setCurrentIndex(2);
        emit w.CbAntiWindup->activated(2);
        w.CbTtAuto->click();
        w.EditExit((w.EdTt->setText(Typed("0.7")), w.EdTt));
        f.Button2Click();
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void init() {
        messages.clear();
        SetMessageHook(
            [this](MessageKind, const QString &, const QString &text) { messages << text; });
        program = std::make_unique<Program>();
        runs = std::make_unique<QSignalSpy>(&form(), &TForm1::runStarted);
    }

    void cleanup() {
        runs.reset();
        program.reset();
        SetMessageHook({});
        SetFileDialogHook({});
        QLocale::setDefault(QLocale::c());
    }

    void roundTrip_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addRow("decimal point") << QLocale::c();
        QTest::addRow("decimal comma") << QLocale(QLocale::French, QLocale::France);
    }

    // Saved, then opened by a program just started: the same state and the same curves.
    void roundTrip() {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        Program first;
        SetEveryField(first);
        QVERIFY(messages.isEmpty());
        const StateTable saved = StateOf(first);
        const QString path = PathOf(QStringLiteral("aller-retour.pid"));
        QVERIFY(first.Form1.SaveExercise(path));
        // The file holds a point whatever the locale, and the lists as typed.
        const QByteArray text = ReadAll(path);
        QVERIFY(text.contains("numerateur = \"0.5;2\""));
        QVERIFY(text.contains("Kmin = 0.5\n"));
        QVERIFY(text.contains("consigne = parabole\n"));

        const StateTable fresh = StateOf(*program);
        QVERIFY(fresh != saved);
        QVERIFY(form().OpenExercise(path));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        QCOMPARE(runs->count(), 1);
        const StateTable opened = StateOf(*program);
        QVERIFY2(opened == saved, qPrintable(Differences(saved, opened)));
        QVERIFY(!CurvesOf(first)[1].empty() && !CurvesOf(first)[3].empty() &&
                !CurvesOf(first)[6].empty());
        QVERIFY(CurvesOf(*program) == CurvesOf(first));
        QVERIFY(program->Form2.isVisible() && program->Form3.isVisible() &&
                program->Form5.isVisible() && program->FormPoles.isVisible());
    }

    // A file sets the whole exercise: opened over a session where every field was changed, the
    // state is the one a program just started gets from it. Its automatic Tt included: the Tt
    // typed before is not the file's, and a student who unticks "auto" sees the default.
    void anOpenedFileForgetsTheSession() {
        Exercise ex = LagExercise();
        ex.realism.saturation = true;
        ex.realism.antiWindup = AntiWindup::BackCalculation; // Tt automatic
        const QString path = PathOf(QStringLiteral("recalcul-auto.pid"));
        QVERIFY(WriteAll(path, WriteExercise(ex)));
        Program fresh;
        QVERIFY(fresh.Form1.OpenExercise(path));
        SetEveryField(*program);
        QCOMPARE(program->FormRealism.Realism().trackingTime, 0.7);
        QVERIFY(form().OpenExercise(path));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        const StateTable expected = StateOf(fresh), opened = StateOf(*program);
        QVERIFY2(opened == expected, qPrintable(Differences(expected, opened)));
        QCOMPARE(program->FormRealism.EdTt->text(), QStringLiteral("1"));
    }

    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("where"); // the key and its line, as the message names them
        QTest::addColumn<QString>("message");
        const QByteArray lag = WriteExercise(LagExercise());
        const auto line = [](const QByteArray &text, const char *l) {
            return QStringLiteral("ligne %1").arg(LineOf(text, l));
        };
        // The key refused is on the line changed, unless `refusedLine` says otherwise.
        const auto row = [&](const char *name, const QByteArray &key, const char *newLine,
                             const QString &keyText, const QString &message,
                             const char *refusedLine = nullptr) {
            const QByteArray text = WithLine(lag, key, newLine);
            const char *at = refusedLine ? refusedLine : newLine;
            QTest::addRow("%s", name)
                << text << (at[0] ? line(text, at) + QStringLiteral(", ") : QString()) + keyText
                << message;
        };
        row("missing key", "Kmax", "", QStringLiteral("clé « Kmax » de [correcteur]"),
            QStringLiteral("Clé absente"));
        row("unknown key", "K", "Kp = 3", QStringLiteral("clé « Kp » de [correcteur]"),
            QStringLiteral("Clé inconnue"));
        row("unknown set point", "points", "points = 200\nconsigne = escalier",
            QStringLiteral("clé « consigne » de [options]"),
            QStringLiteral("échelon, rampe ou parabole attendu"), "consigne = escalier");
        row("1;;2 as numerator", "numerateur", "numerateur = \"1;;2\"",
            QStringLiteral("clé « numerateur » de [procede]"), Texts::badPolynomial);
        row("list not quoted", "denominateur", "denominateur = 1;3;3;1",
            QStringLiteral("clé « denominateur » de [procede]"), QStringLiteral("guillemets"));
        row("decimal comma", "wi", "wi = 0,5", QStringLiteral("clé « wi » de [correcteur]"),
            QStringLiteral("'0, 5' n'est pas une valeur numérique correcte"));
        row("lower bound above upper", "Kmin", "Kmin = 20",
            QStringLiteral("clé « Kmin » de [correcteur]"), Texts::lowerAboveUpper);
        row("value outside its bounds", "wd", "wd = 10.5",
            QStringLiteral("clé « wd » de [correcteur]"), Texts::outsideBounds);
        row("numerator degree above denominator", "numerateur", "numerateur = \"1;0;0;0;0\"",
            QStringLiteral("clé « numerateur » de [procede]"), Texts::numeratorDegree);
        row("dt = 0", "dt", "dt = 0", QStringLiteral("clé « dt » de [options]"), Texts::dtRange);
        row("negative delay", "variable", "variable = s\nretard = -1",
            QStringLiteral("clé « retard » de [procede]"), Texts::delayRange, "retard = -1");
        row("delay too short to compute", "variable", "variable = s\nretard = 1e-80",
            QStringLiteral("clé « retard » de [procede]"), Texts::delayTooShort, "retard = 1e-80");
        row("delay not a number", "variable", "variable = s\nretard = 1 s",
            QStringLiteral("clé « retard » de [procede]"),
            QStringLiteral("n'est pas une valeur numérique correcte"), "retard = 1 s");
        // The optional section, after the others: its rules are the window's.
        const auto realism = [&](const char *name, const char *entry, const QString &keyText,
                                 const QString &message) {
            const QByteArray text = lag + "\n[perturbation]\namplitude = 0.2\n" + entry + "\n";
            QTest::addRow("%s", name)
                << text << line(text, entry) + QStringLiteral(", ") + keyText << message;
        };
        realism("limits crossed", "umin = 1", QStringLiteral("clé « umin » de [perturbation]"),
                Texts::limitsOrder);
        realism("negative noise", "bruit = -0.1", QStringLiteral("clé « bruit » de [perturbation]"),
                Texts::noiseNegative);
        realism("disturbance after the horizon", "instant = 31",
                QStringLiteral("clé « instant » de [perturbation]"), Texts::disturbanceTimeOutside);
        realism("tracking time zero", "Tt = 0", QStringLiteral("clé « Tt » de [perturbation]"),
                Texts::trackingTimeNotPositive);
        realism("unknown anti-windup", "antiemballement = souvent",
                QStringLiteral("clé « antiemballement » de [perturbation]"),
                QStringLiteral("aucun, conditionnelle ou recalcul attendu"));
        realism("saturation not a yes", "saturation = peut-être",
                QStringLiteral("clé « saturation » de [perturbation]"),
                QStringLiteral("oui ou non attendu"));
        // The requirements, each refused as the checklist's editor refuses it.
        const auto requirement = [&](const char *name, const char *entry, const QString &keyText,
                                     const char *message) {
            const QByteArray text = lag + "\n[cahier]\nMP = 45\n" + entry + "\n";
            QTest::addRow("%s", name) << text << line(text, entry) + QStringLiteral(", ") + keyText
                                      << QString::fromUtf8(message);
        };
        requirement("negative overshoot", "depassement = -5",
                    QStringLiteral("clé « depassement » de [cahier]"),
                    CheckRequirement(RequirementKind::Overshoot, -5)->c_str());
        requirement("damping above one", "zeta = 1.2", QStringLiteral("clé « zeta » de [cahier]"),
                    CheckRequirement(RequirementKind::Damping, 1.2)->c_str());
        requirement("settling time zero", "reponse = 0",
                    QStringLiteral("clé « reponse » de [cahier]"),
                    CheckRequirement(RequirementKind::SettlingTime, 0)->c_str());
        requirement("requirement not a number", "MG = beaucoup",
                    QStringLiteral("clé « MG » de [cahier]"), "n'est pas une valeur numérique");
        row("49 points", "points", "points = 49", QStringLiteral("clé « points » de [options]"),
            Texts::pointCountRange);
        row("too many samples", "Tmax", "Tmax = 100000", QStringLiteral("clé « dt » de [options]"),
            Texts::tooManySamples, "dt = 0.01");
        // 3 000 periods of a plant of order 5 000: past the bound on samples × (order + 1).
        static const QByteArray heavy =
            "denominateur = \"1" + QByteArray(";0").repeated(4999) + ";1\"";
        row("plant too heavy for the samples", "denominateur", heavy.constData(),
            QStringLiteral("clé « dt » de [options]"),
            Texts::TooManySamplesForOrder(5000, (long long)MaxRunSamplesFor(5001)), "dt = 0.01");
        QByteArray ones = "denominateur = \"1";
        for (int i = 0; i < 2000; ++i)
            ones += ";1";
        {
            const QByteArray text =
                WithLine(WithLine(lag, "denominateur", ones + "\""), "Tmax", "Tmax = 100");
            QTest::addRow("too much work for the plant's order")
                << text << line(text, "dt = 0.01") + QStringLiteral(", clé « dt » de [options]")
                << *CheckRunWork(100, 0.01, 2001);
            QByteArray longer = ones;
            for (int i = 0; i < MaxDenominatorCount - 2000; ++i)
                longer += ";1";
            longer += "\"";
            const QByteArray tooLong = WithLine(lag, "denominateur", longer);
            QTest::addRow("a plant longer than any run allows")
                << tooLong
                << line(tooLong, longer.constData()) +
                       QStringLiteral(", clé « denominateur » de [procede]")
                << *CheckPlantWork(30, 0.01, MaxDenominatorCount + 1);
        }
        row("not a boolean", "Bode", "Bode = peut-être", QStringLiteral("clé « Bode » de [traces]"),
            QStringLiteral("oui ou non attendu"));
        {
            // Its new keys are not what the message is about.
            const QByteArray text = WithLine(WithLine(lag, "version", "version = 2"), "Poles",
                                             "Poles = non\nNyquist = oui");
            QTest::addRow("newer version")
                << text
                << line(text, "version = 2") + QStringLiteral(", clé « version » de [exercice]")
                << QStringLiteral("version plus récente");
        }
        row("no version", "version", "", QStringLiteral("clé « version » de [exercice]"),
            QStringLiteral("Version du format absente"));

        // No value is ever read as a type of the toolkit: not a small one, nor the nested lists
        // whose reading once overflowed the stack.
        row("a value of a toolkit type", "N", "N = @Variant(\\0\\0\\0\\x7f)",
            QStringLiteral("clé « N » de [correcteur]"),
            QStringLiteral("ne commence pas par « @ »"));
        static const QByteArray nested = "N = @Variant(" +
                                         QByteArray("\\0\\0\\0\\t\\0\\0\\0\\x1").repeated(25000) +
                                         "\\0\\0\\0\\0)";
        row("25 000 nested lists", "N", nested.constData(),
            QStringLiteral("clé « N » de [correcteur]"),
            QStringLiteral("ne commence pas par « @ »"));
        row("an @ in a list", "numerateur", "numerateur = \"@1\"",
            QStringLiteral("clé « numerateur » de [procede]"),
            QStringLiteral("ne commence pas par « @ »"));
        // The quote that is not closed is the cause, on its own line.
        row("unclosed quote", "numerateur", "numerateur = \"1;2",
            QStringLiteral("clé « numerateur » de [procede]"), Texts::exerciseUnclosedQuote);
        row("unknown escape", "numerateur", "numerateur = \"1\\n2\"",
            QStringLiteral("clé « numerateur » de [procede]"), Texts::exerciseBadEscape);
        {
            const QByteArray text = WithLine(lag, "K", "K 2");
            QTest::addRow("a line that sets nothing")
                << text << line(text, "K 2") << Texts::exerciseBadLine;
            const QByteArray section = WithLine(lag, "N", "N = 10\n[traces");
            QTest::addRow("a section not closed")
                << section << line(section, "[traces") << Texts::exerciseBadSection;
        }
        {
            // Each key looked up once: the time grows with the file, not with its square.
            QByteArray text = lag;
            for (int i = 0; i < 10000; ++i)
                text += "x" + QByteArray::number(i) + " = 1\n";
            QTest::addRow("10 000 unknown keys")
                << text << line(text, "x0 = 1") + QStringLiteral(", clé « x0 » de [aides]")
                << QStringLiteral("Clé inconnue");
        }

        {
            // Loops that cannot be computed: refused before the previous curves and verdict are
            // left under the new settings.
            const auto runless = [&](const char *name, const char *denominator, const char *cause) {
                Exercise ex = LagExercise();
                ex.denominator = QString::fromLatin1(denominator);
                ex.K = {1, 0, 10};
                ex.wi = {0, 0, 2};
                ex.wd = {0, 0, 10};
                ex.N = 0;
                const QByteArray text = WriteExercise(ex);
                const QByteArray at = "denominateur = \"" + QByteArray(denominator) + '"';
                QTest::addRow("%s", name)
                    << text
                    << line(text, at.constData()) +
                           QStringLiteral(", clé « denominateur » de [procede]")
                    << Texts::exerciseDoesNotRun.arg(QString::fromUtf8(cause));
            };
            runless("a closed loop of no degree", "-1", "Division par zéro");
            runless("a response that leaves the doubles", "1;-50",
                    "Dépassement de capacité en virgule flottante");
        }

        {
            // A hidden plant: damaged, or read and refused by the rules of the boxes, the fault
            // is the code's, and its message quotes nothing of what it hides.
            const QByteArray hidden = WriteExercise(HiddenExercise());
            const QByteArray code = CodeLine(hidden);
            const QString where = QStringLiteral(", clé « masque » de [procede]");
            const auto hiddenRow = [&](const char *name, const QByteArray &text,
                                       const QByteArray &at, const QString &message) {
                QTest::addRow("%s", name) << text << line(text, at.constData()) + where << message;
            };
            QByteArray changed = code;
            changed[20] = changed[20] == 'A' ? 'B' : 'A';
            hiddenRow("a hidden plant with one character changed",
                      WithLine(hidden, "masque", changed), changed, Texts::hiddenDamaged);
            const QByteArray cut = code.left(code.size() - 8);
            hiddenRow("a hidden plant cut short", WithLine(hidden, "masque", cut), cut,
                      Texts::hiddenDamaged);
            hiddenRow("a hidden plant with its first bytes only",
                      WithLine(hidden, "masque", "masque = QUJD"), "masque = QUJD",
                      Texts::hiddenDamaged);
            hiddenRow("a hidden plant not in base 64",
                      WithLine(hidden, "masque", "masque = G(s) = 1/(s+1)"),
                      "masque = G(s) = 1/(s+1)", Texts::hiddenNotBase64);
            hiddenRow("a hidden plant left empty", WithLine(hidden, "masque", "masque ="),
                      "masque =", Texts::hiddenNotBase64);
            hiddenRow("a hidden plant beside a clear one",
                      WithLine(hidden, "masque", code + "\nnumerateur = \"1\""), code,
                      Texts::hiddenWithClearKeys);
            Exercise unreadable = HiddenExercise();
            unreadable.denominator = QStringLiteral("3.2;;1.35");
            const QByteArray badList = WriteExercise(unreadable);
            hiddenRow("a hidden plant that does not read", badList, CodeLine(badList),
                      Texts::hiddenRefused.arg(Texts::badPolynomial));
            Exercise runless = HiddenExercise();
            runless.numerator = QStringLiteral("-3.2");
            runless.denominator = QStringLiteral("3.2");
            runless.delay = 0;
            runless.K = {1, 0, 10};
            runless.wi = {0, 0, 2};
            const QByteArray noRun = WriteExercise(runless);
            hiddenRow("a hidden plant that does not run", noRun, CodeLine(noRun),
                      Texts::hiddenRefused.arg(
                          Texts::exerciseDoesNotRun.arg(QStringLiteral("Division par zéro"))));
        }

        QByteArray big = lag;
        while (big.size() < 2 * 1024 * 1024)
            big += "; " + QByteArray(1000, 'x') + '\n';
        QTest::addRow("a 2 MB file") << big << QString() << QStringLiteral("plus de 1 Mo");
        QByteArray noise(4096, '\0');
        QRandomGenerator random(13);
        for (char &c : noise)
            c = char(random.bounded(256));
        QTest::addRow("random bytes") << noise << QString() << QStringLiteral("Fichier binaire");
        QTest::addRow("invalid UTF-8")
            << WithLine(lag, "N", "N = 10 ; caf\xe9") << QStringLiteral("ligne 26")
            << QStringLiteral("pas en UTF-8");
    }

    // A hidden plant is written coded, with none of its numbers, and reads back the same.
    void aHiddenPlantFile() {
        const Exercise ex = HiddenExercise();
        const QByteArray text = WriteExercise(ex);
        for (const char *number : {"1.85", "3.2", "4.7", "1.35", "0.65", "1,85", "3,2", "4,7",
                                   "1,35", "0,65", "numerateur", "denominateur", "retard ="})
            QVERIFY2(!text.contains(number), number);
        QVERIFY(text.contains("\nmasque = "));
        const std::optional<Exercise> back = ReadBack(text);
        QVERIFY(back);
        QVERIFY(*back == ex);
        QCOMPARE(WriteExercise(*back), text);
        // Without the mark, the same plant is written in clear, as before.
        Exercise clear = ex;
        clear.hidden = false;
        const QByteArray clearText = WriteExercise(clear);
        QVERIFY(clearText.contains("numerateur = \"1.85\"\n"));
        QVERIFY(clearText.contains("retard = 0.65\n"));
        QVERIFY(!clearText.contains("masque"));
    }

    // The plant a code hides passes the clear keys' rules: refused where they refuse it, with
    // their message behind the code's name and no value quoted; accepted where they accept it.
    void aHiddenPlantIsCheckedAsAClearOne_data() {
        QTest::addColumn<QString>("numerator");
        QTest::addColumn<QString>("denominator");
        QTest::addColumn<double>("delay");
        QTest::addColumn<QString>("clearMessage"); // empty when accepted
        QTest::addColumn<QString>("hiddenMessage");
        const auto row = [](const char *name, const char *numerator, const char *denominator,
                            double delay, const QString &clear, const QString &hidden = {}) {
            QTest::addRow("%s", name)
                << QString::fromLatin1(numerator) << QString::fromLatin1(denominator) << delay
                << clear
                << (clear.isEmpty() ? QString()
                                    : Texts::hiddenRefused.arg(hidden.isEmpty() ? clear : hidden));
        };
        row("a list that does not read", "1.85", "3.2;;1.35", 0, Texts::badPolynomial);
        row("a numerator above its denominator", "1;1.85", "3.2", 0, Texts::numeratorDegree);
        row("a delay out of range", "1.85", "3.2;1", 1500, Texts::delayRange);
        row("a delay too short", "1.85", "3.2;1", 1e-12, Texts::delayTooShort);
        row("a delay that is no number", "1.85", "3.2;1", std::nan(""),
            QStringLiteral("'nan'") + Texts::exerciseNotANumber, Texts::hiddenDelayNotANumber);
        // The boxes take a zero denominator, and so do both forms of the file.
        row("a zero denominator", "1.85", "0", 0, {});
    }
    void aHiddenPlantIsCheckedAsAClearOne() {
        QFETCH(QString, numerator);
        QFETCH(QString, denominator);
        QFETCH(double, delay);
        QFETCH(QString, clearMessage);
        QFETCH(QString, hiddenMessage);
        Exercise ex = HiddenExercise();
        ex.numerator = numerator;
        ex.denominator = denominator;
        ex.delay = delay;
        for (const bool hidden : {false, true}) {
            ex.hidden = hidden;
            const QString path = PathOf(QStringLiteral("procede.pid"));
            QVERIFY(WriteAll(path, WriteExercise(ex)));
            const ExerciseRead read = ReadExercise(path, true);
            QCOMPARE(bool(read.exercise), clearMessage.isEmpty());
            if (read.exercise)
                continue;
            QCOMPARE(read.fault.message, hidden ? hiddenMessage : clearMessage);
            QVERIFY2(hidden ? read.fault.key == QStringLiteral("procede/masque")
                            : read.fault.key.startsWith(QStringLiteral("procede/")),
                     qPrintable(read.fault.key));
        }
    }

    // Without the loop-level settings a file is written as before them, a ramp's only with its
    // set point, and a file without [perturbation] reads them neutral; with them, each comes
    // back as it was. A Tt kept behind "auto" (the window's "Neutre" keeps it) is no setting.
    void theRealismSectionIsOptional() {
        const Exercise lag = LagExercise();
        const QByteArray plain = WriteExercise(lag);
        QVERIFY(!plain.contains("perturbation"));
        Exercise ramp = lag;
        ramp.realism.setPoint = SetPoint::Ramp;
        ramp.realism.trackingTime = 3;
        QCOMPARE(WriteExercise(ramp),
                 QByteArray(plain).replace("points = 200\n", "points = 200\nconsigne = rampe\n"));
        const QString path = PathOf(QStringLiteral("sans-perturbation.pid"));
        QVERIFY(WriteAll(path, plain));
        const ExerciseRead read = ReadExercise(path);
        QVERIFY(read.exercise);
        QVERIFY(read.exercise->realism == LoopRealism{});

        Exercise ex = lag;
        LoopRealism &r = ex.realism;
        r.disturbance = -0.25, r.disturbanceTime = 12.5, r.noiseSigma = 0.02, r.saturation = true;
        r.uMin = -1.2, r.uMax = 1.2, r.antiWindup = AntiWindup::Clamping, r.b = 0.7, r.c = 0;
        QVERIFY(WriteAll(path, WriteExercise(ex)));
        QVERIFY(ReadExercise(path).exercise == ex);
        r.antiWindup = AntiWindup::BackCalculation, r.automaticTracking = false;
        r.trackingTime = 0.35;
        QVERIFY(WriteAll(path, WriteExercise(ex)));
        QVERIFY(ReadExercise(path).exercise == ex);
    }

    // Without a delay a file is written as before it, and reads back with none; with one, the
    // key holds it exactly.
    void theDelayKeyIsOptional() {
        const Exercise lag = LagExercise();
        QVERIFY(!WriteExercise(lag).contains("retard ="));
        QCOMPARE(ReadBack(WriteExercise(lag))->delay, 0.0);
        Exercise ex = lag;
        ex.delay = 0.1 + 0.2;
        const QByteArray text = WriteExercise(ex);
        QVERIFY(text.contains("\nretard = 0.30000000000000004\n"));
        const std::optional<Exercise> back = ReadBack(text);
        QVERIFY(back == ex);
        QCOMPARE(WriteExercise(*back), text);
    }

    // Unticked, the Nyquist box is not written and a file without it reads it unticked; ticked,
    // its key says so.
    void theNyquistKeyIsOptional() {
        const Exercise lag = LagExercise();
        QVERIFY(!WriteExercise(lag).contains("Nyquist"));
        QVERIFY(!ReadBack(WriteExercise(lag))->plots.Nyquist);
        Exercise ex = lag;
        ex.plots.Nyquist = true;
        const QByteArray text = WriteExercise(ex);
        QVERIFY(text.contains("\nPoles = non\nNyquist = oui\n"));
        const std::optional<Exercise> back = ReadBack(text);
        QVERIFY(back == ex);
        QCOMPARE(WriteExercise(*back), text);
    }

    // Without requirements a file is written as before them; with some, only those are written,
    // and the file read back writes the same bytes.
    void theRequirementsSectionIsOptional() {
        const Exercise lag = LagExercise();
        QVERIFY(!WriteExercise(lag).contains("cahier"));
        QVERIFY(ReadBack(WriteExercise(lag))->requirements == Requirements{});

        Exercise ex = lag;
        ex.requirements[RequirementKind::Overshoot] = 10;
        ex.requirements[RequirementKind::PhaseMargin] = 45;
        ex.requirements[RequirementKind::Damping] = 0.591;
        ex.requirements[RequirementKind::DecayRate] = 1.0 / 3.0;
        const QByteArray text = WriteExercise(ex);
        QVERIFY(text.contains("\n[cahier]\n"));
        QVERIFY(!text.contains("montee"));
        const std::optional<Exercise> back = ReadBack(text);
        QVERIFY(back == ex);
        QCOMPARE(WriteExercise(*back), text);
    }

    void theFileOnDiskIsReadAtEachOpen() {
        const QString path = PathOf(QStringLiteral("remplace-meme-taille.pid"));
        const QByteArray first = WriteExercise(LagExercise());
        QVERIFY(WriteAll(path, first));
        struct stat before {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
        QCOMPARE(ReadExercise(path).exercise->K.value, 2.0);
        const QByteArray second = WithLine(first, "K", "K = 3");
        QCOMPARE(second.size(), first.size());
        QVERIFY(WriteAll(path, second));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        const ExerciseRead again = ReadExercise(path);
        QVERIFY(again.exercise);
        QCOMPARE(again.exercise->K.value, 3.0);
    }

    void aMissingFileOrAFolder() {
        QVERIFY(!form().OpenExercise(PathOf(QStringLiteral("absent.pid"))));
        QVERIFY(!form().OpenExercise(dir.path()));
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages[0].contains(QStringLiteral("« absent.pid » :\nCe fichier n'existe pas.")));
        QVERIFY(messages[1].contains(QStringLiteral("Ce n'est pas un fichier.")));
        QCOMPARE(runs->count(), 0);
    }

    // A link with no file at its end is named for what it is, not as a missing file.
    void linksThatLeadNowhere() {
        const QString loop = PathOf(QStringLiteral("boucle.pid"));
        QVERIFY(QFile::link(loop + QStringLiteral(".b"), loop) &&
                QFile::link(loop, loop + QStringLiteral(".b")));
        const QString dangling = PathOf(QStringLiteral("lien.pid"));
        QVERIFY(QFile::link(PathOf(QStringLiteral("parti.pid")), dangling));
        QVERIFY(!form().OpenExercise(loop));
        QVERIFY(!form().OpenExercise(dangling));
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages[0].contains(Texts::openLinkLoop), qPrintable(messages[0]));
        QVERIFY2(messages[1].contains(Texts::openDanglingLink), qPrintable(messages[1]));
        QCOMPARE(runs->count(), 0);
    }

    // Refused with a message that names the key and its line; nothing changes and nothing runs.
    void refusedFiles() {
        QFETCH(QByteArray, text);
        QFETCH(QString, where);
        QFETCH(QString, message);
        SetEveryField(*program);
        runs->clear();
        const StateTable before = StateOf(*program);
        const auto curves = CurvesOf(*program);
        const QString path = PathOf(QStringLiteral("%1.pid").arg(QTest::currentDataTag()));
        QVERIFY(WriteAll(path, text));

        QVERIFY(!form().OpenExercise(path));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(where) && messages[0].contains(message) &&
                     messages[0].contains(QStringLiteral("rien n'a changé")),
                 qPrintable(messages[0]));
        QCOMPARE(runs->count(), 0);
        const StateTable after = StateOf(*program);
        QVERIFY2(after == before, qPrintable(Differences(before, after)));
        QVERIFY(CurvesOf(*program) == curves);
    }

    void theExamplesOpen_data() {
        QTest::addColumn<QString>("file");
        for (const QString &name :
             QDir(QStringLiteral(PID_SOURCE_DIR "/examples")).entryList({QStringLiteral("*.pid")}))
            QTest::addRow("%s", qPrintable(name)) << name;
    }

    void theExamplesOpen() {
        QFETCH(QString, file);
        QVERIFY(form().OpenExercise(QStringLiteral(PID_SOURCE_DIR "/examples/") + file));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        QCOMPARE(runs->count(), 1);
    }

    // What each example's comment tells the student, from the file as opened and along the
    // steps it suggests: the verdict, the final value, and a measure of the step or Black
    // window's text between two bounds.
    void theExamplesShowWhatTheySay_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("steps"); // box = typed text, in this order
        QTest::addColumn<bool>("stable");
        QTest::addColumn<QString>("finalValue");
        QTest::addColumn<QString>("measure"); // the text before the number
        QTest::addColumn<double>("atLeast");
        QTest::addColumn<double>("atMost");
        const QString instable = QStringLiteral("instable.pid");
        const QString resonant = QStringLiteral("resonant.pid");
        const QString overshoot = QStringLiteral("Dépassement : ");
        const QString resonance = QStringLiteral("Résonance : Q = ");
        QTest::addRow("instable: diverges at K = 1")
            << instable << QStringList() << false << QString() << QString() << 0.0 << 0.0;
        QTest::addRow("instable: still diverges at K = 1.9")
            << instable << QStringList{"EdK=1.9"} << false << QString() << QString() << 0.0 << 0.0;
        // Y/R = K/(s² + s + K − 2): final value K/(K − 2), ζ = 1/(2·√(K − 2)).
        QTest::addRow("instable: stable at K = 3")
            << instable << QStringList{"EdK=3"} << true << "3" << overshoot << 10.0 << 100.0;
        QTest::addRow("instable: ωd alone changes nothing")
            << instable << QStringList{"EdK=3", "EdD=2"} << true << "3" << overshoot << 10.0
            << 100.0;
        QTest::addRow("instable: damped by the derivative")
            << instable << QStringList{"EdK=3", "EdD=2", "EdN=10"} << true << "3" << overshoot
            << 0.0 << 5.0;
        QTest::addRow("resonant: stable, resonates, reaches 1")
            << resonant << QStringList() << true << "1" << resonance << 10.0 << 100.0;
        QTest::addRow("resonant: damped by the derivative")
            << resonant << QStringList{"EdD=1", "EdN=10"} << true << "1" << resonance << 0.0 << 3.0;
        // The integral winds up while U sits at 1.2: about 20 % over, against 31 % unlimited.
        QTest::addRow("windup: overshoots")
            << QStringLiteral("emballement-integral.pid") << QStringList() << true << "1"
            << overshoot << 15.0 << 25.0;
        // e^(−s)/(1 + 5s) under P: K/(1 + K); Ku = √(1 + 25ωu²) ≈ 8.5 at ω + arctan 5ω = π.
        // At K = 3, |L| = 1 at ω = √8/5, PM = 180° − arctan √8 − 0.566 rad ≈ 77.1°: the delay
        // margin 1.345 rad / 0.566 rad/s.
        const QString deadTime = QStringLiteral("retard.pid");
        QTest::addRow("dead time: stable, P leaves an error")
            << deadTime << QStringList() << true << "0.5" << QStringLiteral("MG = ") << 18.0
            << 19.0;
        QTest::addRow("dead time: the delay margin at K = 3")
            << deadTime << QStringList{"EdK=3"} << true << "0.75"
            << QStringLiteral("Marge de retard = ") << 2.3 << 2.45;
        QTest::addRow("lag: stable, reaches 1")
            << QStringLiteral("retard-troisieme-ordre.pid") << QStringList() << true << "1"
            << QString() << 0.0 << 0.0;
    }
    void theExamplesShowWhatTheySay() {
        QFETCH(QString, file);
        QFETCH(QStringList, steps);
        QFETCH(bool, stable);
        QFETCH(QString, finalValue);
        QFETCH(QString, measure);
        QFETCH(double, atLeast);
        QFETCH(double, atMost);
        TForm1 &f = form();
        QVERIFY(f.OpenExercise(QStringLiteral(PID_SOURCE_DIR "/examples/") + file));
        for (const QString &step : steps) {
            const QString box = step.section(u'=', 0, 0), text = step.section(u'=', 1);
            QLineEdit *edit = f.findChild<QLineEdit *>(box);
            QVERIFY(edit);
            if (edit == f.EdN) {
                edit->setText(text);
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                Enter(edit, text, &TForm1::EdKExit, f);
            }
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        const QStringList shown = program->Form2.Measures->text().split(u'\n') +
                                  program->Form3.Notes->text().split(u'\n');
        const QString all = shown.join(u'\n');
        QCOMPARE(shown.value(0), stable ? QStringLiteral("Boucle fermée stable")
                                        : QStringLiteral("Boucle fermée instable"));
        if (!stable)
            return;
        QVERIFY2(shown.contains(QStringLiteral("Valeur finale : ") + finalValue), qPrintable(all));
        if (measure.isEmpty())
            return;
        const auto line = std::find_if(shown.begin(), shown.end(),
                                       [&](const QString &l) { return l.startsWith(measure); });
        QVERIFY2(line != shown.end(), qPrintable(all));
        bool ok = false;
        const double value = line->mid(measure.size()).section(u' ', 0, 0).toDouble(&ok);
        QVERIFY2(ok && value >= atLeast && value <= atMost, qPrintable(*line));
    }

    // A number of more than 15 digits from a file shows so that it reads back: Enter in its
    // unchanged box, or Ok in the unchanged options, keeps every number and refuses nothing.
    void unchangedBoxesKeepTheirNumbers_data() {
        QTest::addColumn<QByteArrayList>("lines"); // replacing the lag exercise's lines
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("shown");
        QTest::addRow("Kmax two ulps above Kmin")
            << QByteArrayList{"K = 1.0000000000000004", "Kmin = 1", "Kmax = 1.0000000000000004"}
            << "EdKmax"
            << "1.0000000000000004";
        QTest::addRow("Kmin just below K")
            << QByteArrayList{"Kmin = 1.9999999999999998"} << "EdKmin"
            << "1.9999999999999998";
        QTest::addRow("K at 0.1 + 0.2") << QByteArrayList{"K = 0.30000000000000004"} << "EdK"
                                        << "0.30000000000000004";
        QTest::addRow("wi at one third") << QByteArrayList{"wi = 0.33333333333333331"} << "EdI"
                                         << "0.3333333333333333";
        QTest::addRow("wdmax two ulps above wd")
            << QByteArrayList{"wd = 1", "wdmax = 1.0000000000000004"} << "EdDmax"
            << "1.0000000000000004";
        QTest::addRow("N at 0.1 + 0.2") << QByteArrayList{"N = 0.30000000000000004"} << "EdN"
                                        << "0.30000000000000004";
        QTest::addRow("wmax just above wmin")
            << QByteArrayList{"wmin = 1", "wmax = 1.0000000000000004"} << "EdWmax"
            << "1.0000000000000004";
        QTest::addRow("Tmax of 17 digits")
            << QByteArrayList{"Tmax = 30.000000000000004"} << "EdTmax"
            << "30.000000000000004";
        // Milliseconds in the box, read back as text·0.001: neither 0.029 nor the 17 digits of
        // 2.9e-5·1000 give 2.9e-5 again, the double next to them does.
        QTest::addRow("dt no 15-digit text gives")
            << QByteArrayList{"Tmax = 1", "dt = 0.000029"} << "EdDt"
            << "0.028999999999999998";
    }
    void unchangedBoxesKeepTheirNumbers() {
        QFETCH(QByteArrayList, lines);
        QFETCH(QString, box);
        QFETCH(QString, shown);
        QByteArray text = WriteExercise(LagExercise());
        for (const QByteArray &line : lines)
            text = WithLine(text, line.left(line.indexOf(" =")), line);
        const QString path = PathOf(QStringLiteral("precise.pid"));
        QVERIFY(WriteAll(path, text));
        QVERIFY(form().OpenExercise(path));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        const StateTable opened = StateOf(*program);

        QLineEdit *edit = program->Form1.findChild<QLineEdit *>(box);
        TFormOptions &options = program->FormOptions;
        if (!edit)
            edit = options.findChild<QLineEdit *>(box);
        QVERIFY(edit);
        QCOMPARE(edit->text(), shown);
        if (edit->window() == &options)
            options.BtOkClick();
        else
            QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        const StateTable after = StateOf(*program);
        QVERIFY2(after == opened, qPrintable(Differences(opened, after)));
    }

    void theLagExampleIsTheStepChartsLoop() {
        const ExerciseRead read =
            ReadExercise(QStringLiteral(PID_SOURCE_DIR "/examples/retard-troisieme-ordre.pid"));
        QVERIFY(read.exercise);
        Exercise expected = LagExercise();
        expected.plots.U = expected.plots.Poles = true;
        QVERIFY(*read.exercise == expected);
    }

    // Tests run as root here, where permissions do not stop writes: the failures are made by
    // paths that no user can write, a folder that is a file and a name too long for the
    // temporary file beside it.
    void savingNeverLosesAFile() {
        const QString notAFolder = PathOf(QStringLiteral("fichier"));
        QVERIFY(WriteAll(notAFolder, "texte"));
        QVERIFY(!form().SaveExercise(notAFolder + QStringLiteral("/exercice.pid")));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("n'est pas un dossier")),
                 qPrintable(messages[0]));
        QCOMPARE(ReadAll(notAFolder), QByteArray("texte"));

        // The name fits, the temporary file's (the name and a suffix) does not.
        const QString longName = PathOf(QString(250, u'x') + QStringLiteral(".pid"));
        QVERIFY(WriteAll(longName, "ancien exercice"));
        messages.clear();
        QVERIFY(!form().SaveExercise(longName));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("aucun fichier n'a été modifié")),
                 qPrintable(messages[0]));
        QCOMPARE(ReadAll(longName), QByteArray("ancien exercice"));

        // And a save over an existing file replaces it whole.
        const QString path = PathOf(QStringLiteral("remplace.pid"));
        QVERIFY(WriteAll(path, QByteArray(100000, 'x')));
        QVERIFY(form().SaveExercise(path));
        QCOMPARE(ReadAll(path), WriteExercise(form().CurrentExercise()));
    }

    void savingIntoAReadOnlyFolder() {
        if (geteuid() == 0)
            QSKIP("permissions do not stop root; savingNeverLosesAFile covers the failures");
        const QString folder = PathOf(QStringLiteral("lecture-seule"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/exercice.pid");
        QVERIFY(WriteAll(path, "ancien exercice"));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const bool saved = form().SaveExercise(path);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!saved);
        QVERIFY2(messages.value(0).contains(QStringLiteral("n'est pas accessible en écriture")),
                 qPrintable(messages.value(0)));
        QCOMPARE(ReadAll(path), QByteArray("ancien exercice"));
    }

    // A plant refused in its box would not read back: the save says so and writes nothing.
    void savingARefusedPlant() {
        Enter(form().EdNum, QStringLiteral("1;;2"), &TForm1::EdNumExit, form());
        messages.clear();
        const QString path = PathOf(QStringLiteral("refuse.pid"));
        QVERIFY(!form().SaveExercise(path));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(Texts::badPolynomial));
        QVERIFY(!QFile::exists(path));
    }

    // Ctrl+O, Ctrl+S and the context menu of the window, through the file dialogs' seam.
    void theCommands() {
        form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&form()));
        const QString path = PathOf(QStringLiteral("commandes.pid"));
        QList<FileDialogRequest> asked;
        QString answer = path;
        SetFileDialogHook([&](const FileDialogRequest &r, QWidget *) {
            asked << r;
            return answer;
        });
        // A bound typed and not yet confirmed is saved as leaving its box would confirm it;
        // one refused saves nothing.
        form().EdKmax->setFocus();
        form().EdKmax->setText(QStringLiteral("0"));
        QTest::keyClick(form().EdKmax, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(messages, QStringList{Texts::upperBelowLower});
        QVERIFY(asked.isEmpty() && !QFile::exists(path));
        messages.clear();
        form().EdKmax->setText(QStringLiteral("30"));
        QTest::keyClick(form().EdKmax, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].kind, FileDialogRequest::Kind::Save);
        QCOMPARE(asked[0].caption, QStringLiteral("Enregistrer la configuration"));
        QVERIFY(ReadAll(path).contains("Kmax = 30\n"));

        program = std::make_unique<Program>();
        form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&form()));
        answer.clear(); // cancelled: nothing happens
        QTest::keyClick(&form(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(form().K.upper, 10.0);
        answer = path;
        QTest::keyClick(&form(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[2].kind, FileDialogRequest::Kind::Open);
        QCOMPARE(asked[2].filters, QStringLiteral("Exercices PID (*.pid)"));
        QCOMPARE(form().K.upper, 30.0);
        QVERIFY(messages.isEmpty());

        // The menu of the free area holds both commands with their shortcuts.
        QStringList shown;
        QTimer::singleShot(0, this, [&shown] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (const QAction *a : menu->actions())
                shown << a->text() + u'\t' + a->shortcut().toString();
            menu->close();
        });
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(300, 520),
                                    form().mapToGlobal(QPoint(300, 520)));
        QApplication::sendEvent(&form(), &menuEvent);
        QCOMPARE(shown, (QStringList{QStringLiteral("Ouvrir une configuration…\tCtrl+O"),
                                     QStringLiteral("Enregistrer la configuration…\tCtrl+S")}));
    }

    void droppingAFileOpensIt() {
        const QString path = PathOf(QStringLiteral("glisse.pid"));
        QVERIFY(WriteAll(path, WriteExercise(LagExercise())));
        const auto drag = [this](const QString &file, QWidget *target) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(file)});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(target, &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(target, &drop);
            return drop.isAccepted();
        };
        QVERIFY(!drag(PathOf(QStringLiteral("image.png")), &form()));
        QVERIFY(drag(path, form().EdNum)); // on a box, as on the window
        QTRY_COMPARE(form().K.value, 2.0);
        QCOMPARE(form().EdDen->text(), QStringLiteral("1;3;3;1"));
        QCOMPARE(runs->count(), 1);
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("exercise");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("toolkit");
        using A = CommandLine::Action;
        const auto row = [](const char *name, QStringList args, A action, const char *exercise,
                            const char *text, const QStringList &toolkit = {}) {
            args.prepend(QStringLiteral("pid"));
            QTest::addRow("%s", name) << args << int(action) << QString::fromUtf8(exercise)
                                      << QString::fromUtf8(text) << toolkit;
        };
        const auto L = [](const char *a) { return QString::fromUtf8(a); };
        const char *usage = "Utilisation : pid [options de Qt] [--] [exercice.pid]\n"
                            "              pid -h | --help | -v | --version\n"
                            "              pid --masquer exercice.pid copie.pid\n";
        row("nothing", {}, A::Run, "", "");
        row("an exercise", {L("td1.pid")}, A::Run, "td1.pid", "");
        row("help", {L("--help")}, A::Help, "", usage);
        row("-h", {L("-h")}, A::Help, "", "affiche cette aide");
        row("version", {L("--version")}, A::Version, "", "pid 1.");
        row("help among others", {L("--x"), L("-h")}, A::Help, "", "Utilisation");
        row("unknown option", {L("--ouvrir")}, A::Refuse, "", "option inconnue « --ouvrir »");
        row("two exercises", {L("a.pid"), L("b.pid")}, A::Refuse, "", "un seul exercice à la fois");
        // A refusal shows the usage, each form of the command line in it.
        row("usage with a refusal", {L("--ouvrir")}, A::Refuse, "", usage);
        row("-- ends the options", {L("--"), L("-x.pid")}, A::Run, "-x.pid", "");
        row("help after -- is a file", {L("--"), L("--help")}, A::Run, "--help", "");
        row("a second -- is a file", {L("--"), L("--")}, A::Run, "--", "");
        row("an empty argument", {L("")}, A::Refuse, "", "argument vide");
        row("an empty argument after a file", {L("a.pid"), L("")}, A::Refuse, "", "argument vide");
        row("an empty argument after --", {L("--"), L("")}, A::Refuse, "", "argument vide");
        row("toolkit options", {L("-platform"), L("offscreen"), L("a.pid"), L("--style=fusion")},
            A::Run, "a.pid", "", {L("-platform"), L("offscreen"), L("--style=fusion")});
        row("a toolkit option after --", {L("--"), L("-platform")}, A::Run, "-platform", "");
        row("a toolkit option without its value", {L("-platform")}, A::Refuse, "",
            "l'option « -platform » attend une valeur");
        row("a hidden copy", {L("--masquer"), L("td.pid"), L("td-masque.pid")}, A::HiddenCopy,
            "td.pid", "");
        row("help among a hidden copy's files", {L("--masquer"), L("-a"), L("--help")}, A::Help, "",
            "Utilisation"); // help wins before "--", as ever
        row("a hidden copy of files named like options", {L("--masquer"), L("-a"), L("-b")},
            A::HiddenCopy, "-a", "");
        row("a hidden copy with one file", {L("--masquer"), L("td.pid")}, A::Refuse, "",
            "attend deux fichiers");
        row("a hidden copy and an exercise", {L("a.pid"), L("--masquer"), L("b"), L("c")},
            A::Refuse, "", "un seul exercice à la fois");
        row("a hidden copy to an empty name", {L("--masquer"), L("a"), L("")}, A::Refuse, "",
            "argument vide");
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, exercise);
        QFETCH(QString, text);
        QFETCH(QStringList, toolkit);
        const CommandLine line = ReadCommandLine(arguments);
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.exercise, exercise);
        QVERIFY2(line.text.contains(text), qPrintable(line.text));
        QCOMPARE(line.toolkit, toolkit);
    }

    void usageErrorsWithoutADisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addRow("unknown option")
            << QStringList{QStringLiteral("--foo")} << QStringLiteral("option inconnue « --foo »");
        QTest::addRow("two exercises")
            << QStringList{QStringLiteral("a.pid"), QStringLiteral("b.pid")}
            << QStringLiteral("un seul exercice à la fois");
        QTest::addRow("an empty argument")
            << QStringList{QStringLiteral("a.pid"), QString()} << QStringLiteral("argument vide");
    }

    // The program itself, with no display to connect to: the usage and exit status 2.
    void usageErrorsWithoutADisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QProcess pid;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        pid.setProcessEnvironment(env);
        pid.start(QStringLiteral(PID_PROGRAM), arguments);
        QVERIFY(pid.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(pid.readAllStandardError());
        QCOMPARE(pid.exitStatus(), QProcess::NormalExit);
        QCOMPARE(pid.exitCode(), 2);
        QVERIFY2(out.contains(error) && out.contains(QStringLiteral("Utilisation : pid")),
                 qPrintable(out));
    }
};

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    SetUpApplication(app);
    ExerciseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Exercise_t.moc"
