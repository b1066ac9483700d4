#pragma once

#include <qcustomplot.h>

#include <QList>
#include <QSharedPointer>

// What the charts reach inside QCustomPlot beyond its public interface, all of it here: each
// reads or replaces state that the library keeps to itself, so a new version of the library can
// break it without a word. Check each one again before building against another version. The
// savings are per slider move, medians of bench_ui_drag's DragK_lag3 with and without, the two
// builds run in turn.
static_assert(QCUSTOMPLOT_VERSION == 0x020100,
              "PlotInternals is written against QCustomPlot 2.1.0: check every function in it");

// The chart's paint buffers (QCustomPlot::mPaintBuffers, protected), bottom one first. The
// library sets them up again before each replot and keeps any it finds of the right size, so one
// swapped in beforehand (on beforeReplot) is the one it draws into. ChartPlot's bottom buffer,
// filled with the background so that no fill goes beneath it on paint: 0.06 ms (1.26 to 1.19).
QList<QSharedPointer<QCPAbstractPaintBuffer>> &PaintBuffers(QCustomPlot *chart);

// The layout passes of a replot (QCustomPlot::updateLayout, protected), without drawing: the plot
// area is then known for the present size, also while the window is hidden. Not for speed.
void RunLayoutPasses(QCustomPlot *chart);

// Fills `rect` with the painter's brush, no pen, the way the raster engine fills it fastest (the
// text blocks' boxes): 0.44 ms (1.63 to 1.19).
void FillInBands(QCPPainter *painter, const QRect &rect);
