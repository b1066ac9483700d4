#include "AppSetup.h"
#include "SamplesOf.h"
#include "charts/AidNumbers.h"
#include "charts/AidTextBlock.h"
#include "charts/AxisTickers.h"
#include "charts/ChartLayers.h"
#include "charts/ChartLayout.h"
#include "charts/ChartPrint.h"
#include "charts/ChartSeries.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

QVector<double> keys(const QCPGraph *g) {
    QVector<double> k;
    for (const auto &[key, value] : SamplesOf(g))
        k.append(key);
    return k;
}

QVector<double> values(const QCPGraph *g) {
    QVector<double> v;
    for (const auto &[key, value] : SamplesOf(g))
        v.append(value);
    return v;
}
} // namespace

class ChartHelpersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qobject_cast<QApplication *>(qApp)); }

    // Qt's own menus and dialogs read in French, whatever the user's locale.
    void qtTextsAreFrench() {
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), "&Annuler");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuler");
        QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), "Imprimer");
    }

    void formatsPictures_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const QString step = QStringLiteral("#,##0.0##");
        const QString rad = QStringLiteral("#,##0.#rad/s");
        QTest::addRow("one decimal at least") << step << 2.0 << "2.0";
        QTest::addRow("three decimals at most") << step << 0.12345 << "0.123";
        QTest::addRow("thousands grouped") << step << 1234.5 << "1,234.5";
        QTest::addRow("negative") << step << -0.25 << "-0.25";
        QTest::addRow("zero") << step << 0.0 << "0.0";
        QTest::addRow("tiny step tick") << step << 0.0002 << "0.0002";
        QTest::addRow("rad/s 1000") << rad << 1000.0 << "1,000rad/s";
        QTest::addRow("rad/s 1") << rad << 1.0 << "1rad/s";
        QTest::addRow("rad/s 0.1") << rad << 0.1 << "0.1rad/s";
        QTest::addRow("rad/s 0.01, not 0") << rad << 0.01 << "0.01rad/s";
        QTest::addRow("rad/s 0.001, not 0") << rad << 0.001 << "0.001rad/s";
        QTest::addRow("rad/s decade by products") << rad << 0.001 * 10 << "0.01rad/s";
        QTest::addRow("dB not grouped") << "0dB" << -4000.0 << "-4000dB";
        QTest::addRow("dB whole") << "0dB" << 19.6 << "20dB";
        QTest::addRow("dB negative zero") << "0dB" << -0.0 << "0dB";
        QTest::addRow("dB small, not -0") << "0dB" << -0.01 << "-0.01dB";
        QTest::addRow("degrees") << "##0.#°" << -112.5 << "-112.5°";
        QTest::addRow("degrees whole") << "##0.#°" << -180.0 << "-180°";
    }
    void formatsPictures() {
        QFETCH(QString, picture);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatPicture(value, picture, QLocale::c()), text);
    }

    // Whatever the user's locale, a shown number takes one of two forms, which the boxes'
    // decimal mark chooses: the French one, or the C one, with a point and no digit groups. No
    // English comma between thousands, no other locale's digits or minus sign.
    void shownNumbersTakeOneOfTwoForms_data() {
        QTest::addColumn<QLocale>("user");
        QTest::addColumn<QString>("aid");  // -1234.56 and 0.25 in a text
        QTest::addColumn<QString>("tick"); // 1000 on a pulsation axis
        const QChar group(0x202f);
        const QString aidFr = QStringLiteral("-1") + group + QStringLiteral("235 0,25");
        const QString tickFr = QStringLiteral("1") + group + QStringLiteral("000rad/s");
        QTest::addRow("French") << QLocale(QLocale::French, QLocale::France) << aidFr << tickFr;
        QTest::addRow("German") << QLocale(QLocale::German, QLocale::Germany) << aidFr << tickFr;
        QTest::addRow("Swedish") << QLocale(QLocale::Swedish, QLocale::Sweden) << aidFr << tickFr;
        const QString aidC = QStringLiteral("-1235 0.25"), tickC = QStringLiteral("1000rad/s");
        QTest::addRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << aidC
                                 << tickC;
        QTest::addRow("C") << QLocale::c() << aidC << tickC;
        QTest::addRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt) << aidC << tickC;
    }
    void shownNumbersTakeOneOfTwoForms() {
        QFETCH(QLocale, user);
        QFETCH(QString, aid);
        QFETCH(QString, tick);
        QLocale::setDefault(user);
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        QCOMPARE(AidNumber(-1234.56) + u' ' + AidNumber(0.25), aid);
        QCustomPlot chart;
        SetUpChart(&chart);
        PictureLogTicker ticker(QStringLiteral("#,##0.#rad/s"));
        QVector<double> ticks;
        QVector<QString> labels;
        ticker.generate(QCPRange(1, 10000), chart.locale(), u'g', 6, ticks, nullptr, &labels);
        QVERIFY2(labels.contains(tick), qPrintable(QStringList(labels).join(u' ')));
    }

    void picturesFollowTheLocale() {
        const QLocale german(QLocale::German, QLocale::Germany);
        QCOMPARE(FormatPicture(1234.5, QStringLiteral("#,##0.0##"), german), "1.234,5");
        QCOMPARE(FormatPicture(0.01, QStringLiteral("#,##0.#rad/s"), german), "0,01rad/s");
    }

    void hugeTicksTakeTheExponentForm_data() {
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<QStringList>("expected"); // among the labels
        QTest::addColumn<int>("longest");
        QTest::addRow("up to 1e6 stays plain") << 0.0 << 1e6 << QStringList{"1000000.0"} << 9;
        QTest::addRow("beyond 1e6") << 0.0 << 3e6 << QStringList{"0", "1e6", "1.5e6", "3e6"} << 5;
        QTest::addRow("overflowing run") << 0.0 << 9e19 << QStringList{"2e19", "8e19"} << 4;
        QTest::addRow("negative side counts")
            << -2.5e7 << 0.0 << QStringList{"-2,5e7", "-1e7", "0"} << 6;
        QTest::addRow("near the double range")
            << -1e249 << 1e249 << QStringList{"-5e248", "5e248"} << 6;
    }
    void hugeTicksTakeTheExponentForm() {
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(QStringList, expected);
        QFETCH(int, longest);
        PictureTicker ticker(QStringLiteral("#,##0.0##"), 0.01);
        QVector<double> ticks;
        QVector<QString> labels;
        const QLocale french(QLocale::French, QLocale::France);
        ticker.generate(QCPRange(lower, upper), lower < 0 ? french : QLocale::c(), u'g', 6, ticks,
                        nullptr, &labels);
        for (const QString &label : expected)
            QVERIFY2(labels.contains(label), qPrintable(QStringList(labels).join(' ')));
        for (const QString &label : labels)
            QVERIFY2(label.size() <= longest, qPrintable(label));
    }

    // Each decade of a log axis on its own: plain from 1e-4 to 1e6, exponent form outside.
    void logTicksInExponentFormOutsideThePlainRange_data() {
        QTest::addColumn<double>("tick");
        QTest::addColumn<QString>("text");
        QTest::addRow("a million, plain") << 1e6 << "1,000,000rad/s";
        QTest::addRow("beyond") << 1e7 << "1e7rad/s";
        QTest::addRow("1e-4, plain") << 1e-4 << "0.0001rad/s";
        QTest::addRow("below") << 1e-5 << "1e-5rad/s";
        QTest::addRow("far below, not 0") << 1e-50 << "1e-50rad/s";
        QTest::addRow("far beyond, not 250 digits") << 1e249 << "1e249rad/s";
    }
    void logTicksInExponentFormOutsideThePlainRange() {
        QFETCH(double, tick);
        QFETCH(QString, text);
        QCOMPARE(FormatLogTick(tick, ParsePicture(QStringLiteral("#,##0.#rad/s")), QLocale::c()),
                 text);
    }

    void exponentMantissaStaysBelowTen() {
        const PictureFormat dB = ParsePicture(QStringLiteral("0dB"));
        QCOMPARE(FormatExponent(9.99996e8, dB, QLocale::c()), "1e9dB");
        QCOMPARE(FormatExponent(-1.25e-5, dB, QLocale::c()), "-1.25e-5dB");
        QCOMPARE(FormatExponent(-0.0, dB, QLocale::c()), "0dB");
    }

    void logTicksAreNeverLabelledZero() {
        PictureLogTicker ticker(QStringLiteral("#,##0.#rad/s"));
        QVector<double> ticks;
        QVector<QString> labels;
        ticker.generate(QCPRange(0.001, 1000), QLocale::c(), u'g', 6, ticks, nullptr, &labels);
        QVERIFY(labels.contains("0.001rad/s"));
        QVERIFY(labels.contains("0.01rad/s"));
        QVERIFY(labels.contains("1000rad/s"));
        QVERIFY(!labels.contains("0rad/s"));
    }

    // A ticker remembers its labels between replots: a new locale or the exponent form must
    // write them anew, as a fresh ticker would.
    void tickersWriteAnewWhatTheyRemember() {
        const QLocale french(QLocale::French, QLocale::France);
        const struct {
            QCPRange range;
            QLocale locale;
        } replots[] = {{{0.0, 2.5}, QLocale::c()}, {{0.0, 2.5}, french},
                       {{0.0, 3e6}, french},       {{0.0, 2.5}, french},
                       {{0.0, 3e6}, QLocale::c()}, {{0.0, 2.5}, QLocale::c()}};
        const auto labelsOf = [](QCPAxisTicker &ticker, const QCPRange &range,
                                 const QLocale &locale) {
            QVector<double> ticks;
            QVector<QString> labels;
            ticker.generate(range, locale, u'g', 6, ticks, nullptr, &labels);
            return labels;
        };
        PictureTicker kept(QStringLiteral("#,##0.0##"));
        PictureLogTicker keptLog(QStringLiteral("#,##0.#rad/s"));
        for (const auto &[range, locale] : replots) {
            PictureTicker fresh(QStringLiteral("#,##0.0##"));
            QCOMPARE(labelsOf(kept, range, locale), labelsOf(fresh, range, locale));
            const QCPRange decades(range.upper * 1e-3, range.upper * 10);
            PictureLogTicker freshLog(QStringLiteral("#,##0.#rad/s"));
            QCOMPARE(labelsOf(keptLog, decades, locale), labelsOf(freshLog, decades, locale));
        }
    }

    void tickStepHasAFloor() {
        PictureTicker ticker(QStringLiteral("#,##0.0##"), 0.01);
        QVector<double> ticks;
        QVector<QString> labels;
        ticker.generate(QCPRange(0.5, 0.5004), QLocale::c(), u'g', 6, ticks, nullptr, &labels);
        for (qsizetype i = 1; i < ticks.size(); ++i)
            QVERIFY(ticks[i] - ticks[i - 1] > 0.01 * (1 - 1e-9)); // floor up to rounding
        ticker.generate(QCPRange(-0.3, 0.3), QLocale::c(), u'g', 6, ticks, nullptr, &labels);
        QVERIFY(labels.contains("0.0")); // the zero tick, whatever its rounding residue
    }

    void logRangeEndsSnapToTheirDecades() {
        QCustomPlot chart;
        QCPAxis *w = chart.xAxis;
        w->setScaleType(QCPAxis::stLogarithmic);
        w->setRange(0.0099999999999999985, 999.99999999999977);
        SnapToDecades(w);
        QCOMPARE(w->range(), QCPRange(0.01, 1000));
        w->setRange(0.02, 999.9);
        SnapToDecades(w);
        QCOMPARE(w->range(), QCPRange(0.02, 999.9));
    }

    // The run hands whole arrays: gaps, the step's doubled x = 0, and keys out of order.
    void setSeriesDataKeepsOrderAndGaps() {
        QCustomPlot chart;
        QCPGraph *g = AddLineSeries(&chart, "Y", Qt::red);
        const double x[] = {0, 0, 1, 2, NaN, 3};
        const double y[] = {0, 1, inf, -inf, 5, 2};
        SetSeriesData(g, x, y, 6);
        QCOMPARE(keys(g), QVector<double>({0, 0, 1, 2, 3}));
        const QVector<double> v = values(g);
        QCOMPARE(v[0], 0.0);
        QCOMPARE(v[1], 1.0); // the edge at x = 0 keeps its direction
        QVERIFY(std::isnan(v[2]) && std::isnan(v[3]));
        QCOMPARE(v[4], 2.0);

        chart.rescaleAxes();
        QCOMPARE(chart.yAxis->range().lower, 0.0); // gaps move no automatic range
        QCOMPARE(chart.yAxis->range().upper, 2.0);

        const double xs[] = {2, 1, 1, 0};
        const double ys[] = {20, 10, 11, 0};
        SetSeriesData(g, xs, ys, 4);
        QCOMPARE(keys(g), QVector<double>({0, 1, 1, 2}));
        QCOMPARE(values(g), QVector<double>({0, 10, 11, 20})); // sorted stably

        AppendPoint(g, 3, 30);
        AppendPoint(g, 0.5, inf);
        QCOMPARE(keys(g), QVector<double>({0, 0.5, 1, 1, 2, 3}));
        QVERIFY(std::isnan(values(g)[1]));
        ClearSeries(g);
        QVERIFY(g->data()->isEmpty());
    }

    void pointColoursFollowTheirPoints() {
        QCustomPlot chart;
        PointSeries *s = AddPointSeries(&chart, QString(), QColor(0, 0, 128), 2);
        const double x[] = {-90, -200, NaN, -120};
        const double y[] = {10, -30, 0, 0};
        SetSeriesData(s, x, y, 4, QColor(0, 0, 255));
        QCOMPARE(keys(s), QVector<double>({-200, -120, -90}));
        AppendPoint(s, -150, 5, Qt::red);
        AppendPoint(s, 0, 5); // no colour: the series colour
        QCOMPARE(keys(s), QVector<double>({-200, -150, -120, -90, 0}));
        QCOMPARE(s->pointColour(0), QColor(0, 0, 255));
        QCOMPARE(s->pointColour(1), QColor(Qt::red));
        QCOMPARE(s->pointColour(2), QColor(0, 0, 255));
        QCOMPARE(s->pointColour(4), QColor(0, 0, 128));
        ClearSeries(s);
        AppendPoint(s, 1, 1, Qt::green);
        QCOMPARE(s->pointColour(0), QColor(Qt::green));
    }

    // A million samples of a smooth curve with two one-sample spikes, in 700 pixel columns: every
    // sample's value lies within what the envelope draws around its column, spikes included.
    void envelopeCoversEverySample() {
        const std::size_t n = 1'000'000;
        std::vector<double> x(n), y(n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = double(i) * 1e-3, y[i] = std::sin(double(i) * 1e-4);
        y[123'457] = 40.0;
        y[876'543] = -25.0;
        const double pixelsPerKey = 700.0 / x.back();
        const QVector<QCPGraphData> drawn =
            ColumnEnvelope(x.data(), y.data(), 0, n, 0.0, pixelsPerKey);
        QVERIFY(drawn.size() <= 4 * 701);

        const auto column = [&](double key) { return int(std::floor(key * pixelsPerKey)); };
        std::vector<double> low(702, inf), high(702, -inf);
        for (const QCPGraphData &d : drawn) {
            const int c = column(d.key);
            low[c] = std::min(low[c], d.value);
            high[c] = std::max(high[c], d.value);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const int c = column(x[i]);
            // A sample on a column's edge may be drawn in the next one.
            const double lo = std::min({low[c], low[c + 1], c > 0 ? low[c - 1] : inf});
            const double hi = std::max({high[c], high[c + 1], c > 0 ? high[c - 1] : -inf});
            if (!(lo <= y[i] && y[i] <= hi))
                QFAIL(qPrintable(QStringLiteral("sample %1 (%2) not drawn").arg(i).arg(y[i])));
        }
        // The drawn points are samples, in their order, the ends included.
        QCOMPARE(drawn.front().key, x.front());
        QCOMPARE(drawn.back().key, x.back());
        for (qsizetype k = 1; k < drawn.size(); ++k)
            QVERIFY(drawn[k - 1].key < drawn[k].key);
    }

    // Gaps split the columns: with every other sample a gap, each sample is drawn on its own,
    // far more points than a few columns hold.
    void envelopeKeepsEverySampleBetweenGaps() {
        const std::size_t n = 1000;
        std::vector<double> x(n), y(n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = double(i), y[i] = i % 2 ? NaN : double(i % 7);
        const QVector<QCPGraphData> drawn =
            ColumnEnvelope(x.data(), y.data(), 0, n, 0.0, 2.0 / double(n));
        QCOMPARE(drawn.size(), qsizetype(n));
        for (std::size_t i = 0; i < n; ++i) {
            QCOMPARE(drawn[qsizetype(i)].key, x[i]);
            QCOMPARE(std::isnan(drawn[qsizetype(i)].value), std::isnan(y[i]));
        }
    }

    // The series in a chart: a short envelope on screen, every sample for ranges and readers,
    // gaps kept, and a view that changes makes the envelope again.
    void envelopeSeriesDrawsLittleAndKeepsAll() {
        QCustomPlot chart;
        chart.resize(740, 330);
        EnvelopeSeries *g = AddEnvelopeSeries(&chart, QStringLiteral("Y"), Qt::red);
        const std::size_t n = 1'000'000;
        std::vector<double> x(n), y(n, 0.5);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = double(i) * 1e-3;
        y[500'000] = 9.0;
        y[700'000] = NaN;
        g->showSamples(x.data(), y.data(), n);
        chart.rescaleAxes();
        QCOMPARE(chart.yAxis->range().upper, 9.0);
        QCOMPARE(chart.xAxis->range().upper, x.back());
        chart.replot();
        const int width = chart.axisRect()->width();
        QVERIFY(g->dataCount() <= 4 * (width + 2) + 1);
        bool spike = false, gapDrawn = false;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            spike |= it->value == 9.0, gapDrawn |= std::isnan(it->value);
        QVERIFY(spike && gapDrawn);
        QCOMPARE(SeriesSamples(g).size(), n);
        QCOMPARE(SeriesSamples(g).value(500'000), 9.0);

        // Zoomed on the spike: a few samples per column, the spike still drawn.
        chart.xAxis->setRange(499.9, 500.1);
        chart.replot();
        QVERIFY(g->dataCount() > 100 && g->dataCount() < 1000);
        QVERIFY(std::any_of(g->data()->constBegin(), g->data()->constEnd(),
                            [](const QCPGraphData &d) { return d.value == 9.0; }));

        // Copied samples: non-finite keys left out, keys sorted.
        const double xs[] = {2, NaN, 0, 1}, ys[] = {20, 5, 0, inf};
        SetSeriesData(g, xs, ys, 4);
        QCOMPARE(keys(g), QVector<double>({0, 1, 2}));
        QVERIFY(std::isnan(values(g)[1]));
        ClearSeries(g);
        QCOMPARE(SeriesSamples(g).size(), std::size_t(0));
    }

    // On screen the envelope is drawn as QCustomPlot draws the same points: the same pixels with
    // thin and wide pens, antialiased or not, through gaps, past the plot area, on a value axis
    // turned upside down or a logarithmic one, and without a pen.
    void envelopeLineIsTheGraphsLine_data() {
        QTest::addColumn<QPen>("pen");
        QTest::addColumn<bool>("smooth");
        QTest::addColumn<int>("view"); // 0 all, 1 zoomed, 2 far values, 3 reversed, 4 log
        QTest::newRow("thin") << QPen(Qt::red, 1) << false << 0;
        QTest::newRow("wide smooth") << QPen(Qt::blue, 2.5) << true << 0;
        QTest::newRow("zoomed") << QPen(Qt::red, 1) << false << 1;
        QTest::newRow("far values") << QPen(Qt::red, 1) << true << 2;
        QTest::newRow("reversed") << QPen(Qt::darkGreen, 1) << false << 3;
        QTest::newRow("log values") << QPen(Qt::red, 1) << false << 4;
        QTest::newRow("no pen") << QPen(Qt::NoPen) << false << 0;
    }
    void envelopeLineIsTheGraphsLine() {
        QFETCH(QPen, pen);
        QFETCH(bool, smooth);
        QFETCH(int, view);
        const std::size_t n = 20'000;
        std::vector<double> x(n), y(n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = double(i) * 1e-3, y[i] = 1.5 + std::sin(x[i] * 3) * std::cos(x[i] * 17.0);
        y[7'000] = NaN, y[7'001] = NaN, y[12'000] = 40.0, y[15'500] = NaN;
        if (view == 2)
            y[3'000] = 1e300, y[3'001] = -1e300, y[9'000] = 1e308;
        const auto draw = [&](bool envelope) {
            QCustomPlot chart;
            chart.resize(430, 250);
            chart.setViewport(chart.rect()); // as shown, before the first replot
            QCPGraph *g = nullptr;
            EnvelopeSeries *e = AddEnvelopeSeries(&chart, QStringLiteral("Y"), Qt::red);
            e->showSamples(x.data(), y.data(), n);
            chart.rescaleAxes();
            if (view == 1)
                chart.xAxis->setRange(6.9, 7.3);
            if (view == 2)
                chart.yAxis->setRange(0, 3);
            if (view == 3)
                chart.yAxis->setRangeReversed(true);
            if (view == 4)
                chart.yAxis->setScaleType(QCPAxis::stLogarithmic);
            chart.replot(); // makes the envelope for the view
            if (!envelope) {
                // The same points in a plain graph.
                g = chart.addGraph();
                g->setAdaptiveSampling(false);
                g->setData(e->data());
                chart.removeGraph(e);
            } else {
                g = e;
            }
            g->setPen(pen);
            g->setAntialiased(smooth);
            chart.replot();
            return chart.grab().toImage();
        };
        const QImage mine = draw(true), library = draw(false);
        QVERIFY(!mine.isNull());
        QVERIFY(mine == library);
    }

    // Two blocks keep off the same envelope, the later one with the curve's pixels taken from
    // the earlier one when they are the same: new samples in the same view move it, even when
    // the earlier block was not drawn with them.
    void blocksFollowNewSamplesInTheSameView() {
        QCustomPlot chart;
        AddAidLayers(&chart);
        EnvelopeSeries *g = AddEnvelopeSeries(&chart, QStringLiteral("Y"), Qt::red);
        AidTextBlock *first = new AidTextBlock(&chart), *second = new AidTextBlock(&chart);
        for (AidTextBlock *b : {first, second}) {
            b->setAvoided({g});
            b->setLines({"une ligne"});
        }
        chart.xAxis->setRange(0, 10);
        chart.yAxis->setRange(0, 10);
        std::vector<double> x, high, low;
        for (int i = 0; i <= 1000; ++i)
            x.push_back(i * 0.01), high.push_back(9.5), low.push_back(0.5);
        const auto below = [&](const AidTextBlock *b) {
            return b->box().top() > chart.yAxis->coordToPixel(5);
        };
        g->showSamples(x.data(), high.data(), x.size());
        chart.replot();
        QVERIFY(below(first) && below(second));
        first->setLines({});
        g->showSamples(x.data(), low.data(), x.size());
        chart.replot();
        QVERIFY(!below(second));
    }

    // A placement is kept for the rest of its replot only: a copy drawn after new data, before
    // the replot they ask for, places the block anew.
    void blockFollowsNewDataInACopyBeforeTheReplot() {
        QCustomPlot chart;
        chart.setGeometry(0, 0, 400, 300);
        chart.setViewport(chart.rect()); // the copy's size: the same box, the same room
        AddAidLayers(&chart);
        QCPGraph *g = AddLineSeries(&chart, QStringLiteral("Y"), Qt::red);
        auto *block = new AidTextBlock(&chart);
        block->setAvoided({g});
        block->setLines({"une ligne"});
        chart.xAxis->setRange(0, 10);
        chart.yAxis->setRange(0, 10);
        const auto below = [&] { return block->box().top() > chart.yAxis->coordToPixel(5); };
        const double x[] = {0, 10}, high[] = {9.5, 9.5}, low[] = {0.5, 0.5};
        SetSeriesData(g, x, high, 2);
        chart.replot();
        QVERIFY(below());
        SetSeriesData(g, x, low, 2);
        chart.toPixmap();
        QVERIFY(!below());
    }

    // A block's box is its shown text as QFontMetrics bounds it, plus the padding: the rows
    // measured one by one add up to the whole, whatever folding and shrinking were needed.
    void blockBoxIsTheTextsBoundingRect_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("lines");
        const QStringList margins = {"MP = 37,5° à 0,828 rad/s", "MG = ∞", "",
                                     "Résonance : Q = 4,018 dB à ω = 0,8968 rad/s"};
        const QStringList poles = {"Pôles : -1 ± 2,5 j", "ζ = 0,37   ωn = 2,7 rad/s",
                                   "Boucle fermée stable"};
        QTest::newRow("wide") << QSize(640, 420) << margins;
        QTest::newRow("poles") << QSize(640, 420) << poles;
        QTest::newRow("folded and shrunk") << QSize(150, 150) << margins;
        QTest::newRow("one row") << QSize(300, 150) << QStringList{"Y (sortie)"};
    }
    void blockBoxIsTheTextsBoundingRect() {
        QFETCH(QSize, size);
        QFETCH(QStringList, lines);
        QCustomPlot chart;
        SetUpChart(&chart);
        AddAidLayers(&chart);
        chart.setGeometry(QRect(QPoint(0, 0), size));
        chart.setViewport(chart.rect());
        auto *block = new AidTextBlock(&chart);
        std::vector<std::string> set;
        for (const QString &line : lines)
            set.push_back(line.toStdString());
        block->setLines(set);
        chart.replot();
        QVERIFY(!block->box().isNull());
        const QRect text =
            QFontMetrics(block->shownFont(), &chart)
                .boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignLeft | Qt::AlignTop,
                              block->shownText());
        QCOMPARE(block->box().size(), QSizeF(text.width() + 12, text.height() + 8));
    }

    // A block whose plot area swings between two widths, its text kept or changed, draws at each
    // replot what a block drawn for the first time draws there.
    void blockDrawsAsAFreshOneWhateverItLaidOutBefore() {
        const std::vector<std::string> count = {
            "P = 0 pôle instable en boucle ouverte, N = 0 tour de −1 :",
            "Z = N + P = 0 pôle instable en boucle fermée"};
        const std::vector<std::string> margin = {"ΔM = 0,489 à 1,05 rad/s"};
        const auto setUp = [](QCustomPlot &chart) {
            SetUpChart(&chart);
            AddAidLayers(&chart);
            return new AidTextBlock(&chart);
        };
        const auto drawn = [](QCustomPlot &chart, QSize size) {
            chart.setGeometry(QRect(QPoint(0, 0), size));
            chart.setViewport(chart.rect());
            chart.replot();
            return chart.grab().toImage();
        };
        QCustomPlot swinging;
        AidTextBlock *block = setUp(swinging);
        const QSize wide(190, 220), narrow(178, 220);
        const std::vector<std::string> *texts[] = {&count,  &count, &count, &margin,
                                                   &margin, &count, &count};
        const QSize sizes[] = {wide, narrow, wide, wide, narrow, narrow, wide};
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            block->setLines(*texts[i]);
            QCustomPlot fresh;
            setUp(fresh)->setLines(*texts[i]);
            QCOMPARE(drawn(swinging, sizes[i]), drawn(fresh, sizes[i]));
        }
    }

    // A block keeps off a parametric curve's points wherever the axes put them: the only free
    // quarter of the plot area, data x < 5 and y < 10, is the corner it takes.
    void blockKeepsOffACurveWhicheverWayTheAxesRun_data() {
        QTest::addColumn<bool>("xReversed");
        QTest::addColumn<bool>("yReversed");
        QTest::addColumn<bool>("keyUpwards");
        QTest::addColumn<bool>("logarithmic");
        QTest::addColumn<int>("corner");
        using C = AidTextBlock::Corner;
        QTest::newRow("plain") << false << false << false << false << int(C::BottomLeft);
        QTest::newRow("x reversed") << true << false << false << false << int(C::BottomRight);
        QTest::newRow("y reversed") << false << true << false << false << int(C::TopLeft);
        QTest::newRow("both reversed") << true << true << false << false << int(C::TopRight);
        QTest::newRow("key upwards") << false << false << true << false << int(C::BottomLeft);
        QTest::newRow("key upwards, y reversed")
            << false << true << true << false << int(C::TopLeft);
        QTest::newRow("logarithmic x") << false << false << false << true << int(C::BottomLeft);
    }
    void blockKeepsOffACurveWhicheverWayTheAxesRun() {
        QFETCH(bool, xReversed);
        QFETCH(bool, yReversed);
        QFETCH(bool, keyUpwards);
        QFETCH(bool, logarithmic);
        QFETCH(int, corner);
        QCustomPlot chart;
        SetUpChart(&chart);
        AddAidLayers(&chart);
        chart.setGeometry(0, 0, 400, 300);
        chart.setViewport(chart.rect());
        if (logarithmic) {
            chart.xAxis->setScaleType(QCPAxis::stLogarithmic);
            chart.xAxis->setRange(0.1, 1000); // x = 5 near the middle as on the linear axis
        } else {
            chart.xAxis->setRange(0, 10);
        }
        chart.yAxis->setRange(0, 20);
        chart.xAxis->setRangeReversed(xReversed);
        chart.yAxis->setRangeReversed(yReversed);
        auto *curve = keyUpwards ? new QCPCurve(chart.yAxis, chart.xAxis)
                                 : new QCPCurve(chart.xAxis, chart.yAxis);
        QVector<double> keys, values;
        for (int i = 0; i <= 100; ++i)
            for (int j = 0; j <= 100; ++j) {
                const double x = logarithmic ? 0.1 * std::pow(1e4, i / 100.0) : i / 10.0;
                const double y = j / 5.0;
                if (x < (logarithmic ? 10 : 5) && y < 10)
                    continue;
                keys.push_back(keyUpwards ? y : x);
                values.push_back(keyUpwards ? x : y);
            }
        curve->setData(keys, values);
        auto *block = new AidTextBlock(&chart);
        block->setAvoidedCurves({curve});
        block->setLines({"une ligne"});
        chart.replot();
        QVERIFY(!block->box().isNull());
        QCOMPARE(int(block->corner()), corner);
    }

    // The inline mapping gives QCustomPlot's pixels to the bit, whichever way the axis runs.
    void linearPixelsAreTheAxisPixels() {
        QCustomPlot chart;
        chart.resize(537, 311);
        chart.axisRect()->setMinimumMargins(QMargins(23, 7, 41, 13));
        chart.replot();
        QVERIFY(!LinearPixels::of(nullptr));
        chart.xAxis2->setScaleType(QCPAxis::stLogarithmic);
        QVERIFY(!LinearPixels::of(chart.xAxis2));
        const std::pair<double, double> ranges[] = {
            {0, 1}, {-3.7, 12.9}, {1e-9, 1.0000001e-9}, {-1e200, 1e200}, {123456.789, 123456.79}};
        const double values[] = {0,           0.5,   -2.25, 7.1, 1e-9, 1.00000005e-9,
                                 123456.7891, 3e199, NaN,   inf};
        for (QCPAxis *axis : {chart.xAxis, chart.yAxis, chart.xAxis2, chart.yAxis2}) {
            axis->setScaleType(QCPAxis::stLinear);
            for (bool reversed : {false, true})
                for (const auto &[lower, upper] : ranges) {
                    axis->setRangeReversed(reversed);
                    axis->setRange(lower, upper);
                    const auto pixels = LinearPixels::of(axis);
                    QVERIFY(pixels);
                    for (double v : values) {
                        const double want = axis->coordToPixel(v), got = (*pixels)(v);
                        QVERIFY2(got == want || (std::isnan(got) && std::isnan(want)),
                                 qPrintable(QStringLiteral("%1 → %2, not %3")
                                                .arg(v)
                                                .arg(got, 0, 'g', 17)
                                                .arg(want, 0, 'g', 17)));
                    }
                }
        }
    }

    void placesAChartAloneOnThePage_data() {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<QSize>("chart");
        QTest::addColumn<QRect>("rect");
        // 3472 × 329 / 740 = 1543.6; (7016 − 1543) / 2 = 2736
        QTest::addRow("wide chart")
            << QSize(4960, 7016) << QSize(740, 329) << QRect(744, 2736, 3472, 1543);
        QTest::addRow("high chart")
            << QSize(4960, 7016) << QSize(300, 400) << QRect(638, 1052, 3683, 4911);
        QTest::addRow("square is high")
            << QSize(4960, 7016) << QSize(300, 300) << QRect(24, 1052, 4911, 4911);
        // 70 % of 8400 wide would be 5600 high on a page of 5100: the other side holds it
        QTest::addRow("page too flat")
            << QSize(8400, 5100) << QSize(210, 200) << QRect(2326, 765, 3748, 3570);
    }
    void placesAChartAloneOnThePage() {
        QFETCH(QSize, page);
        QFETCH(QSize, chart);
        QFETCH(QRect, rect);
        QCOMPARE(ChartAloneRect(page, chart), rect);
    }
};

QTEST_MAIN(ChartHelpersTest)
#include "ChartHelpers_t.moc"
