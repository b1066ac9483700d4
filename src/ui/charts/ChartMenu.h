#pragma once

#include <qcustomplot.h>

class QMenu;

// The chart's context menu, made on first use and opened by a right click; every window adds
// its entries to the same one.
QMenu *ChartMenu(QCustomPlot *chart);
