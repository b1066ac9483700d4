#include "Unit2.h"
#include "ui_Unit2.h"

#include "AidSettings.h"
#include "Analysis.h"
#include "ChartAids.h"
#include "ChartExport.h"
#include "ChartHelpers.h"

#include <QIcon>
#include <QPrinter>
#include <QResizeEvent>
#include <QTimer>

TForm2::TForm2(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TForm2>()) {
    ui->setupUi(this);
    Chart1 = ui->Chart1;
    BtPrint = ui->BtPrint;
    Label1 = ui->Label1;
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    move(439, 219);
    setWindowIcon(QIcon(QStringLiteral(":/icons/pid.xpm")));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    setUpChart();
    setUpAids();
    setUpConnections();

    FormResize();
    Label1->setText(QString());
    Timer1->start();
}

TForm2::~TForm2() = default;

namespace {
constexpr int edgeRoom = 3; // pixels
} // namespace

void TForm2::setUpChart() {
    SetUpChart(Chart1);
    QCPAxis *time = Chart1->xAxis;
    time->setTicker(QSharedPointer<PictureTicker>::create(QStringLiteral("#,##0.0##")));
    time->setTickLabelRotation(-90);
    time->setSubTicks(false);
    Chart1->yAxis->setTicker(
        QSharedPointer<PictureTicker>::create(QStringLiteral("#,##0.0##"), 0.01));
    Series1 = AddEnvelopeSeries(Chart1, QStringLiteral("Y"), QColor(255, 0, 0));
    Series2 = AddEnvelopeSeries(Chart1, QStringLiteral("U"), QColor(0, 0, 128));
    Series3 = AddEnvelopeSeries(Chart1, QStringLiteral("E"), QColor(0, 128, 0));
}

void TForm2::setUpAids() {
    AddAidLayers(Chart1);
    Measures = new AidTextBlock(Chart1);
    Reference = new ReferenceCurves(this);
    Reference->addChart(Chart1, {{Series1, QColor(255, 170, 170)},
                                 {Series2, QColor(165, 165, 215)},
                                 {Series3, QColor(160, 210, 160)}});
    Measures->setAvoided({Series1, Series2, Series3, Reference->twinOf(Series1),
                          Reference->twinOf(Series2), Reference->twinOf(Series3)});
    Readout = new ChartReadout(Chart1, [this](const QPointF &p) { return readoutAt(p); });
    AddExportCommands(Chart1, this, QStringLiteral("reponse-indicielle"), [this] {
        std::vector<ExportColumn> columns;
        AppendCurves(columns, QStringLiteral("t (s)"),
                     {{Series1, QStringLiteral("Y (sortie)")},
                      {Series2, QStringLiteral("U (commande)")},
                      {Series3, QStringLiteral("E (erreur)")}});
        AppendCurves(columns, QStringLiteral("t référence (s)"),
                     {{Reference->twinOf(Series1), QStringLiteral("Y référence")},
                      {Reference->twinOf(Series2), QStringLiteral("U référence")},
                      {Reference->twinOf(Series3), QStringLiteral("E référence")}});
        return columns;
    });
}

std::optional<ReadoutHit> TForm2::readoutAt(const QPointF &pixel) const {
    const std::optional<NearestPoint> near = FindNearest({Series1, Series2, Series3}, pixel, 40);
    if (!near)
        return std::nullopt;
    const SeriesSamples nearest(near->graph);
    const std::size_t index = std::size_t(near->index);
    const double key = nearest.key(index);
    // The three series share their times, so one index gives the values at that time.
    QString text = QStringLiteral("t = %1 s").arg(AidNumber(key));
    for (const QCPGraph *g : {Series1, Series2, Series3}) {
        const SeriesSamples samples(g);
        if (samples.size() == nearest.size())
            text += QStringLiteral("\n%1 = %2").arg(g->name(), AidNumber(samples.value(index)));
    }
    return ReadoutHit{key, nearest.value(index), text};
}

void TForm2::ShowAids(const Analysis &analysis, const AidSettings &aids) {
    std::vector<std::string> lines;
    if (aids.metrics)
        lines = StepChartLines(analysis, LocaleNumberFormat());
    else if (analysis.sampling.tooCoarse)
        lines = {samplingWarningText}; // a numerical divergence is never left unexplained
    Measures->setLines(lines);
    Measures->setPen(QPen(analysis.sampling.tooCoarse ? QColor(200, 0, 0) : QColor(170, 170, 170)));
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void TForm2::setUpConnections() {
    connect(BtPrint, &QPushButton::clicked, this, &TForm2::BtPrintClick);
    connect(Chart1, &QCustomPlot::mouseDoubleClick, this, &TForm2::Chart1DblClick);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
}

bool TForm2::FormCanResize(int newWidth, int newHeight) {
    return newWidth >= 200 && newHeight >= 200;
}

void TForm2::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!RefuseResize(this, event, &FormCanResize))
        FormResize();
}

void TForm2::FormResize() {
    LayOutChartWindow(this, Chart1, BtPrint, Label1);
}

void TForm2::BtPrintClick() {
    PrintChartWithDialog(printer, Chart1, this);
}

void TForm2::Chart1DblClick() {
    CopyWithStatus(Chart1, Label1, Timer1, QStringLiteral("Copie dans le presse-papier"), this);
}

void TForm2::Timer1Timer() {
    ClearStatus(Label1, Timer1);
}

void TForm2::Refresh() {
    RescaleToData(Chart1);
    // A few pixels of room: the edge at t = 0 and values on the range's ends would otherwise
    // lie under the frame's lines.
    WidenForMarks(Chart1, edgeRoom);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}
