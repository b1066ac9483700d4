#include "ChartExport.h"

#include "ChartCopy.h"
#include "ChartMenu.h"
#include "ChartSeries.h"
#include "Messages.h"
#include "VectorClip.h"
#include "files/Exercise.h"
#include "files/FileCommands.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

namespace {
// Rows [first, last) of the table, each ended by a line end.
QByteArray csvRows(const std::vector<ExportColumn> &columns, std::size_t first, std::size_t last) {
    QByteArray text;
    text.reserve(qsizetype((last - first) * columns.size() * 12));
    for (std::size_t r = first; r < last; ++r) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += ',';
            const ExportColumn &c = columns[i];
            if (r >= c.size())
                continue;
            const double v = c.value(r);
            if (!std::isfinite(v))
                continue;
            char number[32]; // the shortest text that reads back to v, as ShortestNumber
            text.append(number, std::to_chars(number, number + sizeof number, v).ptr - number);
        }
        text += '\n';
    }
    return text;
}
} // namespace

bool WriteColumnsCsv(QIODevice &out, const std::vector<ExportColumn> &columns) {
    QStringList headers;
    std::size_t rows = 0;
    for (const ExportColumn &c : columns) {
        // A header holding a comma or a quote is quoted, as CSV readers expect.
        QString h = c.header;
        if (h.contains(u',') || h.contains(u'"'))
            h = u'"' + h.replace(u'"', QStringLiteral("\"\"")) + u'"';
        headers << h;
        rows = std::max(rows, c.size());
    }
    const auto send = [&out](const QByteArray &text) { return out.write(text) == text.size(); };
    if (!send(headers.join(u',').toUtf8() + '\n'))
        return false;
    // Rows go out in blocks as they are made, never the whole text at once; the number texts,
    // most of the time, are made on several threads, each block written in its turn.
    constexpr std::size_t blockRows = 4096;
    if (rows <= blockRows)
        return send(csvRows(columns, 0, rows));
    const std::size_t workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (std::size_t first = 0; first < rows; first += blockRows * workers) {
        std::vector<std::future<QByteArray>> blocks;
        for (std::size_t a = first; a < std::min(rows, first + blockRows * workers); a += blockRows)
            blocks.push_back(std::async(std::launch::async, csvRows, std::cref(columns), a,
                                        std::min(rows, a + blockRows)));
        for (std::future<QByteArray> &block : blocks)
            if (!send(block.get()))
                return false;
    }
    return true;
}

QByteArray ColumnsCsv(const std::vector<ExportColumn> &columns) {
    QByteArray text;
    QBuffer buffer(&text);
    buffer.open(QIODevice::WriteOnly);
    WriteColumnsCsv(buffer, columns);
    return text;
}

void AppendCurves(std::vector<ExportColumn> &columns, const QString &xHeader,
                  const std::vector<ExportCurve> &curves) {
    bool haveX = false;
    for (const ExportCurve &c : curves) {
        const SeriesSamples samples(c.graph); // every sample, not what the screen draws
        if (samples.size() == 0)
            continue;
        // Read in place when written: the export runs before the curves can change.
        if (!haveX) {
            columns.push_back(
                {xHeader, {}, samples.size(), [samples](std::size_t i) { return samples.key(i); }});
            haveX = true;
        }
        columns.push_back(
            {c.header, {}, samples.size(), [samples](std::size_t i) { return samples.value(i); }});
    }
}

void AppendCurve(std::vector<ExportColumn> &columns, const QString &xHeader, const QString &yHeader,
                 const QCPCurve *curve) {
    const QSharedPointer<QCPCurveDataContainer> data = curve->data();
    if (data->isEmpty())
        return;
    const auto n = std::size_t(data->size());
    columns.push_back({xHeader, {}, n, [data](std::size_t i) {
                           return (data->constBegin() + qsizetype(i))->key;
                       }});
    columns.push_back({yHeader, {}, n, [data](std::size_t i) {
                           return (data->constBegin() + qsizetype(i))->value;
                       }});
}

QString SaveChartImage(const std::vector<QCustomPlot *> &charts, const QString &path,
                       const QString &title) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("pdf")) {
        // The copy's drawing again rather than its SVG converted, its geometry cut to the plot
        // areas as in the SVG.
        return SaveFileSafely(path, [&charts, &title](QIODevice &out) {
            const QSize size = CopyPictureSize(charts);
            QPdfWriter pdf(&out);
            pdf.setTitle(title);
            pdf.setResolution(96); // one layout pixel per device pixel, as on the screen
            pdf.setPageMargins(QMarginsF());
            pdf.setPageSize(QPageSize(QSizeF(size) * 72.0 / 96.0, QPageSize::Point));
            QPainter painter;
            if (!painter.begin(&pdf))
                return false;
            PaintClipped(painter, [&charts](QCPPainter &p) { DrawCopyPicture(charts, p); });
            const bool ended = painter.end();
            for (QCustomPlot *chart : charts)
                chart->replot(QCustomPlot::rpQueuedReplot);
            return ended;
        });
    }
    const QString format = suffix == QStringLiteral("png")   ? QStringLiteral("image/png")
                           : suffix == QStringLiteral("svg") ? QStringLiteral("image/svg+xml")
                                                             : QString();
    if (format.isEmpty())
        return Texts::unknownImageFormat.arg(QFileInfo(path).fileName());
    std::unique_ptr<QMimeData> copy;
    try {
        copy.reset(ChartMimeData(charts));
    } catch (const std::exception &) {
        return Texts::imageNotMade;
    }
    return SaveFileSafely(path, copy->data(format));
}

namespace {
// The folder of the last export, for the next one, whichever chart it came from.
QString &exportFolder() {
    static QString folder = QDir::currentPath();
    return folder;
}

QString AskExportPath(QWidget *window, const QString &caption, const QString &file,
                      const QString &filters) {
    const QString path = RunFileDialog(
        {FileDialogRequest::Kind::Save, caption, QDir(exportFolder()).filePath(file), filters},
        window);
    if (!path.isEmpty())
        exportFolder() = QFileInfo(path).absolutePath();
    return path;
}

void Report(QWidget *window, const QString &error) {
    if (!error.isEmpty())
        ShowError(window, error);
}
} // namespace

void AddExportCommands(QCustomPlot *chart, QWidget *window, const QString &name,
                       std::function<std::vector<ExportColumn>()> columns,
                       std::vector<QCustomPlot *> picture) {
    if (picture.empty())
        picture = {chart};
    QMenu *menu = ChartMenu(chart);
    if (!menu->isEmpty())
        menu->addSeparator();
    QAction *image = menu->addAction(QStringLiteral("Enregistrer l'image…"));
    QAction *data = menu->addAction(QStringLiteral("Exporter les données (CSV)…"));
    QObject::connect(image, &QAction::triggered, window, [picture, window, name] {
        const QString path = AskExportPath(
            window, QStringLiteral("Enregistrer l'image"), name + QStringLiteral(".png"),
            QStringLiteral("Image PNG (*.png);;Image SVG (*.svg);;Document PDF (*.pdf)"));
        if (!path.isEmpty())
            Report(window, SaveChartImage(picture, path, window->windowTitle()));
    });
    QObject::connect(data, &QAction::triggered, window, [window, name, columns] {
        const QString path =
            AskExportPath(window, QStringLiteral("Exporter les données"),
                          name + QStringLiteral(".csv"), QStringLiteral("Données CSV (*.csv)"));
        if (path.isEmpty())
            return;
        const std::vector<ExportColumn> table = columns();
        Report(window, SaveFileSafely(
                           path, [&table](QIODevice &out) { return WriteColumnsCsv(out, table); }));
    });
}
