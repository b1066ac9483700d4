#include "Unit4.h"
#include "ui_Unit4.h"

#include "Messages.h"

TForm4::TForm4(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm4>()) {
    ui->setupUi(this);
    setFixedSize(254, 94);
    move(614, 148);
    ui->Label4->setText(Texts::aboutVersion.arg(QStringLiteral(PID_VERSION)));
}

TForm4::~TForm4() = default;
