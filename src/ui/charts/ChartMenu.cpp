#include "ChartMenu.h"

#include <QAction>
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

std::vector<QAction *> AddViewChoices(QCustomPlot *chart, QObject *owner,
                                      const std::vector<QString> &names, std::size_t checked) {
    QMenu *menu = ChartMenu(chart);
    menu->addSeparator();
    std::vector<QAction *> actions;
    for (const QString &name : names) {
        auto *a = new QAction(name, owner);
        a->setCheckable(true);
        a->setChecked(actions.size() == checked);
        menu->addAction(a);
        actions.push_back(a);
    }
    return actions;
}
