#pragma once

#include <qcustomplot.h>

#include <QList>
#include <QRegion>
#include <QSharedPointer>

// What the charts reach inside QCustomPlot beyond its public interface, all of it here: each
// reads or replaces state that the library keeps to itself, so a new version of the library can
// break it without a word. Check each one again before building against another version. The
// savings are per slider move, medians of the two builds run in turn, with and without: of
// bench_ui_drag's DragK_lag3, or of the real program's drag (scripts/bench-drag) for what the
// offscreen benchmark cannot show.
static_assert(QCUSTOMPLOT_VERSION == 0x020100,
              "PlotInternals is written against QCustomPlot 2.1.0: check every function in it");

// The chart's paint buffers (QCustomPlot::mPaintBuffers, protected), bottom one first. The
// library sets them up again before each replot and keeps any it finds of the right size, so one
// swapped in beforehand (on beforeReplot) is the one it draws into. ChartPlot's bottom buffer,
// filled with the background so that no fill goes beneath it on paint: 0.06 ms (1.26 to 1.19).
QList<QSharedPointer<QCPAbstractPaintBuffer>> &PaintBuffers(QCustomPlot *chart);

// A buffered layer drawn again alone, as QCPLayer::replot() draws it (its buffer,
// QCPLayer::mPaintBuffer, protected), but its picture cleared (QCPPaintBufferPixmap::mBuffer,
// protected) and the chart repainted only within `changed` (pixels), which must hold every
// pixel the layer drew last time and draws now: the rest of the screen is neither blended again
// nor sent to the display. The pole map's poles at a new K, in the real program: 0.06 ms (2.06
// to 2.00), and 0.03 ms of the X server's; the clear within `changed` alone, a fill of the
// whole chart less a move.
void ReplotLayerIn(QCPLayer *layer, const QRegion &changed);

// The layout passes of a replot (QCustomPlot::updateLayout, protected), without drawing: the plot
// area is then known for the present size, also while the window is hidden. Not for speed.
void RunLayoutPasses(QCustomPlot *chart);

// Fills `rect` with the painter's brush, no pen, the way the raster engine fills it fastest (the
// text blocks' boxes): 0.44 ms (1.63 to 1.19).
void FillInBands(QCPPainter *painter, const QRect &rect);
