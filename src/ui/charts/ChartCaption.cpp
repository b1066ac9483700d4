#include "ChartCaption.h"

#include <QFontMetrics>

#include <algorithm>
#include <utility>

namespace {
CaptionSource &captionSource() {
    static CaptionSource source;
    return source;
}

CaptionSource &settingsSource() {
    static CaptionSource source;
    return source;
}

const char *const referenceCaptionProperty = "referenceCaption";
constexpr int captionPadding = 4;
constexpr int captionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
} // namespace

void SetLoopCaption(CaptionSource source) {
    captionSource() = std::move(source);
}

QString LoopCaption() {
    return captionSource() ? captionSource()() : QString();
}

void SetSettingsCaption(CaptionSource source) {
    settingsSource() = std::move(source);
}

QString SettingsCaption() {
    return settingsSource() ? settingsSource()() : QString();
}

void SetReferenceCaption(QCustomPlot *chart, const QString &loop) {
    chart->setProperty(referenceCaptionProperty, loop);
}

QString ChartCaption(const QCustomPlot *chart) {
    const QString loop = LoopCaption();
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
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(
        band.adjusted(captionPadding, captionPadding, -captionPadding, -captionPadding),
        captionFlags, ChartCaption(chart));
    painter.restore();
}
