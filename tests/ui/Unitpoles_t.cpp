#include "AppSetup.h"
#include "CorrectorZeros.h"
#include "LargeScreen.h"
#include "Messages.h"
#include "NumberText.h"
#include "PrintCheck.h"
#include "Program.h"
#include "Unit5.h"
#include "Unitoptions.h"
#include "charts/AidNumbers.h"
#include "charts/AidTextBlock.h"
#include "charts/ChartPrint.h"
#include "charts/ChartReadout.h"
#include "charts/ChartSeries.h"
#include "charts/ChartSketch.h"
#include "charts/DampingGridLayer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

namespace {
using complex = std::complex<double>;

std::vector<complex> PointsOf(const QCPGraph *g) {
    std::vector<complex> p;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        p.emplace_back(it->key, it->value);
    return p;
}

struct Message {
    MessageKind kind;
    QString text;
};
} // namespace

class UnitpolesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;
    std::unique_ptr<QSignalSpy> runs;
    std::vector<Message> messages;
    std::vector<QString> questions;
    bool answer = true;

    TForm1 &main() { return program->Form1; }
    TFormPoles &poles() { return program->FormPoles; }

    void Type(QLineEdit *box, const QString &text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void Tick(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8)); }
    // The plant 1/(s + 1)³ and the pole map shown, its chart laid out.
    void ShowTripleLag() {
        Type(main().EdDen, QStringLiteral("1;3;3;1"));
        Tick(main().CbPoles);
        QVERIFY(poles().isVisible());
        poles().Chart1->replot();
        runs->clear();
    }
    // The example exercise's corrector: K = 2, ωi = 0.5, ωd = 5, N = 10.
    void SetExampleCorrector() {
        Type(main().EdK, QStringLiteral("2"));
        Type(main().EdI, QStringLiteral("0.5"));
        Type(main().EdD, QStringLiteral("5"));
        Type(main().EdN, QStringLiteral("10"));
    }
    // The options dialog's aid boxes set, then Ok.
    void SetAids(bool margins, bool grid) {
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TFormOptions *>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->CbMarges->setChecked(margins);
            d->CbAbaque->setChecked(grid);
            d->BtOk->click();
        });
        main().BtOptClick();
        poles().Chart1->replot();
    }
    QStringList LegendLines() { return poles().Legend->text().split(QLatin1Char('\n')); }
    QPoint PixelOf(complex z) {
        return QPoint(int(std::lround(poles().Chart1->xAxis->coordToPixel(z.real()))),
                      int(std::lround(poles().Chart1->yAxis->coordToPixel(z.imag()))));
    }

private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    void init() {
        messages.clear();
        questions.clear();
        answer = true;
        SetMessageHook([this](MessageKind kind, const QString &, const QString &text) {
            messages.push_back({kind, text});
        });
        SetQuestionHook([this](const QString &, const QString &text) {
            questions.push_back(text);
            return answer;
        });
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
        SetQuestionHook({});
    }

    // Below "Black" in the "Tracés" group, which grows into the free strip above the buttons,
    // then by one row more for "Nyquist" and one for "Cahier des charges", the buttons and the
    // window with it.
    void theBoxFitsTheGroup() {
        TForm1 &f = main();
        QCOMPARE(f.CbPoles->text(), QStringLiteral("Pôles"));
        QVERIFY(!f.CbPoles->isChecked());
        QCOMPARE(f.CbPoles->geometry(), QRect(8, 96, 97, 17));
        QCOMPARE(f.CbPoles->parentWidget(), f.GroupBox5);
        QCOMPARE(f.GroupBox5->geometry(), QRect(248, 384, 113, 153));
        QVERIFY(f.GroupBox5->geometry().bottom() < f.Button2->geometry().top());
        QCOMPARE(f.size(), QSize(366, 574));
        QCOMPARE(poles().windowTitle(), QStringLiteral("Pôles et zéros"));
        QVERIFY(!poles().isVisible());
    }

    // G = 1 under the start-up gain: 1 + K has no root, the map is empty but says why.
    void startUpLoopHasNoPoles() {
        Tick(main().CbPoles);
        QVERIFY(poles().isVisible());
        QVERIFY(poles().Locus().available);
        QCOMPARE(poles().Branches->dataCount(), 0);
        QCOMPARE(poles().Poles->dataCount(), 0);
        QCOMPARE(poles().Notes->text(), QStringLiteral("Pas de gain limite pour K entre 1 et 10"));
    }

    void tickingShowsUntickingHides() {
        ShowTripleLag();
        QCOMPARE(poles().LocusBuilds(), 1);
        QVERIFY(poles().Branches->dataCount() > 300);
        QCOMPARE(int(PointsOf(poles().OpenLoopPoles).size()), 3);
        QVERIFY(poles().Notes->text().contains(QStringLiteral("K limite = 8")));
        Tick(main().CbPoles);
        QVERIFY(!poles().isVisible());
        QCOMPARE(runs->count(), 1);
    }

    // Dragging K: the highlighted poles follow, the locus stays; anything else rebuilds it.
    void aKMoveMovesOnlyThePoles() {
        ShowTripleLag();
        const std::vector<complex> before = PointsOf(poles().Poles);
        const int points = poles().Branches->dataCount();
        main().ScrollBarK->setValue(700); // K = 7.3
        QCOMPARE(poles().LocusBuilds(), 1);
        QCOMPARE(poles().Branches->dataCount(), points);
        const std::vector<complex> after = PointsOf(poles().Poles);
        QCOMPARE(after.size(), std::size_t(3));
        QVERIFY(after != before);
        for (complex s : after) // (s + 1)³ + K = 0
            QVERIFY(std::abs(std::pow(s + 1.0, 3) + main().K.value) < 1e-9);

        Type(main().EdImax, QStringLiteral("5"));
        QCOMPARE(poles().LocusBuilds(), 1); // ωi is still 0: the same locus
        Type(main().EdI, QStringLiteral("1"));
        QCOMPARE(poles().LocusBuilds(), 2);
        Type(main().EdKmax, QStringLiteral("20"));
        QCOMPARE(poles().LocusBuilds(), 3);
    }

    // A K move draws the poles' layer again and repaints the map only around the poles, old
    // and new: what the screen shows after a few moves, far ones and one that takes a pole out
    // of the view, is the map with that layer drawn whole.
    void aKMoveShowsTheWholeMap() {
        ShowTripleLag();
        QVERIFY(QTest::qWaitForWindowExposed(&poles()));
        const auto settle = [] {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::sendPostedEvents();
        };
        settle();
        QScreen *screen = poles().windowHandle()->screen();
        const QRect chart(poles().Chart1->mapTo(&poles(), QPoint()), poles().Chart1->size());
        for (int value : {700, 150, 1200, 9900, 400}) {
            main().ScrollBarK->setValue(value);
            settle();
            const QImage shown = screen->grabWindow(poles().winId())
                                     .toImage()
                                     .copy(chart)
                                     .convertToFormat(QImage::Format_RGB32);
            // The poles' layer drawn again whole, not the picture the move left of it.
            poles().Chart1->layer(QStringLiteral("poles"))->replot();
            const QImage whole =
                poles().Chart1->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown, whole);
        }
    }

    // A click on a branch is a K typed in EdK: the slider follows, one run.
    void aClickOnABranchSetsK() {
        ShowTripleLag();
        const RootLocus &locus = poles().Locus();
        const std::size_t j = locus.K.size() * 2 / 3;
        const complex root = locus.branches[0][j];
        const double picked = locus.K[j];
        QTest::mouseClick(poles().Chart1, Qt::LeftButton, {}, PixelOf(root));
        QCOMPARE(runs->count(), 1);
        const double K = main().K.value;
        QVERIFY2(std::abs(K - picked) < 0.05, qPrintable(QString::number(K)));
        QCOMPARE(main().EdK->text(), FormatGeneral(K));
        QCOMPARE(std::round(K * 1000), K * 1000); // to the slider's thousandth of the bounds
        QCOMPARE(main().ScrollBarK->value(), int((K - 1) / 9 * 1000));
        QCOMPARE(poles().ShownK(), K);
        QCOMPARE(poles().LocusBuilds(), 1);

        // Away from every branch: nothing.
        QTest::mouseClick(poles().Chart1, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(runs->count(), 1);

        // A double click copies the map: its first click picks, its second release does not.
        const QPoint at = PixelOf(root);
        QTest::mouseClick(poles().Chart1, Qt::LeftButton, {}, at);
        QTest::mousePress(poles().Chart1, Qt::LeftButton, {}, at);
        QTest::mouseDClick(poles().Chart1, Qt::LeftButton, {}, at);
        QTest::mouseRelease(poles().Chart1, Qt::LeftButton, {}, at);
        QCOMPARE(runs->count(), 2);
        QCOMPARE(poles().Label1->text(), QStringLiteral("Copie dans le presse-papier"));
    }

    // A pole dragged along its branch sets K at every move, one run each, as the slider does;
    // the view stays, and past the branch's end K stays at its bound.
    void aPoleDraggedAlongItsBranchSetsK() {
        ShowTripleLag();
        const RootLocus &locus = poles().Locus();
        const QCPRange view = poles().Chart1->xAxis->range();
        // The complex pole of the upper branch at the start-up K = 1.
        std::size_t b = 0;
        while (b + 1 < locus.branches.size() && !(locus.branches[b].back().imag() > 0.5))
            ++b;
        const std::vector<complex> &branch = locus.branches[b];
        // The sample of the branch at or above K, and its gain.
        const auto sample = [&](double K) {
            const auto j = std::min(
                std::size_t(std::lower_bound(locus.K.begin(), locus.K.end(), K) - locus.K.begin()),
                branch.size() - 1);
            return std::pair{PixelOf(branch[j]), locus.K[j]};
        };
        QCOMPARE(main().K.value, 1.0);
        QTest::mouseMove(poles().Chart1, sample(1).first + QPoint(8, 0));
        QCOMPARE(poles().Chart1->cursor().shape(), Qt::OpenHandCursor); // what can be dragged
        QTest::mousePress(poles().Chart1, Qt::LeftButton, {}, sample(1).first + QPoint(8, 0));
        QCOMPARE(poles().Chart1->cursor().shape(), Qt::ClosedHandCursor);
        int moves = 0;
        for (double K : {2.0, 4.0, 6.0, 8.0}) {
            const auto [pixel, onBranch] = sample(K);
            QTest::mouseMove(poles().Chart1, pixel + QPoint(2, 1));
            ++moves;
            QTRY_COMPARE(runs->count(), moves); // at once, or at the frame's end
            // The upper pole of (s + 1)³ + K, −1 + K^(1/3)·e^(jπ/3), comes under the mouse.
            const complex pole =
                -1.0 + std::cbrt(main().K.value) * std::polar(1.0, std::numbers::pi / 3);
            const QPoint off = PixelOf(pole) - pixel;
            QVERIFY2(std::hypot(off.x(), off.y()) <= 4, qPrintable(main().EdK->text()));
            QVERIFY(std::abs(main().K.value - onBranch) < 0.3);
            QCOMPARE(main().EdK->text(), FormatGeneral(main().K.value));
            QCOMPARE(poles().ShownK(), main().K.value);
        }
        QTest::mouseMove(poles().Chart1, PixelOf(branch.back()) + QPoint(0, -40));
        QVERIFY(main().K.value <= 10.0 && main().K.value > 9.5);
        QTest::mouseRelease(poles().Chart1, Qt::LeftButton, {}, PixelOf(branch.back()));
        QCOMPARE(poles().Chart1->xAxis->range(), view);
        QCOMPARE(poles().LocusBuilds(), 1);
    }

    // One of the corrector's zeros dragged along the real axis: ωi and ωd as typed, N kept,
    // the other zero where it was; one run for both.
    void aZeroDraggedSetsTheIntegralAndDerivative() {
        Type(main().EdDen, QStringLiteral("1;3;3;1"));
        SetExampleCorrector();
        Tick(main().CbPoles);
        poles().Chart1->replot();
        runs->clear();
        std::vector<complex> zeros = CorrectorZeros(0.5, 5, 10);
        std::sort(zeros.begin(), zeros.end(),
                  [](complex a, complex b) { return std::abs(a) < std::abs(b); });
        QTest::mouseMove(poles().Chart1, PixelOf(zeros[0]));
        QCOMPARE(poles().Chart1->cursor().shape(), Qt::OpenHandCursor);
        QTest::mousePress(poles().Chart1, Qt::LeftButton, {}, PixelOf(zeros[0]));
        const QCPRange view = poles().Chart1->xAxis->range();
        QTest::mouseMove(poles().Chart1, PixelOf(-0.3));
        QTRY_COMPARE(runs->count(), 1);
        QCOMPARE(poles().Chart1->xAxis->range(), view); // the zero stays under the hand
        const double at = poles().Chart1->xAxis->pixelToCoord(PixelOf(-0.3).x());
        const auto expected = CorrectorForZeros({at, zeros[1]}, 10, 0.5, 5);
        QVERIFY(expected);
        // To the slider's step, a thousandth of the bounds' span to a round decimal.
        const auto halfStep = [](const BoundedParameter &p) {
            return 0.5 * std::pow(10.0, std::floor(std::log10((p.upper - p.lower) / 1000))) + 1e-12;
        };
        QVERIFY(std::abs(main().wi.value - expected->wi) <= halfStep(main().wi));
        QVERIFY(std::abs(main().wd.value - expected->wd) <= halfStep(main().wd));
        QCOMPARE(main().EdI->text(), FormatGeneral(main().wi.value));
        QCOMPARE(main().EdD->text(), FormatGeneral(main().wd.value));
        QCOMPARE(main().N, 10.0);
        QTest::mouseRelease(poles().Chart1, Qt::LeftButton, {}, PixelOf(-0.3));
        // The zeros now: one under the mouse, the other kept.
        std::vector<complex> now = CorrectorZeros(main().wi.value, main().wd.value, 10);
        std::sort(now.begin(), now.end(),
                  [](complex a, complex b) { return std::abs(a) < std::abs(b); });
        QVERIFY(std::abs(now[0].real() - at) < 0.01);
        QVERIFY(std::abs(now[1].real() - zeros[1].real()) < 0.05 * std::abs(zeros[1]));
        QVERIFY(messages.empty());
    }

    // The same path from Bode: the gain curve dragged up by 20·log10(2) dB doubles K, one run a
    // move; past the bound K stays at it.
    void theBodeGainCurveDraggedSetsK() {
        Type(main().EdDen, QStringLiteral("1;3;3;1"));
        Type(main().EdK, QStringLiteral("2"));
        Tick(main().CbBode);
        TForm5 &bode = program->Form5;
        bode.AutoGainAction->setChecked(true); // the axis would follow each run's curve
        bode.Gain->replot();
        runs->clear();
        const auto point = bode.Series1->data()->at(100);
        const QPointF at = bode.Series1->coordsToPixels(point->key, point->value);
        const auto toDb = [&](double db) {
            return QPoint(int(at.x()), int(std::lround(bode.Gain->yAxis->coordToPixel(db))));
        };
        QTest::mouseMove(bode.Gain, at.toPoint() + QPoint(0, 6));
        QCOMPARE(bode.Gain->cursor().shape(), Qt::SizeVerCursor);
        QTest::mousePress(bode.Gain, Qt::LeftButton, {}, at.toPoint());
        const QCPRange pressed = bode.Gain->yAxis->range();
        const double grabbed = bode.Gain->yAxis->pixelToCoord(at.toPoint().y());
        QTest::mouseMove(bode.Gain, toDb(grabbed + 20 * std::log10(2.0)));
        QTRY_COMPARE(runs->count(), 1);
        // Within a pixel's worth of dB, rounded to the slider's step.
        const double perPixel =
            std::abs(bode.Gain->yAxis->pixelToCoord(0) - bode.Gain->yAxis->pixelToCoord(1));
        QVERIFY2(std::abs(20 * std::log10(main().K.value / 4)) <= perPixel,
                 qPrintable(main().EdK->text()));
        QCOMPARE(main().EdK->text(), FormatGeneral(main().K.value));
        QTest::mouseMove(bode.Gain, toDb(grabbed + 40));
        QTRY_COMPARE(runs->count(), 2);
        QCOMPARE(main().K.value, 10.0); // the bound
        const QCPRange held = bode.Gain->yAxis->range();
        // Back within the frame of that run: it waits, and the release makes it.
        QTest::mouseMove(bode.Gain, toDb(grabbed + 10));
        QTest::mouseRelease(bode.Gain, Qt::LeftButton, {}, toDb(grabbed + 10));
        QCOMPARE(runs->count(), 3);
        QCOMPARE(held, pressed); // the shift is read on the axis it started on
        QTest::mouseMove(bode.Gain, toDb(grabbed - 40));
        QCOMPARE(runs->count(), 3); // released: a move is only a move
    }

    // The derivative filter's pole at −50 stands apart from the others: the map opens on the
    // dominant ones and says so; "Tout afficher" brings it in, with the same scale across and up.
    void farPolesOutOfTheCloseUp() {
        Type(main().EdD, QStringLiteral("5"));
        Type(main().EdN, QStringLiteral("10"));
        ShowTripleLag();
        const QCPAxis *x = poles().Chart1->xAxis, *y = poles().Chart1->yAxis;
        QVERIFY(x->range().lower > -10);
        QVERIFY(poles().Notes->text().contains(QStringLiteral("Hors du cadre : -50")));
        poles().ShowAllAction->setChecked(true);
        QVERIFY2(x->range().lower < -50, qPrintable(QString::number(x->range().lower)));
        QVERIFY(!poles().Notes->text().contains(QStringLiteral("Hors du cadre")));
        const double perPixelX = x->range().size() / poles().Chart1->axisRect()->width();
        const double perPixelY = y->range().size() / poles().Chart1->axisRect()->height();
        QVERIFY(std::abs(perPixelX / perPixelY - 1) < 1e-9);
    }

    void theReadoutNamesThePole() {
        ShowTripleLag();
        const complex pole = PointsOf(poles().Poles).front();
        QVERIFY(poles().Readout->showAt(PixelOf(pole)));
        QVERIFY(
            poles().Readout->text().startsWith(QStringLiteral("Pôle de la boucle fermée (K = 1)")));
        QVERIFY(poles().Readout->text().contains(QStringLiteral("ζ = ")));
        const RootLocus &locus = poles().Locus();
        const std::size_t j = locus.K.size() / 2;
        QVERIFY(poles().Readout->showAt(PixelOf(locus.branches[0][j])));
        QVERIFY(poles().Readout->text().startsWith(QStringLiteral("K = ")));
        QVERIFY(!poles().Damping->drawnLabels().empty());
    }

    // Every label keeps clear of the others, of the text blocks, of the marks and of the
    // branches, at the designed size and at the smallest; the limit gain's label and the legend
    // show where there is room.
    void labelsKeepClear_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("roomy");
        QTest::addRow("designed") << QSize() << true;
        QTest::addRow("smallest") << QSize(200, 200) << false;
    }
    void labelsKeepClear() {
        QFETCH(QSize, size);
        QFETCH(bool, roomy);
        SetExampleCorrector();
        ShowTripleLag();
        if (size.isValid())
            poles().resize(size);
        poles().Chart1->replot();
        const QCPAxis *x = poles().Chart1->xAxis, *y = poles().Chart1->yAxis;
        const auto pixel = [&](double re, double im) {
            return QPointF(x->coordToPixel(re), y->coordToPixel(im));
        };
        const auto &labels = poles().Damping->drawnLabels();
        QVERIFY(!labels.empty());
        QStringList texts;
        for (const auto &l : labels)
            texts << l.text;
        QCOMPARE(int(poles().Locus().crossings.size()), 1);
        const QString limit =
            QStringLiteral("K = %1").arg(AidNumber(poles().Locus().crossings[0].K));
        QCOMPARE(texts.contains(limit), roomy);
        if (roomy) // it used to sit on "ζ = 0.1"
            QCOMPARE(limit, QStringLiteral("K = 9.581"));
        // A mark's reach: its half size.
        std::vector<std::pair<QPointF, double>> marks;
        for (const QCPGraph *g : {static_cast<const QCPGraph *>(poles().OpenLoopPoles),
                                  static_cast<const QCPGraph *>(poles().OpenLoopZeros),
                                  static_cast<const QCPGraph *>(poles().ClosedLoopZeros)})
            for (const complex z : PointsOf(g))
                marks.push_back({pixel(z.real(), z.imag()), g->scatterStyle().size() / 2});
        for (const auto &m : poles().CrossingMarks->marks())
            marks.push_back({pixel(m.points[0].x(), m.points[0].y()), m.radius});
        std::vector<QPointF> branch;
        for (const auto &d : *poles().Branches->data())
            if (std::isfinite(d.key) && std::isfinite(d.value))
                branch.push_back(pixel(d.key, d.value));
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const QRectF box = labels[i].box;
            const char *what = qPrintable(labels[i].text);
            QVERIFY2(poles().Chart1->axisRect()->rect().contains(box.toAlignedRect()), what);
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                QVERIFY2(!box.intersects(labels[j].box), what);
            for (const AidTextBlock *block : {poles().Notes, poles().Legend})
                QVERIFY2(!block->visible() || !box.intersects(block->box()), what);
            for (const auto &[at, reach] : marks)
                QVERIFY2(!box.adjusted(-reach, -reach, reach, reach).contains(at), what);
            for (const QPointF at : branch)
                QVERIFY2(!box.contains(at), what);
        }
        // The legend too, where it is drawn: it gives way rather than hide the map.
        const QRectF legend = poles().Legend->box();
        for (const auto &[at, reach] : marks)
            QVERIFY(legend.isNull() || !legend.contains(at));
        for (const QPointF at : branch)
            QVERIFY(legend.isNull() || !legend.contains(at));
        QCOMPARE(legend.isNull(), !roomy);
    }

    // One line for each kind of mark or line drawn, with its key.
    void legendNamesWhatIsDrawn_data() {
        QTest::addColumn<QString>("numerator");
        QTest::addColumn<bool>("margins");
        QTest::addColumn<QStringList>("lines");
        const QString openPoles = QStringLiteral("Pôles BO (K = 0)");
        const QString zeros = QStringLiteral("Zéros BO");
        const QString rings = QStringLiteral("Zéros de Y/R");
        const QString poles = QStringLiteral("Pôles BF au K du curseur");
        const QString branches = QStringLiteral("Lieu, K de 1 à 10");
        const QString limit = QStringLiteral("K limite (axe imaginaire)");
        QTest::addRow("lag") << "1" << true << QStringList{openPoles, poles, branches, limit};
        // (s + 2)/(s + 1)³ stays stable for every K > 0: no limit gain to key.
        QTest::addRow("lag and zero")
            << "1;2" << true << QStringList{openPoles, zeros, rings, poles, branches};
        QTest::addRow("no margins") << "1" << false << QStringList{openPoles, poles, branches};
    }
    void legendNamesWhatIsDrawn() {
        QFETCH(QString, numerator);
        QFETCH(bool, margins);
        QFETCH(QStringList, lines);
        Type(main().EdNum, numerator);
        ShowTripleLag();
        if (!margins)
            SetAids(false, true);
        QVERIFY(poles().Legend->visible());
        QCOMPARE(LegendLines(), lines);
        QVERIFY(!poles().Legend->box().isNull());
    }

    // "Abaque" draws the ζ and ωn grid, "Marges" the limit gains; the locus stays as it was.
    void aidsFollowTheOptions_data() {
        QTest::addColumn<bool>("margins");
        QTest::addColumn<bool>("grid");
        QTest::addRow("both") << true << true;
        QTest::addRow("no grid") << true << false;
        QTest::addRow("no margins") << false << true;
        QTest::addRow("none") << false << false;
    }
    void aidsFollowTheOptions() {
        QFETCH(bool, margins);
        QFETCH(bool, grid);
        ShowTripleLag();
        SetAids(margins, grid);
        QCOMPARE(poles().LocusBuilds(), 1);
        QCOMPARE(poles().Damping->gridShown(), grid);
        QCOMPARE(poles().Damping->circles().empty(), !grid);
        bool zetaLabels = false, gainLabels = false;
        for (const auto &l : poles().Damping->drawnLabels()) {
            zetaLabels = zetaLabels || l.text.startsWith(QStringLiteral("ζ = "));
            gainLabels = gainLabels || l.text.startsWith(QStringLiteral("K = "));
        }
        QCOMPARE(zetaLabels, grid);
        QCOMPARE(gainLabels, margins);
        QCOMPARE(poles().CrossingMarks->marks().empty(), !margins);
        QCOMPARE(poles().Notes->text().contains(QStringLiteral("K limite = 8")), margins);
        QCOMPARE(poles().Legend->text().contains(QStringLiteral("K limite")), margins);
        SetAids(true, true);
        QCOMPARE(poles().Notes->text().contains(QStringLiteral("K limite = 8")), true);
        QVERIFY(!poles().CrossingMarks->marks().empty());
    }

    void zieglerNichols_data() {
        QTest::addColumn<QString>("numerator");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("runsAfter");
        QTest::addColumn<double>("K");
        QTest::addColumn<double>("wi");
        QTest::addColumn<double>("wd");
        QTest::addColumn<double>("Kmax");
        QTest::addColumn<QString>("N");
        // Ku = 8, ωu = √3: K = 4.8, ωi = √3/π, ωd = 4√3/π, to four digits.
        QTest::addRow("accepted") << "1" << true << 1 << 4.8 << 0.5513 << 2.205 << 10.0 << "0";
        QTest::addRow("cancelled") << "1" << false << 0 << 1.0 << 0.0 << 0.0 << 10.0 << "0";
        // The filter changes nothing to the ultimate gain, found under the pure gain C = K.
        QTest::addRow("filter kept") << "1" << true << 1 << 4.8 << 0.5513 << 2.205 << 10.0 << "10";
        // Ku = 80: K = 48 is beyond the bound 10, which goes to 100.
        QTest::addRow("widened") << "0.1" << true << 1 << 48.0 << 0.5513 << 2.205 << 100.0 << "0";
    }

    void zieglerNichols() {
        QFETCH(QString, numerator);
        QFETCH(bool, accept);
        QFETCH(QString, N);
        answer = accept;
        Type(main().EdNum, numerator);
        Type(main().EdN, N);
        ShowTripleLag();
        poles().ZieglerNicholsAction->trigger();
        QCOMPARE(int(questions.size()), 1);
        QVERIFY(questions[0].contains(QStringLiteral("Ku = ")));
        QFETCH(int, runsAfter);
        QCOMPARE(runs->count(), runsAfter);
        QFETCH(double, K);
        QFETCH(double, wi);
        QFETCH(double, wd);
        QFETCH(double, Kmax);
        QCOMPARE(main().K.value, K);
        QCOMPARE(main().wi.value, wi);
        QCOMPARE(main().wd.value, wd);
        QCOMPARE(main().K.upper, Kmax);
        QCOMPARE(main().EdK->text(), FormatGeneral(K));
        QCOMPARE(main().EdKmax->text(), FormatGeneral(Kmax));
        QCOMPARE(questions[0].contains(QStringLiteral("La borne max. de K passe de 10 à 100.")),
                 Kmax == 100.0);
        QCOMPARE(questions[0].contains(QStringLiteral("Avec N = 0, l'action dérivée est nulle")),
                 N == QStringLiteral("0"));
        // Ku is the pure gain's; the map's "K limite" is the current corrector's.
        QVERIFY(questions[0].contains(QStringLiteral("En action proportionnelle seule (C = K)")));
        QCOMPARE(
            questions[0].contains(QStringLiteral("le « K limite » de la carte des pôles, pris "
                                                 "avec le correcteur actuel, peut en différer")),
            N != QStringLiteral("0"));
        QCOMPARE(main().N, N.toDouble());
        QVERIFY(messages.empty());
    }

    void zieglerNicholsWithoutUltimateGain() {
        Type(main().EdDen, QStringLiteral("1;2;1"));
        Tick(main().CbPoles);
        runs->clear();
        poles().ZieglerNicholsAction->trigger();
        QVERIFY(questions.empty());
        QCOMPARE(int(messages.size()), 1);
        QCOMPARE(messages[0].kind, MessageKind::Information);
        QCOMPARE(messages[0].text,
                 QStringLiteral("Pas de gain limite : la boucle reste stable pour tout K"));
        QCOMPARE(runs->count(), 0);
    }

    void copiesAndPrintsOnOnePage() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("poles.pdf");
        PdfPrinterSeam seam(pdf);
        ShowTripleLag();
        poles().Chart1DblClick();
        QCOMPARE(poles().Label1->text(), QStringLiteral("Copie dans le presse-papier"));
        poles().BtPrintClick();
        QCOMPARE(PdfPageCount(pdf), 1);
        const int dpi = 100;
        const QImage page = RenderPdf(pdf, dir.path(), dpi);
        const QRect inside = AtDpi(
            CaptionedChartRect(poles().Chart1, seam.page, PdfPrinterSeam::resolution / 96.0), dpi);
        QCOMPARE(InkOutside(page, {inside}), 0);
    }
};

QTEST_MAIN_LARGE_SCREEN(UnitpolesTest)
#include "Unitpoles_t.moc"
