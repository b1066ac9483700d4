#pragma once

#include <qcustomplot.h>

#include <vector>

class QAction;
class QMenu;

// The chart's context menu, made on first use and opened by a right click; every window adds
// its entries to the same one.
QMenu *ChartMenu(QCustomPlot *chart);

// After a separator, the checkable entries that choose the chart's view (owned by `owner`), the
// one at `checked` ticked: the view the window opens on.
std::vector<QAction *> AddViewChoices(QCustomPlot *chart, QObject *owner,
                                      const std::vector<QString> &names, std::size_t checked);
