#include "Unitrealism.h"
#include "ui_Unitrealism.h"

#include "Errors.h"
#include "Messages.h"
#include "NumberText.h"
#include "files/InputRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

TFormRealism::TFormRealism(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFormRealism>()) {
    ui->setupUi(this);
    EdA = ui->EdA, EdTd = ui->EdTd, EdSigma = ui->EdSigma, EdUmin = ui->EdUmin;
    EdUmax = ui->EdUmax, EdTt = ui->EdTt, EdB = ui->EdB, EdC = ui->EdC;
    ScrollBarA = ui->ScrollBarA, ScrollBarTd = ui->ScrollBarTd;
    ScrollBarSigma = ui->ScrollBarSigma, ScrollBarUmin = ui->ScrollBarUmin;
    ScrollBarUmax = ui->ScrollBarUmax, ScrollBarB = ui->ScrollBarB, ScrollBarC = ui->ScrollBarC;
    CbSaturation = ui->CbSaturation, CbTtAuto = ui->CbTtAuto, CbAntiWindup = ui->CbAntiWindup;
    LbTtAuto = ui->LbTtAuto, BtNeutral = ui->BtNeutral, BtClose = ui->BtClose;
    setWindowIcon(QIcon(QStringLiteral(":/icons/pid.xpm")));
    setFixedSize(345, 417);
    // The spans a lesson drags through; a box takes any value its rule accepts.
    rows = {
        {EdA, ScrollBarA, &LoopRealism::disturbance, -2.0, 2.0},
        {EdTd, ScrollBarTd, &LoopRealism::disturbanceTime, 0.0, Tmax},
        {EdSigma, ScrollBarSigma, &LoopRealism::noiseSigma, 0.0, 0.2},
        {EdUmin, ScrollBarUmin, &LoopRealism::uMin, -10.0, 0.0},
        {EdUmax, ScrollBarUmax, &LoopRealism::uMax, 0.0, 10.0},
        {EdTt, nullptr, &LoopRealism::trackingTime, 0.0, 0.0},
        {EdB, ScrollBarB, &LoopRealism::b, 0.0, 1.0},
        {EdC, ScrollBarC, &LoopRealism::c, 0.0, 1.0},
    };
    setUpConnections();
    writeControls();
}

TFormRealism::~TFormRealism() = default;

void TFormRealism::setUpConnections() {
    for (const Row &row : rows) {
        row.edit->installEventFilter(this);
        if (QScrollBar *slider = row.slider)
            connect(slider, &QScrollBar::valueChanged, this,
                    [this, slider] { ScrollBarChange(slider); });
    }
    connect(CbSaturation, &QCheckBox::clicked, this, [this](bool on) {
        LoopRealism candidate = realism;
        candidate.saturation = on;
        if (!take(candidate, nullptr))
            CbSaturation->setChecked(realism.saturation);
    });
    connect(CbAntiWindup, &QComboBox::activated, this, [this](int index) {
        LoopRealism candidate = realism;
        candidate.antiWindup = AntiWindup(index);
        take(candidate, nullptr);
        writeControls();
    });
    connect(CbTtAuto, &QCheckBox::clicked, this, [this](bool on) {
        LoopRealism candidate = realism;
        candidate.automaticTracking = on;
        take(candidate, nullptr);
        writeControls();
    });
    connect(BtNeutral, &QPushButton::clicked, this, [this] {
        LoopRealism neutral;
        neutral.trackingTime = realism.trackingTime; // kept for the next time it is wanted
        take(neutral, nullptr);
        writeControls();
    });
    connect(BtClose, &QPushButton::clicked, this, &QWidget::close);
}

void TFormRealism::SetRealism(const LoopRealism &newRealism) {
    realism = newRealism;
    writeControls();
}

void TFormRealism::SetRunContext(double newTmax, double newDt, int count, int runs) {
    Tmax = newTmax, dt = newDt, denominatorCount = count, plantRuns = runs;
    for (Row &row : rows)
        if (row.field == &LoopRealism::disturbanceTime && row.upper != Tmax) {
            row.upper = Tmax;
            placeSlider(row);
        }
}

void TFormRealism::ShowBeside(const QRect &main) {
    if (!placed) {
        placed = true;
        const QRect screen = this->screen()->availableGeometry();
        // The frame is not known before the first show: a title bar and thin borders.
        const QSize frame = size() + QSize(8, 30);
        int x = main.right() + 8;
        if (x + frame.width() > screen.right())
            x = std::max(screen.left(), main.left() - 8 - frame.width());
        move(x, std::max(screen.top(), screen.bottom() - frame.height()));
    }
    show();
    raise();
    activateWindow();
}

void TFormRealism::ShowAutomaticTracking(double Tt) {
    LbTtAuto->setText(QStringLiteral("(auto : %1 s)").arg(ShownLocale().toString(Tt, 'g', 3)));
}

void TFormRealism::writeControls() {
    for (const Row &row : rows) {
        row.edit->setText(FormatGeneral(realism.*row.field));
        placeSlider(row);
    }
    CbSaturation->setChecked(realism.saturation);
    CbAntiWindup->setCurrentIndex(int(realism.antiWindup));
    CbTtAuto->setChecked(realism.automaticTracking);
    const bool tracking = realism.antiWindup == AntiWindup::BackCalculation;
    CbTtAuto->setEnabled(tracking);
    EdTt->setEnabled(tracking && !realism.automaticTracking);
    LbTtAuto->setVisible(tracking && realism.automaticTracking);
}

void TFormRealism::placeSlider(const Row &row) {
    if (!row.slider)
        return;
    const double span = row.upper - row.lower, value = realism.*row.field;
    const double at = span > 0 ? (value - row.lower) / span * 1000.0 : 0.0;
    placing = true;
    row.slider->setValue(int(std::lround(std::clamp(at, 0.0, 1000.0))));
    placing = false;
}

const TFormRealism::Row *TFormRealism::rowOf(const QObject *widget) const {
    for (const Row &row : rows)
        if (row.edit == widget || row.slider == widget)
            return &row;
    return nullptr;
}

bool TFormRealism::take(const LoopRealism &candidate, QLineEdit *from) {
    if (const auto fault = CheckRealism(candidate, plantRuns, Tmax, dt, denominatorCount)) {
        if (from) {
            ShowError(this, *fault);
            from->setFocus();
            from->selectAll();
        }
        return false;
    }
    const bool changes = !(candidate == realism);
    realism = candidate;
    if (changes)
        emit changed();
    return true;
}

void TFormRealism::ScrollBarChange(QScrollBar *slider) {
    const Row *row = rowOf(slider);
    if (placing || !row)
        return;
    LoopRealism candidate = realism;
    candidate.*row->field = row->lower + slider->value() * (row->upper - row->lower) / 1000.0;
    // A slider cannot make the limits cross: it stays where the value is.
    if (CheckRealism(candidate, plantRuns, Tmax, dt, denominatorCount)) {
        placeSlider(*row);
        return;
    }
    row->edit->setText(FormatGeneral(candidate.*row->field));
    take(candidate, nullptr);
}

void TFormRealism::EditExit(QLineEdit *edit) {
    const Row *row = rowOf(edit);
    if (!row)
        return;
    double value = 0.0;
    try {
        value = ToDouble(edit->text());
    } catch (const ConversionError &e) {
        ShowException(this, e);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    LoopRealism candidate = realism;
    candidate.*row->field = value;
    if (take(candidate, edit))
        placeSlider(*row);
}

bool TFormRealism::eventFilter(QObject *watched, QEvent *event) {
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Another window coming forward, our own message box included, is not an exit.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason) {
            watched->event(event);
            EditExit(edit);
            return true;
        }
    } else if (edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EditExit(edit);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
