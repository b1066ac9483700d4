#include "ChartWindow.h"

#include "ChartCopy.h"
#include "Messages.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTimer>

bool RefuseResize(QWidget *window, const QResizeEvent *event, bool (*canResize)(int, int)) {
    const QSize old = event->oldSize();
    if (!old.isValid() || old == event->size())
        return false;
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const QSize proposed = event->size() + frame;
    const QSize previous = old + frame;
    // A previous size that is itself refused is kept out of it, or the restore would loop.
    if (canResize(proposed.width(), proposed.height()) ||
        !canResize(previous.width(), previous.height()))
        return false;
    window->resize(old);
    return true;
}

void ShowStatus(QLabel *label, QTimer *timer, const QString &text) {
    label->setText(text);
    label->resize(label->sizeHint().width(), label->height());
    if (!timer->isActive())
        timer->start();
}

void ClearStatus(QLabel *label, QTimer *timer) {
    label->setText(QString());
    label->resize(0, label->height());
    timer->stop();
}

void CopyWithStatus(QCustomPlot *chart, QLabel *label, QTimer *timer, const QString &text,
                    QWidget *parent) {
    try {
        CopyChartToClipboard(chart);
        ShowStatus(label, timer, text);
    } catch (const std::exception &e) {
        ShowException(parent, e);
    }
}

QTimer *SetUpResultWindow(QWidget *window, const QPoint &designedPosition) {
    auto *timer = new QTimer(window);
    timer->setInterval(1000);
    window->move(designedPosition);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, Qt::white);
    window->setPalette(p);
    window->setAutoFillBackground(true);
    return timer;
}

void LayOutChartWindow(QWidget *window, QWidget *chart, QWidget *button, QWidget *label) {
    const int W = window->width(), H = window->height();
    const int Hb = button->height(), Wb = button->width();
    const int Hl = label->height();
    chart->setGeometry(0, 0, W, int(H - 1.5 * Hb));
    button->move(W - Wb - 10, int(H - 1.25 * Hb));
    label->move(10, int(H - 1.25 * Hl));
}
