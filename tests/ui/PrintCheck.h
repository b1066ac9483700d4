#pragma once

// Shared by the window tests: a PDF printer in place of the print dialog, and what poppler
// makes of the file.

#include "charts/ChartPrint.h"

#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTransform>
#include <QXmlStreamReader>

#include <vector>

// Prints to `file` on an A4 portrait page of 600 dpi with no margins while alive.
class PdfPrinterSeam {
public:
    explicit PdfPrinterSeam(const QString &file, bool confirm = true) {
        SetPrintDialogHook([file, confirm, this](QPrinter &p, QWidget *) {
            ++shown;
            offered = p.pageLayout().orientation();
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
    QPageLayout::Orientation offered = QPageLayout::Portrait; // as the dialog found it
};

inline QString PdfTitle(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished();
    const auto m = QRegularExpression(QStringLiteral("^Title:[ \\t]*(.*)$"),
                                      QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("<none>");
}

// One stroked line or shape of an SVG picture, in the picture's pixels.
struct SvgStroke {
    QString stroke; // the colour, "none" for a fill alone
    std::vector<QPointF> points;
};

// The polylines, lines, rectangles and paths of an SVG as Qt's generator writes them, each
// with the stroke and the transform of the groups around it; a path's curves give their
// control points.
inline std::vector<SvgStroke> SvgStrokes(const QByteArray &svg) {
    std::vector<SvgStroke> out;
    QXmlStreamReader xml(svg);
    std::vector<std::pair<QString, QTransform>> groups{{QStringLiteral("none"), QTransform()}};
    const QRegularExpression number(QStringLiteral("-?[0-9.]+(?:e-?[0-9]+)?"));
    const auto numbers = [&](const QString &text) {
        std::vector<double> v;
        for (const auto &m : number.globalMatch(text))
            v.push_back(m.captured().toDouble());
        return v;
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QStringLiteral("g"))
            groups.pop_back();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QString name = xml.name().toString();
        if (name == QStringLiteral("g")) {
            auto [stroke, transform] = groups.back();
            if (a.hasAttribute(QStringLiteral("stroke")))
                stroke = a.value(QStringLiteral("stroke")).toString();
            if (a.hasAttribute(QStringLiteral("transform"))) {
                const std::vector<double> m =
                    numbers(a.value(QStringLiteral("transform")).toString());
                if (m.size() == 6)
                    transform = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
            }
            groups.emplace_back(stroke, transform);
            continue;
        }
        std::vector<double> v;
        if (name == QStringLiteral("polyline") || name == QStringLiteral("polygon"))
            v = numbers(a.value(QStringLiteral("points")).toString());
        else if (name == QStringLiteral("path"))
            v = numbers(a.value(QStringLiteral("d")).toString());
        else if (name == QStringLiteral("line"))
            for (const char *c : {"x1", "y1", "x2", "y2"})
                v.push_back(a.value(QLatin1String(c)).toDouble());
        else if (name == QStringLiteral("rect")) {
            const double x = a.value(QStringLiteral("x")).toDouble(),
                         y = a.value(QStringLiteral("y")).toDouble();
            v = {x, y, x + a.value(QStringLiteral("width")).toDouble(),
                 y + a.value(QStringLiteral("height")).toDouble()};
        } else
            continue;
        SvgStroke s{groups.back().first, {}};
        for (std::size_t i = 0; i + 1 < v.size(); i += 2)
            s.points.push_back(groups.back().second.map(QPointF(v[i], v[i + 1])));
        out.push_back(std::move(s));
    }
    return out;
}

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
