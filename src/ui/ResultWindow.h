#pragma once

#include <QWidget>

#include <memory>

class QCustomPlot;
class QLabel;
class QPoint;
class QPrinter;
class QPushButton;
class QTimer;

// The shell every result window shares: its print button, its status label and the timer that
// clears it, the resize rule and the copy of a chart on a double click.
class ResultWindow : public QWidget {
public:
    ~ResultWindow() override;

    QPushButton *BtPrint = nullptr;
    QLabel *Label1 = nullptr;
    QTimer *Timer1 = nullptr;

    // Proposed outer size, frame included.
    static bool FormCanResize(int newWidth, int newHeight);
    virtual void FormResize() = 0;
    virtual void BtPrintClick() = 0;
    void Timer1Timer();

protected:
    // `canResize`: the window's own rule, when it is not the 200 × 200 one.
    explicit ResultWindow(QWidget *parent, bool (*canResize)(int, int) = &FormCanResize);
    // After the layout file made the controls: the designed position, a white face, the
    // one-second status timer (not started).
    void setUpShell(QPushButton *button, QLabel *label, const QPoint &designedPosition);
    void connectShell();
    // Copies `chart`, then shows `text` in the status label until the timer's tick; a failure
    // goes to the standard exception display.
    void copyWithStatus(QCustomPlot *chart, const QString &text);
    void resizeEvent(QResizeEvent *event) override;

    std::unique_ptr<QPrinter> printer; // made by the first print, kept for the next

private:
    bool refuseResize(const QResizeEvent &event);

    bool (*canResize_)(int, int);
};

// A result window with one chart, `Chart1`, above its print button and status label.
class OneChartWindow : public ResultWindow {
public:
    QCustomPlot *Chart1 = nullptr;

    void FormResize() override;
    void BtPrintClick() override;
    void Chart1DblClick();

protected:
    using ResultWindow::ResultWindow;
    void setUpShell(QCustomPlot *chart, QPushButton *button, QLabel *label,
                    const QPoint &designedPosition);
    // The shell's handlers, the chart's double click included.
    void connectShell();
};
