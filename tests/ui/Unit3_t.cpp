#include "AppSetup.h"
#include "PrintCheck.h"
#include "Unit3.h"
#include "charts/ChartPrint.h"
#include "charts/ChartSeries.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <vector>

namespace {
// A type-1 locus with its extremes at both ends of both axes.
struct Locus {
    std::vector<double> phase, gain;
    Locus() {
        for (int k = 0; k < 200; ++k) {
            const double w = 0.01 * std::pow(1e5, k / 199.0);
            phase.push_back(-90 - (std::atan(w) + std::atan(w / 10)) * 180 / M_PI);
            gain.push_back(20 * std::log10(2 / (w * std::hypot(1, w) * std::hypot(1, w / 10))));
        }
    }
};
} // namespace

class Unit3Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    void isBuiltHiddenWithTheCriticalPoint() {
        TForm3 w;
        QVERIFY(!w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Diagramme de Black"));
        QCOMPARE(w.toolTip(), QStringLiteral("Double cliquer pour copier dans le presse papiers"));
        QCOMPARE(w.Chart1->xAxis->label(), QStringLiteral("deg."));
        QCOMPARE(w.Chart1->yAxis->label(), QStringLiteral("dB"));
        QCOMPARE(w.Label1->text(), QString());
        QVERIFY(w.Timer1->isActive());
        QVERIFY(w.Series1->data()->isEmpty());
        QCOMPARE(w.Series2->data()->size(), 1);
        QCOMPARE(w.Series2->data()->at(0)->key, -180.0);
        QCOMPARE(w.Series2->data()->at(0)->value, 0.0);
        QCOMPARE(w.Series2->pointColour(0), QColor(255, 0, 0));
        QVERIFY(w.Series2->scatterStyle().size() > w.Series1->scatterStyle().size());
    }

    void laysOut_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("chart");
        QTest::addColumn<QPoint>("button");
        QTest::addColumn<QPoint>("label");
        QTest::addRow("designed") << QSize(443, 397) << QRect(0, 0, 443, 359) << QPoint(358, 365)
                                  << QPoint(10, 380);
        QTest::addRow("400x400") << QSize(400, 400) << QRect(0, 0, 400, 362) << QPoint(315, 368)
                                 << QPoint(10, 383);
        QTest::addRow("200x200") << QSize(200, 200) << QRect(0, 0, 200, 162) << QPoint(115, 168)
                                 << QPoint(10, 183);
    }
    void laysOut() {
        QFETCH(QSize, client);
        QFETCH(QRect, chart);
        QFETCH(QPoint, button);
        QFETCH(QPoint, label);
        TForm3 w;
        w.show();
        w.resize(client);
        QCOMPARE(w.Chart1->geometry(), chart);
        QCOMPARE(w.BtPrint->pos(), button);
        QCOMPARE(w.Label1->pos(), label);
        const QSize frame = w.frameGeometry().size() - w.geometry().size();
        w.resize(QSize(300, 199) - frame);
        QCOMPARE(w.size(), client);
        QVERIFY(!TForm3::FormCanResize(199, 200) && TForm3::FormCanResize(200, 200));
    }

    // Every run clears and refills the locus only; the dots show whole, in their own colours.
    void criticalPointSurvivesAndDotsKeepTheirColours() {
        TForm3 w;
        w.show();
        const Locus l;
        ClearSeries(w.Series1);
        SetSeriesData(w.Series1, l.phase.data(), l.gain.data(), l.phase.size(), QColor(0, 0, 255));
        w.Refresh();
        ClearSeries(w.Series1);
        SetSeriesData(w.Series1, l.phase.data(), l.gain.data(), l.phase.size(), QColor(0, 0, 255));
        w.Refresh();
        QCOMPARE(w.Series2->data()->size(), 1);
        QCOMPARE(w.Series1->data()->size(), 200);

        const QImage img = w.Chart1->toPixmap().toImage();
        const auto pixel = [&](double x, double y) {
            return QPoint(int(w.Chart1->xAxis->coordToPixel(x)),
                          int(w.Chart1->yAxis->coordToPixel(y)));
        };
        const QPoint critical = pixel(-180, 0);
        QCOMPARE(img.pixelColor(critical), QColor(255, 0, 0));
        // One pixel beside the centre is still red: the critical point is the larger dot.
        QCOMPARE(img.pixelColor(critical + QPoint(3, 0)), QColor(255, 0, 0));
        const QPoint dot = pixel(l.phase[100], l.gain[100]);
        QCOMPARE(img.pixelColor(dot), QColor(0, 0, 255));

        // The extreme dots lie wholly inside the plot area.
        const QRect area = w.Chart1->axisRect()->rect();
        for (const std::size_t k : {std::size_t(0), std::size_t(199)}) {
            const QPoint p = pixel(l.phase[k], l.gain[k]);
            QVERIFY(area.adjusted(2, 2, -2, -2).contains(p));
        }
    }

    void copiesAndPrints() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("black.pdf");
        PdfPrinterSeam seam(pdf);
        TForm3 w;
        w.show();
        const Locus l;
        SetSeriesData(w.Series1, l.phase.data(), l.gain.data(), l.phase.size(), QColor(0, 0, 255));
        w.Refresh();
        w.Chart1DblClick();
        QCOMPARE(w.Label1->text(), QStringLiteral("Copie dans le presse-papier"));
        w.BtPrintClick();
        QCOMPARE(PdfPageCount(pdf), 1);
        const int dpi = 100;
        const QImage page = RenderPdf(pdf, dir.path(), dpi);
        const QRect inside = AtDpi(ChartAloneRect(seam.page, w.Chart1->size()), dpi);
        QCOMPARE(InkOutside(page, {inside}), 0);
        const QRect ink = InkBounds(page, inside);
        QVERIFY(ink.width() > inside.width() * 0.9 && ink.height() > inside.height() * 0.9);
    }
};

QTEST_MAIN(Unit3Test)
#include "Unit3_t.moc"
