#pragma once

#include <QEvent>
#include <QObject>

// Counts the paint events of the widgets it filters, so a benchmark can wait for the repaint.
class PaintCounter : public QObject {
public:
    int paints = 0;

    bool eventFilter(QObject *, QEvent *event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
