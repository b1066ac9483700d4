#include "AidNumbers.h"

#include "NumberText.h"

#include <QStringList>

#include <cmath>

QString AidNumber(double value, int digits) {
    if (std::isnan(value))
        return QStringLiteral("indéfini");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    return ShownLocale().toString(value == 0.0 ? 0.0 : value, 'g', digits);
}

NumberFormat LocaleNumberFormat(int digits) {
    return [digits](double value) { return AidNumber(value, digits).toStdString(); };
}

QString JoinLines(const std::vector<std::string> &lines) {
    QStringList out;
    for (const std::string &line : lines)
        out << QString::fromStdString(line);
    return out.join(QLatin1Char('\n'));
}
