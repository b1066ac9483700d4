#include "AppSetup.h"
#include "ChartAids.h"
#include "ChartHelpers.h"
#include "ChartPlot.h"

#include <QApplication>
#include <QTest>

#include <cmath>
#include <vector>

namespace {
// A curve, a text block and, when asked, a text on the buffered readout layer: what a result
// window draws.
void fill(QCustomPlot &chart, bool readout, const QBrush &background) {
    SetUpChart(&chart);
    AddAidLayers(&chart);
    chart.setBackground(background);
    chart.resize(320, 220);
    std::vector<double> x, y;
    for (int i = 0; i <= 200; ++i)
        x.push_back(i * 0.05), y.push_back(std::sin(x.back()) * std::exp(-0.2 * x.back()));
    QCPGraph *g = chart.addGraph();
    g->setPen(QPen(Qt::blue, 2));
    SetSeriesData(g, x.data(), y.data(), x.size());
    auto *block = new AidTextBlock(&chart);
    block->setAvoided({g});
    block->setLines({"MP = 37,5° à 0,828 rad/s", "MG = 13,6 dB à 1,89 rad/s"});
    chart.rescaleAxes();
    if (readout) {
        chart.layer(readoutLayerName)->setMode(QCPLayer::lmBuffered);
        auto *label = new QCPItemText(&chart);
        label->setLayer(readoutLayerName);
        label->position->setCoords(5, 0.5);
        label->setText(QStringLiteral("t = 5 s"));
        label->setBrush(QColor(255, 255, 200, 180));
    }
    chart.replot();
}

// Through an opaque parent: what a chart that is not opaque shows depends on what is beneath.
QImage shown(QCustomPlot &chart) {
    return chart.parentWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
} // namespace

class ChartPlotTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    // On screen the chart shows what the plain chart shows: exactly on white (the windows'),
    // with the readout's own buffer on top, with a background that is not opaque; to a level of
    // rounding at antialiased edges on another colour, as after the background changed.
    void showsWhatThePlainChartShows_data() {
        QTest::addColumn<bool>("readout");
        QTest::addColumn<QBrush>("background");
        QTest::addColumn<QBrush>("later");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("white") << false << QBrush(Qt::white) << QBrush() << 0;
        QTest::newRow("readout") << true << QBrush(Qt::white) << QBrush() << 0;
        QTest::newRow("translucent") << false << QBrush(QColor(255, 0, 0, 100)) << QBrush() << 0;
        QTest::newRow("none") << true << QBrush(Qt::NoBrush) << QBrush() << 0;
        QTest::newRow("changed") << false << QBrush(Qt::white) << QBrush(QColor(230, 240, 255))
                                 << 1;
    }
    void showsWhatThePlainChartShows() {
        QFETCH(bool, readout);
        QFETCH(QBrush, background);
        QFETCH(QBrush, later);
        QFETCH(int, tolerance);
        QWidget under1, under2;
        for (QWidget *w : {&under1, &under2}) {
            w->setAutoFillBackground(true);
            w->setPalette(QPalette(QColor(20, 120, 20)));
            w->resize(320, 220);
        }
        QCustomPlot plain(&under1);
        ChartPlot chart(&under2);
        for (QCustomPlot *c :
             {static_cast<QCustomPlot *>(&plain), static_cast<QCustomPlot *>(&chart)}) {
            fill(*c, readout, background);
            if (later.style() != Qt::NoBrush) {
                c->setBackground(later);
                c->replot();
            }
        }
        const QImage a = shown(plain), b = shown(chart);
        QCOMPARE(b.size(), a.size());
        int most = 0, count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                const int d =
                    std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
                most = std::max(most, d);
                count += d > 0;
            }
        QVERIFY2(most <= tolerance,
                 qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(count).arg(most)));
    }
};

QTEST_MAIN(ChartPlotTest)
#include "ChartPlot_t.moc"
