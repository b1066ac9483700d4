#include "SliderBar.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

QRect SliderBar::handle() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect r =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    return r.adjusted(-1, -1, 1, 1) & rect();
}

void SliderBar::sliderChange(SliderChange change) {
    // At an end the arrows may be drawn otherwise; any other change may move everything.
    const bool end = atEnd();
    if (change != SliderValueChange || mHandle.isNull() || end || mAtEnd) {
        QScrollBar::sliderChange(change);
    } else {
        const QRect now = handle();
        update(QRegion(mHandle) + now);
        mHandle = now;
    }
    mAtEnd = end;
}

void SliderBar::paintEvent(QPaintEvent *event) {
    QScrollBar::paintEvent(event);
    mHandle = handle();
    mAtEnd = atEnd();
}

void SliderBar::mousePressEvent(QMouseEvent *event) {
    QScrollBar::mousePressEvent(event);
    update(handle());
}

void SliderBar::mouseReleaseEvent(QMouseEvent *event) {
    QScrollBar::mouseReleaseEvent(event);
    update(handle());
}

bool SliderBar::event(QEvent *event) {
    const bool done = QScrollBar::event(event);
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        update(handle());
        break;
    default:
        break;
    }
    return done;
}
