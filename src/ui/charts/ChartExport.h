#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QCPCurve;
class QIODevice;
class QCPGraph;
class QCustomPlot;
class QWidget;

// A chart's picture and data in files of the user's choice, from its context menu.

// One column of the data: its header, naming the quantity and its unit, and its values, either
// held (`values`) or read in place where they are kept (`count` values given by `at`), so that a
// long series is not copied to be written.
struct ExportColumn {
    QString header;
    std::vector<double> values;
    std::size_t count = 0;
    std::function<double(std::size_t)> at = {};

    std::size_t size() const { return at ? count : values.size(); }
    double value(std::size_t i) const { return at ? at(i) : values[i]; }
};

// A header line, then one line per row, comma-separated, every number with a decimal point in
// its shortest form that reads back to the same double. A gap in a curve, or a row past the end
// of a shorter column, is an empty cell. Written as it goes, in pieces of bounded size; false
// when a write failed.
bool WriteColumnsCsv(QIODevice &out, const std::vector<ExportColumn> &columns);
QByteArray ColumnsCsv(const std::vector<ExportColumn> &columns);

struct ExportCurve {
    const QCPGraph *graph;
    QString header;
};

// Curves drawn against the same x: the x column (the first curve that has points gives it),
// then one column per curve that has points. Every sample the curve holds, in its order.
void AppendCurves(std::vector<ExportColumn> &columns, const QString &xHeader,
                  const std::vector<ExportCurve> &curves);

// A parametric curve (the branches of a locus): its x and y columns, in the curve's order; the
// gaps between branches are empty cells. Nothing when it has no points.
void AppendCurve(std::vector<ExportColumn> &columns, const QString &xHeader, const QString &yHeader,
                 const QCPCurve *curve);

// The picture of the charts (one under the other) that the clipboard gets for one of them,
// caption included, in the format of the file's extension: the PNG and the SVG as copied, the
// PDF as one page of the copy's drawing, titled `title`. Returns a French message, empty on
// success; a previous file of that name is kept on any failure.
QString SaveChartImage(const std::vector<QCustomPlot *> &charts, const QString &path,
                       const QString &title = QString());
inline QString SaveChartImage(QCustomPlot *chart, const QString &path,
                              const QString &title = QString()) {
    return SaveChartImage(std::vector<QCustomPlot *>{chart}, path, title);
}

// "Enregistrer l'image…" and "Exporter les données (CSV)…" at the end of the chart's menu.
// `columns` gives the data as it stands when the user asks; `name` is the file name proposed.
// The image holds `picture`, the charts that go together, or the chart alone when it is empty;
// a PDF is titled with the window's title.
void AddExportCommands(QCustomPlot *chart, QWidget *window, const QString &name,
                       std::function<std::vector<ExportColumn>()> columns,
                       std::vector<QCustomPlot *> picture = {});
