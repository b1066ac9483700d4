#include "ChartMenu.h"

#include <QMenu>

QMenu *ChartMenu(QCustomPlot *chart) {
    const QString name = QStringLiteral("chartMenu");
    if (auto *menu = chart->findChild<QMenu *>(name, Qt::FindDirectChildrenOnly))
        return menu;
    auto *menu = new QMenu(chart);
    menu->setObjectName(name);
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(chart, &QWidget::customContextMenuRequested, menu,
                     [menu, chart](const QPoint &at) { menu->popup(chart->mapToGlobal(at)); });
    return menu;
}
