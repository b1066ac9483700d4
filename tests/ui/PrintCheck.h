#pragma once

// Shared by the window tests: a PDF printer in place of the print dialog, and what poppler
// makes of the file.

#include "ChartHelpers.h"

#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

// Prints to `file` on an A4 portrait page of 600 dpi with no margins while alive.
class PdfPrinterSeam {
public:
    explicit PdfPrinterSeam(const QString &file, bool confirm = true) {
        SetPrintDialogHook([file, confirm, this](QPrinter &p, QWidget *) {
            ++shown;
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(file);
            p.setResolution(resolution);
            p.setPageSize(QPageSize(QPageSize::A4));
            p.setPageOrientation(QPageLayout::Portrait);
            p.setFullPage(true);
            page = QSize(p.width(), p.height());
            return confirm;
        });
    }
    ~PdfPrinterSeam() { SetPrintDialogHook({}); }

    static constexpr int resolution = 600;
    int shown = 0;
    QSize page; // in printer pixels, as the dialog left it
};

inline int PdfPageCount(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished();
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The first page in grey levels at `dpi`.
inline QImage RenderPdf(const QString &pdf, const QString &dir, int dpi) {
    const QString base = dir + QStringLiteral("/page");
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi),
                       QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".pgm"));
}

inline bool IsInk(const QImage &img, int x, int y) {
    return qGray(img.pixel(x, y)) < 230;
}

// Bounding box of the ink within `area` (empty when there is none).
inline QRect InkBounds(const QImage &img, const QRect &area) {
    QRect box;
    const QRect a = area.intersected(img.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (IsInk(img, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Ink pixels outside all the rectangles.
inline int InkOutside(const QImage &img, const QList<QRect> &rects) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (!IsInk(img, x, y))
                continue;
            bool inside = false;
            for (const QRect &r : rects)
                inside = inside || r.contains(x, y);
            n += !inside;
        }
    return n;
}

// A rectangle in printer pixels as seen at `dpi`, grown by one pixel for the rendering's
// anti-aliasing.
inline QRect AtDpi(const QRect &r, int dpi) {
    const double s = double(dpi) / PdfPrinterSeam::resolution;
    return QRect(QPoint(int(r.left() * s) - 1, int(r.top() * s) - 1),
                 QPoint(int(r.right() * s) + 1, int(r.bottom() * s) + 1));
}
