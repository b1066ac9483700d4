#include "Unit5.h"
#include "ui_Unit5.h"

#include "ChartHelpers.h"
#include "Messages.h"

#include <QApplication>
#include <QPrinter>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

TForm5::TForm5(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TForm5>()) {
    ui->setupUi(this);
    Gain = ui->Gain;
    Phase = ui->Phase;
    BtPrint = ui->BtPrint;
    Label1 = ui->Label1;
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    move(732, 110);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    setUpChart(Gain, QStringLiteral("Gain"), QStringLiteral("0dB"));
    setUpChart(Phase, QStringLiteral("Phase"), QStringLiteral("##0.#°"));
    Gain->yAxis->setRange(-40.0, 40.0);
    Series1 = AddLineSeries(Gain, QStringLiteral("dB"), QColor(0, 0, 128));
    Series2 = AddLineSeries(Phase, QStringLiteral("Deg"), QColor(0, 0, 128));
    setUpConnections();

    FormResize();
    Label1->setText(QString());
}

TForm5::~TForm5() = default;

void TForm5::setUpChart(QCustomPlot *chart, const QString &title, const QString &valuePicture) {
    SetUpChart(chart);
    QFont titleFont = chart->font();
    titleFont.setBold(true);
    chart->plotLayout()->insertRow(0);
    chart->plotLayout()->addElement(0, 0, new QCPTextElement(chart, title, titleFont));

    QCPAxis *w = chart->xAxis;
    w->setScaleType(QCPAxis::stLogarithmic);
    w->setTicker(QSharedPointer<PictureLogTicker>::create(QStringLiteral("#,##0.#rad/s")));
    chart->xAxis2->setScaleType(QCPAxis::stLogarithmic);

    // The label of a decade at the right end is centred on it: room for its half.
    const int half =
        LabelWidth(w, FormatPicture(1000.0, QStringLiteral("#,##0.#rad/s"), chart->locale())) / 2;
    QMargins room = chart->axisRect()->minimumMargins();
    room.setRight(std::max(room.right(), half + 2));
    chart->axisRect()->setMinimumMargins(room);

    QCPAxis *v = chart->yAxis;
    v->setTicker(QSharedPointer<PictureTicker>::create(valuePicture));
    QFont labels(QStringLiteral("Courier New"));
    labels.setPixelSize(chart->font().pixelSize());
    v->setTickLabelFont(labels);
}

void TForm5::setUpConnections() {
    connect(BtPrint, &QPushButton::clicked, this, &TForm5::BtPrintClick);
    connect(Gain, &QCustomPlot::mouseDoubleClick, this, &TForm5::GainDblClick);
    connect(Phase, &QCustomPlot::mouseDoubleClick, this, &TForm5::PhaseDblClick);
    connect(Timer1, &QTimer::timeout, this, &TForm5::Timer1Timer);
}

bool TForm5::FormCanResize(int newWidth, int newHeight) {
    return newWidth >= 400 && newHeight >= 400;
}

void TForm5::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!RefuseResize(this, event, &FormCanResize))
        FormResize();
}

void TForm5::reserveLabelWidths(int width) {
    reservedLabelWidth = width;
    ReserveLabelWidth(Gain->yAxis, width);
    ReserveLabelWidth(Phase->yAxis, width);
}

int TForm5::labelWidth() const {
    return reservedLabelWidth;
}

QRect TForm5::GainPageRect(const QSize &page) {
    const int P = page.width(), Q = page.height(), m = int(P * 0.02);
    return QRect(QPoint(m, 0), QPoint(P - m, (Q - 1) / 2));
}

QRect TForm5::PhasePageRect(const QSize &page) {
    const int P = page.width(), Q = page.height(), m = int(P * 0.02);
    return QRect(QPoint(m, (Q - 1) / 2 + 1), QPoint(P - m, Q - 1));
}

int TForm5::PageLabelWidth(const QSize &page) {
    return int(page.width() * 0.025);
}

void TForm5::FormResize() {
    const int W = width(), H = height();
    const int hb = BtPrint->height(), wb = BtPrint->width();
    const int hl = Label1->height();
    const int g = int((H - 1.5 * hb) * 0.5);
    Gain->setGeometry(0, 0, W, g);
    Phase->setGeometry(0, g, W, g);
    BtPrint->move(W - wb - 10, int(H - 1.25 * hb));
    Label1->move(10, int(H - 1.25 * hl));
    // Room for the widest gain label, on both charts, so that their plot areas line up.
    const auto *ticker = static_cast<const PictureTicker *>(Gain->yAxis->ticker().data());
    reserveLabelWidths(
        LabelWidth(Gain->yAxis, FormatPicture(-4000.0, ticker->format(), Gain->locale())));
    Gain->replot(QCustomPlot::rpQueuedReplot);
    Phase->replot(QCustomPlot::rpQueuedReplot);
}

void TForm5::BtPrintClick() {
    try {
        if (!printer)
            printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!RunPrintDialog(*printer, this))
            return;
        printer->setDocName(windowTitle());

        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        QApplication::processEvents();
        // Whatever happens while printing, the window ends in its normal state.
        struct Normal {
            TForm5 *w;
            ~Normal() {
                w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized |
                                                       Qt::WindowFullScreen));
                w->FormResize();
            }
        } normal{this};

        const QSize page(printer->width(), printer->height());
        const double scale = PrintScale(*printer);
        // The page's label room, unless the labels at their printed size need more: a label cut
        // off at the page rectangle would not be whole.
        const auto *ticker = static_cast<const PictureTicker *>(Gain->yAxis->ticker().data());
        const int needed =
            LabelWidth(Gain->yAxis, FormatPicture(-4000.0, ticker->format(), Gain->locale()));
        reserveLabelWidths(std::max(int(std::ceil(PageLabelWidth(page) / scale)), needed));

        QCPPainter painter;
        BeginPrinting(painter, *printer);
        DrawChartInto(Gain, painter, GainPageRect(page), scale);
        DrawChartInto(Phase, painter, PhasePageRect(page), scale);
        painter.end();
    } catch (const std::exception &e) {
        ShowException(this, e);
    }
}

void TForm5::copy(QCustomPlot *chart, const QString &message) {
    try {
        CopyChartToClipboard(chart);
        ShowStatus(Label1, Timer1, message);
    } catch (const std::exception &e) {
        ShowException(this, e);
    }
}

void TForm5::GainDblClick() {
    copy(Gain, QStringLiteral("Gain -> presse-papier"));
}

void TForm5::PhaseDblClick() {
    copy(Phase, QStringLiteral("Phase -> presse-papier"));
}

void TForm5::Timer1Timer() {
    ClearStatus(Label1, Timer1);
}

void TForm5::Refresh() {
    Series1->rescaleKeyAxis();
    Series2->rescaleKeyAxis();
    SnapToDecades(Gain->xAxis);
    SnapToDecades(Phase->xAxis);
    Series2->rescaleValueAxis();
    Gain->replot(QCustomPlot::rpQueuedReplot);
    Phase->replot(QCustomPlot::rpQueuedReplot);
}
