#pragma once

#include "AidSettings.h"
#include "Run.h"
#include "files/InputRules.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class TFormOptions;
}

// "PID : Options": horizon and sampling period of the step response, frequency grid of the
// Bode and Black plots. Shown modally; exec() gives 1 after Ok, 2 after Annuler.
class TFormOptions : public QDialog {
    Q_OBJECT
public:
    enum Result { Ok = 1, Cancel = 2 };

    static constexpr long long MaxSamples = MaxRunSamples;

    explicit TFormOptions(QWidget *parent = nullptr);
    ~TFormOptions() override;

    const SimulationSettings &Settings() const { return settings; }
    const AidSettings &Aids() const { return aids; }
    // "échelon" unless chosen otherwise: the step chart then shows the response to a ramp or a
    // parabola.
    SetPoint SetPointChoice() const { return setPoint; }
    // Settings already checked (an exercise file): stored and written into the boxes.
    void SetSettings(const SimulationSettings &newSettings, const AidSettings &newAids,
                     SetPoint newSetPoint = SetPoint::Step);
    // The coefficients of the plant's denominator the settings must carry (the work of a run
    // grows with both); the main window tells it before opening the dialog.
    void SetDenominatorCount(int count) { denominatorCount = count; }
    // The loop-level settings the new horizon and period must still carry: the disturbance
    // within the horizon, the loop-level run within the work bound.
    void SetRealism(const LoopRealism &r) { realism = r; }
    // The runs of the plant alone the step chart adds (PlantRuns), within the same bound.
    void SetPlantRuns(int runs) { plantRuns = runs; }

    QLineEdit *EdWmin;
    QLineEdit *EdWmax;
    QLineEdit *EdNbp;
    QLineEdit *EdTmax;
    QLineEdit *EdDt; // milliseconds
    QComboBox *CbConsigne;
    QCheckBox *CbMesures, *CbMarges, *CbAbaque;
    QPushButton *BtOk;
    QPushButton *BtAnnuler;

    void BtOkClick();
    void BtAnnulerClick();

    // Escape or the window manager's close: as Annuler.
    void reject() override;

private:
    void writeTexts();

    std::unique_ptr<Ui::TFormOptions> ui;
    SimulationSettings settings;
    AidSettings aids;
    SetPoint setPoint = SetPoint::Step;
    int denominatorCount = 1;
    LoopRealism realism;
    int plantRuns = 0;
};
