#include "UserZoom.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>

UserZoom::UserZoom(QCustomPlot *chart, bool drag) : QObject(chart), mChart(chart) {
    chart->setInteraction(QCP::iRangeZoom, true);
    chart->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    connect(chart, &QCustomPlot::mouseWheel, this, &UserZoom::wheel);
    if (!drag)
        return;
    chart->setInteraction(QCP::iRangeDrag, true);
    chart->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    connect(chart, &QCustomPlot::mousePress, this, [this](QMouseEvent *event) {
        mDragging = event->button() == Qt::LeftButton &&
                    mChart->axisRect()->rect().contains(event->position().toPoint());
    });
    connect(chart, &QCustomPlot::mouseMove, this, [this](QMouseEvent *event) {
        if (mDragging && (event->buttons() & Qt::LeftButton))
            emit moved();
    });
    connect(chart, &QCustomPlot::mouseRelease, this, [this] { mDragging = false; });
}

void UserZoom::setHome() {
    mHomeX = mChart->xAxis->range(), mHomeY = mChart->yAxis->range();
    mHomeSet = true;
}

QCPRange UserZoom::spanLimits(const QCPAxis *axis) const {
    double home = (axis == mChart->xAxis ? mHomeX : mHomeY).size();
    if (!(home > 0) || !std::isfinite(home))
        home = axis->range().size();
    return QCPRange(narrowest * home, widest * home);
}

// QCustomPlot zooms after this signal, by the rect's factor to the power of the notches: that
// factor is set for this event so that no axis leaves its limits.
void UserZoom::wheel(QWheelEvent *event) {
    if (!mHomeSet)
        setHome();
    const double steps = event->angleDelta().y() / 120.0;
    double factor = notch;
    if (steps != 0) {
        const double wanted = std::pow(notch, steps);
        double kept = wanted;
        for (const QCPAxis *axis : {mChart->xAxis, mChart->yAxis}) {
            const double span = axis->range().size();
            const QCPRange limits = spanLimits(axis);
            const double to = std::clamp(span * wanted, std::min(limits.lower, span),
                                         std::max(limits.upper, span));
            const double ratio = to / span;
            if (!(ratio > 0) || !std::isfinite(ratio))
                kept = 1;
            else if (std::fabs(std::log(ratio)) < std::fabs(std::log(kept)))
                kept = ratio;
        }
        factor = kept == wanted ? notch : std::pow(kept, 1 / steps);
    }
    mChart->axisRect()->setRangeZoomFactor(factor);
    emit moved();
}
