#include "Unitoptions.h"
#include "ui_Unitoptions.h"

#include "Errors.h"
#include "Messages.h"
#include "NumberText.h"
#include "files/InputRules.h"

#include <QCheckBox>
#include <QComboBox>

#include <algorithm>

TFormOptions::TFormOptions(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TFormOptions>()) {
    ui->setupUi(this);
    EdWmin = ui->EdWmin;
    EdWmax = ui->EdWmax;
    EdNbp = ui->EdNbp;
    EdTmax = ui->EdTmax;
    EdDt = ui->EdDt;
    CbConsigne = ui->CbConsigne;
    CbMesures = ui->CbMesures;
    CbMarges = ui->CbMarges;
    CbAbaque = ui->CbAbaque;
    BtOk = ui->BtOk;
    BtAnnuler = ui->BtAnnuler;
    setFixedSize(210, 323);
    move(252, 123);
    connect(BtOk, &QPushButton::clicked, this, &TFormOptions::BtOkClick);
    connect(BtAnnuler, &QPushButton::clicked, this, &TFormOptions::BtAnnulerClick);

    writeTexts();
}

TFormOptions::~TFormOptions() = default;

void TFormOptions::writeTexts() {
    EdWmin->setText(FormatGeneral(settings.wmin));
    EdWmax->setText(FormatGeneral(settings.wmax));
    EdNbp->setText(QString::number(settings.pointCount));
    EdTmax->setText(FormatGeneral(settings.Tmax));
    // The box holds milliseconds, read back as text·0.001.
    const double dt = settings.dt;
    EdDt->setText(FormatReadingBack(dt * 1000.0, [dt](double ms) { return ms * 0.001 == dt; }));
    CbMesures->setChecked(aids.metrics);
    CbMarges->setChecked(aids.margins);
    CbAbaque->setChecked(aids.grid);
    CbConsigne->setCurrentIndex(int(setPoint));
}

void TFormOptions::SetSettings(const SimulationSettings &newSettings, const AidSettings &newAids,
                               SetPoint newSetPoint) {
    settings = newSettings;
    aids = newAids;
    setPoint = newSetPoint;
    writeTexts();
}

void TFormOptions::BtOkClick() {
    QLineEdit *field = nullptr;
    const auto refuse = [&](QLineEdit *edit, const QString &message) {
        ShowError(this, message);
        edit->setFocus();
        edit->selectAll();
    };
    // At the first field refused, its message; the fields after it are not examined.
    const auto refused = [&](QLineEdit *edit, const std::optional<QString> &fault) {
        if (fault)
            refuse(edit, *fault);
        return fault.has_value();
    };
    try {
        field = EdNbp;
        const long long count = ToInteger(EdNbp->text());
        if (refused(EdNbp, CheckPointCount(count)))
            return;
        field = EdWmin;
        const double wmin = ToDouble(EdWmin->text());
        if (refused(EdWmin, CheckWmin(wmin)))
            return;
        field = EdWmax;
        const double wmax = ToDouble(EdWmax->text());
        if (refused(EdWmax, CheckWmax(wmin, wmax)))
            return;
        field = EdTmax;
        const double Tmax = ToDouble(EdTmax->text());
        if (refused(EdTmax, CheckTmax(Tmax)))
            return;
        field = EdDt;
        const double dt = ToDouble(EdDt->text()) * 0.001;
        if (refused(EdDt, CheckDt(dt)))
            return;
        // The period completes the pair, and the message names it first.
        if (refused(EdDt, CheckSampleCount(Tmax, dt)))
            return;
        if (refused(EdDt, CheckRunWork(Tmax, dt, denominatorCount)))
            return;
        if (refused(EdTmax, CheckDisturbanceTime(realism.disturbanceTime, Tmax)))
            return;
        // A ramp or a parabola runs the loop signal by signal, as the realism settings do.
        LoopRealism loop = realism;
        loop.setPoint = SetPoint(std::clamp(CbConsigne->currentIndex(), 0, 2));
        if (refused(EdDt, CheckLoopWork(loop, plantRuns, Tmax, dt, denominatorCount)))
            return;

        settings.Tmax = Tmax;
        settings.dt = dt;
        settings.wmin = wmin;
        settings.wmax = wmax;
        settings.pointCount = std::uint32_t(count);
        aids = {CbMesures->isChecked(), CbMarges->isChecked(), CbAbaque->isChecked()};
        setPoint = loop.setPoint;
    } catch (const ConversionError &e) {
        ShowException(this, e);
        field->setFocus();
        field->selectAll();
        return;
    }
    writeTexts();
    done(Ok);
}

void TFormOptions::BtAnnulerClick() {
    writeTexts();
    done(Cancel);
}

void TFormOptions::reject() {
    BtAnnulerClick();
}
