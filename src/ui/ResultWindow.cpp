#include "ResultWindow.h"

#include "Messages.h"
#include "charts/ChartCopy.h"
#include "charts/ChartPrint.h"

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
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    move(designedPosition);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
}

void ResultWindow::connectShell() {
    connect(BtPrint, &QPushButton::clicked, this, &ResultWindow::BtPrintClick);
    connect(Timer1, &QTimer::timeout, this, &ResultWindow::Timer1Timer);
}

bool ResultWindow::FormCanResize(int newWidth, int newHeight) {
    return newWidth >= 200 && newHeight >= 200;
}

// A window manager resizes first and tells after: a refused size (outer, frame included) is
// undone, and the layout skipped.
void ResultWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!refuseResize(*event))
        FormResize();
}

bool ResultWindow::refuseResize(const QResizeEvent &event) {
    const QSize old = event.oldSize();
    if (!old.isValid() || old == event.size())
        return false;
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize proposed = event.size() + frame;
    const QSize previous = old + frame;
    // A previous size that is itself refused is kept out of it, or the restore would loop.
    if (canResize_(proposed.width(), proposed.height()) ||
        !canResize_(previous.width(), previous.height()))
        return false;
    resize(old);
    return true;
}

void ResultWindow::Timer1Timer() {
    Label1->setText(QString());
    Label1->resize(0, Label1->height());
    Timer1->stop();
}

void ResultWindow::copyWithStatus(QCustomPlot *chart, const QString &text) {
    try {
        CopyChartToClipboard(chart);
        Label1->setText(text);
        Label1->resize(Label1->sizeHint().width(), Label1->height());
        if (!Timer1->isActive()) // a running timer is not restarted
            Timer1->start();
    } catch (const std::exception &e) {
        ShowException(this, e);
    }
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

// The chart takes the width and all but 1.5 button heights; button and label keep their sizes.
void OneChartWindow::FormResize() {
    const int W = width(), H = height();
    const int Hb = BtPrint->height(), Wb = BtPrint->width();
    const int Hl = Label1->height();
    Chart1->setGeometry(0, 0, W, int(H - 1.5 * Hb));
    BtPrint->move(W - Wb - 10, int(H - 1.25 * Hb));
    Label1->move(10, int(H - 1.25 * Hl));
}

void OneChartWindow::BtPrintClick() {
    PrintChartWithDialog(printer, Chart1, this);
}

void OneChartWindow::Chart1DblClick() {
    copyWithStatus(Chart1, QStringLiteral("Copie dans le presse-papier"));
}
