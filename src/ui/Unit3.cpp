#include "Unit3.h"
#include "ui_Unit3.h"

#include "ChartHelpers.h"
#include "Messages.h"

#include <QPrinter>
#include <QResizeEvent>
#include <QTimer>

namespace {
constexpr int locusHalfSize = 2;
constexpr int criticalHalfSize = 4;
} // namespace

TForm3::TForm3(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TForm3>()) {
    ui->setupUi(this);
    Chart1 = ui->Chart1;
    BtPrint = ui->BtPrint;
    Label1 = ui->Label1;
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    move(683, 274);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    setUpChart();
    setUpConnections();

    FormResize();
    AppendPoint(Series2, -180.0, 0.0, QColor(255, 0, 0));
    Refresh();
    Label1->setText(QString());
    Timer1->start();
}

TForm3::~TForm3() = default;

void TForm3::setUpChart() {
    SetUpChart(Chart1);
    Chart1->xAxis->setLabel(QStringLiteral("deg."));
    Chart1->yAxis->setLabel(QStringLiteral("dB"));
    Series1 = AddPointSeries(Chart1, QString(), QColor(0, 0, 128), locusHalfSize);
    Series2 = AddPointSeries(Chart1, QString(), QColor(255, 0, 0), criticalHalfSize);
}

void TForm3::setUpConnections() {
    connect(BtPrint, &QPushButton::clicked, this, &TForm3::BtPrintClick);
    connect(Chart1, &QCustomPlot::mouseDoubleClick, this, &TForm3::Chart1DblClick);
    connect(Timer1, &QTimer::timeout, this, &TForm3::Timer1Timer);
}

bool TForm3::FormCanResize(int newWidth, int newHeight) {
    return newWidth >= 200 && newHeight >= 200;
}

void TForm3::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!RefuseResize(this, event, &FormCanResize))
        FormResize();
}

void TForm3::FormResize() {
    const int W = width(), H = height();
    const int Hb = BtPrint->height(), Wb = BtPrint->width();
    const int Hl = Label1->height();
    Chart1->setGeometry(0, 0, W, int(H - 1.5 * Hb));
    BtPrint->move(W - Wb - 10, int(H - 1.25 * Hb));
    Label1->move(10, int(H - 1.25 * Hl));
}

void TForm3::BtPrintClick() {
    try {
        if (!printer)
            printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!RunPrintDialog(*printer, this))
            return;
        printer->setDocName(QStringLiteral("Chart1"));
        PrintChartAlone(Chart1, *printer);
    } catch (const std::exception &e) {
        ShowException(this, e);
    }
}

void TForm3::Chart1DblClick() {
    try {
        CopyChartToClipboard(Chart1);
        ShowStatus(Label1, Timer1, QStringLiteral("Copie dans le presse-papier"));
    } catch (const std::exception &e) {
        ShowException(this, e);
    }
}

void TForm3::Timer1Timer() {
    ClearStatus(Label1, Timer1);
}

void TForm3::Refresh() {
    Chart1->rescaleAxes();
    WidenForMarks(Chart1, criticalHalfSize + 1);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}
