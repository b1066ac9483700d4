#pragma once

#include <QScrollBar>

// The main window's sliders. A new value repaints where the handle was and where it is, not the
// whole bar and the group box beneath it: a drag sets hundreds of values a second, and the
// style draws the bar's long edges pixel by pixel. A press, a release or the mouse passing over
// repaint the handle with its outline, which the style draws a pixel outside it.
class SliderBar : public QScrollBar {
    Q_OBJECT
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect handle() const;
    bool atEnd() const { return value() == minimum() || value() == maximum(); }

    QRect mHandle; // where the handle was last drawn or asked for
    bool mAtEnd = true;
};
