#pragma once

#include "Identification.h"

#include "PlotSelection.h"
#include "Polynomial.h"
#include "Run.h"
#include "files/Exercise.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QScrollBar;
class QTimer;
class StalePressFilter;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TFormOptions;
class TFormNyquist;
class TFormPoles;
class TFormRealism;
class TFormRequirements;

namespace Ui {
class TForm1;
}

// One corrector parameter as the exercise holds it, bound to a slider that spans [lower, upper]
// on positions 0..1000.
struct BoundedParameter : BoundedValue {
    bool syncText = true; // a slider move rewrites the value box
};

enum class LaplaceSymbol : char { s = 's', p = 'p' };

// The windows the main window drives; all are created after it and outlive its handlers.
struct AppWindows {
    TForm2 *Form2 = nullptr;
    TForm3 *Form3 = nullptr;
    TForm4 *Form4 = nullptr;
    TForm5 *Form5 = nullptr;
    TFormOptions *FormOptions = nullptr;
    TForm6 *Form6 = nullptr;
    TFormPoles *FormPoles = nullptr;
    TFormRealism *FormRealism = nullptr; // "Perturbation et saturation", when there is one
    TFormNyquist *FormNyquist = nullptr;
    TFormRequirements *FormRequirements = nullptr; // "Cahier des charges", when there is one
};

// One drawn piece of a polynomial: plain text, the raised multiplication dot, or a small exponent.
struct FormulaPiece {
    enum class Kind { Text, RaisedDot, Exponent };
    Kind kind;
    QString text;
};

// The terms of `p`, highest power first, each with its sign: "%+G" coefficients (a point whatever
// the locale), a coefficient of exactly 1 reduced to "+", zero terms above the constant omitted.
std::vector<FormulaPiece> PolynomialPieces(const Polynomial &p, QChar letter);

// The fraction as drawn under "Fonction de transfert": each polynomial on one line at
// `pointSize` when both fit beside "Tracés", else in a smaller size, then wrapped term by term;
// a formula that still does not fit ends in "…" (`cut`).
struct FractionLayout {
    int pointSize = 10;
    std::vector<std::vector<FormulaPiece>> numerator, denominator; // their lines
    bool cut = false;
};

// "%+G": sign always, 6 significant digits, "E" exponent with at least two digits.
QString FormatSignedG(double c);

// "PID": the parameters, the plant, the plot selection and the commands.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QLabel *Label3, *LbNop, *Label8, *PIDs, *PIDp;
    QPushButton *BtOpt;
    QPushButton *BtRealism; // opens "Perturbation et saturation"
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5;
    QScrollBar *ScrollBarK, *ScrollBarI, *ScrollBarD;
    QLineEdit *EdKmin, *EdK, *EdKmax;
    QLineEdit *EdImin, *EdI, *EdImax;
    QLineEdit *EdDmin, *EdD, *EdDmax;
    QLabel *Label7;
    QLineEdit *EdN;
    QLabel *LbEffectiveCorrector; // shown while ωd = 0 and N ≠ 0
    QLabel *Label1, *Label2;
    QLineEdit *EdNum, *EdDen;
    QLabel *LbDelay;
    QLineEdit *EdDelay; // "Retard τ (s)"
    QCheckBox *CBY, *CBU, *CBE, *CbBode, *CbBlack, *CbPoles, *CbNyquist;
    QCheckBox *CbRequirements; // "Exigences": the checklist, unticked at start-up
    QPushButton *Button1, *Button2;

    void SetWindows(const AppWindows &windows);

    // The simulation run. FloatError escapes to the event handler that called it.
    void Button2Click();
    // "G(s) = 1 / (s³+3·s²+3·s+1)   K = 2   ωi = 0.5   ωd = 5   N = 10": the loop in use, for
    // the captions of printed and copied charts.
    QString LoopText() const;
    // The corrector's settings on one line, as a frozen reference is named.
    QString SettingsText() const;

    void Button1Click();
    void BtOptClick();
    void BtRealismClick();
    void Label3Click();
    void Label8Click();
    void LbNopClick();

    // Shared by the three parameters; each finds its row by its sender.
    void ScrollBarKChange(QObject *Sender);
    void EdKExit(QObject *Sender);
    void EdKminExit(QObject *Sender);
    void EdKmaxExit(QObject *Sender);

    // From the pole map (a click on a branch, a pole dragged) or the Bode gain curve dragged: a
    // gain taken as that K typed in EdK.
    void ChartGainPicked(double gain);
    // From the pole map: one of the corrector's zeros dragged, the ωi and ωd that put it there.
    void PoleMapZerosDragged(double integral, double derivative);
    // From the pole map's menu: propose the Ziegler–Nichols setting, apply it on Ok.
    void PoleMapZieglerNichols();
    // An identified model typed into the plant's boxes, denominator first, after a confirmation.
    void ProposeModel(const LagModel &model);

    void EdNChange();
    void EdNKeyPress();
    void EdNumExit(QObject *Sender);
    void EdDenExit(QObject *Sender);
    void EdDelayExit(QObject *Sender);

    void DrawPolynomial(QPainter &canvas, int &x, int y, const Polynomial &polynomial) const;
    // Where the fraction may be drawn: below the plant's box, left of "Tracés", above the
    // buttons; and how it is set there.
    QRect FractionArea() const;
    FractionLayout LayOutFraction() const;

    // Exercise files. "Ouvrir une configuration…" (Ctrl+O) and "Enregistrer la configuration…"
    // (Ctrl+S), in the context menu of the window's free area.
    QAction *ActOpen, *ActSave;
    void OpenExerciseCommand();
    void SaveExerciseCommand();
    // Reads and checks the whole file, then takes every value from it and runs once; a file
    // refused is said so and changes nothing. A drop of one ".pid" file and the command line
    // open it the same way.
    bool OpenExercise(const QString &path);
    // Refuses, and says why, a state that would not read back, or a file it could not write.
    bool SaveExercise(const QString &path);
    // The model, the plot boxes and the options as a file holds them.
    Exercise CurrentExercise() const;
    // From an exercise that hides its plant: the plant's boxes show "masqué" and no text shows
    // it, until a plant typed in one of them takes its place, the hidden one gone.
    bool PlantHidden() const { return plantHidden_; }

    // The model.
    double Tmax = 30.0;
    double dt = 0.01;
    BoundedParameter K, wi, wd;
    double N = 0.0;
    Polynomial numerator, denominator;
    double delay = 0.0; // τ of the plant's e^(−τ·s), s
    LaplaceSymbol symbol = LaplaceSymbol::s;

signals:
    // At the start of every run, whatever starts it (tests and benchmarks count them).
    void runStarted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A parameter with its controls, found by comparing a sender with them.
    struct ParameterRow {
        QScrollBar *slider;
        QLineEdit *lowerEdit;
        QLineEdit *valueEdit;
        QLineEdit *upperEdit;
        BoundedParameter *parameter;
    };
    using ExitHandler = void (TForm1::*)(QObject *);

    void NameControls();
    void SetUpConnections();
    void ReadStartValues();

    template <class Control> ParameterRow *RowOf(QObject *sender, Control *ParameterRow::*column);
    ExitHandler ExitHandlerOf(QObject *box) const;
    bool ReadTypedNumber(QLineEdit *box, double &number);
    void PlaceSlider(const ParameterRow &row);
    bool ReadN();
    void PlantEntry(QLineEdit *box, Polynomial &target);
    // What the run simulates beyond the linear step: the window's settings with the options'
    // set point, since a ramp or a parabola runs the loop-level simulation as they do.
    LoopRealism RunRealism() const;
    // The step chart's runs of the plant alone, which the work bound counts.
    int PlantRunsShown() const;
    // Every run of the settings and the plant, with the plant's own response when `plantAlone`,
    // against the work bound.
    std::optional<QString> LoopWorkFault(bool plantAlone) const;
    // A plant box left while the plant is hidden: false when it still shows "masqué" or its text
    // is refused, the hidden plant kept; otherwise the hidden plant is dropped for 1 and no delay
    // and the typed text goes on as any other.
    bool LeaveHiddenPlant(QLineEdit *box);
    void SetPlantHidden(bool hidden);
    void ShowEffectiveCorrector();
    PlotSelection Plots() const;
    void FormPaint(QPainter &canvas);
    void DrawPieces(QPainter &canvas, int &x, int y, const std::vector<FormulaPiece> &pieces) const;
    // "·e^(−τ·s)" after the fraction, on its bar's height, when the plant has a delay.
    std::vector<FormulaPiece> DelayFactor() const;
    void FormClose();
    void Refuse(QLineEdit *box, const QString &message);
    void ApplyExercise(const Exercise &exercise);
    // The requirements' regions on the charts, while the checklist's box is ticked.
    void ShowRequirementRegions();
    bool DropEvent(QEvent *event);
    // A slider or a chart dragged by the mouse moves hundreds of times a second, the screen shows
    // one picture a frame: a move within a frame of the last run waits for the frame's end, and
    // the run then takes the latest value. The release runs what still waits.
    void RunAtFrame();
    void RunWaitingFrame();
    qint64 FramePeriodNs() const;

    template <class F> void Guarded(F &&handler);
    // A chart dragged: its values taken as typed, their one run at the frame.
    template <class F> void Dragged(F &&handler);

    std::unique_ptr<Ui::TForm1> ui;
    AppWindows windows_;
    std::array<ParameterRow, 3> rows_;
    bool placingSlider_ = false; // the slider only shows a value set elsewhere
    QElapsedTimer lastRun_;      // from the start of the last run
    QTimer *frameRun_;           // the end of the frame a dragged slider's run waits for
    bool chartDrag_ = false;     // a chart's drag types the values, their run waits for the frame
    bool chartDragRun_ = false;  // and one of them asked for it
    StalePressFilter *stalePress_;
    std::shared_ptr<TrialRun> trial_; // while a file opens: its trial's step response
    // The texts last read into the plant polynomials, as they stood in their boxes.
    QString numeratorText_, denominatorText_;
    QString exercisePath_; // the last opened or saved, proposed by the file dialogs
    int refusals_ = 0;     // entries refused so far, each with its message
    bool plantHidden_ = false;
};
