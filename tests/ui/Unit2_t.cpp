#include "AppSetup.h"
#include "Loop.h"
#include "Polynomial.h"
#include "PrintCheck.h"
#include "Run.h"
#include "SamplesOf.h"
#include "Unit2.h"
#include "charts/ChartPrint.h"
#include "charts/ChartSeries.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <vector>

namespace {
// A damped step response, Tmax 30 s, dt 0.01 s: 3 002 points with the doubled x = 0.
void fill(TForm2 &w) {
    std::vector<double> t{0.0}, y{0.0}, u{1.0}, e{0.0};
    for (int j = 0; j <= 3000; ++j) {
        const double s = j * 0.01, v = 1 - std::exp(-0.3 * s) * std::cos(1.2 * s);
        t.push_back(s);
        y.push_back(v);
        u.push_back(1 - 0.5 * v);
        e.push_back(1 - v);
    }
    SetSeriesData(w.Series1, t.data(), y.data(), t.size());
    SetSeriesData(w.Series2, t.data(), u.data(), t.size());
    SetSeriesData(w.Series3, t.data(), e.data(), t.size());
    w.Refresh();
}
// 1/(s+1)³ under K = 2, ωi = 0.5, ωd = 5, N = 10: the command starts with a spike to 22 that
// is gone within a few samples, and E starts on an edge at t = 0.
void fillLag(TForm2 &w) {
    Polynomial Gn, Gd;
    ReadCoefficients("1", '.', Gn);
    ReadCoefficients("1;3;3;1", '.', Gd);
    const Corrector c = BuildCorrector(2, 0.5, 5, 10);
    TimeSeries s;
    ComputeStepResponse(BuildClosedLoop(c.Cn, c.Cd, Gn, Gd), 30, 0.01, s);
    SetSeriesData(w.Series1, s.t.data(), s.y.data(), s.size());
    SetSeriesData(w.Series2, s.t.data(), s.u.data(), s.size());
    SetSeriesData(w.Series3, s.t.data(), s.e.data(), s.size());
    w.Refresh();
}
} // namespace

class Unit2Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    void isBuiltHidden() {
        TForm2 w;
        QVERIFY(!w.isVisible());
        QCOMPARE(w.parentWidget(), nullptr);
        QCOMPARE(w.windowTitle(), QStringLiteral("Réponse à un échelon unitaire"));
        QCOMPARE(w.size(), QSize(740, 368));
        QVERIFY(!w.windowIcon().isNull());
        QCOMPARE(w.Label1->text(), QString());
        QCOMPARE(w.BtPrint->text(), QStringLiteral("Imprimer"));
        QCOMPARE(w.Chart1->toolTip(),
                 QStringLiteral("Double cliquer pour copier dans le presse papier"));
        QVERIFY(w.Timer1->isActive());
        QCOMPARE(w.Timer1->interval(), 1000);
        QCOMPARE(w.Series1->pen().color(), QColor(255, 0, 0));
        QCOMPARE(w.Series2->pen().color(), QColor(0, 0, 128));
        QCOMPARE(w.Series3->pen().color(), QColor(0, 128, 0));
        QCOMPARE(w.Series1->name() + w.Series2->name() + w.Series3->name(), "YUE");
        QCOMPARE(w.Series1->scatterStyle().shape(), QCPScatterStyle::ssNone);
        QVERIFY(!w.Chart1->legend->visible());
    }

    void laysOut_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("chart");
        QTest::addColumn<QPoint>("button");
        QTest::addColumn<QPoint>("label");
        QTest::addRow("designed") << QSize(740, 368) << QRect(0, 0, 740, 329) << QPoint(655, 335)
                                  << QPoint(10, 351);
        QTest::addRow("400x400") << QSize(400, 400) << QRect(0, 0, 400, 361) << QPoint(315, 367)
                                 << QPoint(10, 383);
        QTest::addRow("200x200") << QSize(200, 200) << QRect(0, 0, 200, 161) << QPoint(115, 167)
                                 << QPoint(10, 183);
    }
    void laysOut() {
        QFETCH(QSize, client);
        QFETCH(QRect, chart);
        QFETCH(QPoint, button);
        QFETCH(QPoint, label);
        TForm2 w;
        w.show();
        w.resize(client);
        QCOMPARE(w.size(), client);
        QCOMPARE(w.Chart1->geometry(), chart);
        QCOMPARE(w.BtPrint->pos(), button);
        QCOMPARE(w.BtPrint->size(), QSize(75, 26));
        QCOMPARE(w.Label1->pos(), label);
        QCOMPARE(w.Label1->height(), 13);
    }

    // Each curve's highest and lowest values are painted in its colour, off the frame's lines,
    // also where the chart is small enough for the line to be sampled.
    void drawsEveryExtreme_data() {
        QTest::addColumn<QSize>("client");
        QTest::addRow("designed") << QSize(740, 368);
        QTest::addRow("smallest") << QSize(200, 200);
    }
    void drawsEveryExtreme() {
        QFETCH(QSize, client);
        TForm2 w;
        w.show();
        w.resize(client);
        fillLag(w);
        w.Chart1->replot();
        const QImage shown = w.Chart1->grab().toImage();
        const QRect inner = w.Chart1->axisRect()->rect().adjusted(1, 1, -1, -1);
        const auto paintedAt = [&](double value, QColor colour) {
            const int row = int(w.Chart1->yAxis->coordToPixel(value));
            for (int y = std::max(inner.top(), row - 1); y <= std::min(inner.bottom(), row + 1);
                 ++y)
                for (int x = inner.left(); x <= inner.right(); ++x)
                    if (shown.pixelColor(x, y) == colour)
                        return true;
            return false;
        };
        for (const QCPGraph *g : {w.Series1, w.Series2, w.Series3}) {
            double lo = INFINITY, hi = -INFINITY;
            for (const auto &[key, value] : SamplesOf(g))
                lo = std::min(lo, value), hi = std::max(hi, value);
            QVERIFY2(paintedAt(hi, g->pen().color()), qPrintable(g->name() + " at its highest"));
            QVERIFY2(paintedAt(lo, g->pen().color()), qPrintable(g->name() + " at its lowest"));
        }
        QVERIFY(std::abs(SeriesSamples(w.Series2).value(1) - 22) < 0.05); // u(0+)
    }

    // Values beyond the chart's own range limit: the view is not the previous run's, it takes the
    // values that can be drawn, and the labels stay short.
    void overflowingRunIsShownOnADrawableRange() {
        TForm2 w;
        w.show();
        fill(w);
        std::vector<double> t, y;
        for (int j = 0; j <= 2360; ++j)
            t.push_back(j * 0.01), y.push_back(std::exp(30 * j * 0.01));
        SetSeriesData(w.Series1, t.data(), y.data(), t.size());
        ClearSeries(w.Series2);
        ClearSeries(w.Series3);
        w.Refresh();
        w.Chart1->replot();
        const QCPRange r = w.Chart1->yAxis->range();
        QVERIFY2(r.upper > 1e240 && r.upper < QCPRange::maxRange,
                 qPrintable(QString::number(r.upper)));
        QVERIFY(r.lower < 1.0);
        QVERIFY(w.Chart1->xAxis->range().lower < 0.0); // the edge at t = 0 off the frame
        QVERIFY(w.Chart1->xAxis->range().upper > 23.6);
        QVERIFY(w.Chart1->axisRect()->margins().left() < 70);
    }

    void canResize_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("allowed");
        QTest::addRow("200x200") << 200 << 200 << true;
        QTest::addRow("width 199") << 199 << 200 << false;
        QTest::addRow("height 199") << 200 << 199 << false;
        QTest::addRow("width 199, height grows") << 199 << 1000 << false;
        QTest::addRow("large") << 1600 << 1000 << true;
    }
    void canResize() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, allowed);
        QCOMPARE(TForm2::FormCanResize(width, height), allowed);
    }

    void refusedResizeKeepsTheSize() {
        TForm2 w;
        w.show();
        const QSize before = w.size();
        const QSize frame = w.frameGeometry().size() - w.geometry().size();
        w.resize(QSize(199, 600) - frame);
        QCOMPARE(w.size(), before);
        QCOMPARE(w.Chart1->width(), 740);
        w.resize(QSize(200, 200) - frame);
        QCOMPARE(w.size(), QSize(200, 200) - frame);
    }

    void copiesBothPicturesAndSaysSo() {
        TForm2 w;
        w.show();
        fill(w);
        QApplication::clipboard()->clear();
        QTest::mouseDClick(w.Chart1, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(w.Label1->text(), QStringLiteral("Copie dans le presse-papier"));
        QVERIFY(w.Label1->width() > 100); // the whole text shows
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime);
        const QImage png = QImage::fromData(mime->data("image/png"), "PNG");
        QCOMPARE(png.size(), w.Chart1->size());
        QSvgRenderer svg(mime->data("image/svg+xml"));
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBox(), QRect(QPoint(0, 0), w.Chart1->size()));
        // It names the fonts drawn, installed ones, not the layout's "MS Sans Serif".
        const QString text = QString::fromUtf8(mime->data("image/svg+xml"));
        const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
        int named = 0;
        for (const QRegularExpressionMatch &m : family.globalMatch(text)) {
            QVERIFY2(QFontDatabase::families().contains(m.captured(1)), qPrintable(m.captured(1)));
            ++named;
        }
        QVERIFY(named > 0);
        // The bitmap shows the three curves in their colours.
        bool red = false, navy = false, green = false;
        for (int y = 0; y < png.height(); ++y)
            for (int x = 0; x < png.width(); ++x) {
                const QRgb c = png.pixel(x, y);
                red |= c == qRgb(255, 0, 0);
                navy |= c == qRgb(0, 0, 128);
                green |= c == qRgb(0, 128, 0);
            }
        QVERIFY(red && navy && green);
    }

    // The timer clears the text once, one second after it was first enabled.
    void statusTextLastsOneSecondFromTheFirstCopy() {
        TForm2 w;
        QTRY_VERIFY_WITH_TIMEOUT(!w.Timer1->isActive(), 2000); // the tick after creation
        QElapsedTimer clock;
        clock.start();
        w.Chart1DblClick();
        QVERIFY(w.Timer1->isActive());
        QTest::qWait(500);
        w.Chart1DblClick();
        QCOMPARE(w.Label1->text(), QStringLiteral("Copie dans le presse-papier"));
        QTRY_COMPARE_WITH_TIMEOUT(w.Label1->text(), QString(), 3000);
        // A restarted timer would need 1500 ms.
        QVERIFY2(clock.elapsed() >= 940 && clock.elapsed() < 1400, // a coarse timer: 5 %
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!w.Timer1->isActive());
    }

    void printsTheChartAloneOnOnePage() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("chart.pdf");
        PdfPrinterSeam seam(pdf);
        TForm2 w;
        w.show();
        fill(w);
        QTest::mouseClick(w.BtPrint, Qt::LeftButton);
        QCOMPARE(seam.shown, 1);
        QCOMPARE(PdfPageCount(pdf), 1);
        // The wide chart is offered a sheet turned sideways; a PDF is titled as the window.
        QCOMPARE(seam.offered, QPageLayout::Landscape);
        QCOMPARE(PdfTitle(pdf), w.windowTitle());

        const QRect chart = ChartAloneRect(seam.page, w.Chart1->size());
        QCOMPARE(chart.width(), int(seam.page.width() * 0.7));
        const int dpi = 100;
        const QImage page = RenderPdf(pdf, dir.path(), dpi);
        QVERIFY(!page.isNull());
        const QRect inside = AtDpi(chart, dpi);
        QCOMPARE(InkOutside(page, {inside}), 0);
        // Whole: the frame of the plot area and the labels reach close to every side.
        const QRect ink = InkBounds(page, inside);
        QVERIFY2(ink.width() > inside.width() * 0.9 && ink.height() > inside.height() * 0.9,
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(inside.width())
                                .arg(inside.height())));
        QCOMPARE(w.Chart1->size(), QSize(740, 329)); // the window is left as it was
    }

    void cancelledDialogPrintsNothing() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("none.pdf");
        PdfPrinterSeam seam(pdf, false);
        TForm2 w;
        w.BtPrintClick();
        QCOMPARE(seam.shown, 1);
        QVERIFY(!QFile::exists(pdf));
    }
};

QTEST_MAIN(Unit2Test)
#include "Unit2_t.moc"
