// One table from the JSON files of the benchmark runs: each benchmark's median, its goal and
// whether the goal is met. A benchmark states a goal in its counters: goal_ms bounds its time
// (the counter median_ms when it has one, else its real time), goal_MB bounds peak_rss_MB.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {
struct Row {
    QString name, figure, goal, met;
};

double toMs(double value, const QString &unit) {
    if (unit == QLatin1String("ns"))
        return value / 1e6;
    if (unit == QLatin1String("us"))
        return value / 1e3;
    if (unit == QLatin1String("s"))
        return value * 1e3;
    return value;
}

// "DragK_lag3/iterations:1/repeats:3" → "DragK_lag3": the run's settings are not its name.
QString shortName(const QString &runName) {
    QStringList kept;
    for (const QString &part : runName.split(QLatin1Char('/')))
        if (!part.contains(QLatin1Char(':')) && part != QLatin1String("real_time"))
            kept << part;
    return kept.join(QLatin1Char('/'));
}

QString number(double v) {
    return QString::number(v, 'g', 3);
}

void add(std::vector<Row> &rows, const QString &name, double figure, const char *unit,
         const QJsonValue &goal) {
    Row r{name, number(figure) + QLatin1Char(' ') + QLatin1String(unit), QStringLiteral("-"),
          QStringLiteral("-")};
    if (goal.isDouble()) {
        r.goal =
            QStringLiteral("< ") + number(goal.toDouble()) + QLatin1Char(' ') + QLatin1String(unit);
        r.met = figure < goal.toDouble() ? QStringLiteral("yes") : QStringLiteral("NO");
    }
    rows.push_back(r);
}

void addBenchmark(std::vector<Row> &rows, const QJsonObject &b) {
    const QString name = shortName(b.value(QLatin1String("run_name")).toString());
    const double ms = b.contains(QLatin1String("median_ms"))
                          ? b.value(QLatin1String("median_ms")).toDouble()
                          : toMs(b.value(QLatin1String("real_time")).toDouble(),
                                 b.value(QLatin1String("time_unit")).toString());
    add(rows, name, ms, "ms", b.value(QLatin1String("goal_ms")));
    if (b.contains(QLatin1String("peak_rss_MB")))
        add(rows, name + QStringLiteral(" (peak memory)"),
            b.value(QLatin1String("peak_rss_MB")).toDouble(), "MB",
            b.value(QLatin1String("goal_MB")));
}
} // namespace

int main(int argc, char **argv) {
    std::vector<Row> rows;
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonArray benchmarks = QJsonDocument::fromJson(file.readAll())
                                          .object()
                                          .value(QLatin1String("benchmarks"))
                                          .toArray();
        // The median of the repetitions where there are some, else the single run.
        bool aggregated = false;
        for (const QJsonValue &v : benchmarks)
            aggregated = aggregated || v.toObject().value(QLatin1String("aggregate_name")) ==
                                           QLatin1String("median");
        for (const QJsonValue &v : benchmarks) {
            const QJsonObject b = v.toObject();
            const bool median = b.value(QLatin1String("aggregate_name")) == QLatin1String("median");
            const bool single = b.value(QLatin1String("run_type")) == QLatin1String("iteration");
            if (aggregated ? median : single)
                addBenchmark(rows, b);
        }
    }

    qsizetype width = 9;
    for (const Row &r : rows)
        width = std::max(width, r.name.size());
    const auto line = [width](const QString &a, const QString &b, const QString &c,
                              const QString &d) {
        std::printf("%s  %s  %s  %s\n", qPrintable(a.leftJustified(width)),
                    qPrintable(b.rightJustified(10)), qPrintable(c.leftJustified(10)),
                    qPrintable(d));
    };
    std::printf("\n");
    line(QStringLiteral("benchmark"), QStringLiteral("median"), QStringLiteral("goal"),
         QStringLiteral("met"));
    for (const Row &r : rows)
        line(r.name, r.figure, r.goal, r.met);
    return 0;
}
