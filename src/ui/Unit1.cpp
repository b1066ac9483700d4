#include "Unit1.h"

#include "Delay.h"
#include "ui_Unit1.h"

#include "AidSettings.h"
#include "Analysis.h"
#include "Errors.h"
#include "Messages.h"
#include "NumberText.h"
#include "RunResult.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unitnyquist.h"
#include "Unitoptions.h"
#include "Unitpoles.h"
#include "Unitrealism.h"
#include "Unitrequirements.h"
#include "charts/AidNumbers.h"
#include "charts/ChartSeries.h"
#include "files/FileCommands.h"
#include "files/InputRules.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {
// Every fifth click on the blank label opens the pastime window, however often it was closed.
int lbNopClicks = 0;

const QColor pureBlue(0, 0, 255);

// Focus moving to another control of this window. A focus loss because another window became
// active (our own message boxes included) is not an exit, nor is the focus we give back
// ourselves after refusing an entry: treating either as one would loop.
bool IsExit(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
}

bool IsEnter(const QKeyEvent *key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Keys that type a character (Backspace and Enter included); Tab moves the focus instead.
bool TypesACharacter(const QKeyEvent *key) {
    return !key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab;
}

QPixmap FormulaPicture(const QString &resource, qreal ratio) {
    const QSize size(225, 68);
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QSvgRenderer(resource).render(&painter, QRectF(QPointF(0, 0), size));
    return picture;
}

// Draws `text` with its top-left corner at (x, y); returns its width.
int DrawTextAt(QPainter &canvas, int x, int y, const QString &text) {
    const QFontMetrics metrics = canvas.fontMetrics();
    canvas.drawText(x, y + metrics.ascent(), text);
    return metrics.horizontalAdvance(text);
}

// The one local ".pid" file a drag carries, or nothing.
QString DroppedExercise(const QMimeData *mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return QFileInfo(path).suffix().compare(QStringLiteral("pid"), Qt::CaseInsensitive) == 0
               ? path
               : QString();
}

// A file holds numbers with a decimal point; the boxes, with the user's separator.
QString FileNumberText(const QString &box) {
    QString text = box;
    return text.replace(QLatin1Char(LocaleDecimalSeparator()), QLatin1Char('.'));
}

QString BoxNumberText(const QString &file) {
    QString text = file;
    return text.replace(QLatin1Char('.'), QLatin1Char(LocaleDecimalSeparator()));
}

const QString exerciseFilter = QStringLiteral("Exercices PID (*.pid)");

// value = lower + p·0.001·(upper − lower), in extended precision.
double ValueAt(const BoundedParameter &p, int position) {
    const long double lower = p.lower;
    return double(lower + position * 0.001L * ((long double)p.upper - lower));
}

// trunc((value − lower)/(upper − lower)·1000); the bounds handlers keep lower < upper.
int PositionOf(const BoundedParameter &p) {
    const long double lower = p.lower;
    const long double share = ((long double)p.value - lower) / ((long double)p.upper - lower);
    return std::clamp(int(share * 1000), 0, 1000);
}

// A value that a slider position gives back exactly (one saved from a drag) shows at that
// position: truncation could put it one step below.
int GridPositionOf(const BoundedParameter &p) {
    const int below = PositionOf(p);
    return below < 1000 && ValueAt(p, below + 1) == p.value ? below + 1 : below;
}

// The smallest of 1, 2, 5 times a power of ten that is at least `v` (> 0).
double RoundUp125(double v) {
    const double decade = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * decade >= v)
            return m * decade;
    return 10.0 * decade;
}

// Four significant digits: a starting point, not a result to the last digit.
double RoundSignificant(double v, int digits) {
    if (v == 0.0 || !std::isfinite(v))
        return v;
    // Through the decimal text: the double nearest that decimal, which its box then shows as it.
    return ToDoubleC(QString::number(v, 'e', digits - 1));
}
} // namespace

// Drops the mouse press (or wheel turn) that moved the focus out of a box, when it must not
// reach the control it was meant for:
// - the box refused its text and took the focus back: the click would move a slider, press
//   a button or tick a box while the box shows a value that is not the one in use;
// - the exit handler outlasted the click (a message box took the release): delivered late, the
//   press would leave the clicked button down, or tick a box, although the user's click ended
//   on the message box.
class StalePressFilter : public QObject {
public:
    using QObject::QObject;

    void DropNextPress(bool wheelToo) {
        wheelToo_ = wheelToo;
        qApp->installEventFilter(this);
        // The press comes right after its focus change, or not at all.
        QTimer::singleShot(0, this, [this] { qApp->removeEventFilter(this); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            !(wheelToo_ && type == QEvent::Wheel))
            return false;
        qApp->removeEventFilter(this);
        return true;
    }

private:
    bool wheelToo_ = false;
};

QString FormatSignedG(double c) {
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, c, std::chars_format::general, 6).ptr;
    QString out = QString::fromLatin1(text, end - text).toUpper();
    if (!out.startsWith(QLatin1Char('-')))
        out.prepend(QLatin1Char('+'));
    return out;
}

std::vector<FormulaPiece> PolynomialPieces(const Polynomial &p, QChar letter) {
    using Kind = FormulaPiece::Kind;
    std::vector<FormulaPiece> pieces;
    for (int i = p.count - 1; i >= 0; --i) {
        const double c = p[i];
        if (i > 0 && c == 0.0)
            continue;
        if (i > 0 && c == 1.0) {
            pieces.push_back({Kind::Text, QStringLiteral("+")});
        } else {
            pieces.push_back({Kind::Text, FormatSignedG(c)});
            if (i == 0)
                continue;
            pieces.push_back({Kind::RaisedDot, QStringLiteral(".")});
        }
        pieces.push_back({Kind::Text, QString(letter)});
        if (i >= 2)
            pieces.push_back({Kind::Exponent, QString::number(i)});
    }
    return pieces;
}

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm1>()), stalePress_(new StalePressFilter(this)) {
    ui->setupUi(this);
    NameControls();
    setFixedSize(366, 574);
    move(175, 137);
    QFont at = Label8->font();
    at.setPixelSize(19);
    Label8->setFont(at);
    PIDs->setPixmap(FormulaPicture(QStringLiteral(":/PIDs.svg"), devicePixelRatioF()));
    PIDp->setPixmap(FormulaPicture(QStringLiteral(":/PIDp.svg"), devicePixelRatioF()));
    // A plant box holds any list the program reads (the longest it runs is refused with a
    // message on entry), never cut to the toolkit's default of 32 767 characters.
    for (QLineEdit *box : {EdNum, EdDen})
        box->setMaxLength(std::numeric_limits<int>::max());
    rows_ = {{{ScrollBarK, EdKmin, EdK, EdKmax, &K},
              {ScrollBarI, EdImin, EdI, EdImax, &wi},
              {ScrollBarD, EdDmin, EdD, EdDmax, &wd}}};

    SetUpConnections();
    ReadStartValues();
    ScrollBarK->setFocus(); // the first control of the tab order, once the window is active
}

TForm1::~TForm1() = default;

namespace {
// The formula display's terms on one line: exponents raised, the leading "+" left out.
QString PolynomialLine(const Polynomial &p, QChar letter) {
    static const QString raised = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    QString out;
    for (const FormulaPiece &piece : PolynomialPieces(p, letter)) {
        switch (piece.kind) {
        case FormulaPiece::Kind::Text:
            out += piece.text;
            break;
        case FormulaPiece::Kind::RaisedDot:
            out += QStringLiteral("·");
            break;
        case FormulaPiece::Kind::Exponent:
            for (QChar digit : piece.text)
                out += raised.at(digit.digitValue());
            break;
        }
    }
    if (out.startsWith(QLatin1Char('+')))
        out.remove(0, 1);
    return out;
}
} // namespace

QString TForm1::LoopText() const {
    const QChar letter = QLatin1Char(char(symbol));
    if (plantHidden_)
        return Texts::hiddenLoopPlant.arg(letter) +
               QStringLiteral("   K = %1   ωi = %2   ωd = %3   N = %4")
                   .arg(FormatGeneral(K.value), FormatGeneral(wi.value), FormatGeneral(wd.value),
                        FormatGeneral(N));
    const auto factor = [letter](const Polynomial &p) {
        const QString line = PolynomialLine(p, letter);
        return p.count > 1 ? QStringLiteral("(%1)").arg(line) : line;
    };
    const QString plant = QStringLiteral("%1 / %2").arg(factor(numerator), factor(denominator));
    return QStringLiteral("G(%1) = %2   K = %3   ωi = %4   ωd = %5   N = %6")
        .arg(letter)
        .arg(delay > 0.0 ? QStringLiteral("%1 · e^(−%2·%3)")
                               .arg(plant, FormatGeneral(delay), QString(letter))
                         : plant,
             FormatGeneral(K.value), FormatGeneral(wi.value), FormatGeneral(wd.value),
             FormatGeneral(N));
}

QString TForm1::SettingsText() const {
    return QStringLiteral("K = %1, ωi = %2, ωd = %3, N = %4")
        .arg(FormatGeneral(K.value), FormatGeneral(wi.value), FormatGeneral(wd.value),
             FormatGeneral(N));
}

void TForm1::NameControls() {
    Label3 = ui->Label3;
    LbNop = ui->LbNop;
    Label8 = ui->Label8;
    PIDs = ui->PIDs;
    PIDp = ui->PIDp;
    BtOpt = ui->BtOpt;
    BtRealism = ui->BtRealism;
    GroupBox1 = ui->GroupBox1;
    GroupBox2 = ui->GroupBox2;
    GroupBox3 = ui->GroupBox3;
    GroupBox4 = ui->GroupBox4;
    GroupBox5 = ui->GroupBox5;
    ScrollBarK = ui->ScrollBarK;
    ScrollBarI = ui->ScrollBarI;
    ScrollBarD = ui->ScrollBarD;
    EdKmin = ui->EdKmin;
    EdK = ui->EdK;
    EdKmax = ui->EdKmax;
    EdImin = ui->EdImin;
    EdI = ui->EdI;
    EdImax = ui->EdImax;
    EdDmin = ui->EdDmin;
    EdD = ui->EdD;
    EdDmax = ui->EdDmax;
    Label7 = ui->Label7;
    EdN = ui->EdN;
    LbEffectiveCorrector = ui->LbEffectiveCorrector;
    LbEffectiveCorrector->setVisible(false);
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    EdNum = ui->EdNum;
    EdDen = ui->EdDen;
    LbDelay = ui->LbDelay;
    EdDelay = ui->EdDelay;
    CBY = ui->CBY;
    CBU = ui->CBU;
    CBE = ui->CBE;
    CbBode = ui->CbBode;
    CbBlack = ui->CbBlack;
    CbPoles = ui->CbPoles;
    CbNyquist = ui->CbNyquist;
    CbRequirements = ui->CbRequirements;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
}

void TForm1::SetWindows(const AppWindows &windows) {
    windows_ = windows;
    // A run shows these while the user types or drags here: the keyboard stays in this window.
    for (QWidget *result :
         {static_cast<QWidget *>(windows.Form2), static_cast<QWidget *>(windows.Form3),
          static_cast<QWidget *>(windows.Form5), static_cast<QWidget *>(windows.FormPoles),
          static_cast<QWidget *>(windows.FormNyquist)})
        result->setAttribute(Qt::WA_ShowWithoutActivating);
    connect(windows.FormPoles, &TFormPoles::gainPicked, this,
            [this](double gain) { Guarded([&] { ChartGainPicked(gain); }); });
    connect(windows.FormPoles, &TFormPoles::gainDragged, this,
            [this](double gain) { Dragged([&] { ChartGainPicked(gain); }); });
    connect(windows.FormPoles, &TFormPoles::zerosDragged, this,
            [this](double i, double d) { Dragged([&] { PoleMapZerosDragged(i, d); }); });
    connect(windows.Form5, &TForm5::gainDragged, this,
            [this](double gain) { Dragged([&] { ChartGainPicked(gain); }); });
    connect(windows.FormPoles, &TFormPoles::dragEnded, this,
            [this] { Guarded([this] { RunWaitingFrame(); }); });
    connect(windows.Form5, &TForm5::dragEnded, this,
            [this] { Guarded([this] { RunWaitingFrame(); }); });
    connect(windows.Form5, &TForm5::asymptotesToggled, this,
            [this] { Guarded([this] { Button2Click(); }); });
    windows.Form2->plantAloneGuard = [this] { return LoopWorkFault(true); };
    connect(windows.Form2, &TForm2::plantViewChanged, this,
            [this] { Guarded([this] { Button2Click(); }); });
    connect(windows.Form2, &TForm2::modelProposed, this,
            [this](const LagModel &m) { Guarded([&] { ProposeModel(m); }); });
    connect(windows.FormPoles, &TFormPoles::zieglerNicholsRequested, this,
            [this] { Guarded([this] { PoleMapZieglerNichols(); }); });
    BtRealism->setEnabled(windows.FormRealism != nullptr);
    if (TFormRealism *realism = windows.FormRealism)
        connect(realism, &TFormRealism::changed, this,
                [this] { Guarded([this] { Button2Click(); }); });
    CbRequirements->setEnabled(windows.FormRequirements != nullptr);
    if (TFormRequirements *checklist = windows.FormRequirements) {
        checklist->setAttribute(Qt::WA_ShowWithoutActivating);
        connect(checklist, &TFormRequirements::requirementsChanged, this,
                [this] { ShowRequirementRegions(); });
        connect(CbRequirements, &QCheckBox::clicked, this, [this] { ShowRequirementRegions(); });
    }
}

void TForm1::SetUpConnections() {
    frameRun_ = new QTimer(this);
    frameRun_->setSingleShot(true);
    frameRun_->setTimerType(Qt::PreciseTimer);
    connect(frameRun_, &QTimer::timeout, this, [this] { Guarded([this] { Button2Click(); }); });
    for (QScrollBar *slider : {ScrollBarK, ScrollBarI, ScrollBarD}) {
        connect(slider, &QScrollBar::valueChanged, this,
                [this, slider] { Guarded([&] { ScrollBarKChange(slider); }); });
        connect(slider, &QScrollBar::sliderReleased, this,
                [this] { Guarded([this] { RunWaitingFrame(); }); });
    }
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    for (QCheckBox *box : {CBY, CBU, CBE, CbBlack, CbBode, CbPoles, CbNyquist, CbRequirements})
        connect(box, &QCheckBox::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BtOpt, &QPushButton::clicked, this, [this] { Guarded([this] { BtOptClick(); }); });
    connect(BtRealism, &QPushButton::clicked, this, [this] { BtRealismClick(); });
    connect(EdN, &QLineEdit::textChanged, this, [this] { Guarded([this] { EdNChange(); }); });

    for (const ParameterRow &row : rows_)
        for (QLineEdit *box : {row.lowerEdit, row.valueEdit, row.upperEdit})
            box->installEventFilter(this);
    for (QWidget *watched : std::initializer_list<QWidget *>{
             EdN, EdNum, EdDen, EdDelay, Label3, Label8, LbNop, ScrollBarK, ScrollBarI, ScrollBarD})
        watched->installEventFilter(this);

    ActOpen = new QAction(QStringLiteral("Ouvrir une configuration…"), this);
    ActOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ActSave = new QAction(QStringLiteral("Enregistrer la configuration…"), this);
    ActSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    for (QAction *action : {ActOpen, ActSave}) {
        action->setShortcutVisibleInContextMenu(true);
        addAction(action); // the shortcuts work wherever the focus is in this window
    }
    // "@" by its key too: F1 opens the information window from anywhere in this one.
    auto *information = new QAction(this);
    information->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(information);
    connect(information, &QAction::triggered, this, [this] { Label8Click(); });
    connect(ActOpen, &QAction::triggered, this, [this] { OpenExerciseCommand(); });
    connect(ActSave, &QAction::triggered, this, [this] { SaveExerciseCommand(); });
    setAcceptDrops(true);
}

void TForm1::ReadStartValues() {
    // The texts of the layout, whatever the user's decimal separator.
    K.lower = ToDoubleC(EdKmin->text());
    K.upper = ToDoubleC(EdKmax->text());
    K.value = ToDoubleC(EdK->text());
    wi.value = ToDoubleC(EdI->text());
    wi.lower = ToDoubleC(EdImin->text());
    wi.upper = ToDoubleC(EdImax->text());
    wd.value = ToDoubleC(EdD->text());
    wd.lower = ToDoubleC(EdDmin->text());
    wd.upper = ToDoubleC(EdDmax->text());
    N = ToDoubleC(EdN->text());
    delay = ToDoubleC(EdDelay->text());
    K.syncText = wi.syncText = wd.syncText = true;

    numeratorText_ = EdNum->text();
    denominatorText_ = EdDen->text();
    const QByteArray num = To8Bit(EdNum->text());
    const QByteArray den = To8Bit(EdDen->text());
    ReadCoefficients(std::string_view(num.constData(), std::size_t(num.size())),
                     LocaleDecimalSeparator(), numerator);
    ReadCoefficients(std::string_view(den.constData(), std::size_t(den.size())),
                     LocaleDecimalSeparator(), denominator);

    symbol = LaplaceSymbol::s;
    PIDs->show();
    PIDp->hide();
}

template <class F> void TForm1::Guarded(F &&handler) {
    // Nothing may leave a Qt event handler by an exception: it ends here, shown to the user.
    try {
        handler();
    } catch (const std::exception &error) {
        ShowException(this, error);
    }
}

template <class F> void TForm1::Dragged(F &&handler) {
    Guarded([&] {
        const QScopedValueRollback dragging(chartDrag_, true);
        chartDragRun_ = false;
        handler();
        if (chartDragRun_)
            RunAtFrame();
    });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (DropEvent(event))
        return true; // an exercise dropped on a box opens, as anywhere on the window
    switch (event->type()) {
    case QEvent::FocusIn:
        // The style draws no focus on a scroll bar: a tinted trough shows where the keys go.
        if (auto *slider = qobject_cast<QScrollBar *>(watched)) {
            QPalette tinted = slider->palette();
            tinted.setColor(QPalette::Button, tinted.color(QPalette::Highlight).lighter(185));
            slider->setPalette(tinted);
        } else if (watched == Label3 || watched == Label8) { // nor on a label: tinted too
            auto *label = static_cast<QLabel *>(watched);
            QPalette tinted = label->palette();
            tinted.setColor(QPalette::Window, tinted.color(QPalette::Highlight).lighter(185));
            label->setPalette(tinted);
            label->setAutoFillBackground(true);
        }
        break;
    case QEvent::FocusOut: {
        if (auto *slider = qobject_cast<QScrollBar *>(watched))
            slider->setPalette(QPalette());
        if (watched == Label3 || watched == Label8) {
            auto *label = static_cast<QLabel *>(watched);
            label->setAutoFillBackground(false);
            label->setPalette(QPalette());
        }
        const ExitHandler exit = ExitHandlerOf(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (!exit || !IsExit(reason))
            break;
        // The box finishes losing the focus first, since the handler may give it straight back.
        watched->event(event);
        Guarded([&] { (this->*exit)(watched); });
        if (reason == Qt::MouseFocusReason) {
            const bool refused = QApplication::focusWidget() == watched;
            if (refused || QGuiApplication::mouseButtons() == Qt::NoButton)
                stalePress_->DropNextPress(refused);
        }
        return true;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The two labels reached by Tab answer the keys of a button.
        if ((watched == Label3 || watched == Label8) &&
            (IsEnter(key) || key->key() == Qt::Key_Space) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            if (watched == Label3)
                Label3Click();
            else
                Label8Click();
            return true;
        }
        if (watched == EdN) {
            if (TypesACharacter(key))
                Guarded([this] { EdNKeyPress(); });
        } else if (IsEnter(key)) {
            if (const ExitHandler exit = ExitHandlerOf(watched))
                Guarded([&] { (this->*exit)(watched); });
        }
        break; // the key goes on to the box
    }
    case QEvent::MouseButtonRelease: {
        // A click on a label: released over the label it was pressed on.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const auto released = [&](QLabel *label) {
            return watched == label && mouse->button() == Qt::LeftButton &&
                   label->rect().contains(mouse->position().toPoint());
        };
        if (released(Label3))
            Label3Click();
        else if (released(Label8))
            Label8Click();
        else if (released(LbNop))
            LbNopClick();
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

TForm1::ExitHandler TForm1::ExitHandlerOf(QObject *box) const {
    for (const ParameterRow &row : rows_) {
        if (box == row.valueEdit)
            return &TForm1::EdKExit;
        if (box == row.lowerEdit)
            return &TForm1::EdKminExit;
        if (box == row.upperEdit)
            return &TForm1::EdKmaxExit;
    }
    if (box == EdNum)
        return &TForm1::EdNumExit;
    if (box == EdDen)
        return &TForm1::EdDenExit;
    if (box == EdDelay)
        return &TForm1::EdDelayExit;
    return nullptr;
}

template <class Control>
TForm1::ParameterRow *TForm1::RowOf(QObject *sender, Control *ParameterRow::*column) {
    for (ParameterRow &row : rows_)
        if (row.*column == sender)
            return &row;
    return nullptr;
}

// ---- The simulation run --------------------------------------------------------------------

// The form's limit at ωd = 0 is K·(1 + N + ωi/s), not a corrector without derivative: a
// student dragging ωd to its bound 0 must see it.
void TForm1::ShowEffectiveCorrector() {
    const bool gainN = wd.value == 0.0 && N != 0.0;
    if (gainN)
        LbEffectiveCorrector->setText(EffectiveCorrectorText(QLatin1Char(char(symbol))));
    LbEffectiveCorrector->setVisible(gainN);
}

void TForm1::Button2Click() {
    frameRun_->stop(); // whatever waited for the frame runs now
    lastRun_.start();
    emit runStarted();
    ShowEffectiveCorrector();
    const SimulationSettings &settings = windows_.FormOptions->Settings();
    const PlotSelection plots = Plots();
    RunRequest request;
    RunInput &in = request.run;
    in.K = K.value;
    in.wi = wi.value;
    in.wd = wd.value;
    in.N = N;
    in.Gn = &numerator;
    in.Gd = &denominator;
    in.delay = delay;
    in.timeWanted = plots.step();
    in.frequencyWanted = plots.frequency();
    in.settings = settings;
    if (TFormRealism *realism = windows_.FormRealism) {
        realism->SetRunContext(settings.Tmax, settings.dt, denominator.count, PlantRunsShown());
        realism->ShowAutomaticTracking(AutomaticTrackingTime(wi.value, wd.value, N));
    }
    in.realism = RunRealism();
    request.Kmin = K.lower;
    request.Kmax = K.upper;
    request.nyquist = plots.Nyquist;
    request.asymptotes =
        plots.Bode && windows_.Form5->AsymptotesAction->isChecked() && !plantHidden_;
    request.hiddenPlant = plantHidden_;
    request.plantAlone = windows_.Form2->PlantAloneAction->isChecked();
    request.identify = windows_.Form2->Identification();
    request.previous = windows_.Form2->PlantShown();
    std::optional<KnownStep> known;
    if (trial_) { // the step response just computed, not computed again
        known =
            KnownStep{std::move(trial_->loop), trial_->Tmax, trial_->dt, std::move(trial_->time)};
        request.known = &*known;
        trial_.reset();
    }
    // At high degree the aids' solves cost as much as the simulation, and a new locus more: they
    // go on beside it.
    const DelayedPlant plant = WithPade(numerator, denominator, delay);
    const LocusInput locus =
        MakeLocusInput(plant.Gn, plant.Gd, wi.value, wd.value, N, K.lower, K.upper);
    const bool newLocus = plots.Poles && !windows_.FormPoles->ShowsLocusOf(locus);
    const SolvesAhead ahead = SolveAnalysisAhead(in, newLocus ? &locus : nullptr);
    const LocusAhead locusAhead = newLocus ? ComputeRootLocusAhead(locus) : LocusAhead();
    const auto result = std::make_shared<const RunResult>(RunAndAnalyse(request));
    if (result->output.timeRan) {
        Tmax = settings.Tmax;
        dt = settings.dt;
    }
    // In the run's order: the step response's window, then the two frequency windows out
    // before either draws (the second coming out may tile the first), the pole map; then, unless
    // an error stopped the run, which windows stay out.
    const AidSettings &aids = windows_.FormOptions->Aids();
    windows_.Form2->OpenFor(*result, plots);
    windows_.Form2->ShowResult(result, plots, aids);
    windows_.Form3->OpenFor(*result, plots);
    windows_.Form5->OpenFor(*result, plots);
    windows_.FormNyquist->OpenFor(*result, plots);
    windows_.Form3->ShowResult(result, plots, aids);
    windows_.Form5->ShowResult(result, plots, aids);
    windows_.FormNyquist->ShowResult(result, plots, aids);
    windows_.FormPoles->ShowResult(result, plots, aids);
    if (TFormRequirements *checklist = windows_.FormRequirements)
        checklist->ShowResult(result);
    if (result->fault)
        throw FloatError(result->fault->kind);
    windows_.Form2->ShowOrHide(plots);
    windows_.Form3->ShowOrHide(plots);
    windows_.Form5->ShowOrHide(plots);
    windows_.FormPoles->ShowOrHide(plots);
    windows_.FormNyquist->ShowOrHide(plots);
    if (TFormRequirements *checklist = windows_.FormRequirements)
        checklist->ShowOrHide(CbRequirements->isChecked());
}

PlotSelection TForm1::Plots() const {
    return {CBY->isChecked(),     CBU->isChecked(),     CBE->isChecked(),      CbBode->isChecked(),
            CbBlack->isChecked(), CbPoles->isChecked(), CbNyquist->isChecked()};
}

void TForm1::ChartGainPicked(double gain) {
    // As precise as the slider: a thousandth of the bounds' span, to a round decimal.
    const double step = std::pow(10.0, std::floor(std::log10((K.upper - K.lower) / 1000.0)));
    const double picked = std::clamp(std::round(gain / step) * step, K.lower, K.upper);
    EdK->setText(FormatFifteenDigits(picked)); // read back as that decimal
    EdKExit(EdK);
}

void TForm1::PoleMapZerosDragged(double integral, double derivative) {
    // Each as typed in its box, to the slider's step: its bounds and refusals apply, and a
    // refused ωi leaves ωd as it was.
    const auto type = [this](QLineEdit *box, const BoundedParameter &p, double v) {
        const double step = std::pow(10.0, std::floor(std::log10((p.upper - p.lower) / 1000.0)));
        const double rounded = std::isfinite(step) && step > 0 ? std::round(v / step) * step : v;
        // Read back from fifteen digits: the same value to that precision.
        const auto same = [&] {
            return std::fabs(p.value - rounded) <= 1e-12 * std::fabs(rounded);
        };
        if (same())
            return true;
        box->setText(FormatFifteenDigits(rounded));
        EdKExit(box);
        return same();
    };
    if (type(EdI, wi, integral))
        type(EdD, wd, derivative);
}

void TForm1::ProposeModel(const LagModel &model) {
    // (1 + T·s)^n by the binomial rule, highest power first.
    QStringList den;
    for (int j = model.n; j >= 0; --j) {
        double binomial = 1;
        for (int i = 1; i <= j; ++i)
            binomial = binomial * (model.n - j + i) / i;
        den << FormatFifteenDigits(binomial * std::pow(model.T, j));
    }
    // A delay too short to compute is none: the box would refuse it after the rest was taken.
    const double delayed = model.tau < Texts::minDelay ? 0.0 : model.tau;
    const QString num = FormatFifteenDigits(model.k), tau = FormatFifteenDigits(delayed);
    if (!AskOkCancel(windows_.Form2, Texts::proposeModelTitle,
                     Texts::proposeModel.arg(num, den.join(u';'), tau) +
                         (plantHidden_ ? Texts::hiddenProposeModel : QString())))
        return;
    EdDen->setText(den.join(u';'));
    EdDenExit(EdDen);
    EdNum->setText(num);
    EdNumExit(EdNum);
    EdDelay->setText(tau);
    EdDelayExit(EdDelay);
}

void TForm1::PoleMapZieglerNichols() {
    if (!PlantIsRunnable(numerator, denominator))
        return;
    const ZieglerNicholsTuning z = ZieglerNichols(
        Coefficients(numerator.data(), numerator.data() + numerator.count),
        Coefficients(denominator.data(), denominator.data() + denominator.count), delay);
    if (!z.found) {
        ShowInformation(windows_.FormPoles, Texts::zieglerNicholsTitle, Texts::noUltimateGain);
        return;
    }
    struct Setting {
        ParameterRow &row;
        QString name;
        double value, lower = 0.0, upper = 0.0;
    };
    Setting settings[] = {{rows_[0], QStringLiteral("K"), RoundSignificant(z.K, 4)},
                          {rows_[1], QStringLiteral("ωi"), RoundSignificant(z.wi, 4)},
                          {rows_[2], QStringLiteral("ωd"), RoundSignificant(z.wd, 4)}};
    QStringList widened;
    for (Setting &s : settings) {
        const BoundedParameter &p = *s.row.parameter;
        s.lower = p.lower, s.upper = p.upper;
        // Room around the value, so that the slider can still move it both ways.
        if (s.value > p.upper)
            s.upper = RoundUp125(1.5 * s.value);
        if (s.value < p.lower)
            s.lower = s.value >= 0.0 ? 0.0 : -RoundUp125(-1.5 * s.value);
        if (s.lower != p.lower)
            widened << WidenedBoundText(s.name, false, FormatGeneral(p.lower),
                                        FormatGeneral(s.lower));
        if (s.upper != p.upper)
            widened << WidenedBoundText(s.name, true, FormatGeneral(p.upper),
                                        FormatGeneral(s.upper));
    }
    const QString text =
        ZieglerNicholsText(AidNumber(z.Ku), AidNumber(z.wu), FormatGeneral(settings[0].value),
                           FormatGeneral(settings[1].value), FormatGeneral(settings[2].value),
                           AidNumber(N), N == 0.0, N == 0.0 && wi.value == 0.0, widened);
    if (!AskOkCancel(windows_.FormPoles, Texts::zieglerNicholsTitle, text))
        return;
    for (const Setting &s : settings) {
        BoundedParameter &p = *s.row.parameter;
        if (s.lower != p.lower)
            s.row.lowerEdit->setText(FormatGeneral(s.lower));
        if (s.upper != p.upper)
            s.row.upperEdit->setText(FormatGeneral(s.upper));
        p.lower = s.lower, p.upper = s.upper, p.value = s.value;
        s.row.valueEdit->setText(FormatGeneral(p.value));
        PlaceSlider(s.row);
        p.syncText = true;
    }
    Button2Click();
}

// ---- Commands ------------------------------------------------------------------------------

void TForm1::Button1Click() {
    close();
}

void TForm1::BtOptClick() {
    windows_.FormOptions->SetDenominatorCount(denominator.count);
    windows_.FormOptions->SetPlantRuns(PlantRunsShown());
    if (windows_.FormRealism)
        windows_.FormOptions->SetRealism(windows_.FormRealism->Realism());
    windows_.FormOptions->exec(); // OK or Cancel, the run follows
    Button2Click();
}

void TForm1::Label3Click() {
    symbol = symbol == LaplaceSymbol::s ? LaplaceSymbol::p : LaplaceSymbol::s;
    PIDs->setVisible(symbol == LaplaceSymbol::s);
    PIDp->setVisible(symbol == LaplaceSymbol::p);
    ShowEffectiveCorrector();
    update();
}

void TForm1::Label8Click() {
    windows_.Form4->setVisible(true);
}

void TForm1::LbNopClick() {
    if (++lbNopClicks < 5)
        return;
    lbNopClicks = 0;
    TForm6 &pastime = *windows_.Form6;
    pastime.show();
    pastime.raise();
    pastime.activateWindow();
}

void TForm1::closeEvent(QCloseEvent *event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TForm1::FormClose() {
    numerator = Polynomial();
    denominator = Polynomial();
}

// ---- Parameters ----------------------------------------------------------------------------

void TForm1::Refuse(QLineEdit *box, const QString &message) {
    ++refusals_;
    ShowError(this, message);
    box->setFocus();
}

bool TForm1::ReadTypedNumber(QLineEdit *box, double &number) {
    try {
        number = ToDouble(box->text());
        return true;
    } catch (const ConversionError &error) {
        ++refusals_;
        ShowException(this, error);
        box->setFocus();
        return false;
    }
}

void TForm1::PlaceSlider(const ParameterRow &row) {
    // The slider only shows the value set by the handler: its change notification must neither
    // move the value onto the slider grid nor rewrite the box nor run the simulation.
    const QScopedValueRollback lock(placingSlider_, true);
    row.slider->setValue(PositionOf(*row.parameter));
}

void TForm1::ScrollBarKChange(QObject *Sender) {
    if (placingSlider_)
        return;
    ParameterRow *row = RowOf(Sender, &ParameterRow::slider);
    if (!row)
        return;
    BoundedParameter &p = *row->parameter;
    p.value = ValueAt(p, row->slider->value());
    if (p.syncText)
        row->valueEdit->setText(FormatGeneral(p.value));
    p.syncText = true;
    if (row->slider->isSliderDown())
        RunAtFrame();
    else
        Button2Click();
}

qint64 TForm1::FramePeriodNs() const {
    const QScreen *shown = screen();
    const qreal hz = shown ? shown->refreshRate() : 0;
    return qint64(1e9 / (hz >= 24 && hz <= 480 ? hz : 60.0));
}

void TForm1::RunAtFrame() {
    if (frameRun_->isActive())
        return; // the frame's run takes this value too
    const qint64 left = lastRun_.isValid() ? FramePeriodNs() - lastRun_.nsecsElapsed() : 0;
    if (left <= 0)
        Button2Click();
    else
        frameRun_->start(int((left + 999999) / 1000000));
}

void TForm1::RunWaitingFrame() {
    if (frameRun_->isActive())
        Button2Click();
}

void TForm1::EdKExit(QObject *Sender) {
    ParameterRow *row = RowOf(Sender, &ParameterRow::valueEdit);
    if (!row) {
        Button2Click();
        return;
    }
    BoundedParameter &p = *row->parameter;
    double typed;
    if (!ReadTypedNumber(row->valueEdit, typed))
        return;
    if (typed < p.lower || typed > p.upper) {
        Refuse(row->valueEdit, Texts::outsideBounds);
        return;
    }
    p.syncText = false; // the box keeps what the user typed
    p.value = typed;
    PlaceSlider(*row);
    p.syncText = true;
    if (chartDrag_)
        chartDragRun_ = true;
    else
        Button2Click();
}

void TForm1::EdKminExit(QObject *Sender) {
    ParameterRow *row = RowOf(Sender, &ParameterRow::lowerEdit);
    if (!row) {
        Button2Click();
        return;
    }
    BoundedParameter &p = *row->parameter;
    double typed;
    if (!ReadTypedNumber(row->lowerEdit, typed))
        return;
    if (typed >= p.upper) {
        Refuse(row->lowerEdit, Texts::lowerAboveUpper);
        return;
    }
    p.lower = typed;
    p.syncText = false;
    if (p.value < p.lower) {
        p.value = p.lower;
        row->valueEdit->setText(FormatGeneral(p.value));
    }
    PlaceSlider(*row);
    p.syncText = true;
    Button2Click();
}

void TForm1::EdKmaxExit(QObject *Sender) {
    ParameterRow *row = RowOf(Sender, &ParameterRow::upperEdit);
    if (!row) {
        Button2Click();
        return;
    }
    BoundedParameter &p = *row->parameter;
    double typed;
    if (!ReadTypedNumber(row->upperEdit, typed))
        return;
    if (typed <= p.lower) {
        Refuse(row->upperEdit, Texts::upperBelowLower);
        return;
    }
    p.upper = typed;
    p.syncText = false;
    if (p.value > p.upper) {
        p.value = p.upper;
        row->valueEdit->setText(FormatGeneral(p.value));
    }
    PlaceSlider(*row);
    p.syncText = true;
    Button2Click();
}

bool TForm1::ReadN() {
    const QString text = EdN->text();
    if (text.trimmed().isEmpty()) {
        N = 0.0; // no derivative filter term
        return true;
    }
    try {
        N = ToDouble(text);
        return true;
    } catch (const ConversionError &error) {
        ShowException(this, error);
        EdN->setFocus();
        return false;
    }
}

void TForm1::EdNChange() {
    ReadN();
    ShowEffectiveCorrector();
}

void TForm1::EdNKeyPress() {
    // Before the key takes effect: the run sees the text as it stood.
    if (ReadN())
        Button2Click();
}

// ---- Plant entry and the formula -----------------------------------------------------------

void TForm1::EdNumExit(QObject *) {
    if (LeaveHiddenPlant(EdNum))
        PlantEntry(EdNum, numerator);
}

void TForm1::EdDenExit(QObject *) {
    if (LeaveHiddenPlant(EdDen))
        PlantEntry(EdDen, denominator);
}

void TForm1::EdDelayExit(QObject *) {
    if (!LeaveHiddenPlant(EdDelay))
        return;
    double typed;
    if (!ReadTypedNumber(EdDelay, typed))
        return;
    if (const auto fault = CheckDelay(typed)) {
        Refuse(EdDelay, *fault);
        return;
    }
    delay = typed;
    update();
    Button2Click();
}

int TForm1::PlantRunsShown() const {
    return PlantRuns(windows_.Form2->PlantAloneAction->isChecked(), plantHidden_);
}

std::optional<QString> TForm1::LoopWorkFault(bool plantAlone) const {
    const SimulationSettings &s = windows_.FormOptions->Settings();
    return CheckLoopWork(RunRealism(), PlantRuns(plantAlone, plantHidden_), s.Tmax, s.dt,
                         denominator.count);
}

LoopRealism TForm1::RunRealism() const {
    LoopRealism realism;
    if (windows_.FormRealism)
        realism = windows_.FormRealism->Realism();
    realism.setPoint = windows_.FormOptions->SetPointChoice();
    return realism;
}

bool TForm1::LeaveHiddenPlant(QLineEdit *box) {
    if (!plantHidden_)
        return true;
    if (box->text() == Texts::hiddenBox)
        return false;
    // A slip of the keyboard does not cost the exercise: only a text that reads replaces it.
    if (box == EdDelay) {
        double typed;
        if (!ReadTypedNumber(EdDelay, typed))
            return false;
        if (const auto fault = CheckDelay(typed)) {
            Refuse(EdDelay, *fault);
            return false;
        }
    } else {
        const QByteArray text = To8Bit(box->text());
        Polynomial typed;
        if (ReadCoefficients(std::string_view(text.constData(), std::size_t(text.size())),
                             LocaleDecimalSeparator(), typed) == 0) {
            Refuse(box, Texts::badPolynomial);
            return false;
        }
        if (box == EdNum && typed.count > 1) { // over the denominator of 1 that follows
            Refuse(box, Texts::numeratorDegree);
            return false;
        }
    }
    // Nothing of the hidden plant stays behind, in the model or in the boxes.
    const QString one = FormatGeneral(1.0);
    numerator = Polynomial();
    denominator = Polynomial();
    ReadCoefficients("1", '.', numerator);
    ReadCoefficients("1", '.', denominator);
    numeratorText_ = denominatorText_ = one;
    delay = 0.0;
    for (QLineEdit *other : {EdNum, EdDen, EdDelay})
        if (other != box)
            other->setText(other == EdDelay ? FormatGeneral(0.0) : one);
    SetPlantHidden(false);
    return true;
}

void TForm1::SetPlantHidden(bool hidden) {
    plantHidden_ = hidden;
    // The asymptotes' corners are the plant's poles and zeros, marked.
    windows_.Form5->AsymptotesAction->setEnabled(!hidden);
    windows_.Form5->AsymptotesAction->setToolTip(hidden ? Texts::hiddenNoAsymptotes : QString());
    update();
}

void TForm1::PlantEntry(QLineEdit *box, Polynomial &target) {
    (box == EdNum ? numeratorText_ : denominatorText_) = box->text();
    const QByteArray text = To8Bit(box->text());
    if (ReadCoefficients(std::string_view(text.constData(), std::size_t(text.size())),
                         LocaleDecimalSeparator(), target) == 0) {
        Refuse(box, Texts::badPolynomial);
        return;
    }
    // Counts, not true degrees: leading zeros count. The list read stays stored.
    if (denominator.count < numerator.count) {
        Refuse(box, Texts::numeratorDegree);
        return;
    }
    // Too heavy to run under the settings: refused as a list that does not read, so that no
    // later run takes it.
    const SimulationSettings &settings = windows_.FormOptions->Settings();
    if (const auto fault = CheckPlantWork(settings.Tmax, settings.dt, denominator.count)) {
        target = Polynomial();
        Refuse(box, *fault);
        return;
    }
    if (const auto fault = LoopWorkFault(windows_.Form2->PlantAloneAction->isChecked())) {
        target = Polynomial();
        Refuse(box, *fault);
        return;
    }
    update();
    Button2Click();
}

bool TForm1::event(QEvent *event) {
    // A fraction too long to show whole is given whole in a tip over it.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (!plantHidden_ && FractionArea().contains(help->pos()) && LayOutFraction().cut) {
            // Rich text, so that the tip wraps, between terms.
            const QChar letter = QLatin1Char(char(symbol));
            const auto terms = [letter](const Polynomial &p) {
                static const QRegularExpression sign(QStringLiteral("(?<!E)([+-])"));
                return PolynomialLine(p, letter).replace(sign, QStringLiteral(" \\1"));
            };
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p>%1</p><p>/</p><p>%2</p>")
                                   .arg(terms(numerator), terms(denominator)),
                               this, FractionArea());
            return true;
        }
    }
    return QWidget::event(event);
}

void TForm1::paintEvent(QPaintEvent *event) {
    // A slider move or a box's new text repaints under one control alone, where the formula
    // never shows: its text is not laid out again at every step of a drag.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    const auto underAChild = [&children](const QRect &dirty) {
        return std::any_of(children.begin(), children.end(), [&dirty](const QWidget *child) {
            return child->isVisible() && child->geometry().contains(dirty);
        });
    };
    if (std::all_of(event->region().begin(), event->region().end(), underAChild))
        return;
    QPainter canvas(this);
    FormPaint(canvas);
}

namespace {
// The smallest step the fraction takes before it wraps: its exponents stay legible.
constexpr int smallestFractionSize = 7;

QFont FractionFont(int pointSize) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(pointSize);
    return font;
}

// The width `pieces` take in `font`, as DrawPieces advances; counted up to `limit` only.
int PiecesWidth(const std::vector<FormulaPiece> &pieces, const QFont &font,
                const QPaintDevice *device, int limit = std::numeric_limits<int>::max()) {
    QFont small = font;
    small.setPointSize(3 * font.pointSize() / 4);
    const QFontMetrics normal(font, device), exponent(small, device);
    int width = 0;
    for (const FormulaPiece &piece : pieces) {
        if (width > limit)
            break;
        width += (piece.kind == FormulaPiece::Kind::Exponent ? exponent : normal)
                     .horizontalAdvance(piece.text);
    }
    return width;
}

// The terms packed into lines of at most `room` pixels, a term never split.
// Stops past `maxLines`: the rest could not show.
std::vector<std::vector<FormulaPiece>> WrapTerms(const std::vector<FormulaPiece> &pieces,
                                                 const QFont &font, const QPaintDevice *device,
                                                 int room, std::size_t maxLines) {
    std::vector<std::vector<FormulaPiece>> lines;
    std::vector<FormulaPiece> term;
    const auto flush = [&] {
        if (term.empty())
            return;
        if (!lines.empty()) {
            std::vector<FormulaPiece> longer = lines.back();
            longer.insert(longer.end(), term.begin(), term.end());
            if (PiecesWidth(longer, font, device, room) <= room) {
                lines.back() = std::move(longer);
                term.clear();
                return;
            }
        }
        lines.push_back(std::move(term));
        term.clear();
    };
    for (const FormulaPiece &piece : pieces) {
        // Each term starts with its sign: a coefficient, or the "+" of a coefficient of 1.
        const bool sign =
            piece.kind == FormulaPiece::Kind::Text && !piece.text.isEmpty() &&
            (piece.text.front() == QLatin1Char('+') || piece.text.front() == QLatin1Char('-'));
        if (sign) {
            flush();
            if (lines.size() > maxLines)
                return lines;
        }
        term.push_back(piece);
    }
    flush();
    return lines;
}

// Keeps the first `count` lines; the last one kept then ends in "…", terms dropped to make room.
void CutLines(std::vector<std::vector<FormulaPiece>> &lines, std::size_t count, const QFont &font,
              const QPaintDevice *device, int room) {
    if (lines.size() <= count)
        return;
    lines.resize(count);
    std::vector<FormulaPiece> &last = lines.back();
    const FormulaPiece ellipsis{FormulaPiece::Kind::Text, QStringLiteral("…")};
    last.push_back(ellipsis);
    while (last.size() > 1 && PiecesWidth(last, font, device, room) > room) {
        last.pop_back(); // the ellipsis, then the term's pieces up to its sign
        while (last.size() > 1 && !(last.back().kind == FormulaPiece::Kind::Text &&
                                    (last.back().text.startsWith(QLatin1Char('+')) ||
                                     last.back().text.startsWith(QLatin1Char('-')))))
            last.pop_back();
        last.back() = ellipsis;
    }
}
} // namespace

QRect TForm1::FractionArea() const {
    const QRect box = GroupBox4->geometry();
    const int top = box.top() + box.height() + 4;
    return QRect(QPoint(box.left(), top),
                 QPoint(GroupBox5->geometry().left() - 5, Button1->geometry().top() - 2));
}

FractionLayout TForm1::LayOutFraction() const {
    const QChar letter = QLatin1Char(char(symbol));
    const std::vector<FormulaPiece> num = PolynomialPieces(numerator, letter);
    const std::vector<FormulaPiece> den = PolynomialPieces(denominator, letter);
    const QRect area = FractionArea();
    const std::vector<FormulaPiece> factor = DelayFactor();
    const int room =
        area.width() -
        (factor.empty() ? 0 : PiecesWidth(factor, FractionFont(10), this, area.width()));
    FractionLayout layout;
    for (layout.pointSize = 10; layout.pointSize > smallestFractionSize; --layout.pointSize) {
        const QFont font = FractionFont(layout.pointSize);
        if (PiecesWidth(num, font, this, room) <= room &&
            PiecesWidth(den, font, this, room) <= room)
            break;
    }
    const QFont font = FractionFont(layout.pointSize);
    // As many lines as the area holds, the bar and its two pixels of space between them.
    const std::size_t fit =
        std::size_t(std::max(2, (area.height() - 4) / QFontMetrics(font, this).height()));
    layout.numerator = WrapTerms(num, font, this, room, fit);
    layout.denominator = WrapTerms(den, font, this, room, fit);
    std::size_t numLines = layout.numerator.size(), denLines = layout.denominator.size();
    if (numLines + denLines > fit) {
        numLines = std::min(numLines, std::max<std::size_t>(1, fit - std::min(denLines, fit / 2)));
        denLines = std::min(denLines, fit - numLines);
        layout.cut = true;
        CutLines(layout.numerator, numLines, font, this, room);
        CutLines(layout.denominator, denLines, font, this, room);
    }
    return layout;
}

void TForm1::FormPaint(QPainter &canvas) {
    const QRect box = GroupBox4->geometry();
    const int L = box.left();
    const int B = box.top() + box.height();

    // As on a window that clips its children: a long formula runs on, but under the controls.
    QRegion uncovered(rect());
    for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            uncovered -= child->geometry();
    canvas.setClipRegion(uncovered);

    canvas.fillRect(QRect(QPoint(L - 1, B + 4), QPoint(L + box.width(), B + box.height() + 5)),
                    palette().window());
    if (plantHidden_) {
        canvas.setFont(FractionFont(10));
        canvas.setPen(pureBlue);
        DrawTextAt(canvas, L, B + 23, Texts::hiddenPlant);
        return;
    }
    const FractionLayout layout = LayOutFraction();
    canvas.setFont(FractionFont(layout.pointSize));
    canvas.setPen(pureBlue);

    const std::vector<FormulaPiece> factor = DelayFactor();
    const auto drawFactor = [&](int x, int bar) {
        if (factor.empty())
            return;
        const QFont fraction = canvas.font();
        canvas.setFont(FractionFont(10));
        x += 3;
        DrawPieces(canvas, x, bar - canvas.fontMetrics().height() / 2, factor);
        canvas.setFont(fraction);
    };
    if (layout.pointSize == 10 && layout.numerator.size() <= 1 && layout.denominator.size() <= 1) {
        int x = L;
        DrawPolynomial(canvas, x, B + 15, numerator);
        if (x > L)
            canvas.drawLine(L + 1, B + 31, x, B + 31);
        int end = x;
        x = L;
        DrawPolynomial(canvas, x, B + 33, denominator);
        if (x > L)
            canvas.drawLine(L + 1, B + 31, x, B + 31);
        drawFactor(std::max(end, x), B + 31);
        return;
    }

    // Smaller, or on several lines: the bar stays where it is while the lines leave it room.
    const QRect area = FractionArea();
    const int lineHeight = canvas.fontMetrics().height();
    const int numLines = int(layout.numerator.size()), denLines = int(layout.denominator.size());
    int bar = std::max(B + 31, area.top() + 1 + numLines * lineHeight);
    bar = std::min(bar, area.bottom() - 2 - denLines * lineHeight);
    int end = L;
    for (int line = 0; line < numLines; ++line) {
        int x = L;
        DrawPieces(canvas, x, bar - (numLines - line) * lineHeight, layout.numerator[line]);
        end = std::max(end, x);
    }
    for (int line = 0; line < denLines; ++line) {
        int x = L;
        DrawPieces(canvas, x, bar + 2 + line * lineHeight, layout.denominator[line]);
        end = std::max(end, x);
    }
    if (end > L)
        canvas.drawLine(L + 1, bar, end, bar);
    drawFactor(end, bar);
}

std::vector<FormulaPiece> TForm1::DelayFactor() const {
    if (!(delay > 0.0))
        return {};
    using Kind = FormulaPiece::Kind;
    return {{Kind::RaisedDot, QStringLiteral("·")},
            {Kind::Text, QStringLiteral("e")},
            {Kind::Exponent,
             QStringLiteral("−%1·%2").arg(FormatSixDigits(delay), QChar(char(symbol)))}};
}

void TForm1::DrawPolynomial(QPainter &canvas, int &x, int y, const Polynomial &polynomial) const {
    DrawPieces(canvas, x, y, PolynomialPieces(polynomial, QChar(char(symbol))));
}

void TForm1::DrawPieces(QPainter &canvas, int &x, int y,
                        const std::vector<FormulaPiece> &pieces) const {
    const QFont normal = canvas.font();
    const int S = normal.pointSize();
    // Past the right edge nothing shows: a list of thousands of terms would otherwise take most
    // of a second at every repaint of the window.
    const int edge = canvas.window().right();
    for (const FormulaPiece &piece : pieces) {
        if (x > edge)
            break;
        switch (piece.kind) {
        case FormulaPiece::Kind::Text:
            x += DrawTextAt(canvas, x, y, piece.text);
            break;
        case FormulaPiece::Kind::RaisedDot:
            x += DrawTextAt(canvas, x, y - S / 2, piece.text); // a multiplication sign
            break;
        case FormulaPiece::Kind::Exponent: {
            QFont small = normal;
            small.setPointSize(3 * S / 4);
            canvas.setFont(small);
            x += DrawTextAt(canvas, x, y, piece.text); // top aligned with the letter's
            canvas.setFont(normal);
            break;
        }
        }
    }
}

// ---- Exercise files ------------------------------------------------------------------------

Exercise TForm1::CurrentExercise() const {
    Exercise ex;
    ex.numerator = FileNumberText(numeratorText_);
    ex.denominator = FileNumberText(denominatorText_);
    ex.symbol = char(symbol);
    ex.K = K;
    ex.wi = wi;
    ex.wd = wd;
    ex.N = N;
    ex.delay = delay;
    ex.hidden = plantHidden_;
    ex.plots = Plots();
    ex.settings = windows_.FormOptions->Settings();
    ex.aids = windows_.FormOptions->Aids();
    ex.realism = RunRealism();
    if (windows_.FormRequirements)
        ex.requirements = windows_.FormRequirements->CurrentRequirements();
    return ex;
}

void TForm1::ApplyExercise(const Exercise &ex) {
    const auto readPlant = [](const QString &text, Polynomial &target) {
        const QByteArray bytes = text.toUtf8();
        ReadCoefficients(std::string_view(bytes.constData(), std::size_t(bytes.size())), '.',
                         target);
    };
    numeratorText_ = BoxNumberText(ex.numerator);
    denominatorText_ = BoxNumberText(ex.denominator);
    EdNum->setText(numeratorText_);
    EdDen->setText(denominatorText_);
    readPlant(ex.numerator, numerator);
    readPlant(ex.denominator, denominator);

    symbol = ex.symbol == 'p' ? LaplaceSymbol::p : LaplaceSymbol::s;
    PIDs->setVisible(symbol == LaplaceSymbol::s);
    PIDp->setVisible(symbol == LaplaceSymbol::p);

    const BoundedValue *values[] = {&ex.K, &ex.wi, &ex.wd};
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const ParameterRow &row = rows_[i];
        *row.parameter = {*values[i], true};
        row.lowerEdit->setText(FormatGeneral(values[i]->lower));
        row.valueEdit->setText(FormatGeneral(values[i]->value));
        row.upperEdit->setText(FormatGeneral(values[i]->upper));
        const QScopedValueRollback lock(placingSlider_, true);
        row.slider->setValue(GridPositionOf(*row.parameter));
    }
    EdN->setText(FormatGeneral(ex.N)); // re-reads N from the text
    N = ex.N;
    EdDelay->setText(FormatGeneral(ex.delay));
    delay = ex.delay;
    if (ex.hidden)
        for (QLineEdit *box : {EdNum, EdDen, EdDelay})
            box->setText(Texts::hiddenBox);
    SetPlantHidden(ex.hidden);

    CBY->setChecked(ex.plots.Y);
    CBU->setChecked(ex.plots.U);
    CBE->setChecked(ex.plots.E);
    CbBode->setChecked(ex.plots.Bode);
    CbBlack->setChecked(ex.plots.Black);
    CbPoles->setChecked(ex.plots.Poles);
    CbNyquist->setChecked(ex.plots.Nyquist);
    windows_.FormOptions->SetSettings(ex.settings, ex.aids, ex.realism.setPoint);
    if (windows_.FormRealism) {
        LoopRealism realism = ex.realism; // the set point is the options' own
        realism.setPoint = SetPoint::Step;
        windows_.FormRealism->SetRealism(realism);
    }
    // An exercise with requirements opens on its checklist.
    if (windows_.FormRequirements) {
        windows_.FormRequirements->SetRequirements(ex.requirements);
        CbRequirements->setChecked(ex.requirements.any());
        ShowRequirementRegions();
    }
    update();
}

void TForm1::ShowRequirementRegions() {
    const TFormRequirements *checklist = windows_.FormRequirements;
    const Requirements shown = checklist && CbRequirements->isChecked()
                                   ? checklist->CurrentRequirements()
                                   : Requirements{};
    windows_.Form2->ShowRequirements(shown);
    windows_.Form3->ShowRequirements(shown);
    windows_.Form5->ShowRequirements(shown);
    windows_.FormPoles->ShowRequirements(shown);
}

bool TForm1::OpenExercise(const QString &path) {
    // The run is tried before anything changes: one that failed after applying would leave the
    // previous curves and verdict under the new settings.
    const ExerciseRead read =
        ReadExercise(path, true, windows_.Form2->PlantAloneAction->isChecked());
    if (!read.exercise) {
        ShowError(this, DescribeFault(path, read.fault) +
                            QStringLiteral("\n\nL'exercice n'a pas été ouvert : rien n'a changé."));
        return false;
    }
    ApplyExercise(*read.exercise);
    exercisePath_ = path;
    trial_ = read.trial; // the step response just computed, not computed again
    Guarded([this] { Button2Click(); });
    trial_.reset();
    return true;
}

bool TForm1::SaveExercise(const QString &path) {
    const Exercise ex = CurrentExercise();
    if (const std::optional<ExerciseFault> fault = CheckExercise(ex)) {
        // Only a plant left refused in its box can get here: the other values were checked
        // when they were typed.
        ShowError(this, QStringLiteral("Enregistrement impossible, la configuration ne pourrait "
                                       "pas être relue :\n") +
                            fault->message);
        return false;
    }
    if (const QString error = SaveFileSafely(path, WriteExercise(ex)); !error.isEmpty()) {
        ShowError(this, error);
        return false;
    }
    exercisePath_ = path;
    return true;
}

void TForm1::OpenExerciseCommand() {
    const QString path = RunFileDialog(
        {FileDialogRequest::Kind::Open, QStringLiteral("Ouvrir une configuration"),
         exercisePath_.isEmpty() ? QDir::currentPath() : exercisePath_, exerciseFilter},
        this);
    if (!path.isEmpty())
        OpenExercise(path);
}

void TForm1::SaveExerciseCommand() {
    // A value typed and not yet confirmed is the one on screen: confirm it as leaving its box
    // would, and save nothing when it is refused.
    if (QWidget *box = focusWidget(); const ExitHandler exit = ExitHandlerOf(box)) {
        const int before = refusals_;
        Guarded([&] { (this->*exit)(box); });
        if (refusals_ != before)
            return;
    }
    const QString proposed = exercisePath_.isEmpty()
                                 ? QDir::current().filePath(QStringLiteral("exercice.pid"))
                                 : exercisePath_;
    const QString path =
        RunFileDialog({FileDialogRequest::Kind::Save,
                       QStringLiteral("Enregistrer la configuration"), proposed, exerciseFilter},
                      this);
    if (!path.isEmpty())
        SaveExercise(path);
}

void TForm1::BtRealismClick() {
    if (TFormRealism *realism = windows_.FormRealism) {
        const SimulationSettings &settings = windows_.FormOptions->Settings();
        realism->SetRunContext(settings.Tmax, settings.dt, denominator.count, PlantRunsShown());
        realism->ShowBeside(frameGeometry());
    }
}

void TForm1::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    menu.addAction(ActOpen);
    menu.addAction(ActSave);
    menu.exec(event->globalPos());
}

void TForm1::dragEnterEvent(QDragEnterEvent *event) {
    DropEvent(event);
}

void TForm1::dropEvent(QDropEvent *event) {
    DropEvent(event);
}

bool TForm1::DropEvent(QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    const QString path = DroppedExercise(drop->mimeData());
    if (path.isEmpty())
        return false;
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
        // After the drag has ended: the file's messages are modal.
        QTimer::singleShot(0, this, [this, path] { OpenExercise(path); });
    }
    return true;
}
