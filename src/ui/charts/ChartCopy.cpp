#include "ChartCopy.h"

#include "ChartCaption.h"
#include "ChartSeries.h"
#include "VectorClip.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <algorithm>
#include <stdexcept>

QByteArray NameDrawnFonts(const QByteArray &svg) {
    // The generator writes the families asked for ("MS Sans Serif"); another program would put
    // its own substitute, often wider, in their place.
    static const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
    QString text = QString::fromUtf8(svg);
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (const QRegularExpressionMatch &m : family.globalMatch(text)) {
        const QString asked = m.captured(1);
        QString used = QFontInfo(QFont(asked)).family();
        used.replace(QLatin1Char('"'), QString());
        out += QStringView(text).mid(from, m.capturedStart(1) - from);
        out += used.isEmpty() ? asked : used;
        from = m.capturedEnd(1);
    }
    out += QStringView(text).mid(from);
    return out.toUtf8();
}

EverySample::EverySample(const ChartStack &charts, bool vector) {
    if (!vector)
        return;
    for (QCustomPlot *chart : charts)
        for (int i = 0; i < chart->graphCount(); ++i) {
            QCPGraph *g = chart->graph(i);
            if (g->adaptiveSampling() && !qobject_cast<EnvelopeSeries *>(g)) {
                g->setAdaptiveSampling(false);
                mSampled.push_back(g);
            }
        }
}

EverySample::~EverySample() {
    for (QCPGraph *g : mSampled)
        g->setAdaptiveSampling(true);
}

QSize CopyPictureSize(const ChartStack &charts) {
    QSize whole(0, 0);
    for (const QCustomPlot *chart : charts)
        whole = QSize(std::max(whole.width(), chart->width()), whole.height() + chart->height());
    if (!charts.empty())
        whole.rheight() += CaptionHeight(charts.back(), whole.width());
    return whole;
}

void DrawCopyPicture(const ChartStack &charts, QCPPainter &painter) {
    const EverySample every(charts, painter.modes().testFlag(QCPPainter::pmVectorized));
    int top = 0, width = 0;
    for (QCustomPlot *chart : charts) {
        const QSize size = chart->size();
        painter.save();
        painter.translate(0, top);
        chart->toPainter(&painter, size.width(), size.height());
        painter.restore();
        top += size.height();
        width = std::max(width, size.width());
    }
    if (charts.empty())
        return;
    const int band = CaptionHeight(charts.back(), width);
    if (band > 0)
        DrawCaption(charts.back(), painter, QRect(0, top, width, band));
}

QMimeData *ChartMimeData(const ChartStack &charts) {
    const QSize whole = CopyPictureSize(charts);
    const auto draw = [&charts](QCPPainter &painter) { DrawCopyPicture(charts, painter); };
    const auto replot = [&charts] {
        for (QCustomPlot *chart : charts)
            chart->replot(QCustomPlot::rpQueuedReplot);
    };
    QByteArray svg;
    {
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(whole);
        generator.setViewBox(QRect(QPoint(0, 0), whole));
        generator.setResolution(charts.empty() ? 96 : charts.front()->logicalDpiX());
        QPainter out;
        if (!out.begin(&generator))
            throw std::runtime_error("Copie dans le presse-papier impossible");
        PaintClipped(out, draw);
        out.end();
    }
    QByteArray png;
    {
        QPixmap picture(whole);
        picture.fill(Qt::white);
        QCPPainter painter;
        if (!painter.begin(&picture))
            throw std::runtime_error("Copie dans le presse-papier impossible");
        draw(painter);
        painter.end();
        replot();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
            throw std::runtime_error("Copie dans le presse-papier impossible");
    }
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("image/svg+xml"), NameDrawnFonts(svg));
    mime->setData(QStringLiteral("image/png"), png);
    return mime;
}

void CopyChartToClipboard(QCustomPlot *chart) {
    QApplication::clipboard()->setMimeData(ChartMimeData(chart));
}
