#include "ChartLayout.h"

#include "NumberText.h"
#include "PlotInternals.h"

#include <QFontMetrics>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {
// Fonts in pixels, so that a chart drawn on a printer at a 96 dpi layout keeps its proportions.
QFont pixelFont(QFont font) {
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * 96.0 / 72.0))));
    return font;
}
} // namespace

void SetUpChart(QCustomPlot *chart) {
    chart->setLocale(ShownLocale());
    chart->setBackground(Qt::white);
    chart->setInteractions(QCP::Interactions());
    chart->setFont(pixelFont(chart->font()));
    QCPAxisRect *rect = chart->axisRect();
    // Room for the half labels at the ends of the left and bottom axes.
    rect->setMinimumMargins(QMargins(0, 8, 12, 0));
    for (QCPAxis *axis : rect->axes()) {
        axis->setLabelFont(pixelFont(axis->labelFont()));
        axis->setTickLabelFont(pixelFont(axis->tickLabelFont()));
    }
    // The top and right axes only close the frame of the plot area.
    for (QCPAxis *axis : {chart->xAxis2, chart->yAxis2}) {
        axis->setVisible(true);
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
}

std::optional<LinearPixels> LinearPixels::of(const QCPAxis *axis) {
    if (!axis || !axis->axisRect() || axis->scaleType() != QCPAxis::stLinear)
        return std::nullopt;
    LinearPixels p;
    const QCPRange range = axis->range();
    const QRect rect = axis->axisRect()->rect();
    p.mLower = range.lower;
    p.mUpper = range.upper;
    p.mSize = range.size();
    p.mHorizontal = axis->orientation() == Qt::Horizontal;
    p.mReversed = axis->rangeReversed();
    p.mLength = p.mHorizontal ? rect.width() : rect.height();
    p.mStart = p.mHorizontal ? rect.left() : rect.bottom();
    return p;
}

void SnapToDecades(QCPAxis *logAxis) {
    const auto snap = [](double v) {
        if (!(v > 0))
            return v;
        const double decade = std::pow(10.0, std::round(std::log10(v)));
        return std::abs(v - decade) <= decade * 1e-9 ? decade : v;
    };
    const QCPRange r = logAxis->range();
    logAxis->setRange(snap(r.lower), snap(r.upper));
}

void LayOutChart(QCustomPlot *chart) {
    // At its present size, so that the plot area is known even while hidden.
    chart->setViewport(chart->rect());
    RunLayoutPasses(chart);
}

void WidenForMarks(QCustomPlot *chart, int pixels) {
    LayOutChart(chart);
    for (QCPAxis *axis : {chart->xAxis, chart->yAxis})
        PadAxis(axis, pixels, 0.0);
}

void PadAxis(QCPAxis *axis, int pixels, double flat) {
    QCPRange r = axis->range();
    if (flat > 0 && !(r.size() > 1e-12 * std::max(1.0, std::abs(r.center()))))
        r = QCPRange(r.center() - flat, r.center() + flat);
    const QRect area = axis->axisRect()->rect();
    const int length = axis->orientation() == Qt::Horizontal ? area.width() : area.height();
    if (length <= 2 * pixels + 1) {
        axis->setRange(r);
        return;
    }
    const double d = r.size() * pixels / (length - 2 * pixels);
    axis->setRange(r.lower - d, r.upper + d);
}

QCPRange DrawableLogRange(double lower, double upper) {
    upper = std::min(upper, 1e249);
    lower = std::min(std::max(lower, upper * 1e-299), upper);
    return QCPRange(lower, upper);
}

namespace {
// What a chart's last equal-scale fit was asked and what it left: the same box at the same size
// gives the same view, and a drag redraws it at every move.
struct EqualScaleFit {
    QMargins own; // the chart's own minimum margins, before a fit pins them
    std::array<double, 4> box{};
    QSize size;
    QCPRange x, y;
    QMargins pinned;
};
constexpr char fitProperty[] = "equalScaleFit";

void fitBox(QCustomPlot *chart, QSize area, double left, double right, double bottom, double top) {
    const double w = std::max(1, area.width()), h = std::max(1, area.height());
    double width = std::max(right - left, 0.0), height = std::max(top - bottom, 0.0);
    if (!(width > 0.0) && !(height > 0.0))
        width = height = 1.0;
    const double perPixel = std::max(width / w, height / h);
    const double cx = (left + right) / 2, cy = (bottom + top) / 2;
    chart->xAxis->setRange(cx - perPixel * w / 2, cx + perPixel * w / 2);
    chart->yAxis->setRange(cy - perPixel * h / 2, cy + perPixel * h / 2);
}
} // namespace

void SetEqualScaleRanges(QCustomPlot *chart, double left, double right, double bottom, double top) {
    QCPAxisRect *rect = chart->axisRect();
    const QVariant kept = rect->property(fitProperty);
    EqualScaleFit fit;
    if (kept.isValid()) {
        fit = kept.value<EqualScaleFit>();
        if (fit.box == std::array{left, right, bottom, top} && fit.size == chart->size() &&
            fit.x == chart->xAxis->range() && fit.y == chart->yAxis->range() &&
            fit.pinned == rect->minimumMargins())
            return;
    } else {
        fit.own = rect->minimumMargins();
    }
    fit.box = {left, right, bottom, top};
    fit.size = chart->size();
    // The tick labels change with the ranges, the plot area with the labels and the fit with the
    // area: started from the box itself, whatever was shown before, the fit is redone until the
    // area stays.
    rect->setMinimumMargins(fit.own);
    chart->xAxis->setRange(left, right);
    chart->yAxis->setRange(bottom, top);
    LayOutChart(chart);
    QRect area = rect->rect(), narrowest = area;
    QMargins margins = rect->margins(), narrowestMargins = margins;
    bool stays = false;
    for (int pass = 0; pass < 4 && !stays; ++pass) {
        fitBox(chart, area.size(), left, right, bottom, top);
        LayOutChart(chart);
        const QRect next = rect->rect();
        stays = next == area;
        if (std::pair(area.width(), area.height()) <
            std::pair(narrowest.width(), narrowest.height()))
            narrowest = area, narrowestMargins = margins;
        // Back to an area already fitted: round and round.
        if (next == narrowest)
            break;
        area = next;
        margins = rect->margins();
    }
    if (!stays) {
        // No area stays (the labels of one fit leave room for another's, and back): the one with
        // room for the widest labels, kept whatever labels its fit needs.
        rect->setMinimumMargins(narrowestMargins);
        fitBox(chart, narrowest.size(), left, right, bottom, top);
        LayOutChart(chart);
    }
    fit.x = chart->xAxis->range();
    fit.y = chart->yAxis->range();
    fit.pinned = rect->minimumMargins();
    rect->setProperty(fitProperty, QVariant::fromValue(fit));
}

int LabelWidth(const QCPAxis *axis, const QString &label) {
    // As the axis measures its own labels.
    return QFontMetrics(axis->tickLabelFont())
        .boundingRect(0, 0, 0, 0, Qt::TextDontClip, label)
        .width();
}

void ReserveLabelWidth(QCPAxis *leftAxis, int labelWidth) {
    QCPAxisRect *rect = leftAxis->axisRect();
    const int room =
        leftAxis->padding() +
        std::max(0, std::max(leftAxis->tickLengthOut(), leftAxis->subTickLengthOut())) +
        leftAxis->tickLabelPadding() + labelWidth + leftAxis->offset();
    rect->setAutoMargins(QCP::msRight | QCP::msTop | QCP::msBottom);
    QMargins m = rect->margins();
    m.setLeft(room);
    rect->setMargins(m);
}
