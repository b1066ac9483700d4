#include "ResultWindow.h"

#include "charts/ChartPrint.h"
#include "charts/ChartWindow.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

ResultWindow::ResultWindow(QWidget *parent, bool (*canResize)(int, int))
    : QWidget(parent), canResize_(canResize) {}

ResultWindow::~ResultWindow() = default;

void ResultWindow::setUpShell(QPushButton *button, QLabel *label, const QPoint &designedPosition) {
    BtPrint = button;
    Label1 = label;
    Timer1 = SetUpResultWindow(this, designedPosition);
}

void ResultWindow::connectShell() {
    connect(BtPrint, &QPushButton::clicked, this, &ResultWindow::BtPrintClick);
    connect(Timer1, &QTimer::timeout, this, &ResultWindow::Timer1Timer);
}

bool ResultWindow::FormCanResize(int newWidth, int newHeight) {
    return newWidth >= 200 && newHeight >= 200;
}

void ResultWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!RefuseResize(this, event, canResize_))
        FormResize();
}

void ResultWindow::Timer1Timer() {
    ClearStatus(Label1, Timer1);
}

void ResultWindow::copyWithStatus(QCustomPlot *chart, const QString &text) {
    CopyWithStatus(chart, Label1, Timer1, text, this);
}

void OneChartWindow::setUpShell(QCustomPlot *chart, QPushButton *button, QLabel *label,
                                const QPoint &designedPosition) {
    Chart1 = chart;
    ResultWindow::setUpShell(button, label, designedPosition);
}

void OneChartWindow::connectShell() {
    ResultWindow::connectShell();
    connect(Chart1, &QCustomPlot::mouseDoubleClick, this, &OneChartWindow::Chart1DblClick);
}

void OneChartWindow::FormResize() {
    LayOutChartWindow(this, Chart1, BtPrint, Label1);
}

void OneChartWindow::BtPrintClick() {
    PrintChartWithDialog(printer, Chart1, this);
}

void OneChartWindow::Chart1DblClick() {
    copyWithStatus(Chart1, QStringLiteral("Copie dans le presse-papier"));
}
