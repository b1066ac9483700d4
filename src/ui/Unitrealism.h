#pragma once

#include "SimLoop.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace Ui {
class TFormRealism;
}

// "Perturbation et saturation": the load disturbance, the measurement noise, the actuator's
// limits with anti-windup and the set-point weights of the loop-level run. Every accepted change
// emits changed(), which runs, as the main window's sliders do. Everything starts neutral.
class TFormRealism : public QWidget {
    Q_OBJECT
public:
    explicit TFormRealism(QWidget *parent = nullptr);
    ~TFormRealism() override;

    const LoopRealism &Realism() const { return realism; }
    // Settings already checked (an exercise file): stored and written into the controls.
    void SetRealism(const LoopRealism &newRealism);
    // What the checks need of the run: its horizon (the t_d slider spans it), its period, the
    // plant's denominator count and the runs of the plant alone (the work bound).
    void SetRunContext(double Tmax, double dt, int denominatorCount, int plantRuns = 0);

    QLineEdit *EdA, *EdTd, *EdSigma, *EdUmin, *EdUmax, *EdTt, *EdB, *EdC;
    QScrollBar *ScrollBarA, *ScrollBarTd, *ScrollBarSigma, *ScrollBarUmin, *ScrollBarUmax,
        *ScrollBarB, *ScrollBarC;
    QCheckBox *CbSaturation, *CbTtAuto;
    QComboBox *CbAntiWindup;
    QLabel *LbTtAuto; // the automatic Tt for the corrector of the last run
    QPushButton *BtNeutral, *BtClose;

    // A box left with Tab, a click or Enter: its value checked, then taken.
    void EditExit(QLineEdit *edit);
    void ScrollBarChange(QScrollBar *slider);
    void ShowAutomaticTracking(double Tt);
    // Shows the window; the first time, beside `main` (a frame) and down to the bottom of the
    // screen, where the result windows, placed from the top, leave most room.
    void ShowBeside(const QRect &main);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row {
        QLineEdit *edit;
        QScrollBar *slider; // or none
        double LoopRealism::*field;
        double lower, upper; // the slider's span
    };
    void setUpConnections();
    void writeControls();
    void placeSlider(const Row &row);
    const Row *rowOf(const QObject *widget) const;
    // Takes `candidate` when it passes every rule; otherwise shows why (unless silent) and
    // changes nothing.
    bool take(const LoopRealism &candidate, QLineEdit *from);

    std::unique_ptr<Ui::TFormRealism> ui;
    std::vector<Row> rows;
    LoopRealism realism;
    double Tmax = 30.0, dt = 0.01;
    int denominatorCount = 1, plantRuns = 0;
    bool placing = false; // a slider moved by the program, not by the user
    bool placed = false;  // shown once: the user's place from then on
};
