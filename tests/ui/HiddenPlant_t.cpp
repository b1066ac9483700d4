#include "AppSetup.h"
#include "FileBytes.h"
#include "Messages.h"
#include "PrintCheck.h"
#include "Program.h"
#include "SamplesOf.h"
#include "charts/AidTextBlock.h"
#include "charts/ChartCopy.h"
#include "charts/ChartMenu.h"
#include "charts/ChartReadout.h"
#include "files/Exercise.h"
#include "files/FileCommands.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {
// A plant whose every number stands apart from what the windows and files show of the loop.
Exercise HiddenExercise() {
    Exercise ex;
    ex.numerator = QStringLiteral("1.847");
    ex.denominator = QStringLiteral("3.219;4.713;1.352");
    ex.delay = 0.6537;
    ex.hidden = true;
    ex.K = {1.5, 0, 10};
    ex.wi = {0.3, 0, 2};
    ex.wd = {2, 0, 10};
    ex.N = 10;
    ex.plots.Y = ex.plots.U = ex.plots.E = true;
    ex.plots.Bode = ex.plots.Black = ex.plots.Poles = ex.plots.Nyquist = true;
    ex.settings.Tmax = 40;
    return ex;
}

// Each coefficient of HiddenExercise as a whole number, however written: with a point or a
// comma, signed ("%+G"), followed by an exponent.
const QRegularExpression &PlantNumbers() {
    static const QRegularExpression numbers(
        QStringLiteral("(?<![0-9])(1[.,]847|3[.,]219|4[.,]713|1[.,]352|0[.,]6537)(?![0-9])"));
    return numbers;
}

// What of `text` gives the plant away, empty when nothing does.
QString Leak(const QString &text) {
    const QRegularExpressionMatch m = PlantNumbers().match(text);
    return m.hasMatch() ? text.mid(std::max<qsizetype>(0, m.capturedStart() - 40), 80) : QString();
}

// The texts a window holds in its controls, tips and actions.
QString TextsOf(const QWidget *window) {
    QStringList out{window->windowTitle(), window->toolTip()};
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        out << w->toolTip() << w->statusTip() << w->whatsThis() << w->accessibleName();
        if (const auto *label = qobject_cast<const QLabel *>(w))
            out << label->text();
        if (const auto *box = qobject_cast<const QLineEdit *>(w))
            out << box->text() << box->placeholderText();
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            out << button->text();
        if (const auto *combo = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                out << combo->itemText(i);
        if (const auto *memo = qobject_cast<const QPlainTextEdit *>(w))
            out << memo->toPlainText();
    }
    for (const QAction *a : window->findChildren<QAction *>())
        out << a->text() << a->toolTip() << a->statusTip();
    return out.join(u'\n');
}

// What the window paints, text included: drawn as vectors, its words stay words.
QString PaintedText(QWidget *window) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(window->size());
    {
        QPainter painter(&svg);
        window->render(&painter);
    }
    return QString::fromUtf8(buffer.data());
}

QString PdfText(const QString &pdf) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.waitForFinished();
    return QString::fromUtf8(text.readAllStandardOutput());
}

QAction *ActionOf(QCustomPlot *chart, const QString &text) {
    for (QAction *a : ChartMenu(chart)->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

std::vector<std::vector<double>> CurvesOf(const Program &p) {
    std::vector<std::vector<double>> out;
    for (const QCPGraph *g : std::initializer_list<const QCPGraph *>{
             p.Form2.Series1, p.Form2.Series2, p.Form2.Series3, p.Form2.Model, p.Form3.Series1,
             p.Form5.Series1, p.Form5.Series2, p.FormPoles.Poles, p.FormPoles.OpenLoopPoles}) {
        std::vector<double> v;
        for (const auto &[key, value] : SamplesOf(g))
            v.insert(v.end(), {key, value});
        out.push_back(std::move(v));
    }
    return out;
}
} // namespace

class HiddenPlantTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;
    QStringList messages, questions;
    QTemporaryDir dir;
    QString answer;         // what the file dialog returns
    QString polesCsv;       // the pole map's data, as EverythingShown exported it
    bool answerYes = false; // to the questions asked

    TForm1 &form() { return program->Form1; }
    QString PathOf(const QString &name) const { return dir.filePath(name); }

    // The hidden exercise opened, the plant's own response read by Broïda on the step chart.
    void OpenHidden(Program &p) {
        const QString path = PathOf(QStringLiteral("masque.pid"));
        QVERIFY(WriteAll(path, WriteExercise(HiddenExercise())));
        QVERIFY(p.Form1.OpenExercise(path));
        p.Form2.PlantAloneAction->setChecked(true);
        p.Form2.BroidaAction->trigger();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    }

    // Every picture, print, copy and data export of every chart, and what the windows show.
    QStringList EverythingShown() {
        QStringList shown;
        Program &p = *program;
        for (QWidget *w : std::initializer_list<QWidget *>{
                 &p.Form1, &p.Form2, &p.Form3, &p.Form5, &p.FormPoles, &p.FormNyquist,
                 &p.FormRequirements, &p.FormOptions, &p.FormRealism, &p.Form4})
            shown << TextsOf(w) << PaintedText(w);
        for (QCustomPlot *chart : {p.Form2.Chart1, p.Form3.Chart1, p.Form5.Gain, p.Form5.Phase,
                                   p.FormPoles.Chart1, p.FormNyquist.Chart1}) {
            const std::unique_ptr<QMimeData> copy(ChartMimeData(chart));
            shown << QString::fromUtf8(copy->data(QStringLiteral("image/svg+xml")));
            const QString base = PathOf(chart->objectName() + chart->window()->objectName());
            for (const char *extension : {".svg", ".pdf", ".png"}) {
                answer = base + QLatin1String(extension);
                ActionOf(chart, QStringLiteral("Enregistrer l'image…"))->trigger();
                shown << (answer.endsWith(QStringLiteral(".pdf"))
                              ? PdfText(answer)
                              : QString::fromLatin1(ReadAll(answer)));
            }
            answer = base + QStringLiteral(".csv");
            ActionOf(chart, QStringLiteral("Exporter les données (CSV)…"))->trigger();
            shown << QString::fromUtf8(ReadAll(answer));
            if (chart == p.FormPoles.Chart1)
                polesCsv = QString::fromUtf8(ReadAll(answer));
            shown << chart->toolTip();
        }
        for (ResultWindow *w : std::initializer_list<ResultWindow *>{
                 &p.Form2, &p.Form3, &p.Form5, &p.FormPoles, &p.FormNyquist, &p.FormRequirements}) {
            const QString pdf = PathOf(QStringLiteral("impression.pdf"));
            PdfPrinterSeam seam(pdf);
            w->BtPrintClick();
            shown << PdfText(pdf);
        }
        // The readout on each of the open loop's marks, where the plant's poles and zeros are.
        for (const QCPGraph *marks : {p.FormPoles.OpenLoopPoles, p.FormPoles.OpenLoopZeros})
            for (const auto &[re, im] : SamplesOf(marks)) {
                const QCPAxis *x = p.FormPoles.Chart1->xAxis, *y = p.FormPoles.Chart1->yAxis;
                p.FormPoles.Readout->showAt(QPointF(x->coordToPixel(re), y->coordToPixel(im)));
                shown << p.FormPoles.Readout->text();
            }
        shown << messages << questions;
        return shown;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void init() {
        messages.clear();
        questions.clear();
        SetMessageHook(
            [this](MessageKind, const QString &, const QString &text) { messages << text; });
        SetQuestionHook([this](const QString &, const QString &text) {
            questions << text;
            return answerYes;
        });
        answerYes = false;
        SetFileDialogHook([this](const FileDialogRequest &, QWidget *) { return answer; });
        program = std::make_unique<Program>();
    }

    void cleanup() {
        program.reset();
        SetMessageHook({});
        SetQuestionHook({});
        SetFileDialogHook({});
        QLocale::setDefault(QLocale::c());
    }

    void nothingShowsThePlant_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addRow("decimal point") << QLocale::c();
        QTest::addRow("decimal comma") << QLocale(QLocale::French, QLocale::France);
    }

    // The plant's numbers in no text, tip, caption, export, print, copy or saved file, while
    // every chart is drawn; the identified model checked against it.
    void nothingShowsThePlant() {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        program->Form5.AsymptotesAction->setChecked(true); // their corners are the plant's
        OpenHidden(*program);
        Program &p = *program;
        for (QLineEdit *box : {form().EdNum, form().EdDen, form().EdDelay})
            QCOMPARE(box->text(), Texts::hiddenBox);
        QVERIFY(form().LoopText().startsWith(QStringLiteral("G(s) masqué   K = 1")));
        QVERIFY(PaintedText(&form()).contains(Texts::hiddenPlant.left(14)));
        for (const QCPGraph *g : std::initializer_list<const QCPGraph *>{
                 p.Form2.Series1, p.Form2.Model, p.Form3.Series1, p.Form5.Series1,
                 p.FormPoles.Poles})
            QVERIFY2(SamplesOf(g).size() > 2, qPrintable(g->name()));
        QVERIFY(p.FormNyquist.Locus->dataCount() > 10);
        QVERIFY(!p.Form5.AsymptotesAction->isEnabled());
        const QString block = p.Form2.Measures->text();
        QVERIFY2(block.contains(QStringLiteral("Broïda")) &&
                     block.contains(QStringLiteral("Écart au procédé masqué")),
                 qPrintable(block));
        // "Proposer le modèle comme procédé…" asks first, and says what it costs.
        p.Form2.ProposeModelAction->trigger();
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].contains(QStringLiteral("ne pourra plus être retrouvé")));
        QVERIFY(form().PlantHidden());

        for (const auto &[re, im] : SamplesOf(p.FormPoles.OpenLoopPoles)) {
            const QCPAxis *x = p.FormPoles.Chart1->xAxis, *y = p.FormPoles.Chart1->yAxis;
            p.FormPoles.Readout->showAt(QPointF(x->coordToPixel(re), y->coordToPixel(im)));
            QVERIFY(!p.FormPoles.Readout->text().contains(QStringLiteral("boucle ouverte")));
        }
        const QString saved = PathOf(QStringLiteral("enregistre.pid"));
        QVERIFY(form().SaveExercise(saved));
        QStringList shown = EverythingShown();
        shown << QString::fromUtf8(ReadAll(saved));
        for (const QString &text : shown)
            QVERIFY2(Leak(text).isEmpty(), qPrintable(Leak(text)));
        // The open loop's poles and zeros, the plant's among them, are not in its data either.
        QVERIFY(polesCsv.startsWith(QStringLiteral("pôles BF")));
        QVERIFY2(!polesCsv.contains(QStringLiteral("BO")), qPrintable(polesCsv.left(200)));
        // Where a number would have shown: the test searches what it means to.
        QVERIFY(!Leak(WriteExercise([] {
                     Exercise clear = HiddenExercise();
                     clear.hidden = false;
                     return clear;
                 }()))
                     .isEmpty());
        QVERIFY(!Leak(FormatSignedG(3.219)).isEmpty());
    }

    // The student's saved file opens again hidden, on the same curves to the bit.
    void theSavedFileReopensTheSame() {
        OpenHidden(*program);
        const QString path = PathOf(QStringLiteral("eleve.pid"));
        QVERIFY(form().SaveExercise(path));
        const Exercise read = *ReadExercise(path).exercise;
        QVERIFY(read == form().CurrentExercise());
        QVERIFY(read.hidden);

        Program again;
        QVERIFY(again.Form1.OpenExercise(path));
        again.Form2.PlantAloneAction->setChecked(true);
        again.Form2.BroidaAction->trigger();
        QVERIFY(again.Form1.PlantHidden());
        QCOMPARE(again.Form1.EdDen->text(), Texts::hiddenBox);
        QVERIFY(!CurvesOf(*program)[3].empty());
        QVERIFY(CurvesOf(again) == CurvesOf(*program));
        again.Form2.PlantAloneAction->setChecked(false);
        program->Form2.PlantAloneAction->setChecked(false);
        QVERIFY(!CurvesOf(*program)[0].empty());
        QVERIFY(CurvesOf(again) == CurvesOf(*program));
    }

    void typingInAPlantBox_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stillHidden");
        QTest::addColumn<QString>("refusal");   // empty: none
        QTest::addColumn<QStringList>("boxes"); // numerator, denominator, delay after
        const QString m = Texts::hiddenBox;
        QTest::addRow("left as it shows")
            << "EdDen" << m << true << QString() << QStringList{m, m, m};
        QTest::addRow("a list that does not read")
            << "EdDen"
            << "1;;2" << true << Texts::badPolynomial << QStringList{m, QStringLiteral("1;;2"), m};
        QTest::addRow("a numerator above the denominator of 1 that would follow")
            << "EdNum"
            << "1;2" << true << Texts::numeratorDegree << QStringList{QStringLiteral("1;2"), m, m};
        QTest::addRow("a delay that does not read")
            << "EdDelay"
            << "x" << true << QStringLiteral("x") << QStringList{m, m, QStringLiteral("x")};
        QTest::addRow("a denominator")
            << "EdDen"
            << "2;1" << false << QString()
            << QStringList{QStringLiteral("1"), QStringLiteral("2;1"), QStringLiteral("0")};
        QTest::addRow("a numerator")
            << "EdNum"
            << "4" << false << QString()
            << QStringList{QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("0")};
        QTest::addRow("a delay") << "EdDelay"
                                 << "2" << false << QString()
                                 << QStringList{QStringLiteral("1"), QStringLiteral("1"),
                                                QStringLiteral("2")};
    }

    // A plant typed ends the hidden mode, and nothing of the hidden plant stays: a slip of the
    // keyboard keeps it.
    void typingInAPlantBox() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(bool, stillHidden);
        QFETCH(QString, refusal);
        QFETCH(QStringList, boxes);
        OpenHidden(*program);
        const auto curves = CurvesOf(*program);
        TForm1 &f = form();
        const std::pair<QLineEdit *, void (TForm1::*)(QObject *)> exits[] = {
            {f.EdNum, &TForm1::EdNumExit},
            {f.EdDen, &TForm1::EdDenExit},
            {f.EdDelay, &TForm1::EdDelayExit}};
        for (const auto &[edit, exit] : exits)
            if (edit->objectName() == box) {
                edit->setText(text);
                (f.*exit)(edit);
            }
        QCOMPARE(f.PlantHidden(), stillHidden);
        QCOMPARE((QStringList{f.EdNum->text(), f.EdDen->text(), f.EdDelay->text()}), boxes);
        QCOMPARE(messages.size(), refusal.isEmpty() ? 0 : 1);
        if (!refusal.isEmpty())
            QVERIFY2(messages[0].contains(refusal), qPrintable(messages[0]));
        if (stillHidden) {
            QVERIFY(CurvesOf(*program) == curves);
            return;
        }
        QCOMPARE(f.delay, f.EdDelay->text().toDouble());
        const QString path = PathOf(QStringLiteral("apres.pid"));
        QVERIFY(f.SaveExercise(path));
        const QString saved = QString::fromUtf8(ReadAll(path));
        QVERIFY(!saved.contains(QStringLiteral("masque")));
        QVERIFY2(Leak(saved).isEmpty() && Leak(f.LoopText()).isEmpty(), qPrintable(saved));
        QVERIFY(Leak(PaintedText(&f)).isEmpty());
    }

    // The example, as its comment tells it: Strejc's model comes closer to the hidden plant than
    // Broïda's (0.029 against 0.11 on a final value of 1.5), and K = 0.8, ωi = 0.2 meets the
    // brief, under 10 % over without a static error.
    void theExampleIsAnExercise() {
        TForm1 &f = form();
        QVERIFY(f.OpenExercise(QStringLiteral(PID_SOURCE_DIR "/examples/procede-masque.pid")));
        QVERIFY(f.PlantHidden());
        TForm2 &step = program->Form2;
        step.PlantAloneAction->setChecked(true);
        const auto gapLine = [&] {
            for (const QString &line : step.Measures->text().split(u'\n'))
                if (line.startsWith(QStringLiteral("Écart au procédé masqué : ")))
                    return line;
            return QString();
        };
        step.BroidaAction->trigger();
        QVERIFY2(gapLine().startsWith(QStringLiteral("Écart au procédé masqué : 0.1106 ")),
                 qPrintable(step.Measures->text()));
        step.StrejcAction->trigger();
        QVERIFY2(gapLine().startsWith(QStringLiteral("Écart au procédé masqué : 0.02878 ")),
                 qPrintable(step.Measures->text()));
        step.PlantAloneAction->setChecked(false);
        f.EdK->setText(QStringLiteral("0.8"));
        f.EdKExit(f.EdK);
        f.EdI->setText(QStringLiteral("0.2"));
        f.EdKExit(f.EdI);
        const QStringList lines = step.Measures->text().split(u'\n');
        QVERIFY2(lines.contains(QStringLiteral("Valeur finale : 1")) &&
                     lines.contains(QStringLiteral("Dépassement : 3.868 %")),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(messages.isEmpty());
    }

    // The identified model proposed as the plant, and accepted: the hidden plant gives way to
    // it, as to a plant typed.
    void proposingTheModelEndsTheExercise() {
        OpenHidden(*program);
        answerYes = true;
        program->Form2.ProposeModelAction->trigger();
        QCOMPARE(questions.size(), 1);
        TForm1 &f = form();
        QVERIFY(!f.PlantHidden());
        QVERIFY(program->Form5.AsymptotesAction->isEnabled());
        QCOMPARE(f.numerator.count, 1);
        QCOMPARE(f.denominator.count, 2);
        QVERIFY(f.delay > 0);
        for (QLineEdit *box : {f.EdNum, f.EdDen, f.EdDelay})
            QVERIFY(box->text() != Texts::hiddenBox);
        QVERIFY(Leak(f.LoopText()).isEmpty());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    }

    // The teacher's copy, from the terminal without a display: hidden, read back the same.
    void theTeachersCopy() {
        Exercise clear = HiddenExercise();
        clear.hidden = false;
        const QString source = PathOf(QStringLiteral("td.pid"));
        const QString copy = PathOf(QStringLiteral("td-masque.pid"));
        QVERIFY(WriteAll(source, WriteExercise(clear)));
        const auto run = [](const QStringList &arguments, QString &out) {
            QProcess pid;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("DISPLAY"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            pid.setProcessEnvironment(env);
            pid.start(QStringLiteral(PID_PROGRAM), arguments);
            pid.waitForFinished(20000);
            out = QString::fromLocal8Bit(pid.readAllStandardOutput() + pid.readAllStandardError());
            return pid.exitStatus() == QProcess::NormalExit ? pid.exitCode() : -1;
        };
        QString out;
        QCOMPARE(run({QStringLiteral("--masquer"), source, copy}, out), 0);
        QVERIFY2(out.contains(QStringLiteral("Copie masquée écrite")) && Leak(out).isEmpty(),
                 qPrintable(out));
        const QString written = QString::fromUtf8(ReadAll(copy));
        QVERIFY2(Leak(written).isEmpty(), qPrintable(written));
        const ExerciseRead read = ReadExercise(copy);
        QVERIFY(read.exercise);
        QVERIFY(*read.exercise == HiddenExercise());
        // Refused, in French, the copy left as it was.
        QCOMPARE(
            run({QStringLiteral("--masquer"), PathOf(QStringLiteral("absent.pid")), copy}, out), 1);
        QVERIFY2(out.contains(QStringLiteral("Ce fichier n'existe pas")), qPrintable(out));
        QCOMPARE(QString::fromUtf8(ReadAll(copy)), written);
        QCOMPARE(run({QStringLiteral("--masquer"), source}, out), 2);
        QVERIFY2(out.contains(Texts::commandLineHiddenFiles), qPrintable(out));
        // Over the exercise itself, by its name, a link or a second name: refused, the
        // teacher's clear plant left as it was.
        const QByteArray original = ReadAll(source);
        const QString link = PathOf(QStringLiteral("td-lien.pid"));
        const QString second = PathOf(QStringLiteral("td-second-nom.pid"));
        QVERIFY(QFile::link(source, link));
        QVERIFY(::link(QFile::encodeName(source).constData(),
                       QFile::encodeName(second).constData()) == 0);
        for (const QString &over : {source, link, second}) {
            QCOMPARE(run({QStringLiteral("--masquer"), source, over}, out), 1);
            QVERIFY2(out.contains(Texts::cannotSave.arg(QFileInfo(over).fileName(),
                                                        Texts::hiddenCopyOverExercise)),
                     qPrintable(out));
            QCOMPARE(ReadAll(source), original);
        }
    }
};

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    SetUpApplication(app);
    HiddenPlantTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HiddenPlant_t.moc"
