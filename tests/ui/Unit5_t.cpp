#include "AppSetup.h"
#include "PrintCheck.h"
#include "Unit5.h"
#include "charts/ChartLayout.h"
#include "charts/ChartSeries.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <limits>
#include <vector>

namespace {
// 2 / (s (1 + s)) on the run's grid of n pulsations; one gap in each curve.
void fill(TForm5 &f, double wmin = 0.01, double wmax = 1000, int n = 200) {
    std::vector<double> w, g, p;
    for (int k = 0; k < n; ++k) {
        const double lo = std::log(wmin), hi = std::log(wmax); // wmax / wmin may overflow
        const double om = std::exp(lo + (hi - lo) * k / (n - 1));
        w.push_back(om);
        g.push_back(20 * std::log10(2 / (om * std::hypot(1, om))));
        p.push_back(-90 - std::atan(om) * 180 / M_PI);
    }
    g[50] = std::numeric_limits<double>::infinity();
    p[60] = std::numeric_limits<double>::quiet_NaN();
    p[61] = -std::numeric_limits<double>::infinity();
    SetSeriesData(f.Series1, w.data(), g.data(), w.size());
    SetSeriesData(f.Series2, w.data(), p.data(), w.size());
    f.Refresh();
}

// The phase curve lies at least `room` pixels inside the plot area, top and bottom.
bool phaseInside(TForm5 &f, double lowest, double highest, int room) {
    f.Phase->replot();
    const QRect area = f.Phase->axisRect()->rect();
    const QCPAxis *y = f.Phase->yAxis;
    return y->coordToPixel(highest) >= area.top() + room &&
           y->coordToPixel(lowest) <= area.bottom() - room;
}

QString title(QCustomPlot *chart) {
    return qobject_cast<QCPTextElement *>(chart->plotLayout()->element(0, 0))->text();
}
} // namespace

class Unit5Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    void isBuiltHidden() {
        TForm5 f;
        QVERIFY(!f.isVisible());
        QCOMPARE(f.windowTitle(), QStringLiteral("Diagrammes de Bode"));
        QCOMPARE(f.size(), QSize(458, 458));
        QCOMPARE(f.Label1->text(), QString());
        QVERIFY(!f.Timer1->isActive());
        QCOMPARE(title(f.Gain), QStringLiteral("Gain"));
        QCOMPARE(title(f.Phase), QStringLiteral("Phase"));
        for (QCustomPlot *c : {f.Gain, f.Phase}) {
            QCOMPARE(c->toolTip(),
                     QStringLiteral("Double cliquer pour copier dans le presse papiers"));
            QCOMPARE(c->xAxis->scaleType(), QCPAxis::stLogarithmic);
            QCOMPARE(c->yAxis->tickLabelFont().family(), QStringLiteral("Courier New"));
            QVERIFY(!c->legend->visible());
        }
        QCOMPARE(f.Series1->name() + f.Series2->name(), QStringLiteral("dBDeg"));
        QCOMPARE(f.Series1->pen().color(), QColor(0, 0, 128));
        QCOMPARE(f.Series2->pen().color(), QColor(0, 0, 128));
    }

    void laysOut_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("chartHeight");
        QTest::addColumn<QPoint>("button");
        QTest::addColumn<QPoint>("label");
        QTest::addRow("designed") << QSize(458, 458) << 210 << QPoint(373, 426) << QPoint(10, 441);
        QTest::addRow("400x400") << QSize(400, 400) << 181 << QPoint(315, 368) << QPoint(10, 383);
    }
    void laysOut() {
        QFETCH(QSize, client);
        QFETCH(int, chartHeight);
        QFETCH(QPoint, button);
        QFETCH(QPoint, label);
        TForm5 f;
        f.show();
        f.resize(client);
        QCOMPARE(f.Gain->geometry(), QRect(0, 0, client.width(), chartHeight));
        QCOMPARE(f.Phase->geometry(), QRect(0, chartHeight, client.width(), chartHeight));
        QCOMPARE(f.BtPrint->pos(), button);
        QCOMPARE(f.Label1->pos(), label);
    }

    // Both charts reserve the room of "-4000dB", so their plot areas start at the same x
    // although their labels differ.
    void plotAreasLineUp() {
        TForm5 f;
        f.show();
        fill(f);
        f.Gain->replot();
        f.Phase->replot();
        QCOMPARE(f.labelWidth(), LabelWidth(f.Gain->yAxis, QStringLiteral("-4000dB")));
        QVERIFY(f.labelWidth() > LabelWidth(f.Gain->yAxis, QStringLiteral("-40dB")));
        QCOMPARE(f.Gain->axisRect()->left(), f.Phase->axisRect()->left());
        QVERIFY(f.Gain->axisRect()->left() > f.labelWidth());
    }

    void canResize_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("allowed");
        QTest::addRow("400x400") << 400 << 400 << true;
        QTest::addRow("width 399") << 399 << 400 << false;
        QTest::addRow("height 399") << 400 << 399 << false;
        QTest::addRow("width 399, height grows") << 399 << 1000 << false;
        QTest::addRow("height 399, width grows") << 1000 << 399 << false;
    }
    void canResize() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, allowed);
        QCOMPARE(TForm5::FormCanResize(width, height), allowed);
    }

    void refusedResizeKeepsTheSize() {
        TForm5 f;
        f.show();
        const QSize frame = f.frameGeometry().size() - f.geometry().size();
        f.resize(QSize(399, 900) - frame);
        QCOMPARE(f.size(), QSize(458, 458));
        QCOMPARE(f.Gain->height(), 210);
    }

    void pageFigures() {
        const QSize a4(4960, 7016);
        QCOMPARE(TForm5::PageLabelWidth(a4), 124);
        QCOMPARE(TForm5::GainPageRect(a4), QRect(QPoint(99, 0), QPoint(4861, 3507)));
        QCOMPARE(TForm5::PhasePageRect(a4), QRect(QPoint(99, 3508), QPoint(4861, 7015)));
    }

    void axesFollowTheFiniteData() {
        TForm5 f;
        f.show();
        fill(f);
        QCOMPARE(f.Gain->yAxis->range(), QCPRange(-40, 40)); // fixed, whatever the gains
        const QCPRange w = f.Gain->xAxis->range();
        QVERIFY(qFuzzyCompare(w.lower, 0.01) && qFuzzyCompare(w.upper, 1000.0));
        const QCPRange p = f.Phase->yAxis->range();
        // −90 − atan(ω) in degrees, at the grid's ends: finite both, gaps left out, and a few
        // pixels of room so that neither end is drawn on the frame.
        QVERIFY(std::isfinite(p.lower) && std::isfinite(p.upper));
        QVERIFY(p.lower > -185 && p.upper < -87);
        const double ends[] = {-90 - std::atan(1000.0) * 180 / M_PI,
                               -90 - std::atan(0.01) * 180 / M_PI};
        QVERIFY(phaseInside(f, ends[0], ends[1], 3));
        f.Gain->replot();
        const QVector<QString> labels = f.Gain->xAxis->tickVectorLabels();
        QVERIFY(labels.contains("0.01rad/s") && labels.contains("1000rad/s"));
        QVERIFY(!labels.contains("0rad/s"));
        QVERIFY(f.Gain->yAxis->tickVectorLabels().contains("-40dB"));
    }

    // A new result reaches the screen on both charts, each as it is drawn whole.
    void bothChartsReachTheScreen() {
        TForm5 f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const auto settle = [] {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::sendPostedEvents();
        };
        for (double wmax : {1000.0, 100.0, 10.0}) {
            fill(f, 0.01, wmax);
            settle();
            const QImage screen = f.windowHandle()->screen()->grabWindow(f.winId()).toImage();
            for (QCustomPlot *chart : {f.Gain, f.Phase})
                QCOMPARE(screen.copy(QRect(chart->mapTo(&f, QPoint()), chart->size()))
                             .convertToFormat(QImage::Format_RGB32),
                         chart->grab().toImage().convertToFormat(QImage::Format_RGB32));
        }
    }

    // A phase that does not move (a pure gain, or one on −0.1°) gets a range around it.
    void flatPhaseIsNotOnTheFrame() {
        TForm5 f;
        f.show();
        const std::vector<double> w{0.1, 1, 10}, p(3, -0.1);
        SetSeriesData(f.Series2, w.data(), p.data(), w.size());
        f.Refresh();
        QVERIFY(f.Phase->yAxis->range().size() >= 1.0);
        QVERIFY(phaseInside(f, -0.1, -0.1, 3));
    }

    void phaseTicksOnQuarterTurns_data() {
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("multiple");
        QTest::addRow("half turn") << -180.0 << 0.0 << 45.0;
        QTest::addRow("three quarters") << -275.0 << -85.0 << 45.0;
        QTest::addRow("two turns") << -730.0 << 5.0 << 90.0;
        QTest::addRow("thirty degrees") << -40.0 << -10.0 << 5.0;
        QTest::addRow("tenths") << -0.6 << 0.1 << 0.1;
    }
    void phaseTicksOnQuarterTurns() {
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, multiple);
        TForm5 f;
        f.show();
        f.Phase->yAxis->setRange(lower, upper);
        f.Phase->replot();
        const QVector<double> ticks = f.Phase->yAxis->tickVector();
        int inside = 0;
        for (double t : ticks) {
            const double r = std::remainder(t, multiple);
            QVERIFY2(std::abs(r) < 1e-9 * multiple, qPrintable(QString::number(t)));
            inside += t >= lower && t <= upper;
        }
        QVERIFY(inside >= 2);
    }

    // Any pulsation range the options accept: every label readable and apart from the next,
    // and both charts on the present grid.
    void widePulsationRanges_data() {
        QTest::addColumn<double>("wmin");
        QTest::addColumn<double>("wmax");
        QTest::addRow("16 decades") << 1e-8 << 1e8;
        QTest::addRow("the whole double range") << 4.9e-324 << 1.7e308;
        QTest::addRow("default") << 0.01 << 1000.0;
    }
    void widePulsationRanges() {
        QFETCH(double, wmin);
        QFETCH(double, wmax);
        TForm5 f;
        f.show();
        fill(f, 1, 10); // a previous view
        f.Gain->replot();
        fill(f, wmin, wmax);
        for (QCustomPlot *chart : {f.Gain, f.Phase}) {
            chart->replot();
            const QCPAxis *x = chart->xAxis;
            QCOMPARE(x->range(), f.Gain->xAxis->range());
            QVERIFY(x->range().upper >= std::min(wmax, 1e249) * (1 - 1e-9));
            QVERIFY(x->range().lower <= std::max(wmin, 1e-50));
            const QVector<double> ticks = x->tickVector();
            const QVector<QString> labels = x->tickVectorLabels();
            const QFontMetrics metrics(x->tickLabelFont());
            double right = -1e9;
            int shown = 0;
            for (int i = 0; i < ticks.size(); ++i) {
                if (!x->range().contains(ticks[i]))
                    continue;
                ++shown;
                const QString &label = labels[i];
                QVERIFY2(label != "0rad/s" && label.size() <= 14, qPrintable(label));
                QCOMPARE(label.contains('e'), ticks[i] < 1e-4 || ticks[i] > 1e6);
                const double centre = x->coordToPixel(ticks[i]);
                const double half = metrics.horizontalAdvance(label) / 2.0;
                QVERIFY2(centre - half > right, qPrintable(label));
                right = centre + half;
            }
            QVERIFY(shown >= 2);
        }
    }

    void automaticGainScaleIsAnOption() {
        TForm5 f;
        f.show();
        fill(f);
        QVERIFY(!f.AutoGainAction->isChecked());
        QCOMPARE(f.Gain->yAxis->range(), QCPRange(-40, 40));
        f.AutoGainAction->setChecked(true);
        // 2/(ω·√(1 + ω²)) from 46 dB at 0.01 rad/s down to −114 dB at 1000 rad/s, and the
        // few pixels of room.
        const QCPRange g = f.Gain->yAxis->range();
        QVERIFY(g.upper > 46 && g.upper < 52 && g.lower < -114 && g.lower > -122);
        f.AutoGainAction->setChecked(false);
        QCOMPARE(f.Gain->yAxis->range(), QCPRange(-40, 40));
    }

    void copiesEitherChart() {
        TForm5 f;
        f.show();
        fill(f);
        QTest::mouseDClick(f.Phase, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(f.Label1->text(), QStringLiteral("Phase -> presse-papier"));
        const QImage png =
            QImage::fromData(QApplication::clipboard()->mimeData()->data("image/png"), "PNG");
        QCOMPARE(png.size(), f.Phase->size());
        QTRY_COMPARE_WITH_TIMEOUT(f.Label1->text(), QString(), 2000);
        QVERIFY(!f.Timer1->isActive());
        f.GainDblClick();
        QCOMPARE(f.Label1->text(), QStringLiteral("Gain -> presse-papier"));
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));
    }

    // Gain over phase on one page, each whole in its half; the window ends in its normal state.
    void printsBothChartsOnOnePage() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("bode.pdf");
        PdfPrinterSeam seam(pdf);
        TForm5 f;
        f.show();
        fill(f);
        const int screenLabels = f.labelWidth();
        f.showMaximized();
        QApplication::processEvents();
        QVERIFY(f.isMaximized());
        QTest::mouseClick(f.BtPrint, Qt::LeftButton);
        QCOMPARE(seam.shown, 1);
        QCOMPARE(f.windowState() & Qt::WindowMaximized, Qt::WindowStates());
        QCOMPARE(f.labelWidth(), screenLabels);

        QCOMPARE(PdfPageCount(pdf), 1);
        const int dpi = 60;
        const QImage page = RenderPdf(pdf, dir.path(), dpi);
        const QRect top = AtDpi(TForm5::GainPageRect(seam.page), dpi);
        const QRect bottom = AtDpi(TForm5::PhasePageRect(seam.page), dpi);
        QCOMPARE(InkOutside(page, {top, bottom}), 0);
        for (const QRect &r : {top, bottom}) {
            const QRect ink = InkBounds(page, r);
            QVERIFY(ink.width() > r.width() * 0.95 && ink.height() > r.height() * 0.9);
        }
    }
};

QTEST_MAIN(Unit5Test)
#include "Unit5_t.moc"
