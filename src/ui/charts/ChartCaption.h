#pragma once

#include <qcustomplot.h>

#include <QString>

#include <functional>

class QWidget;

// What a printed or copied chart says about the loop it shows (plant and corrector), asked for
// at the moment of drawing, and what names a reference frozen on it: the corrector's settings
// ("K = 2, ωi = 0,5, ωd = 5, N = 10"), asked for at the moment of freezing.
using CaptionSource = std::function<QString()>;
struct ChartCaptions {
    CaptionSource loop;
    CaptionSource settings;
};

// Every chart of `window` takes its captions from it; set when the windows are built.
void SetWindowCaptions(QWidget *window, ChartCaptions captions);
// What the chart's window gives; empty where it gives nothing.
QString LoopCaption(const QCustomPlot *chart);
QString SettingsCaption(const QCustomPlot *chart);

// The loop that a chart's frozen reference was drawn from ("": no reference).
void SetReferenceCaption(QCustomPlot *chart, const QString &loop);

// The caption's lines: the loop, then the reference's; empty without a loop source.
QString ChartCaption(const QCustomPlot *chart);

// The height, in layout pixels, that the caption takes under the chart drawn `width` wide.
int CaptionHeight(const QCustomPlot *chart, int width);
void DrawCaption(const QCustomPlot *chart, QPainter &painter, const QRect &band);
