#include "AppSetup.h"
#include "charts/ChartLayout.h"
#include "charts/ChartPlot.h"
#include "charts/PlotInternals.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

// What the charts take from inside QCustomPlot, against what its public interface gives.
class PlotInternalsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    // The bands cover the rectangle exactly, with or without antialiasing asked for: the same
    // pixels as one fill, nothing beyond its last row; the painter's hint comes back.
    void bandsFillAsOneFill_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("antialiased");
        QTest::addRow("one row") << QRect(3, 4, 40, 1) << false;
        QTest::addRow("one band") << QRect(3, 4, 40, 16) << false;
        QTest::addRow("a band and a row") << QRect(3, 4, 40, 17) << true;
        QTest::addRow("many bands") << QRect(0, 0, 64, 95) << true;
    }
    void bandsFillAsOneFill() {
        QFETCH(QRect, rect);
        QFETCH(bool, antialiased);
        const QColor fill(255, 255, 200, 180);
        bool keptHint = false;
        const auto draw = [&](bool banded) {
            QImage image(80, 110, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QCPPainter painter(&image);
            painter.setAntialiasing(antialiased);
            painter.setBrush(fill);
            if (banded) {
                FillInBands(&painter, rect);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setAntialiasing(false);
                painter.drawRect(rect);
            }
            if (banded)
                keptHint = painter.antialiasing() == antialiased;
            return image;
        };
        QCOMPARE(draw(true), draw(false));
        QVERIFY(keptHint);
    }

    // The layout passes alone place the plot area where a replot does, on a hidden chart.
    void layoutPassesAsAReplot() {
        const auto area = [](bool replot) {
            ChartPlot chart;
            SetUpChart(&chart);
            chart.resize(420, 260);
            chart.xAxis->setLabel(QStringLiteral("t (s)"));
            chart.yAxis->setRange(-12345.6, 7.5);
            chart.setViewport(chart.rect());
            if (replot)
                chart.replot();
            else
                RunLayoutPasses(&chart);
            return chart.axisRect()->rect();
        };
        QCOMPARE(area(false), area(true));
    }

    // The chart's own list holds a buffer per buffered layer and above, and a buffer put in
    // that list before a replot is the one drawn into.
    void buffersAsTheChartKeepsThem() {
        struct Counted : QCPPaintBufferPixmap {
            using QCPPaintBufferPixmap::QCPPaintBufferPixmap;
            QCPPainter *startPainting() override {
                ++starts;
                return QCPPaintBufferPixmap::startPainting();
            }
            int starts = 0;
        };
        QCustomPlot chart;
        chart.resize(200, 120);
        chart.layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmBuffered);
        chart.replot();
        auto &buffers = PaintBuffers(&chart);
        QCOMPARE(buffers.size(), 2);
        auto *own = new Counted(chart.viewport().size(), chart.bufferDevicePixelRatio());
        buffers.first() = QSharedPointer<QCPAbstractPaintBuffer>(own);
        chart.replot();
        QCOMPARE(PaintBuffers(&chart).first().data(), own);
        QVERIFY(own->starts > 0);
    }
};

QTEST_MAIN(PlotInternalsTest)
#include "PlotInternals_t.moc"
