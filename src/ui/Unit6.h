#pragma once

#include <QWidget>

#include <memory>

class QPlainTextEdit;

namespace Ui {
class TForm6;
}

// The pastime window: a page of light reading in an editable memo that nothing reads back.
class TForm6 : public QWidget {
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);
    ~TForm6() override;

    QPlainTextEdit *Memo1;

private:
    std::unique_ptr<Ui::TForm6> ui;
};
