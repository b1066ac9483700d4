#include "ChartExport.h"

#include "ChartAids.h"
#include "ChartHelpers.h"
#include "Exercise.h"
#include "FileCommands.h"
#include "Messages.h"
#include "VectorClip.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <memory>

QByteArray ColumnsCsv(const std::vector<ExportColumn> &columns) {
    QStringList headers;
    std::size_t rows = 0;
    for (const ExportColumn &c : columns) {
        // A header holding a comma or a quote is quoted, as CSV readers expect.
        QString h = c.header;
        if (h.contains(u',') || h.contains(u'"'))
            h = u'"' + h.replace(u'"', QStringLiteral("\"\"")) + u'"';
        headers << h;
        rows = std::max(rows, c.values.size());
    }
    QByteArray out = headers.join(u',').toUtf8() + '\n';
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += ',';
            const std::vector<double> &v = columns[i].values;
            if (r < v.size() && std::isfinite(v[r]))
                out += ShortestNumber(v[r]).toLatin1();
        }
        out += '\n';
    }
    return out;
}

void AppendCurves(std::vector<ExportColumn> &columns, const QString &xHeader,
                  const std::vector<ExportCurve> &curves) {
    bool haveX = false;
    for (const ExportCurve &c : curves) {
        const SeriesSamples samples(c.graph); // every sample, not what the screen draws
        if (samples.size() == 0)
            continue;
        if (!haveX) {
            ExportColumn x{xHeader, {}};
            for (std::size_t i = 0; i < samples.size(); ++i)
                x.values.push_back(samples.key(i));
            columns.push_back(std::move(x));
            haveX = true;
        }
        ExportColumn y{c.header, {}};
        for (std::size_t i = 0; i < samples.size(); ++i)
            y.values.push_back(samples.value(i));
        columns.push_back(std::move(y));
    }
}

void AppendCurve(std::vector<ExportColumn> &columns, const QString &xHeader, const QString &yHeader,
                 const QCPCurve *curve) {
    const auto data = curve->data();
    if (data->isEmpty())
        return;
    ExportColumn x{xHeader, {}}, y{yHeader, {}};
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
        x.values.push_back(it->key);
        y.values.push_back(it->value);
    }
    columns.push_back(std::move(x));
    columns.push_back(std::move(y));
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
        if (!path.isEmpty())
            Report(window, SaveFileSafely(path, ColumnsCsv(columns())));
    });
}
