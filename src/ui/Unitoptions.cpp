#include "Unitoptions.h"
#include "ui_Unitoptions.h"

#include "Errors.h"
#include "Messages.h"
#include "NumberText.h"

#include <QCheckBox>

TFormOptions::TFormOptions(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TFormOptions>()) {
    ui->setupUi(this);
    EdWmin = ui->EdWmin;
    EdWmax = ui->EdWmax;
    EdNbp = ui->EdNbp;
    EdTmax = ui->EdTmax;
    EdDt = ui->EdDt;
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
    EdDt->setText(FormatGeneral(settings.dt * 1000.0));
    CbMesures->setChecked(aids.metrics);
    CbMarges->setChecked(aids.margins);
    CbAbaque->setChecked(aids.grid);
}

void TFormOptions::BtOkClick() {
    QLineEdit *field = nullptr;
    const auto refuse = [&](QLineEdit *edit, const QString &message) {
        ShowError(this, message);
        edit->setFocus();
        edit->selectAll();
    };
    try {
        // Conditions are written so that a NaN fails them too.
        field = EdNbp;
        const long long count = ToInteger(EdNbp->text());
        if (count < 50 || count > 2000)
            return refuse(EdNbp,
                          QStringLiteral("Valeur incorrecte\nIntervalle autorisé : [50,2000]"));
        field = EdWmin;
        const double wmin = ToDouble(EdWmin->text());
        if (!(wmin > 0))
            return refuse(
                EdWmin,
                QStringLiteral("Pulsation minimale : Valeur incorrecte\nPulsation négative ?"));
        field = EdWmax;
        const double wmax = ToDouble(EdWmax->text());
        if (!(wmax > wmin))
            return refuse(EdWmax,
                          QStringLiteral("Pulsation maximale : Valeur incorrecte\nDoit être "
                                         "supérieure à la pulsation minimale."));
        field = EdTmax;
        const double Tmax = ToDouble(EdTmax->text());
        if (!(Tmax > 0))
            return refuse(
                EdTmax,
                QStringLiteral("Durée de simulation : Valeur incorrecte\nTemps négatif ou nul ?"));
        field = EdDt;
        const double dt = ToDouble(EdDt->text()) * 0.001;
        if (!(dt >= 1e-6 && dt <= 1))
            return refuse(EdDt,
                          QStringLiteral("Valeur incorrecte\nIntervalle autorisé : [1µs,1s]"));
        // A run is synchronous: past this count the program would stop answering, or run out of
        // memory. The refusal goes to the period, the field that completes the pair and the one
        // the message names first. The slack keeps a typed pair such as 300 s and 0.3 ms, whose
        // quotient rounds just above the count, on the accepted side.
        if (!(Tmax / dt <= double(MaxSamples) * (1 + 1e-9)))
            return refuse(EdDt, QStringLiteral("Trop de points de simulation\nAugmenter "
                                               "l'échantillonnage ou réduire la durée."));

        settings.Tmax = Tmax;
        settings.dt = dt;
        settings.wmin = wmin;
        settings.wmax = wmax;
        settings.pointCount = std::uint32_t(count);
        aids = {CbMesures->isChecked(), CbMarges->isChecked(), CbAbaque->isChecked()};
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
