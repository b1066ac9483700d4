#include "AppSetup.h"
#include "charts/AidTextBlock.h"
#include "charts/ChartLayers.h"
#include "charts/ChartLayout.h"
#include "charts/ChartPlot.h"
#include "charts/ChartSeries.h"

#include <QApplication>
#include <QTest>

#include <cmath>
#include <functional>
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

    // A buffered layer of its own above the axes, redrawn alone as the pole map does, with the
    // buffer QCustomPlot then makes above it: what the chart shows follows its layers as they
    // are shown, hidden, shown again, redrawn alone, and as the chart is resized.
    void buffersAboveFollowTheirLayers() {
        QWidget under1, under2;
        QCustomPlot plain(&under1);
        ChartPlot chart(&under2);
        const auto both = [&](const auto &change) {
            for (QCustomPlot *c :
                 {static_cast<QCustomPlot *>(&plain), static_cast<QCustomPlot *>(&chart)})
                change(*c);
        };
        both([](QCustomPlot &c) {
            fill(c, false, QBrush(Qt::white));
            c.addLayer(QStringLiteral("marks"), c.layer(QStringLiteral("legend")),
                       QCustomPlot::limAbove);
            c.layer(QStringLiteral("marks"))->setMode(QCPLayer::lmBuffered);
            QCPGraph *g = c.addGraph();
            g->setLayer(QStringLiteral("marks"));
            g->setLineStyle(QCPGraph::lsNone);
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, Qt::red, 9));
            g->setData({1, 4, 7}, {0.2, -0.3, 0.5});
            auto *label = new QCPItemText(&c);
            label->setLayer(readoutLayerName);
            label->position->setCoords(5, 0.5);
            label->setText(QStringLiteral("t = 5 s"));
            label->setVisible(false);
            c.replot();
            c.replot();
        });
        const auto marks = [](QCustomPlot &c) { return c.layer(QStringLiteral("marks")); };
        const auto label = [](QCustomPlot &c) {
            return qobject_cast<QCPItemText *>(c.item(c.itemCount() - 1));
        };
        const std::vector<std::pair<const char *, std::function<void(QCustomPlot &)>>> steps = {
            {"set up", [](QCustomPlot &) {}},
            {"readout shown",
             [&](QCustomPlot &c) {
                 label(c)->setVisible(true);
                 c.layer(readoutLayerName)->setMode(QCPLayer::lmBuffered);
                 c.replot();
             }},
            {"readout moved",
             [&](QCustomPlot &c) {
                 label(c)->position->setCoords(2, -0.5);
                 c.layer(readoutLayerName)->replot();
             }},
            {"readout hidden",
             [&](QCustomPlot &c) {
                 label(c)->setVisible(false);
                 c.layer(readoutLayerName)->setMode(QCPLayer::lmLogical);
                 c.replot();
             }},
            {"marks hidden alone",
             [&](QCustomPlot &c) {
                 c.graph(1)->setVisible(false);
                 marks(c)->replot();
             }},
            {"marks shown alone",
             [&](QCustomPlot &c) {
                 c.graph(1)->setVisible(true);
                 c.graph(1)->setData({2, 3}, {0.1, 0.4});
                 marks(c)->replot();
             }},
            {"resized",
             [&](QCustomPlot &c) {
                 c.parentWidget()->resize(400, 260);
                 c.resize(400, 260);
                 c.replot();
             }},
        };
        for (const auto &[name, step] : steps) {
            both(step);
            QVERIFY2(shown(plain) == shown(chart), name);
        }
    }
};

QTEST_MAIN(ChartPlotTest)
#include "ChartPlot_t.moc"
