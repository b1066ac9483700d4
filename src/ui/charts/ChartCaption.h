#pragma once

#include <qcustomplot.h>

#include <QString>

#include <functional>

// What a printed or copied chart says about the loop it shows (plant and corrector), asked for
// at the moment of drawing; the main window sets it, an empty function takes it away.
using CaptionSource = std::function<QString()>;
void SetLoopCaption(CaptionSource source);
QString LoopCaption();

// What names a reference frozen now: the corrector's settings ("K = 2, ωi = 0,5, ωd = 5,
// N = 10"), asked for at the moment of freezing; the main window sets it too.
void SetSettingsCaption(CaptionSource source);
QString SettingsCaption();

// The loop that a chart's frozen reference was drawn from ("": no reference).
void SetReferenceCaption(QCustomPlot *chart, const QString &loop);

// The caption's lines: the loop, then the reference's; empty without a loop source.
QString ChartCaption(const QCustomPlot *chart);

// The height, in layout pixels, that the caption takes under the chart drawn `width` wide.
int CaptionHeight(const QCustomPlot *chart, int width);
void DrawCaption(const QCustomPlot *chart, QPainter &painter, const QRect &band);
