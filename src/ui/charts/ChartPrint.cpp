#include "ChartPrint.h"

#include "ChartCaption.h"
#include "ChartCopy.h"
#include "Messages.h"
#include "VectorClip.h"

#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {
PrintDialogHook &printHook() {
    static PrintDialogHook h;
    return h;
}
} // namespace

void SetPrintDialogHook(PrintDialogHook hook) {
    printHook() = std::move(hook);
}

bool RunPrintDialog(QPrinter &printer, QWidget *parent) {
    if (printHook())
        return printHook()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

double PrintScale(const QPrinter &printer) {
    return printer.resolution() / 96.0;
}

QRect ChartAloneRect(const QSize &page, const QSize &chartOnScreen) {
    const int P = page.width(), Q = page.height();
    const double w = std::max(1, chartOnScreen.width());
    const double h = std::max(1, chartOnScreen.height());
    const auto acrossWidth = [&] {
        const int width = int(P * 0.7);
        const int height = int(width * h / w);
        return QRect(int(P * 0.15), (Q - height) / 2, width, height);
    };
    const auto acrossHeight = [&] {
        const int height = int(Q * 0.7);
        const int width = int(height * w / h);
        return QRect((P - width) / 2, int(Q * 0.15), width, height);
    };
    QRect r = w > h ? acrossWidth() : acrossHeight();
    // A page whose shape is close to the chart's could not hold it whole: use the other side.
    if (r.top() < 0 || r.left() < 0)
        r = w > h ? acrossHeight() : acrossWidth();
    return r;
}

QRect CaptionedChartRect(const QCustomPlot *chart, const QSize &page, double scale) {
    QRect target = ChartAloneRect(page, chart->size());
    // The caption goes under the chart, in the page's margin.
    const int band = CaptionHeight(chart, int(target.width() / scale));
    target.setBottom(std::min(page.height() - 1, target.bottom() + int(std::ceil(band * scale))));
    return target;
}

void DrawChartInto(QCustomPlot *chart, QCPPainter &painter, const QRect &target, double scale,
                   bool caption) {
    const int width = int(target.width() / scale), height = int(target.height() / scale);
    const int band = caption ? std::min(height / 2, CaptionHeight(chart, width)) : 0;
    const EverySample every({chart}, true);
    PaintClipped(painter, [&](QCPPainter &p) {
        p.translate(target.topLeft());
        p.scale(scale, scale);
        p.setMode(QCPPainter::pmNonCosmetic);
        chart->toPainter(&p, width, height - band);
        if (band > 0)
            DrawCaption(chart, p, QRect(0, height - band, width, band));
    });
    chart->replot(QCustomPlot::rpQueuedReplot);
}

void BeginPrinting(QCPPainter &painter, QPrinter &printer) {
    if (!painter.begin(&printer))
        throw std::runtime_error("L'impression n'a pas pu commencer");
}

void PrintChartAlone(QCustomPlot *chart, QPrinter &printer) {
    QCPPainter painter;
    BeginPrinting(painter, printer);
    const double scale = PrintScale(printer);
    DrawChartInto(chart, painter,
                  CaptionedChartRect(chart, QSize(printer.width(), printer.height()), scale),
                  scale);
    painter.end();
}

void PrintChartWithDialog(std::unique_ptr<QPrinter> &printer, QCustomPlot *chart, QWidget *parent) {
    try {
        if (!printer) {
            printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            // A wide chart fills a sheet turned sideways; the dialog still offers the other way.
            printer->setPageOrientation(chart->width() > chart->height() ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait);
        }
        if (!RunPrintDialog(*printer, parent))
            return;
        NamePrintJob(*printer, QStringLiteral("Chart1"), parent->window()->windowTitle());
        PrintChartAlone(chart, *printer);
    } catch (const std::exception &e) {
        ShowException(parent, e);
    }
}

void NamePrintJob(QPrinter &printer, const QString &job, const QString &title) {
    // A PDF shows its document name as its title.
    printer.setDocName(printer.outputFormat() == QPrinter::PdfFormat ? title : job);
}
