#include "Analysis.h"
#include "AppSetup.h"
#include "LargeScreen.h"
#include "Messages.h"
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
#include "Unitpoles.h"
#include "charts/AidTextBlock.h"
#include "charts/ChartCaption.h"
#include "charts/ChartCopy.h"
#include "charts/ChartLayers.h"
#include "charts/ChartMenu.h"
#include "charts/ChartReadout.h"
#include "charts/ChartSeries.h"
#include "charts/ChartSketch.h"
#include "charts/NicholsGridLayer.h"
#include "charts/PointLabel.h"
#include "charts/ReferenceCurves.h"
#include "charts/UserZoom.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>

namespace {

struct Loop {
    QString den;
    double K, wi, wd, N;
};

// K/(s(s + 1)(s + 2)) with K = 2: phase crossover at √2 rad/s, gain margin 20·log10(6/K) dB.
const Loop thirdOrder{QStringLiteral("1;3;2;0"), 2, 0, 0, 0};

using Role = ChartSketch::Role;

std::vector<ChartSketch::Mark> marksOf(const ChartSketch *sketch, Role role) {
    std::vector<ChartSketch::Mark> out;
    for (const auto &m : sketch->marks())
        if (m.role == role)
            out.push_back(m);
    return out;
}

// The numbers of a text in the C locale, in order.
std::vector<double> numbersIn(const QString &text) {
    std::vector<double> out;
    static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?(e[-+]\\d+)?"));
    for (const auto &m : number.globalMatch(text))
        out.push_back(m.captured().toDouble());
    return out;
}

void hover(QCustomPlot *chart, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
}

QPointF pixelOf(QCustomPlot *chart, double x, double y) {
    return {chart->xAxis->coordToPixel(x), chart->yAxis->coordToPixel(y)};
}

// The context menu of a chart, opened as a right click would.
QMenu *openMenu(QCustomPlot *chart) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50),
                            chart->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(chart, &event);
    for (QMenu *menu : chart->findChildren<QMenu *>())
        if (menu->isVisible())
            return menu;
    return nullptr;
}

QAction *action(QMenu *menu, const QString &text) {
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}
} // namespace

Q_DECLARE_METATYPE(Loop)

class AidsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;
    QStringList messages;

    TForm1 &form() { return program->Form1; }

    void Run(const Loop &loop) {
        TForm1 &f = form();
        f.K.value = loop.K;
        f.wi.value = loop.wi;
        f.wd.value = loop.wd;
        f.N = loop.N;
        f.EdDen->setFocus();
        f.EdDen->setText(loop.den);
        QTest::keyClick(f.EdDen, Qt::Key_Return);
        QApplication::processEvents();
        for (QCustomPlot *c : {program->Form2.Chart1, program->Form3.Chart1, program->Form5.Gain,
                               program->Form5.Phase})
            c->replot();
    }

    void TickAll() {
        for (QCheckBox *b : {form().CBY, form().CBU, form().CBE, form().CbBode, form().CbBlack})
            b->setChecked(true);
    }

    // The dialog's boxes set, then Ok: the run that follows uses them.
    void SetAids(bool metrics, bool margins, bool grid) {
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TFormOptions *>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->CbMesures->setChecked(metrics);
            d->CbMarges->setChecked(margins);
            d->CbAbaque->setChecked(grid);
            d->BtOk->click();
        });
        form().BtOptClick();
    }

private slots:
    void initTestCase() {
        SetUpApplication(*qobject_cast<QApplication *>(qApp));
        QLocale::setDefault(QLocale::c());
    }

    void init() {
        messages.clear();
        SetMessageHook(
            [this](MessageKind, const QString &, const QString &text) { messages << text; });
        program = std::make_unique<Program>();
        form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&form()));
    }

    void cleanup() {
        program.reset();
        SetMessageHook({});
    }

    // Lines of the step chart's block; a number given as NaN is checked by its text only.
    void stepBlockAfterARun_data() {
        QTest::addColumn<Loop>("loop");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");
        // Y/R = 1/(s + 2): y = (1 − e^{−2t})/2, rise ln 9 / 2, settling ln 20 / 2.
        QTest::addRow("first order")
            << Loop{QStringLiteral("1;1"), 1, 0, 0, 0} << QString()
            << QStringList{"Boucle fermée stable",      "Valeur finale : 0.5",
                           "Erreur statique : 0.5",     "Dépassement : 0 %",
                           "Temps de montée : 1.099 s", "Temps de réponse à 5 % : 1.498 s"};
        QTest::addRow("unstable") << Loop{QStringLiteral("1;-2"), 1, 0, 0, 0} << QString()
                                  << QStringList{"Boucle fermée instable",
                                                 "Mesures : non définies"};
        // N·ωd = 1 000 at dt = 0.01 s: RK4 diverges, the run ends on an overflow.
        QTest::addRow("coarse sampling")
            << Loop{QStringLiteral("1;1"), 1, 0, 100, 10}
            << QStringLiteral("Dépassement de capacité en virgule flottante")
            << QStringList{"Boucle fermée stable", "Valeur finale : 0.5",
                           QString::fromUtf8(samplingWarningText)};
        // N·ωd = 250: RK4 stays bounded, but U is half off in its first samples.
        QTest::addRow("imprecise command")
            << Loop{QStringLiteral("1;3;3;1"), 2, 0.5, 25, 10} << QString()
            << QStringList{"Boucle fermée stable", "Valeur finale : 1",
                           QString::fromUtf8(accuracyWarningText)};
        // 1e4/(s + 100)² under PI: Y about 2 % off.
        QTest::addRow("imprecise output")
            << Loop{QStringLiteral("0.0001;0.02;1"), 1, 1, 0, 0} << QString()
            << QStringList{"Boucle fermée stable", "Valeur finale : 1",
                           QString::fromUtf8(accuracyWarningText)};
    }
    void stepBlockAfterARun() {
        QFETCH(Loop, loop);
        QFETCH(QString, message);
        QFETCH(QStringList, lines);
        Run(loop);
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        const AidTextBlock *block = program->Form2.Measures;
        QVERIFY(block->visible());
        const QStringList shown = block->text().split('\n');
        // Times to the last digit: the samples are 10 ms apart and refined between them.
        for (const QString &line : lines)
            QVERIFY2(shown.contains(line), qPrintable(block->text()));
        for (const char *warning : {samplingWarningText, accuracyWarningText}) {
            if (lines.contains(QString::fromUtf8(warning)))
                QCOMPARE(shown.back(), QString::fromUtf8(warning));
            else
                QVERIFY2(!block->text().contains(QString::fromUtf8(warning)),
                         qPrintable(block->text()));
        }
    }

    // "échelon" by default; a ramp on 4/(s(s + 1)) shows r = t, the class and the tracking error
    // 1/Kv = 0.25 instead of the step measures, and the simulated error tends to it; the plant
    // alone still answers a step; back to the step, the block and the line are the step's again.
    void rampSetPointAndItsError() {
        form().CBY->setChecked(true);
        form().CBE->setChecked(true);
        const Loop integratorLag{QStringLiteral("1;1;0"), 4, 0, 0, 0};
        Run(integratorLag);
        const QString stepBlock = program->Form2.Measures->text();
        QVERIFY(stepBlock.contains(QStringLiteral("Temps de montée")));
        const auto choose = [&](int index) {
            QTimer::singleShot(0, [&] {
                auto *d = qobject_cast<TFormOptions *>(QApplication::activeModalWidget());
                QVERIFY(d);
                QCOMPARE(d->CbConsigne->currentText(),
                         index ? QStringLiteral("échelon") : QStringLiteral("rampe"));
                d->CbConsigne->setCurrentIndex(index);
                d->BtOk->click();
            });
            form().BtOptClick();
        };
        choose(1);
        Run(integratorLag);
        TForm2 &w = program->Form2;
        QCOMPARE(w.Measures->text(),
                 QStringLiteral("Boucle fermée stable\nClasse de la boucle : 1\n"
                                "Erreur de traînage : 0.25"));
        QVERIFY(w.Legend->text().endsWith(QStringLiteral("r = t (consigne)")));
        QCOMPARE(w.windowTitle(), QStringLiteral("Réponse à une rampe"));
        const auto error = SamplesOf(w.Series3);
        QVERIFY(std::abs(error.back().second - 0.25) < 1e-6);
        const std::vector<QPointF> line = w.Consigne->marks().at(0).points;
        QCOMPARE(line.front(), QPointF(0, 0));
        QCOMPARE(line.back().x(), line.back().y());
        // The plant alone answers a unit step whatever the set point: its line, key and title.
        w.PlantAloneAction->trigger();
        QVERIFY(w.Legend->text().endsWith(QStringLiteral("u = 1 (échelon)")));
        QCOMPARE(w.windowTitle(), QStringLiteral("Réponse à un échelon unitaire"));
        QCOMPARE(w.Consigne->marks().at(0).points.back().y(), 1.0);
        w.PlantAloneAction->trigger();
        QCOMPARE(w.windowTitle(), QStringLiteral("Réponse à une rampe"));
        choose(0);
        Run(integratorLag);
        QCOMPARE(w.Measures->text(), stepBlock);
        QVERIFY(w.Legend->text().endsWith(QStringLiteral("r = 1 (consigne)")));
        QCOMPARE(w.windowTitle(), QStringLiteral("Réponse à un échelon unitaire"));
    }

    // The plant 2·e^(−s)/(1 + 5s) alone, read by Broïda: its model over its response, the
    // formula and the gap in the block; proposed, the boxes take the model after the question.
    // Off again, the loop's response is the one drawn before, sample for sample.
    void plantAloneIdentifiedAndProposed() {
        form().CBY->setChecked(true);
        TForm1 &f = form();
        f.EdNum->setFocus();
        f.EdNum->setText(QStringLiteral("2"));
        QTest::keyClick(f.EdNum, Qt::Key_Return);
        f.EdDelay->setFocus();
        f.EdDelay->setText(QStringLiteral("1"));
        QTest::keyClick(f.EdDelay, Qt::Key_Return);
        // A horizon where the plant has settled: its last sample stands for the final value.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TFormOptions *>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->EdTmax->setText(QStringLiteral("80"));
            d->BtOk->click();
        });
        form().BtOptClick();
        Run(Loop{QStringLiteral("5;1"), 1, 0.2, 0, 0});
        TForm2 &w = program->Form2;
        const auto loopY = SamplesOf(w.Series1);
        QVERIFY(!w.BroidaAction->isEnabled());
        w.PlantAloneAction->trigger();
        QVERIFY(w.BroidaAction->isEnabled());
        // The legend says whose response it is; the block waits for a method.
        QVERIFY2(w.Legend->text().startsWith(QStringLiteral("Y (procédé seul)\n")),
                 qPrintable(w.Legend->text()));
        QVERIFY(!w.Measures->visible());
        const auto plant = SamplesOf(w.Series1);
        QVERIFY(std::abs(plant.back().second - 2) < 1e-6); // the corrector is out
        w.BroidaAction->trigger();
        const QString block = w.Measures->text().replace(QChar(0xA0), QLatin1Char(' '));
        QVERIFY2(block.startsWith(
                     QStringLiteral("Broïda : 2·e^(−1.002·s)/(1 + 5.014·s)\nÉcart maximal : ")),
                 qPrintable(block));
        QCOMPARE(SamplesOf(w.Model).size(), plant.size());
        QVERIFY(w.Legend->text().contains(QStringLiteral("Modèle identifié")));

        QString asked;
        SetQuestionHook([&](const QString &, const QString &text) {
            asked = text;
            return true;
        });
        w.ProposeModelAction->trigger();
        SetQuestionHook({});
        QVERIFY(asked.contains(QStringLiteral("Retard τ : 1.00")));
        QVERIFY(f.EdDen->text().startsWith(QStringLiteral("5.01")));
        QVERIFY(f.EdDen->text().endsWith(QStringLiteral(";1")));
        QVERIFY(f.EdDelay->text().startsWith(QStringLiteral("1.00")));

        w.PlantAloneAction->trigger();
        QCOMPARE(SamplesOf(w.Model).size(), std::size_t(0));
        QVERIFY(!w.Legend->text().contains(QStringLiteral("procédé seul")));
        QVERIFY(!w.Measures->text().contains(QStringLiteral("Broïda")));
        for (auto [box, text] : {std::pair{f.EdNum, "2"}, std::pair{f.EdDelay, "1"}}) {
            box->setFocus();
            box->setText(QString::fromUtf8(text));
            QTest::keyClick(box, Qt::Key_Return);
        }
        Run(Loop{QStringLiteral("5;1"), 1, 0.2, 0, 0});
        QVERIFY(SamplesOf(w.Series1) == loopY);
    }

    // A model whose delay is too short to compute, as a tangent can leave one, is proposed
    // without it: it takes its place whole, with no refusal halfway.
    void aModelsNegligibleDelayIsProposedAsNone() {
        TForm1 &f = form();
        QString asked;
        SetQuestionHook([&](const QString &, const QString &text) {
            asked = text;
            return true;
        });
        f.ProposeModel(LagModel{2, 1e-12, 5, 1});
        SetQuestionHook({});
        QVERIFY2(asked.contains(QStringLiteral("Retard τ : 0 s")), qPrintable(asked));
        QCOMPARE(f.EdNum->text(), QStringLiteral("2"));
        QCOMPARE(f.EdDen->text(), QStringLiteral("5;1"));
        QCOMPARE(f.delay, 0.0);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    }

    // Without the measures, a warning about the curves themselves still shows, alone, in red.
    void samplingWarningsWithoutTheMeasures_data() {
        QTest::addColumn<Loop>("loop");
        QTest::addColumn<QString>("warning");
        QTest::addRow("divergence")
            << Loop{QStringLiteral("1;1"), 1, 0, 100, 10} << QString::fromUtf8(samplingWarningText);
        QTest::addRow("imprecision") << Loop{QStringLiteral("1;3;3;1"), 2, 0.5, 25, 10}
                                     << QString::fromUtf8(accuracyWarningText);
        QTest::addRow("none") << Loop{QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10} << QString();
    }
    void samplingWarningsWithoutTheMeasures() {
        QFETCH(Loop, loop);
        QFETCH(QString, warning);
        SetAids(false, true, true);
        Run(loop);
        const AidTextBlock *block = program->Form2.Measures;
        QCOMPARE(block->visible(), !warning.isEmpty());
        if (warning.isEmpty())
            return;
        QCOMPARE(block->text(), warning);
        QCOMPARE(block->pen().color(), QColor(200, 0, 0));
    }

    // The block is in the chart: the bitmap copy has its text.
    void copyTakesTheBlockAlong() {
        Run({QStringLiteral("1;1"), 1, 0, 0, 0});
        TForm2 &w = program->Form2;
        const QRect box =
            QRectF(w.Measures->topLeft->pixelPosition(), w.Measures->bottomRight->pixelPosition())
                .toAlignedRect()
                .adjusted(2, 2, -2, -2);
        const auto darkIn = [&](const QImage &img) {
            int n = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    n += qGray(img.pixel(x, y)) < 100;
            return n;
        };
        std::unique_ptr<QMimeData> mime(ChartMimeData(w.Chart1));
        const int withBlock = darkIn(QImage::fromData(mime->data("image/png"), "PNG"));
        w.Measures->setVisible(false);
        mime.reset(ChartMimeData(w.Chart1));
        QVERIFY2(withBlock > darkIn(QImage::fromData(mime->data("image/png"), "PNG")) + 200,
                 qPrintable(QString::number(withBlock)));
    }

    // The legend names the curves drawn, the set point, and the reference once one is frozen.
    void legendNamesTheTickedCurves() {
        form().CBE->setChecked(true);
        Run({QStringLiteral("1;0.2;1"), 1, 0, 0, 0});
        TForm2 &w = program->Form2;
        QVERIFY(w.Legend->visible());
        QCOMPARE(w.Legend->text(), "Y (sortie)\nE (erreur)\nr = 1 (consigne)");
        w.Reference->freeze();
        QCOMPARE(w.Legend->text(), "Y (sortie)\nE (erreur)\nr = 1 (consigne)\n"
                                   "Référence : K = 1, ωi = 0, ωd = 0, N = 0");
        QCOMPARE(w.Consigne->marks().size(), std::size_t(1));
        const auto &line = w.Consigne->marks()[0].points;
        QCOMPARE(line.front(), QPointF(0, 1));
        QVERIFY(line.back().x() >= 30 && line.back().y() == 1);
    }

    // Peak, rise points and band on the output, only while "Mesures" is ticked and the measure
    // is defined.
    void stepMarksFollowTheMeasures() {
        TForm2 &w = program->Form2;
        const auto dots = [&] {
            int n = 0;
            for (const auto &m : w.StepMarks->marks())
                n += m.points.size() == 1;
            return n;
        };
        Run({QStringLiteral("1;0.2;1"), 1, 0, 0, 0}); // 1/(s² + 0.2s + 2): final value 0.5
        QCOMPARE(dots(), 3);
        QCOMPARE(int(w.StepMarks->marks().size()), 5); // and the band's two lines
        QVERIFY(w.PeakLabel->visible());
        const std::vector<double> peak = numbersIn(w.PeakLabel->text());
        QCOMPARE(peak.size(), std::size_t(2));
        QVERIFY(std::abs(peak[0] - 0.9002) < 1e-3 && std::abs(peak[1] - 2.227) < 1e-2);
        for (const auto &m : w.StepMarks->marks())
            if (m.points.size() == 2) // the band
                QVERIFY(std::abs(std::abs(m.points[0].y() - 0.5) - 0.025) < 1e-12);

        Run({QStringLiteral("1;1"), 1, 0, 0, 0}); // no overshoot: no peak
        QCOMPARE(dots(), 2);
        QVERIFY(!w.PeakLabel->visible());
        Run({QStringLiteral("1;-2"), 1, 0, 0, 0}); // unstable: nothing is defined
        QVERIFY(w.StepMarks->marks().empty());
        SetAids(false, true, true);
        Run({QStringLiteral("1;0.2;1"), 1, 0, 0, 0});
        QVERIFY(w.StepMarks->marks().empty() && !w.PeakLabel->visible());
    }

    // At the smallest window every text block stays inside its plot area, folded or smaller.
    void blocksStayInsideTheirChart() {
        TickAll();
        Run(thirdOrder);
        for (QWidget *window :
             {static_cast<QWidget *>(&program->Form2), static_cast<QWidget *>(&program->Form3)}) {
            const QSize frame = window->frameGeometry().size() - window->geometry().size();
            window->resize(QSize(200, 200) - frame);
        }
        QApplication::processEvents();
        for (QCustomPlot *chart : {program->Form2.Chart1, program->Form3.Chart1}) {
            chart->replot();
            const QRectF area = chart->axisRect()->rect();
            int shown = 0;
            for (int i = 0; i < chart->itemCount(); ++i) {
                const auto *block = qobject_cast<const AidTextBlock *>(chart->item(i));
                if (!block || !block->visible() || block->box().isNull())
                    continue;
                ++shown;
                QVERIFY2(area.contains(block->box()), qPrintable(block->shownText()));
                const QFontMetricsF fm(block->shownFont());
                for (const QString &row : block->shownText().split(u'\n'))
                    QVERIFY2(fm.horizontalAdvance(row) < area.width(), qPrintable(row));
            }
            QVERIFY(shown > 0);
        }
    }

    // Prints and copies say which loop they show, and which one the reference came from.
    void printsAndCopiesCarryTheLoop() {
        TickAll();
        Run(thirdOrder);
        const QString loop =
            QStringLiteral("G(s) = 1 / (s³+3·s²+2·s+0)   K = 2   ωi = 0   ωd = 0   N = 0");
        QCOMPARE(form().LoopText(), loop);
        TForm2 &step = program->Form2;
        step.Reference->freeze();
        Run({thirdOrder.den, 3, 0, 0, 0});
        // The picture's text runs break at the Greek letters.
        const QString reference = QStringLiteral("Référence : ") + loop.left(loop.indexOf(u'ω'));

        for (QCustomPlot *chart : {step.Chart1, program->Form3.Chart1, program->Form5.Phase}) {
            std::unique_ptr<QMimeData> mime(ChartMimeData(chart));
            const QString svg = QString::fromUtf8(mime->data("image/svg+xml"));
            QVERIFY2(svg.contains(QStringLiteral("K = 3")), qPrintable(chart->objectName()));
            QCOMPARE(svg.contains(reference), chart == step.Chart1);
            QVERIFY(QImage::fromData(mime->data("image/png")).height() > chart->height() + 10);
        }

        QTemporaryDir dir;
        const auto printedText = [&](auto print) {
            const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
            PdfPrinterSeam seam(pdf);
            print();
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
            text.waitForFinished();
            return QString::fromUtf8(text.readAllStandardOutput());
        };
        const QString alone = printedText([&] { step.BtPrintClick(); });
        QVERIFY2(alone.contains(QStringLiteral("K = 3")) &&
                     alone.contains(QStringLiteral("Référence")),
                 qPrintable(alone));
        const QString bode = printedText([&] { program->Form5.BtPrintClick(); });
        QCOMPARE(bode.count(QStringLiteral("K = 3")), 1); // under the phase chart only
    }

    // A chart names the loop of its own program's main window, whatever other program comes and
    // goes beside it; its reference is named after its own settings too.
    void captionsComeFromTheChartsWindow() {
        TickAll();
        Run(thirdOrder);
        const QString loop = form().LoopText();
        {
            Program other;
            QVERIFY(other.Form1.LoopText() != loop);
            for (QCustomPlot *chart : {other.Form2.Chart1, other.Form5.Phase})
                QCOMPARE(ChartCaption(chart), other.Form1.LoopText());
            QCOMPARE(ChartCaption(program->Form2.Chart1), loop);
        }
        program->Form3.Reference->freeze();
        for (QCustomPlot *chart : {program->Form2.Chart1, program->Form3.Chart1,
                                   program->Form5.Gain, program->FormPoles.Chart1})
            QCOMPARE(ChartCaption(chart).section(u'\n', 0, 0), loop);
        QCOMPARE(program->Form3.Reference->legendText(),
                 QStringLiteral("Référence : ") + form().SettingsText());
        QCOMPARE(ChartCaption(new QCustomPlot(&form())), QString()); // not a result window's
    }

    // 2/(s(s + 1)(s + 2)) = 1/(s(1 + s)(1 + s/2)): off, nothing; ticked in either chart's menu,
    // the gain line through 0 dB at ω = 1 broken at 1 and 2 rad/s, the phase from −90° down to
    // −270°, on the exact phase's branch; the exact curves and the axes untouched.
    void asymptotesBesideTheExactCurves() {
        TickAll();
        Run(thirdOrder);
        TForm5 &bode = program->Form5;
        QVERIFY(!bode.AsymptotesAction->isChecked());
        for (QCustomPlot *chart : {bode.Gain, bode.Phase})
            QVERIFY(ChartMenu(chart)->actions().contains(bode.AsymptotesAction));
        const auto samples = [&] {
            return std::array{SamplesOf(bode.Series1), SamplesOf(bode.Series2)};
        };
        const auto exact = samples();
        const QCPRange phaseRange = bode.Phase->yAxis->range();
        QVERIFY(bode.GainAsymptotes->marks().empty() && bode.PhaseAsymptotes->marks().empty());
        QCOMPARE(bode.GainAsymptoteText->text(), QString());

        bode.AsymptotesAction->trigger();
        QVERIFY(samples() == exact);
        QCOMPARE(bode.Phase->yAxis->range(), phaseRange);
        const auto gain = marksOf(bode.GainAsymptotes, Role::Other);
        QVERIFY(!gain.empty());
        const std::vector<QPointF> &line = gain[0].points;
        QCOMPARE(line.size(), std::size_t(4));
        QVERIFY(std::abs(line[0].y() - 40) < 1e-9); // ω = 0.01 on the −20 dB/decade line
        QVERIFY(std::abs(line[1].x() - 1) < 1e-9 && std::abs(line[1].y()) < 1e-9);
        QVERIFY(std::abs(line[2].x() - 2) < 1e-9);
        const std::vector<QPointF> phase = marksOf(bode.PhaseAsymptotes, Role::Other)[0].points;
        QCOMPARE(phase.front().y(), -90.0);
        QCOMPARE(phase.back().y(), -270.0);
        QCOMPARE(bode.GainAsymptoteText->text(), QStringLiteral("Cassures : 1 ; 2 rad/s"));

        bode.AsymptotesAction->trigger();
        QVERIFY(bode.GainAsymptotes->marks().empty() && bode.PhaseAsymptotes->marks().empty());
        QCOMPARE(bode.GainAsymptoteText->text(), QString());
    }

    // The asymptotes and the identification are made by the run alone: with both shown, a
    // repaint draws what is buffered, and a hover, after the one replot of its first move that
    // gives the readout its layer, repaints that layer alone, on every chart. A run that changes
    // neither the plant nor the method leaves the plant's own response as drawn.
    void asymptotesAndIdentificationIdleWhileNothingChanges() {
        TickAll();
        Run({QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10});
        TForm2 &step = program->Form2;
        TForm5 &bode = program->Form5;
        bode.AsymptotesAction->trigger();
        step.PlantAloneAction->trigger();
        step.BroidaAction->trigger();
        QVERIFY(!bode.GainAsymptotes->marks().empty());
        QVERIFY(step.Measures->text().startsWith(QStringLiteral("Broïda")));
        const std::vector<QCustomPlot *> charts{step.Chart1, program->Form3.Chart1, bode.Gain,
                                                bode.Phase};
        for (QCustomPlot *c : charts)
            QVERIFY(QTest::qWaitForWindowExposed(c->window()));
        QApplication::processEvents();
        int replots = 0;
        for (QCustomPlot *c : charts)
            connect(c, &QCustomPlot::beforeReplot, c, [&] { ++replots; });
        for (QCustomPlot *c : charts)
            c->repaint();
        QApplication::processEvents();
        QCOMPARE(replots, 0);
        const auto onCurve = [](QCustomPlot *chart, const QCPGraph *g, std::size_t i) {
            const auto p = SamplesOf(g).at(i);
            return std::pair{chart, pixelOf(chart, p.first, p.second)};
        };
        const std::pair<QCustomPlot *, QPointF> hovers[] = {
            onCurve(bode.Gain, bode.Series1, 100), onCurve(step.Chart1, step.Series1, 301)};
        for (const auto &[chart, at] : hovers) {
            hover(chart, at);
            QApplication::processEvents();
            const int first = replots;
            for (int i = 1; i <= 10; ++i) {
                hover(chart, at + QPointF(i, 0));
                QApplication::processEvents();
            }
            QCOMPARE(replots, first);
        }
        QVERIFY(bode.GainReadout->isShown() && step.Readout->isShown());
        // K moved: the loop's charts replot, not the plant's own response nor its model; the
        // method changed, they do.
        int stepReplots = 0;
        connect(step.Chart1, &QCustomPlot::beforeReplot, step.Chart1, [&] { ++stepReplots; });
        const int before = replots;
        const auto model = SamplesOf(step.Model);
        form().ScrollBarK->setValue(form().ScrollBarK->value() + 10);
        QApplication::processEvents();
        QVERIFY(replots > before);
        QCOMPARE(stepReplots, 0);
        QVERIFY(SamplesOf(step.Model) == model);
        step.StrejcAction->trigger();
        QApplication::processEvents();
        QCOMPARE(stepReplots, 1);
        QVERIFY(step.Measures->text().startsWith(QStringLiteral("Strejc")));
    }

    void marginMarkersAtTheCrossovers() {
        TickAll();
        Run(thirdOrder);
        const double wPi = std::sqrt(2.0), gm = 20 * std::log10(3.0);
        const double exact = 1e-9; // roots of polynomials, not read off the grid
        TForm5 &bode = program->Form5;

        const auto gainMargin = marksOf(bode.GainMarks, Role::GainMargin);
        QVERIFY(!gainMargin.empty());
        const auto &segment = gainMargin[0].points;
        QCOMPARE(segment.size(), std::size_t(2));
        QVERIFY(std::abs(segment[0].x() - wPi) < exact && std::abs(segment[1].x() - wPi) < exact);
        QVERIFY(std::abs(segment[0].y() + gm) < exact && segment[1].y() == 0.0);
        for (const ChartSketch *s : {bode.GainMarks, bode.PhaseMarks}) {
            const auto line = marksOf(s, Role::PhaseCrossover);
            QVERIFY(!line.empty() && line[0].fullHeight);
            QVERIFY(std::abs(line[0].points[0].x() - wPi) < exact);
        }
        QCOMPARE(bode.GainMarginText->text(), QStringLiteral("MG = 9.54 dB à 1.41 rad/s"));

        // The phase margin from −180° to the phase where |L(jω)| = 1.
        const auto phaseMargin = marksOf(bode.PhaseMarks, Role::PhaseMargin);
        QVERIFY(!phaseMargin.empty());
        const double wc = phaseMargin[0].points[0].x();
        const std::complex<double> s(0, wc);
        QVERIFY(std::abs(std::abs(2.0 / (s * (s + 1.0) * (s + 2.0))) - 1) < exact);
        QCOMPARE(phaseMargin[0].points[0].y(), -180.0);
        const double phase = -90 - (std::atan(wc) + std::atan(wc / 2)) * 180 / M_PI;
        QVERIFY(std::abs(phaseMargin[0].points[1].y() - phase) < 1e-6);
        QVERIFY(bode.PhaseMarginText->text().startsWith(QStringLiteral("MP = 32.6° à ")));

        // On Black: from the phase crossover (−180°, −gm) up to 0 dB.
        const auto black = marksOf(program->Form3.MarginMarks, Role::GainMargin);
        QVERIFY(!black.empty());
        QVERIFY(std::abs(black[0].points[0].x() + 180) < 1e-6 &&
                std::abs(black[0].points[0].y() + gm) < exact && black[0].points[1].y() == 0.0);
        QVERIFY(program->Form3.Notes->text().contains(QStringLiteral("MG = 9.54 dB à 1.41 rad/s")));
    }

    void gridFollowsTheVisibleRange() {
        TickAll();
        Run(thirdOrder);
        TForm3 &w = program->Form3;
        const NicholsGridLayer *grid = w.Abaque;
        const auto viewIs = [](const NicholsView &v, const QCPRange &x, const QCPRange &y) {
            return v.phaseMin == x.lower && v.phaseMax == x.upper && v.gainMin == y.lower &&
                   v.gainMax == y.upper;
        };
        QVERIFY(grid->visible());
        QVERIFY(viewIs(grid->view(), w.Chart1->xAxis->range(), w.Chart1->yAxis->range()));
        QVERIFY(!grid->grid().contours.empty() && !grid->drawnLabels().empty());
        QVERIFY(!grid->highlight().pieces.empty()); // the locus has a resonance peak
        QVERIFY(w.Notes->text().contains(QStringLiteral("Résonance : Q = ")));

        const int builds = grid->builds();
        w.Chart1->replot();
        QCOMPARE(grid->builds(), builds); // the same range: nothing rebuilt
        w.Chart1->xAxis->setRange(-200, -160);
        w.Chart1->yAxis->setRange(-6, 6);
        w.Chart1->replot();
        QCOMPARE(grid->builds(), builds + 1);
        QVERIFY(viewIs(grid->view(), QCPRange(-200, -160), QCPRange(-6, 6)));
        const double slack = 1e-9; // ends on the border, by interpolation
        for (const NicholsContour &c : grid->grid().contours)
            for (const GridPolyline &p : c.pieces)
                for (std::size_t i = 0; i < p.phase.size(); ++i)
                    QVERIFY(p.phase[i] >= -200 - slack && p.phase[i] <= -160 + slack &&
                            p.gain[i] >= -6 - slack && p.gain[i] <= 6 + slack);
        // Labels that collide are dropped: none of the drawn ones overlap.
        const auto &drawn = grid->drawnLabels();
        QVERIFY(!drawn.empty());
        for (std::size_t i = 0; i < drawn.size(); ++i)
            for (std::size_t j = i + 1; j < drawn.size(); ++j)
                QVERIFY(!drawn[i].box.intersects(drawn[j].box));
    }

    // The grid's labels are written in the locale and measured in the chart's font of the
    // drawing, not in those of an earlier one.
    void gridLabelsFollowFontAndLocale() {
        TickAll();
        Run({QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10});
        TForm3 &w = program->Form3;
        const auto drawn = [&] {
            w.Chart1->replot();
            return w.Abaque->drawnLabels();
        };
        const auto before = drawn();
        QVERIFY(std::any_of(before.begin(), before.end(),
                            [](const auto &l) { return l.text.contains(QLatin1Char('.')); }));

        const QFont font = w.Chart1->font();
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 5);
        w.Chart1->setFont(larger);
        QFont written = larger;
        written.setPixelSize(larger.pixelSize() - 1);
        const QFontMetricsF metrics(written);
        const auto inLarger = drawn();
        QVERIFY(!inLarger.empty());
        for (const auto &l : inLarger)
            QCOMPARE(l.box.size(), metrics.size(Qt::TextSingleLine, l.text) + QSizeF(4, 0));
        w.Chart1->setFont(font);

        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        const auto inFrench = drawn();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(inFrench.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            QCOMPARE(inFrench[i].text,
                     QString(before[i].text).replace(QLatin1Char('.'), QLatin1Char(',')));

        const auto after = drawn();
        QCOMPARE(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            QCOMPARE(after[i].text, before[i].text);
            QCOMPARE(after[i].box, before[i].box);
        }
    }

    // A label drawn from its kept layout is what QPainter::drawText() draws in its box, to the
    // pixel, and measures what QFontMetricsF::size() measures; boxes on fractional pixels, and
    // one too small, which drawText() clips.
    void gridLabelRowsDrawAsDrawText() {
        const QString texts[] = {QStringLiteral("−3 dB"), QStringLiteral("-150°"),
                                 QStringLiteral("0,1 rad/s"), QStringLiteral("2.3 dB")};
        const QPointF corners[] = {{3, 4}, {10.37, 7.81}, {5.5, 2.25}};
        for (int pixels : {9, 12, 17})
            for (const QString &text : texts)
                for (const QPointF corner : corners)
                    for (const QSizeF margin : {QSizeF(4, 0), QSizeF(-6, -1)}) {
                        QFont font = QApplication::font();
                        font.setPixelSize(pixels);
                        QImage want(140, 40, QImage::Format_ARGB32_Premultiplied);
                        want.fill(Qt::white);
                        QImage got = want;
                        QPainter w(&want), g(&got);
                        for (QPainter *p : {&w, &g}) {
                            p->setRenderHint(QPainter::Antialiasing);
                            p->setFont(font);
                            p->setPen(QColor(110, 110, 110));
                        }
                        const QSizeF size =
                            QFontMetricsF(w.font(), &want).size(Qt::TextSingleLine, text);
                        w.drawText(QRectF(corner, size + margin), Qt::AlignCenter, text);
                        const LabelRow row =
                            LayOutLabelRow(text, g.font(), &got, g.layoutDirection());
                        QCOMPARE(row.size, size);
                        DrawLabelRow(&g, QRectF(corner, row.size + margin), row);
                        w.end();
                        g.end();
                        QVERIFY2(got == want, qPrintable(text));
                    }
    }

    // K = 10 on 1/(s(s + 1)(s + 2)) is past the limit K = 6: the locus still has a peak of
    // |T|, but a diverging loop has no resonance to read.
    void unstableLoopShowsNoResonance() {
        TickAll();
        Run({QStringLiteral("1;3;2;0"), 10, 0, 0, 0});
        const TForm3 &w = program->Form3;
        QVERIFY(w.Abaque->visible());
        QVERIFY(w.Abaque->highlight().pieces.empty());
        QVERIFY(!w.Notes->text().contains(QStringLiteral("Résonance")));
        QVERIFY(w.Notes->text().contains(QStringLiteral("MG = -")));
        QCOMPARE(program->Form2.Measures->text().count(QStringLiteral("instable")), 1);
    }

    // Nothing the grid writes overlaps another label, a dot of the locus, the critical point,
    // the text block or a tick label's neighbour; at the design size, at the smallest one and
    // in the grid's own view.
    void blackChartStaysReadable_data() {
        QTest::addColumn<Loop>("loop");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("abaqueView");
        const Loop lag{QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10};
        const Loop resonant{QStringLiteral("1;0.2;1"), 2, 0.5, 5, 10};
        QTest::addRow("lag") << lag << QSize(443, 397) << false;
        QTest::addRow("lag, smallest window") << lag << QSize(200, 200) << false;
        QTest::addRow("lag, grid's view") << lag << QSize(443, 397) << true;
        QTest::addRow("resonant") << resonant << QSize(443, 397) << false;
        QTest::addRow("resonant, grid's view") << resonant << QSize(443, 397) << true;
    }
    void blackChartStaysReadable() {
        QFETCH(Loop, loop);
        QFETCH(QSize, size);
        QFETCH(bool, abaqueView);
        TickAll();
        Run(loop);
        TForm3 &w = program->Form3;
        w.resize(size);
        if (abaqueView)
            w.AbaqueViewAction->trigger();
        w.Chart1->replot();
        const auto &drawn = w.Abaque->drawnLabels();
        QVERIFY(drawn.size() >= 3);
        const QRectF notes(w.Notes->topLeft->pixelPosition(),
                           w.Notes->bottomRight->pixelPosition());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const QRectF &box = drawn[i].box;
            QVERIFY2(!box.intersects(notes), qPrintable(drawn[i].text));
            for (std::size_t j = i + 1; j < drawn.size(); ++j)
                QVERIFY(!box.intersects(drawn[j].box));
            for (const QCPGraph *g :
                 {static_cast<QCPGraph *>(w.Series1), static_cast<QCPGraph *>(w.Series2)})
                for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
                    QVERIFY2(!box.contains(pixelOf(w.Chart1, it->key, it->value)),
                             qPrintable(drawn[i].text));
        }
        QVERIFY(std::any_of(drawn.begin(), drawn.end(), [](const auto &l) { return l.pulsation; }));
        for (const QCPAxis *axis : {w.Chart1->xAxis, w.Chart1->yAxis}) {
            const QFontMetricsF metrics(axis->tickLabelFont());
            const QVector<double> ticks = axis->tickVector();
            const QVector<QString> labels = axis->tickVectorLabels();
            const bool across = axis->orientation() == Qt::Horizontal;
            double previousEnd = -1e9;
            for (int i = 0; i < ticks.size(); ++i) {
                if (!axis->range().contains(ticks[i]))
                    continue;
                const double half =
                    (across ? metrics.horizontalAdvance(labels[i]) : metrics.height()) / 2;
                const double at = axis->coordToPixel(ticks[i]) * (across ? 1 : -1);
                QVERIFY2(at - half > previousEnd, qPrintable(labels[i]));
                previousEnd = at + half;
            }
        }
    }

    // The grid's view, the user's zoom and the way back to the automatic range; runs keep the
    // chosen view.
    void blackViews() {
        TickAll();
        const Loop lag{QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10};
        Run(lag);
        TForm3 &w = program->Form3;
        const QCPRange x0 = w.Chart1->xAxis->range(), y0 = w.Chart1->yAxis->range();
        QMenu *menu = openMenu(w.Chart1);
        QVERIFY(menu);
        QVERIFY(action(menu, QStringLiteral("Vue de l'abaque")));
        menu->close();
        QVERIFY(w.AutomaticViewAction->isChecked());

        w.AbaqueViewAction->trigger();
        QCOMPARE(w.view(), TForm3::View::Abaque);
        QCOMPARE(w.Chart1->xAxis->range(), QCPRange(-360, 0));
        QCOMPARE(w.Chart1->yAxis->range(), QCPRange(-40, 40));
        Run({lag.den, 3, 0.5, 5, 10});
        QCOMPARE(w.Chart1->xAxis->range(), QCPRange(-360, 0));

        const QPoint centre = w.Chart1->axisRect()->rect().center();
        QWheelEvent wheel(centre, w.Chart1->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.Chart1, &wheel);
        QCOMPARE(w.view(), TForm3::View::User);
        QVERIFY(!w.AbaqueViewAction->isChecked() && !w.AutomaticViewAction->isChecked());
        const QCPRange zoomed = w.Chart1->xAxis->range();
        QVERIFY(zoomed.size() < 360);
        Run(lag);
        QCOMPARE(w.Chart1->xAxis->range(), zoomed);

        w.AutomaticViewAction->trigger();
        QCOMPARE(w.Chart1->xAxis->range(), x0);
        QCOMPARE(w.Chart1->yAxis->range(), y0);
    }

    // Behind a delay the automatic view stops one turn past the margins' points, the critical
    // point well inside; without it the same loop fits the whole locus, as it always has.
    void blackViewBehindADelay() {
        TickAll();
        TForm3 &w = program->Form3;
        TForm1 &f = form();
        const auto delay = [&](const char *tau) {
            f.EdDelay->setFocus();
            f.EdDelay->setText(QString::fromLatin1(tau));
            QTest::keyClick(f.EdDelay, Qt::Key_Return);
            Run(Loop{QStringLiteral("5;1"), 1, 0, 0, 0});
        };
        delay("1");
        const QCPRange x = w.Chart1->xAxis->range(), y = w.Chart1->yAxis->range();
        QVERIFY2(x.lower < -540 && x.lower > -560, qPrintable(QString::number(x.lower)));
        QVERIFY(x.upper > 0 && x.upper < 20);
        QVERIFY(y.contains(0) && y.contains(-18.6));
        w.AbaqueViewAction->trigger();
        w.AutomaticViewAction->trigger();
        QCOMPARE(w.Chart1->xAxis->range(), x);
        QCOMPARE(w.Chart1->yAxis->range(), y);
        delay("0"); // the locus down to −90°, the critical point at −180°
        QVERIFY(w.Chart1->xAxis->range().lower > -200);
    }

    // However many notches, the wheel keeps every zoomable chart within reach of its own view,
    // and the charts still draw.
    void wheelZoomIsBounded_data() {
        QTest::addColumn<int>("chart");
        QTest::addRow("Black") << 0;
        QTest::addRow("step") << 1;
        QTest::addRow("poles") << 2;
    }
    void wheelZoomIsBounded() {
        QFETCH(int, chart);
        TickAll();
        form().CbPoles->setChecked(true);
        Run({QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10});
        QCustomPlot *c = std::array<QCustomPlot *, 3>{program->Form3.Chart1, program->Form2.Chart1,
                                                      program->FormPoles.Chart1}[chart];
        c->replot();
        const double x0 = c->xAxis->range().size(), y0 = c->yAxis->range().size();
        const auto notches = [c](int n, int delta) {
            const QPoint centre = c->axisRect()->rect().center();
            for (int i = 0; i < n; ++i) {
                QWheelEvent wheel(centre, c->mapToGlobal(centre), QPoint(), QPoint(0, delta),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(c, &wheel);
                if (i % 20 == 0)
                    c->replot();
            }
            c->replot();
        };
        const double rounding = 1e-9;
        notches(300, -120);
        for (const auto &[axis, home] : {std::pair{c->xAxis, x0}, std::pair{c->yAxis, y0}}) {
            QVERIFY2(axis->range().size() > 10 * home, qPrintable(QString::number(home)));
            QVERIFY(axis->range().size() <= UserZoom::widest * home * (1 + rounding));
        }
        notches(600, 120);
        for (const auto &[axis, home] : {std::pair{c->xAxis, x0}, std::pair{c->yAxis, y0}}) {
            QVERIFY(axis->range().size() < 1e-2 * home);
            QVERIFY(axis->range().size() >= UserZoom::narrowest * home * (1 - rounding));
        }
        QVERIFY(messages.isEmpty());
    }

    // With U ticked the command's first value sets the automatic range; the output's view fits
    // Y and the set point. The user's zoom and drag stay run after run, as on the Black chart,
    // until "Vue automatique".
    void stepViews() {
        TickAll();
        const Loop lag{QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10};
        Run(lag);
        TForm2 &w = program->Form2;
        const QCPRange x0 = w.Chart1->xAxis->range(), y0 = w.Chart1->yAxis->range();
        QVERIFY(y0.upper > 20); // u(0+) = K·(1 + N)
        QMenu *menu = openMenu(w.Chart1);
        QVERIFY(menu);
        QVERIFY(action(menu, QStringLiteral("Vue sur la sortie Y")));
        QVERIFY(action(menu, QStringLiteral("Vue automatique")));
        menu->close();
        QVERIFY(w.AutomaticViewAction->isChecked());

        const auto fitsOutput = [&w] {
            bool found = false;
            const QCPRange y = w.Series1->getValueRange(found);
            const QCPRange shown = w.Chart1->yAxis->range();
            return found && shown.contains(y.lower) && shown.contains(y.upper) &&
                   shown.contains(1.0) && shown.size() < 1.2 * std::max(y.upper, 1.0) - y.lower;
        };
        w.OutputViewAction->trigger();
        QCOMPARE(w.view(), TForm2::View::Output);
        QVERIFY(w.OutputViewAction->isChecked() && !w.AutomaticViewAction->isChecked());
        QCOMPARE(w.Chart1->xAxis->range(), x0);
        QVERIFY(fitsOutput());
        // The peak is the view's top; its label still shows whole.
        w.Chart1->replot();
        QVERIFY(w.PeakLabel->visible());
        QVERIFY(w.PeakLabel->topLeft->pixelPosition().y() >= w.Chart1->axisRect()->top());
        Run({lag.den, 4, 0.5, 5, 10});
        QCOMPARE(w.view(), TForm2::View::Output);
        QVERIFY(fitsOutput());

        const QPoint centre = w.Chart1->axisRect()->rect().center();
        QWheelEvent wheel(centre, w.Chart1->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.Chart1, &wheel);
        QCOMPARE(w.view(), TForm2::View::User);
        QVERIFY(!w.OutputViewAction->isChecked() && !w.AutomaticViewAction->isChecked());
        const QCPRange zoomed = w.Chart1->xAxis->range();
        QVERIFY(zoomed.size() < x0.size());
        Run(lag);
        QCOMPARE(w.Chart1->xAxis->range(), zoomed);
        // The set point still runs to the last sample, for the view to move on along it.
        const SeriesSamples y(w.Series1);
        QVERIFY(!w.Consigne->marks().empty());
        QCOMPARE(w.Consigne->marks().back().points.back().x(), y.key(y.size() - 1));

        w.AutomaticViewAction->trigger();
        QCOMPARE(w.Chart1->xAxis->range(), x0);
        QCOMPARE(w.Chart1->yAxis->range(), y0);
        // A drag to the left moves the view to later times, and it stays.
        const QPointF from = centre, to = centre - QPoint(60, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, w.Chart1->mapToGlobal(from),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, w.Chart1->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, w.Chart1->mapToGlobal(to),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        for (QMouseEvent *e : {&press, &move, &release})
            QApplication::sendEvent(w.Chart1, e);
        QCOMPARE(w.view(), TForm2::View::User);
        const QCPRange moved = w.Chart1->xAxis->range();
        QVERIFY(moved.lower > x0.lower);
        QCOMPARE(moved.size(), x0.size());
        Run(lag);
        QCOMPARE(w.Chart1->xAxis->range(), moved);
        w.AutomaticViewAction->trigger();
        QCOMPARE(w.Chart1->xAxis->range(), x0);
    }

    // The grid's own view draws every contour a printed chart shows around the critical point,
    // each labelled at the design size; the automatic view keeps what its scale shows apart.
    void abaqueViewShowsTheUsualContours() {
        TickAll();
        Run({QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10});
        TForm3 &w = program->Form3;
        w.resize(443, 397);
        w.Chart1->replot();
        const std::vector<double> automatic = w.Abaque->levels().gainsDb;
        w.AbaqueViewAction->trigger();
        w.Chart1->replot();
        std::vector<double> usual{0.25, 0.5, 1, 3, 6, 0, -1, -3, -6, -12, -20};
        for (double db : usual) {
            const std::vector<double> &gains = w.Abaque->levels().gainsDb;
            QVERIFY2(std::find(gains.begin(), gains.end(), db) != gains.end(),
                     qPrintable(QString::number(db)));
            const QString text = QString::number(db) + QStringLiteral(" dB");
            const auto &drawn = w.Abaque->drawnLabels();
            QVERIFY2(std::count_if(drawn.begin(), drawn.end(),
                                   [&](const auto &l) { return l.text == text; }) == 1,
                     qPrintable(text));
        }
        w.AutomaticViewAction->trigger();
        w.Chart1->replot();
        QCOMPARE(w.Abaque->levels().gainsDb, automatic);
    }

    // A locus past −360° gets the grid's window on the turn it crosses.
    void abaqueViewOnTheLocusTurn() {
        TForm3 w;
        const std::vector<double> phase{-700, -600, -500, -300}, gain{10, 0, -10, -60};
        SetSeriesData(w.Series1, phase.data(), gain.data(), phase.size(), Qt::blue);
        QCOMPARE(TForm3::AbaquePhaseRange(w.Series1), QCPRange(-720, -360));
        ClearSeries(w.Series1);
        QCOMPARE(TForm3::AbaquePhaseRange(w.Series1), QCPRange(-360, 0));
    }

    // 1/(s² + 0.2s + 1): the dots lie far apart around the resonance; the line through them
    // does not, and it goes with the grid.
    void resonantLocusIsContinuous() {
        TickAll();
        Run({QStringLiteral("1;0.2;1"), 2, 0.5, 5, 10});
        TForm3 &w = program->Form3;
        const FrequencySeries &line = w.Abaque->locus();
        QVERIFY(line.size() > std::size_t(w.Series1->dataCount()));
        const QRectF area = w.Chart1->axisRect()->rect();
        double widestDots = 0, widestLine = 0;
        const auto gap = [&](double x0, double y0, double x1, double y1) {
            const QPointF a = pixelOf(w.Chart1, x0, y0), b = pixelOf(w.Chart1, x1, y1);
            return area.contains(a) && area.contains(b) ? std::hypot(a.x() - b.x(), a.y() - b.y())
                                                        : 0.0;
        };
        const Corrector c = BuildCorrector(2, 0.5, 5, 10);
        FrequencySeries dots; // the run's own sweep
        ComputeFrequencySweep(BuildOpenLoop(c.Cn, c.Cd, Polynomial{1}, Polynomial{1, 0.2, 1}), 0.01,
                              1000, 200, dots);
        for (std::size_t i = 1; i < dots.size(); ++i)
            widestDots = std::max(
                widestDots, gap(dots.phase[i - 1], dots.gain[i - 1], dots.phase[i], dots.gain[i]));
        for (std::size_t i = 1; i < line.size(); ++i)
            widestLine = std::max(
                widestLine, gap(line.phase[i - 1], line.gain[i - 1], line.phase[i], line.gain[i]));
        QVERIFY2(widestDots > 20, qPrintable(QString::number(widestDots)));
        QVERIFY2(widestLine < 6, qPrintable(QString::number(widestLine)));
        SetAids(true, true, false);
        QVERIFY(!w.Abaque->visible());
        QVERIFY(w.Abaque->locus().size() == 0);
    }

    void aidsHiddenWhenUnticked_data() {
        QTest::addColumn<bool>("metrics");
        QTest::addColumn<bool>("margins");
        QTest::addColumn<bool>("grid");
        QTest::addRow("no measures") << false << true << true;
        QTest::addRow("no margins") << true << false << true;
        QTest::addRow("no grid") << true << true << false;
        QTest::addRow("none") << false << false << false;
    }
    void aidsHiddenWhenUnticked() {
        QFETCH(bool, metrics);
        QFETCH(bool, margins);
        QFETCH(bool, grid);
        TickAll();
        Run(thirdOrder);
        const QCPRange x = program->Form3.Chart1->xAxis->range();
        const QCPRange y = program->Form3.Chart1->yAxis->range();
        SetAids(metrics, margins, grid);
        QCOMPARE(program->FormOptions.Aids(), (AidSettings{metrics, margins, grid}));
        QApplication::processEvents();
        const TForm3 &black = program->Form3;
        const TForm5 &bode = program->Form5;
        QCOMPARE(program->Form2.Measures->visible(), metrics);
        QCOMPARE(bode.GainMarks->marks().empty(), !margins);
        QCOMPARE(bode.PhaseMarks->marks().empty(), !margins);
        QCOMPARE(bode.GainMarginText->visible(), margins);
        QCOMPARE(black.MarginMarks->marks().empty(), !margins);
        QCOMPARE(black.Notes->text().contains(QStringLiteral("MP = ")), margins);
        QCOMPARE(black.Abaque->visible(), grid);
        QCOMPARE(black.Notes->text().contains(QStringLiteral("Résonance")), grid);
        QCOMPARE(black.Notes->visible(), margins || grid);
        // The aids never move the automatic ranges.
        QCOMPARE(black.Chart1->xAxis->range(), x);
        QCOMPARE(black.Chart1->yAxis->range(), y);
    }

    // Cancel shows the stored boxes again; a refused Ok stores none of them.
    void dialogKeepsTheAidBoxes() {
        TFormOptions &d = program->FormOptions;
        QVERIFY(d.CbMesures->isChecked() && d.CbMarges->isChecked() && d.CbAbaque->isChecked());
        QCOMPARE(d.Aids(), AidSettings());
        d.CbMarges->setChecked(false);
        d.BtAnnulerClick();
        QVERIFY(d.CbMarges->isChecked());
        d.CbAbaque->setChecked(false);
        d.EdNbp->setText(QStringLiteral("49"));
        d.BtOkClick();
        QCOMPARE(messages.size(), qsizetype(1));
        QCOMPARE(d.Aids(), AidSettings());
        d.EdNbp->setText(QStringLiteral("200"));
        d.BtOkClick();
        QCOMPARE(d.Aids(), (AidSettings{true, true, false}));
        d.CbAbaque->setChecked(true);
        d.reject();
        QVERIFY(!d.CbAbaque->isChecked());
    }

    void referenceMenuFreezesAndClears() {
        TickAll();
        Run({QStringLiteral("1;3;3;1"), 4, 0.5, 0, 0});
        TForm2 &step = program->Form2;
        QMenu *menu = openMenu(step.Chart1);
        QVERIFY(menu);
        QAction *freeze = action(menu, QStringLiteral("Figer comme référence"));
        QAction *clear = action(menu, QStringLiteral("Effacer la référence"));
        QVERIFY(freeze && clear && !clear->isEnabled());
        menu->hide();
        const auto keysAndValues = [](const QCPGraph *g) {
            std::vector<std::pair<double, double>> out;
            for (const auto &[key, value] : SamplesOf(g))
                out.push_back({key, value});
            return out;
        };
        const auto before = keysAndValues(step.Series1);
        freeze->trigger();
        QCPGraph *frozen = step.Reference->twinOf(step.Series1);
        QCOMPARE(frozen->layer()->name(), referenceLayerName);
        QVERIFY(keysAndValues(frozen) == before);

        Run({QStringLiteral("1;3;3;1"), 2, 0.5, 0, 0}); // calmer than the frozen one
        QVERIFY(keysAndValues(frozen) == before);
        QVERIFY(keysAndValues(step.Series1) != before);
        // The ranges still come from the live curves alone.
        const QCPRange withReference = step.Chart1->yAxis->range();
        clear->trigger();
        QVERIFY(frozen->data()->isEmpty() && !clear->isEnabled());
        step.Refresh();
        QCOMPARE(step.Chart1->yAxis->range(), withReference);

        // On Bode, either chart's menu freezes both curves.
        TForm5 &bode = program->Form5;
        QMenu *phaseMenu = openMenu(bode.Phase);
        QVERIFY(phaseMenu);
        action(phaseMenu, QStringLiteral("Figer comme référence"))->trigger();
        phaseMenu->hide();
        QCOMPARE(bode.Reference->twinOf(bode.Series1)->dataCount(), bode.Series1->dataCount());
        QCOMPARE(bode.Reference->twinOf(bode.Series2)->dataCount(), 200);
        QMenu *blackMenu = openMenu(program->Form3.Chart1);
        QVERIFY(blackMenu);
        action(blackMenu, QStringLiteral("Figer comme référence"))->trigger();
        blackMenu->hide();
        const QCPGraph *locus = program->Form3.Reference->twinOf(program->Form3.Series1);
        QCOMPARE(qobject_cast<const PointSeries *>(locus)->pointColour(0), locus->pen().color());
        QCOMPARE(locus->dataCount(), 200);
    }

    // Each chart that draws a frozen reference names the settings it was frozen under, in the
    // user's number form, whatever the settings are now; clearing it takes the name away.
    void referenceNamedOnEveryChart() {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        TickAll();
        form().CbPoles->setChecked(true);
        Run({QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10});
        const std::pair<const char *, std::function<QString()>> charts[] = {
            {"step", [&] { return program->Form2.Legend->text(); }},
            {"Black", [&] { return program->Form3.ReferenceLegend->text(); }},
            {"Bode gain", [&] { return program->Form5.GainReference->text(); }},
            {"Bode phase", [&] { return program->Form5.PhaseReference->text(); }},
            {"poles", [&] { return program->FormPoles.Legend->text(); }}};
        const QString name = QStringLiteral("Référence : K = 2, ωi = 0,5, ωd = 5, N = 10");
        for (const auto &[chart, text] : charts)
            QVERIFY2(!text().contains(QStringLiteral("Référence")), chart);
        for (ReferenceCurves *r : {program->Form2.Reference, program->Form3.Reference,
                                   program->Form5.Reference, program->FormPoles.Reference})
            r->freezeAction->trigger();
        Run({QStringLiteral("1;3;3;1"), 4, 1, 2, 5});
        for (const auto &[chart, text] : charts)
            QVERIFY2(text().split('\n').contains(name), qPrintable(chart + (": " + text())));
        for (const AidTextBlock *block :
             {program->Form3.ReferenceLegend, program->Form5.GainReference,
              program->Form5.PhaseReference})
            QVERIFY(block->visible() && !block->box().isNull());
        for (ReferenceCurves *r : {program->Form2.Reference, program->Form3.Reference,
                                   program->Form5.Reference, program->FormPoles.Reference})
            r->clearAction->trigger();
        for (const auto &[chart, text] : charts)
            QVERIFY2(!text().contains(QStringLiteral("Référence")), chart);
        QVERIFY(!program->Form3.ReferenceLegend->visible());
    }

    void readoutShowsTheHoveredPoint() {
        TickAll();
        Run({QStringLiteral("1;1"), 1, 0, 0, 0});
        // Y/R = 1/(s + 2) and U = E = 1 − Y: at t = 1 s, y = (1 − e^{−2})/2.
        TForm2 &step = program->Form2;
        hover(step.Chart1, pixelOf(step.Chart1, 1.0, (1 - std::exp(-2.0)) / 2));
        QVERIFY(step.Readout->isShown());
        QCOMPARE(step.Readout->text(),
                 QStringLiteral("t = 1 s\nY = 0.4323\nU = 0.5677\nE = 0.5677"));
        QTest::mousePress(step.Chart1, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!step.Readout->isShown()); // not in a double-click copy
        QTest::mouseRelease(step.Chart1, Qt::LeftButton, {}, QPoint(5, 5));

        // Black: L = 1/(jω + 1) at the sweep's point k, T = L/(1 + L) = 1/(jω + 2).
        const double w = 0.01 * std::pow(1e5, 120 / 199.0);
        const std::complex<double> L = 1.0 / std::complex<double>(1, w);
        const std::complex<double> T = L / (1.0 + L);
        const auto dB = [](std::complex<double> z) { return 20 * std::log10(std::abs(z)); };
        const auto deg = [](std::complex<double> z) { return std::arg(z) * 180 / M_PI; };
        TForm3 &black = program->Form3;
        hover(black.Chart1, pixelOf(black.Chart1, deg(L), dB(L)));
        QVERIFY(black.Readout->isShown());
        const QString text = black.Readout->text();
        QVERIFY2(text.startsWith(QStringLiteral("ω = ")) && text.contains("Boucle fermée : "),
                 qPrintable(text));
        const std::vector<double> n = numbersIn(text);
        QCOMPARE(n.size(), std::size_t(5));
        const double expected[] = {w, dB(L), deg(L), dB(T), deg(T)};
        for (int i = 0; i < 5; ++i) // four significant digits
            QVERIFY2(std::abs(n[i] - expected[i]) <= 1e-3 * std::abs(expected[i]) + 1e-9,
                     qPrintable(text));

        // Bode: the hovered pulsation with its gain and phase.
        TForm5 &bode = program->Form5;
        hover(bode.Phase, pixelOf(bode.Phase, w, deg(L)));
        QVERIFY(bode.PhaseReadout->isShown());
        const std::vector<double> b = numbersIn(bode.PhaseReadout->text());
        QCOMPARE(b.size(), std::size_t(3));
        QVERIFY(std::abs(b[0] - w) < 1e-3 * w && std::abs(b[1] - dB(L)) < 1e-3 * std::abs(dB(L)) &&
                std::abs(b[2] - deg(L)) < 1e-3 * std::abs(deg(L)));
        // Far from the curve, nothing.
        hover(bode.Phase, pixelOf(bode.Phase, w, deg(L)) + QPointF(0, 100));
        QVERIFY(!bode.PhaseReadout->isShown());
    }

    // A text block keeps off what is read under it: the step measures off the edge of E and the
    // 10 % mark (the lag with Y and E, whose every corner a curve crosses), the gain margin off
    // the gain curve (an unstable open loop whose wide text every corner would cover). The
    // block's box holds no point of those curves and no dot of the marks.
    void blocksKeepOffCurvesAndMarks_data() {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<Loop>("loop");
        QTest::addRow("step measures")
            << QStringLiteral("step") << Loop{QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10};
        QTest::addRow("gain margin")
            << QStringLiteral("gain") << Loop{QStringLiteral("1;1;-2"), 1, 0, 0, 10};
    }
    void blocksKeepOffCurvesAndMarks() {
        QFETCH(QString, chart);
        QFETCH(Loop, loop);
        TickAll();
        form().CBU->setChecked(false);
        Run(loop);
        const bool step = chart == QStringLiteral("step");
        const AidTextBlock *block = step ? program->Form2.Measures : program->Form5.GainMarginText;
        const ChartSketch *marks = step ? program->Form2.StepMarks : program->Form5.GainMarks;
        const std::vector<const QCPGraph *> curves =
            step ? std::vector<const QCPGraph *>{program->Form2.Series1, program->Form2.Series3}
                 : std::vector<const QCPGraph *>{program->Form5.Series1};
        const QRectF box = block->box();
        QVERIFY(!box.isNull());
        for (const QCPGraph *g : curves)
            for (const auto &[x, y] : SamplesOf(g))
                QVERIFY2(!box.contains(g->coordsToPixels(x, y)),
                         qPrintable(QStringLiteral("%1 at %2, %3").arg(g->name()).arg(x).arg(y)));
        int dots = 0;
        for (const ChartSketch::Mark &m : marks->marks())
            if (m.points.size() == 1) {
                ++dots;
                const QCustomPlot *c = block->parentPlot();
                const QPointF at(c->xAxis->coordToPixel(m.points[0].x()),
                                 c->yAxis->coordToPixel(m.points[0].y()));
                QVERIFY2(!box.adjusted(-m.radius, -m.radius, m.radius, m.radius).contains(at),
                         qPrintable(QStringLiteral("dot at %1, %2").arg(at.x()).arg(at.y())));
            }
        QVERIFY(dots > 0);
    }

    // The peak's value beside its dot, where it is whole: inside the plot area, off the text
    // blocks. The lag's peak is the highest point of the chart.
    void peakLabelIsWhole() {
        TickAll();
        form().CBU->setChecked(false);
        Run({QStringLiteral("1;3;3;1"), 2, 0.5, 5, 10});
        TForm2 &w = program->Form2;
        QVERIFY(w.PeakLabel->visible());
        const QRectF label = w.PeakLabel->box();
        QVERIFY2(QRectF(w.Chart1->axisRect()->rect()).contains(label),
                 qPrintable(QStringLiteral("%1, %2").arg(label.top()).arg(label.left())));
        for (const AidTextBlock *block : {w.Measures, w.Legend})
            QVERIFY(!block->box().intersects(label));
        const QPointF peak = w.PeakLabel->position->pixelPosition();
        QVERIFY(std::hypot(label.center().x() - peak.x(), label.center().y() - peak.y()) <
                2 * label.width());
        // Nor is it crossed by Y, which falls right after its peak, or by E.
        const QRectF inner = label.adjusted(1, 1, -1, -1);
        for (const QCPGraph *g :
             {static_cast<QCPGraph *>(w.Series1), static_cast<QCPGraph *>(w.Series3)}) {
            const SeriesSamples samples(g);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const QPointF p(g->keyAxis()->coordToPixel(samples.key(i)),
                                g->valueAxis()->coordToPixel(samples.value(i)));
                QVERIFY2(
                    !inner.contains(p),
                    qPrintable(QStringLiteral("%1 at t = %2").arg(g->name()).arg(samples.key(i))));
            }
        }
    }

    // The chart's tip ("Double cliquer…") pops up where the mouse rests, over the values being
    // read: it waits until no readout shows, and a readout that comes takes it away.
    void theTipKeepsOffTheReadout() {
        TickAll();
        Run({QStringLiteral("1;1"), 1, 0, 0, 0});
        QCustomPlot *chart = program->Form2.Chart1;
        program->Form2.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program->Form2));
        const auto rest = [chart](QPointF at) {
            hover(chart, at);
            QHelpEvent help(QEvent::ToolTip, at.toPoint(), chart->mapToGlobal(at.toPoint()));
            QApplication::sendEvent(chart, &help);
        };
        const QPointF onCurve = pixelOf(chart, 1.0, (1 - std::exp(-2.0)) / 2);
        const QPointF apart = pixelOf(chart, 15.0, 0.2);
        rest(apart);
        QVERIFY(!program->Form2.Readout->isShown());
        QTRY_VERIFY(QToolTip::isVisible());
        hover(chart, onCurve);
        QVERIFY(program->Form2.Readout->isShown());
        QTRY_VERIFY(!QToolTip::isVisible());
        rest(onCurve);
        QVERIFY(program->Form2.Readout->isShown());
        QTest::qWait(400); // longer than a tip takes to come or go
        QVERIFY(!QToolTip::isVisible());
        QToolTip::hideText();
    }
};

QTEST_MAIN_LARGE_SCREEN(AidsTest)
#include "Aids_t.moc"
