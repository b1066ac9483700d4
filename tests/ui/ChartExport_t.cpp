#include "AppSetup.h"
#include "Messages.h"
#include "PrintCheck.h"
#include "Program.h"
#include "SamplesOf.h"
#include "SimLoop.h"
#include "Unitpoles.h"
#include "charts/ChartCaption.h"
#include "charts/ChartCopy.h"
#include "charts/ChartExport.h"
#include "charts/ChartLayout.h"
#include "charts/ChartMenu.h"
#include "charts/ChartPrint.h"
#include "charts/ChartSeries.h"
#include "charts/ReferenceCurves.h"
#include "files/Exercise.h"
#include "files/FileCommands.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTest>

#include <cmath>
#include <memory>

namespace {
QByteArray ReadAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QAction *ActionOf(QCustomPlot *chart, const QString &text) {
    for (QAction *a : ChartMenu(chart)->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Pixels that are not white: a chart drawn has its frame, labels and curves.
int InkOf(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 230;
    return n;
}

struct Csv {
    QStringList headers;
    std::vector<std::vector<double>> columns; // NaN for an empty cell
};

Csv ParseCsv(const QByteArray &bytes) {
    Csv csv;
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return csv;
    csv.headers = QString::fromUtf8(lines.takeFirst()).split(u',');
    csv.columns.resize(std::size_t(csv.headers.size()));
    for (const QByteArray &line : lines) {
        const QList<QByteArray> cells = line.split(',');
        for (qsizetype i = 0; i < cells.size() && i < csv.headers.size(); ++i) {
            bool ok = false;
            const double v = cells[i].toDouble(&ok);
            csv.columns[std::size_t(i)].push_back(ok ? v : std::nan(""));
        }
    }
    // Cells past a shorter column's end are empty: drop them.
    for (auto &c : csv.columns)
        while (!c.empty() && std::isnan(c.back()))
            c.pop_back();
    return csv;
}

std::vector<double> Keys(const QCPGraph *g) {
    std::vector<double> v;
    for (const auto &[key, value] : SamplesOf(g))
        v.push_back(key);
    return v;
}

std::vector<double> Values(const QCPGraph *g) {
    std::vector<double> v;
    for (const auto &[key, value] : SamplesOf(g))
        v.push_back(value);
    return v;
}

// Bit for bit, a gap (NaN) matching a gap.
bool Same(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    return true;
}
} // namespace

class ChartExportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;
    QTemporaryDir dir;
    QStringList messages;
    QString answer; // what the file dialog returns

    QCustomPlot *ChartNamed(const QString &name) {
        if (name == QStringLiteral("step"))
            return program->Form2.Chart1;
        if (name == QStringLiteral("black"))
            return program->Form3.Chart1;
        if (name == QStringLiteral("poles"))
            return program->FormPoles.Chart1;
        return name == QStringLiteral("gain") ? program->Form5.Gain : program->Form5.Phase;
    }

    void Export(QCustomPlot *chart, const QString &command, const QString &path) {
        answer = path;
        QAction *action = ActionOf(chart, command);
        QVERIFY(action);
        action->trigger();
    }

private slots:
    void init() {
        SetMessageHook(
            [this](MessageKind, const QString &, const QString &text) { messages << text; });
        SetFileDialogHook([this](const FileDialogRequest &, QWidget *) { return answer; });
        messages.clear();
        program = std::make_unique<Program>();
        // The lag of the step-chart examples, every curve drawn.
        Exercise ex;
        ex.denominator = QStringLiteral("1;3;3;1");
        ex.K = {2, 0, 10};
        ex.wi = {0.5, 0, 2};
        ex.wd = {5, 0, 10};
        ex.N = 10;
        ex.plots = {true, true, true, true, true, true};
        const QString path = dir.filePath(QStringLiteral("lag.pid"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(WriteExercise(ex));
        file.close();
        QVERIFY(program->Form1.OpenExercise(path));
    }

    void cleanup() {
        program.reset();
        SetMessageHook({});
        SetFileDialogHook({});
    }

    // The image is the copy's drawing, caption included: the PNG decodes to the copied bitmap,
    // the SVG is the copied picture, the PDF one page of the same size titled as the window;
    // none is blank. Either Bode chart gives the window's two, gain over phase, as printed.
    void imageAsTheCopy_data() {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<QStringList>("picture");
        const auto row = [](const char *chart, QStringList picture) {
            QTest::addRow("%s", chart) << QString::fromLatin1(chart) << picture;
        };
        row("step", {"step"});
        row("black", {"black"});
        row("gain", {"gain", "phase"});
        row("phase", {"gain", "phase"});
    }
    void imageAsTheCopy() {
        QFETCH(QString, chart);
        QFETCH(QStringList, picture);
        QCustomPlot *c = ChartNamed(chart);
        ChartStack stack;
        for (const QString &name : picture)
            stack.push_back(ChartNamed(name));
        const std::unique_ptr<QMimeData> copy(ChartMimeData(stack));
        const QString base = dir.filePath(chart);
        const QString command = QStringLiteral("Enregistrer l'image…");

        Export(c, command, base + QStringLiteral(".png"));
        const QImage png = QImage::fromData(ReadAll(base + QStringLiteral(".png")), "PNG");
        int height = 0;
        for (const QCustomPlot *part : stack)
            height += part->height();
        QCOMPARE(png.size(), QSize(c->width(), height + CaptionHeight(c, c->width())));
        QCOMPARE(png, QImage::fromData(copy->data(QStringLiteral("image/png")), "PNG"));
        QVERIFY(InkOf(png) > png.width() * png.height() / 50);

        Export(c, command, base + QStringLiteral(".SVG")); // the case of the extension aside
        const QByteArray svg = ReadAll(base + QStringLiteral(".SVG"));
        QCOMPARE(svg, copy->data(QStringLiteral("image/svg+xml")));
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());

        Export(c, command, base + QStringLiteral(".pdf"));
        QCOMPARE(PdfPageCount(base + QStringLiteral(".pdf")), 1);
        const QImage page = RenderPdf(base + QStringLiteral(".pdf"), dir.path(), 96);
        QVERIFY(std::abs(page.width() - png.width()) <= 1);
        QVERIFY(std::abs(page.height() - png.height()) <= 1);
        QVERIFY(InkOf(page) > page.width() * page.height() / 50);
        QCOMPARE(PdfTitle(base + QStringLiteral(".pdf")), c->window()->windowTitle());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    }

    // The SVG writer keeps no clip: every line but the black axes and ticks, the grid and the
    // curves among them, is cut to the plot area in the picture itself. The gain of the lag
    // falls far below -40 dB, the grids have a tick beyond each end.
    void vectorPictureInsideThePlotArea_data() {
        QTest::addColumn<QString>("chart");
        for (const char *c : {"step", "black", "gain", "phase", "poles"})
            QTest::addRow("%s", c) << QString::fromLatin1(c);
    }
    void vectorPictureInsideThePlotArea() {
        QFETCH(QString, chart);
        QCustomPlot *c = ChartNamed(chart);
        const std::unique_ptr<QMimeData> copy(ChartMimeData(c));
        const QRectF area = QRectF(c->axisRect()->rect()).adjusted(-1, -1, 1, 1);
        int checked = 0;
        for (const SvgStroke &line : SvgStrokes(copy->data(QStringLiteral("image/svg+xml")))) {
            if (line.stroke == QStringLiteral("#000000") || line.stroke == QStringLiteral("none"))
                continue;
            for (const QPointF &p : line.points)
                QVERIFY2(
                    area.contains(p),
                    qPrintable(
                        QStringLiteral("%1 at %2, %3").arg(line.stroke).arg(p.x()).arg(p.y())));
            ++checked;
        }
        QVERIFY(checked > 10);
    }

    // A steep fall drawn in vector form falls all along: QCustomPlot's sampling would put each
    // pixel column's lowest value before its highest, saw teeth that a print or a zoomed
    // picture shows. The step chart's curves, a plain line series (Bode's), and a print.
    void steepCurvesFallAllAlong_data() {
        QTest::addColumn<bool>("envelope");
        QTest::addColumn<bool>("printed");
        QTest::addRow("envelope, copied") << true << false;
        QTest::addRow("line series, copied") << false << false;
        QTest::addRow("envelope, printed") << true << true;
        QTest::addRow("line series, printed") << false << true;
    }
    void steepCurvesFallAllAlong() {
        QFETCH(bool, envelope);
        QFETCH(bool, printed);
        QCustomPlot chart;
        chart.resize(400, 300);
        SetUpChart(&chart);
        const QColor colour(0, 0, 128);
        QCPGraph *g = envelope ? AddEnvelopeSeries(&chart, QStringLiteral("U"), colour)
                               : AddLineSeries(&chart, QStringLiteral("U"), colour);
        std::vector<double> t, y;
        for (int i = 0; i <= 20000; ++i)
            t.push_back(i * 1e-3), y.push_back(std::exp(-t.back() / 0.3));
        SetSeriesData(g, t.data(), y.data(), t.size());
        chart.rescaleAxes();
        LayOutChart(&chart);
        QByteArray svg;
        if (printed) {
            QBuffer buffer(&svg);
            buffer.open(QIODevice::WriteOnly);
            QSvgGenerator generator;
            generator.setOutputDevice(&buffer);
            generator.setSize(QSize(2500, 1875));
            QCPPainter painter(&generator);
            DrawChartInto(&chart, painter, QRect(0, 0, 2500, 1875), 6.25, false);
            painter.end();
        } else {
            const std::unique_ptr<QMimeData> copy(ChartMimeData(&chart));
            svg = copy->data(QStringLiteral("image/svg+xml"));
        }
        std::vector<QPointF> line;
        for (const SvgStroke &s : SvgStrokes(svg))
            if (s.stroke == colour.name())
                line.insert(line.end(), s.points.begin(), s.points.end());
        QVERIFY(line.size() > 20);
        for (std::size_t i = 1; i < line.size(); ++i)
            QVERIFY2(line[i].y() >= line[i - 1].y() - 1e-6 && line[i].x() >= line[i - 1].x(),
                     qPrintable(QStringLiteral("%1: %2, %3 after %4, %5")
                                    .arg(i)
                                    .arg(line[i].x())
                                    .arg(line[i].y())
                                    .arg(line[i - 1].x())
                                    .arg(line[i - 1].y())));
    }

    void anUnknownFormatIsRefused() {
        const QString path = dir.filePath(QStringLiteral("courbe.bmp"));
        Export(program->Form2.Chart1, QStringLiteral("Enregistrer l'image…"), path);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("Format d'image inconnu : « courbe.bmp »")));
        QVERIFY(!QFile::exists(path));
    }

    // Read back, every column is the series it names, sample for sample; a frozen reference
    // adds its own columns.
    void dataReadBack_data() {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<QStringList>("headers");
        const auto row = [](const char *chart, const char *headers) {
            QTest::addRow("%s", chart)
                << QString::fromLatin1(chart) << QString::fromUtf8(headers).split(u',');
        };
        row("step", "t (s),Y (sortie),U (commande),E (erreur),t référence (s),Y référence,"
                    "U référence,E référence");
        row("black", "pulsation (rad/s),phase (°),gain (dB),phase référence (°),"
                     "gain référence (dB)");
        // Either Bode chart: the window's data, gain and phase.
        for (const char *chart : {"gain", "phase"})
            row(chart, "pulsation (rad/s),gain (dB),phase (°),pulsation référence (rad/s),"
                       "gain référence (dB),phase référence (°)");
    }

    void dataReadBack() {
        QFETCH(QString, chart);
        QFETCH(QStringList, headers);
        TForm1 &f = program->Form1;
        QCustomPlot *c = ChartNamed(chart);
        QAction *freeze = ActionOf(c, QStringLiteral("Figer comme référence"));
        QVERIFY(freeze);
        freeze->trigger();
        // Another loop and another horizon, so the reference differs from the live curves.
        f.EdK->setText(QStringLiteral("3"));
        f.EdKExit(f.EdK);
        program->FormOptions.EdTmax->setText(QStringLiteral("20"));
        program->FormOptions.BtOkClick();
        f.Button2Click();

        const QString path = dir.filePath(chart + QStringLiteral(".csv"));
        Export(c, QStringLiteral("Exporter les données (CSV)…"), path);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        const Csv csv = ParseCsv(ReadAll(path));
        QCOMPARE(csv.headers, headers);

        std::vector<std::vector<double>> expected;
        const TForm2 &step = program->Form2;
        const TForm5 &bode = program->Form5;
        const auto curve = [&](const QCPGraph *g) {
            expected.push_back(Keys(g));
            expected.push_back(Values(g));
        };
        if (chart == QStringLiteral("step")) {
            expected.push_back(Keys(step.Series1));
            for (const QCPGraph *g : {step.Series1, step.Series2, step.Series3})
                expected.push_back(Values(g));
            expected.push_back(Keys(step.Reference->twinOf(step.Series1)));
            for (const QCPGraph *g : {step.Series1, step.Series2, step.Series3})
                expected.push_back(Values(step.Reference->twinOf(g)));
            QCOMPARE(expected[0].size(), std::size_t(2002));
            QCOMPARE(expected[4].size(), std::size_t(3002));
        } else if (chart == QStringLiteral("black")) {
            // In the order of the sweep: the Bode charts hold the same run.
            expected = {Keys(bode.Series1), Values(bode.Series2), Values(bode.Series1)};
            curve(program->Form3.Reference->twinOf(program->Form3.Series1));
        } else {
            expected = {Keys(bode.Series1), Values(bode.Series1), Values(bode.Series2)};
            const QCPGraph *gain = bode.Reference->twinOf(bode.Series1);
            curve(gain);
            expected.push_back(Values(bode.Reference->twinOf(bode.Series2)));
        }
        QCOMPARE(csv.columns.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(Same(csv.columns[i], expected[i]), qPrintable(csv.headers[qsizetype(i)]));
        QVERIFY(!Same(csv.columns[1], csv.columns[csv.columns.size() - 1]));
    }

    // In the plant's own view, read by Broïda: its response and the model, named as such, on
    // the same instants.
    void plantAloneColumnsReadBack() {
        TForm2 &step = program->Form2;
        step.PlantAloneAction->trigger();
        step.BroidaAction->trigger();
        const QString path = dir.filePath(QStringLiteral("procede.csv"));
        Export(step.Chart1, QStringLiteral("Exporter les données (CSV)…"), path);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        const Csv csv = ParseCsv(ReadAll(path));
        QCOMPARE(csv.headers,
                 QString::fromUtf8("t (s),Y (procédé seul),Modèle identifié").split(u','));
        const std::vector<double> expected[] = {Keys(step.Series1), Values(step.Series1),
                                                Values(step.Model)};
        for (std::size_t i = 0; i < std::size(expected); ++i)
            QVERIFY2(Same(csv.columns[i], expected[i]), qPrintable(csv.headers[qsizetype(i)]));
        QVERIFY(!Same(csv.columns[1], csv.columns[2]));
    }

    // With noise and saturation the loop-level run fills the step chart: its measurement and
    // its demand get columns of their own, read back against the run the core computes. The
    // demand is given where the actuator saturates, as it is drawn, and is the run's there.
    void loopLevelColumnsReadBack() {
        LoopRealism r;
        r.noiseSigma = 0.05;
        r.saturation = true;
        r.uMin = -1.2, r.uMax = 1.2;
        program->FormRealism.SetRealism(r);
        program->Form1.Button2Click();
        LoopSeries run;
        Polynomial Gn(1), Gd(4);
        Gn[0] = 1;
        for (int k = 0; k < 4; ++k)
            Gd[k] = k == 0 || k == 3 ? 1 : 3;
        ComputeLoopResponse(2, 0.5, 5, 10, Gn, Gd, r, 30, 0.01, run);

        const QString path = dir.filePath(QStringLiteral("loop.csv"));
        Export(program->Form2.Chart1, QStringLiteral("Exporter les données (CSV)…"), path);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        const Csv csv = ParseCsv(ReadAll(path));
        QCOMPARE(csv.headers, QString::fromUtf8("t (s),Y (sortie),U (commande),E (erreur),"
                                                "t boucle (s),Y mesurée (bruit),"
                                                "U demandée (saturation)")
                                  .split(u','));
        const std::vector<double> *expected[] = {&run.t, &run.y, &run.u,
                                                 &run.e, &run.t, &run.measurement};
        for (std::size_t i = 0; i < std::size(expected); ++i)
            QVERIFY2(Same(csv.columns[i], *expected[i]), qPrintable(csv.headers[qsizetype(i)]));
        const std::vector<double> &demand = csv.columns[6];
        QVERIFY(demand.size() <= run.size());
        int saturated = 0;
        for (std::size_t i = 0; i < run.size(); ++i) {
            const bool given = i < demand.size() && !std::isnan(demand[i]);
            if (run.u[i] != run.demand[i]) {
                ++saturated;
                QVERIFY2(given, qPrintable(QString::number(run.t[i])));
            }
            if (given)
                QCOMPARE(demand[i], run.demand[i]);
        }
        QVERIFY(saturated > 10);
        QVERIFY(std::count_if(demand.begin(), demand.end(),
                              [](double v) { return std::isnan(v); }) > 0);
    }

    // The pole map: each set of points as real and imaginary parts, the branches one after the
    // other with an empty row between them, and the frozen ones after them.
    void poleMapReadBack() {
        TFormPoles &poles = program->FormPoles;
        ActionOf(poles.Chart1, QStringLiteral("Figer comme référence"))->trigger();
        program->Form1.EdK->setText(QStringLiteral("3"));
        program->Form1.EdKExit(program->Form1.EdK);
        const QString path = dir.filePath(QStringLiteral("poles.csv"));
        Export(poles.Chart1, QStringLiteral("Exporter les données (CSV)…"), path);
        const Csv csv = ParseCsv(ReadAll(path));
        const qsizetype locus = csv.headers.indexOf(QStringLiteral("lieu : partie réelle"));
        QVERIFY(locus > 0);
        QCOMPARE(csv.headers.mid(0, 2),
                 (QStringList{QStringLiteral("pôles BF : partie réelle"),
                              QStringLiteral("pôles BF : partie imaginaire")}));
        QCOMPARE(csv.headers.back(), QStringLiteral("lieu référence : partie imaginaire"));
        QVERIFY(Same(csv.columns[0], Keys(poles.Poles)));
        QVERIFY(Same(csv.columns[1], Values(poles.Poles)));
        std::vector<double> re, im;
        for (auto it = poles.Branches->data()->constBegin();
             it != poles.Branches->data()->constEnd(); ++it)
            re.push_back(it->key), im.push_back(it->value);
        QVERIFY(std::count_if(re.begin(), re.end(), [](double v) { return std::isnan(v); }) >= 2);
        // A gap after the last branch reads as the column's end.
        while (std::isnan(re.back()))
            re.pop_back(), im.pop_back();
        QVERIFY(Same(csv.columns[std::size_t(locus)], re));
        QVERIFY(Same(csv.columns[std::size_t(locus) + 1], im));
        QVERIFY(!Same(csv.columns[1], csv.columns[csv.columns.size() - 3]));
    }

    // The header and the cells as a spreadsheet reads them.
    void csvText() {
        const QByteArray csv = ColumnsCsv({{QStringLiteral("t (s)"), {0.0, 0.1, 1e-7}},
                                           {QStringLiteral("a, \"b\""), {-2.5, std::nan("")}}});
        QCOMPARE(csv, QByteArray("t (s),\"a, \"\"b\"\"\"\n0,-2.5\n0.1,\n1e-07,\n"));
    }

    // Many rows, past the blocks they are made in: the same text as one row after the other,
    // written in pieces that stay small whatever the count.
    void csvWrittenAsItGoes() {
        constexpr std::size_t rows = 50000;
        std::vector<ExportColumn> columns{
            {QStringLiteral("t (s)"), {}, rows, [](std::size_t i) { return double(i) * 1e-3; }},
            {QStringLiteral("Y"),
             {},
             rows,
             [](std::size_t i) { return i % 997 ? std::sin(double(i)) : std::nan(""); }},
            {QStringLiteral("court"), {1.5, 2.5}}};
        QByteArray expected = "t (s),Y,court\n";
        for (std::size_t i = 0; i < rows; ++i) {
            expected += ShortestNumber(columns[0].value(i)).toLatin1() + ',';
            if (const double y = columns[1].value(i); std::isfinite(y))
                expected += ShortestNumber(y).toLatin1();
            expected += ',';
            if (i < 2)
                expected += ShortestNumber(columns[2].value(i)).toLatin1();
            expected += '\n';
        }
        struct Pieces : QIODevice {
            QByteArray all;
            qint64 largest = 0;
            qint64 readData(char *, qint64) override { return -1; }
            qint64 writeData(const char *data, qint64 n) override {
                largest = std::max(largest, n);
                all.append(data, n);
                return n;
            }
        } out;
        out.open(QIODevice::WriteOnly);
        QVERIFY(WriteColumnsCsv(out, columns));
        QCOMPARE(out.all, expected);
        QVERIFY2(out.largest < 1 << 20, qPrintable(QString::number(out.largest)));
    }
};

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    SetUpApplication(app);
    ChartExportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ChartExport_t.moc"
