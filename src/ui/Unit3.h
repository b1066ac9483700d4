#pragma once

#include <QWidget>

#include <memory>

class PointSeries;
class QCustomPlot;
class QLabel;
class QPrinter;
class QPushButton;
class QTimer;

namespace Ui {
class TForm3;
}

// "Diagramme de Black": the open loop's gain (dB) against its phase (degrees), as dots, with the
// critical point (-180°, 0 dB).
class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    QCustomPlot *Chart1;
    PointSeries *Series1; // the locus, each dot in the colour it was given
    PointSeries *Series2; // the critical point alone, red; never cleared
    QPushButton *BtPrint;
    QLabel *Label1;
    QTimer *Timer1;

    // Proposed outer size, frame included.
    static bool FormCanResize(int newWidth, int newHeight);
    void FormResize();
    void BtPrintClick();
    void Chart1DblClick();
    void Timer1Timer();

    // After the locus was refilled: both axes to the dots, widened so the extreme dots show
    // whole; one repaint.
    void Refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setUpChart();
    void setUpConnections();

    std::unique_ptr<Ui::TForm3> ui;
    std::unique_ptr<QPrinter> printer;
};
