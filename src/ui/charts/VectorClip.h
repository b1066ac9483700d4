#pragma once

#include <functional>

class QCPPainter;
class QPainter;

// Vector output with its clipping done on the geometry: `draw` paints with a QCPPainter whose
// lines, shapes and pictures reach `target` already cut to the clip in force, and whose texts
// wholly outside it are left out. Qt's SVG writer drops the clip of the painter (charts would
// spill their grid and curves beyond the plot area), and a PDF keeps points far outside the page
// that the clip alone hides. The painter is in vector mode, without caching; `target` is active.
void PaintClipped(QPainter &target, const std::function<void(QCPPainter &)> &draw);
