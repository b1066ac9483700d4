#include "ChartCaption.h"

#include "ChartColours.h"

#include <QFontMetrics>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {
const char *const captionsProperty = "chartCaptions";
const char *const referenceCaptionProperty = "referenceCaption";
constexpr int captionPadding = 4;
constexpr int captionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
} // namespace

void SetWindowCaptions(QWidget *window, ChartCaptions captions) {
    window->setProperty(captionsProperty, QVariant::fromValue(std::move(captions)));
}

namespace {
QString ask(const QCustomPlot *chart, CaptionSource ChartCaptions::*which) {
    const auto captions = chart->window()->property(captionsProperty).value<ChartCaptions>();
    const CaptionSource &source = captions.*which;
    return source ? source() : QString();
}
} // namespace

QString LoopCaption(const QCustomPlot *chart) {
    return ask(chart, &ChartCaptions::loop);
}

QString SettingsCaption(const QCustomPlot *chart) {
    return ask(chart, &ChartCaptions::settings);
}

void SetReferenceCaption(QCustomPlot *chart, const QString &loop) {
    chart->setProperty(referenceCaptionProperty, loop);
}

QString ChartCaption(const QCustomPlot *chart) {
    const QString loop = LoopCaption(chart);
    if (loop.isEmpty())
        return loop;
    const QString reference = chart->property(referenceCaptionProperty).toString();
    return reference.isEmpty() ? loop : loop + QStringLiteral("\nRéférence : ") + reference;
}

int CaptionHeight(const QCustomPlot *chart, int width) {
    const QString text = ChartCaption(chart);
    if (text.isEmpty())
        return 0;
    const int inner = std::max(1, width - 2 * captionPadding);
    return QFontMetrics(chart->font())
               .boundingRect(0, 0, inner, 1 << 20, captionFlags, text)
               .height() +
           2 * captionPadding;
}

void DrawCaption(const QCustomPlot *chart, QPainter &painter, const QRect &band) {
    painter.save();
    painter.fillRect(band, chart->background());
    painter.setFont(chart->font());
    painter.setPen(ChartColours::caption);
    painter.drawText(
        band.adjusted(captionPadding, captionPadding, -captionPadding, -captionPadding),
        captionFlags, ChartCaption(chart));
    painter.restore();
}
