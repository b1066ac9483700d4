#pragma once

#include <qcustomplot.h>

#include <QString>

#include <functional>
#include <memory>

class QPrinter;

// The printer-selection dialog; true when the user confirms. Tests replace it with a hook that
// sets up a PDF printer; an empty hook brings the real dialog back.
using PrintDialogHook = std::function<bool(QPrinter &printer, QWidget *parent)>;
void SetPrintDialogHook(PrintDialogHook hook);
bool RunPrintDialog(QPrinter &printer, QWidget *parent);

// Charts are laid out on paper as on a 96 dpi screen: fonts keep their size, vectors stay sharp.
double PrintScale(const QPrinter &printer);

// Where a chart alone goes on a page of `page` printer pixels: 70 % of the page's width (or
// height, for a chart higher than wide), 15 % margins, the on-screen ratio kept, centred.
QRect ChartAloneRect(const QSize &page, const QSize &chartOnScreen);

// ChartAloneRect, with the chart's caption under it, for a printer of `scale` pixels per layout
// pixel.
QRect CaptionedChartRect(const QCustomPlot *chart, const QSize &page, double scale);

// Draws the chart into a rectangle of the painter's device, laid out at 1/scale of its size,
// with its caption at the rectangle's bottom when asked. The chart's on-screen layout is rebuilt
// by its next replot.
void DrawChartInto(QCustomPlot *chart, QCPPainter &painter, const QRect &target, double scale,
                   bool caption = true);

// One print job with the chart alone on one page, its caption under it; throws std::runtime_error
// if the printer cannot start.
void PrintChartAlone(QCustomPlot *chart, QPrinter &printer);

// The print button of a one-chart window: the printer dialog (the printer, made on first use in
// the orientation of the chart's shape, keeps the user's choices), then the chart alone as the
// job "Chart1", or as a PDF titled with the window's title. Cancel prints nothing; a failure
// goes to the standard exception display.
void PrintChartWithDialog(std::unique_ptr<QPrinter> &printer, QCustomPlot *chart, QWidget *parent);

// A job sent to a printer is named `job`; a PDF file made by the printer is titled `title`.
void NamePrintJob(QPrinter &printer, const QString &job, const QString &title);

// Opens a painter on the printer, or throws std::runtime_error.
void BeginPrinting(QCPPainter &painter, QPrinter &printer);
