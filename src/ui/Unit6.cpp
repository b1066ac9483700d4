#include "Unit6.h"
#include "ui_Unit6.h"

#include <QFile>

TForm6::TForm6(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TForm6>()) {
    ui->setupUi(this);
    Memo1 = ui->Memo1;
    resize(519, 183);
    move(0, 0);

    QFile text(QStringLiteral(":/passetemps.txt"));
    if (text.open(QIODevice::ReadOnly))
        Memo1->setPlainText(QString::fromUtf8(text.readAll()));
}

TForm6::~TForm6() = default;
