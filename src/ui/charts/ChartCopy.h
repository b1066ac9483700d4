#pragma once

#include <qcustomplot.h>

#include <QPointer>

#include <vector>

class QMimeData;

// Charts drawn one under the other at their current sizes, as one picture: a window's charts
// that go together (Bode's gain over its phase).
using ChartStack = std::vector<QCustomPlot *>;

// QCustomPlot's adaptive sampling puts a pixel column's lowest value before its highest, whatever
// their order: a pixel on the screen, but saw teeth along a steep curve in a vector picture,
// which is looked at closer. Vector drawings draw the plain line series from every sample; the
// envelopes refine themselves. Set up for a vector drawing, it keeps the charts' plain line series
// off adaptive sampling while it lives.
class EverySample {
public:
    EverySample(const ChartStack &charts, bool vector);
    ~EverySample();
    EverySample(const EverySample &) = delete;
    EverySample &operator=(const EverySample &) = delete;

private:
    std::vector<QPointer<QCPGraph>> mSampled;
};

// What a copy shows: the charts at their current sizes with the caption of the last one under
// them, the size of the whole and its drawing (in layout pixels, from the painter's origin). A
// painter in vector mode draws every sample of the curves.
QSize CopyPictureSize(const ChartStack &charts);
void DrawCopyPicture(const ChartStack &charts, QCPPainter &painter);
inline QSize CopyPictureSize(QCustomPlot *chart) {
    return CopyPictureSize(ChartStack{chart});
}
inline void DrawCopyPicture(QCustomPlot *chart, QCPPainter &painter) {
    DrawCopyPicture(ChartStack{chart}, painter);
}

// The picture as an SVG ("image/svg+xml", its geometry cut to the plot areas) and a PNG bitmap
// ("image/png") in one QMimeData; the caller owns it.
QMimeData *ChartMimeData(const ChartStack &charts);
inline QMimeData *ChartMimeData(QCustomPlot *chart) {
    return ChartMimeData(ChartStack{chart});
}

// The SVG with each font family it names replaced by the family that fontconfig actually drew.
QByteArray NameDrawnFonts(const QByteArray &svg);
void CopyChartToClipboard(QCustomPlot *chart);
