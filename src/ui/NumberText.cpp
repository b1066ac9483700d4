#include "NumberText.h"

#include "Errors.h"
#include "Polynomial.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <string>

char LocaleDecimalSeparator() {
    // The number grammar reads one 8-bit character: a mark such as the Arabic "٫" could be
    // written into a box but never read back from it.
    return QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.';
}

QByteArray To8Bit(const QString &text) {
    return text.toLatin1();
}

namespace {
// The error quotes the text. A pasted page of it would make a message box taller than the screen,
// its OK button out of reach: past a line's worth, the quote ends with an ellipsis.
ConversionError conversionError(const QString &text) {
    constexpr qsizetype quoted = 64;
    if (text.size() <= quoted)
        return ConversionError(text.toStdString());
    QString head = text.left(quoted);
    if (head.back().isHighSurrogate())
        head.chop(1);
    return ConversionError((head + QChar(0x2026)).toStdString());
}

double toDouble(const QString &text, char separator) {
    const QByteArray bytes = To8Bit(text);
    if (auto v = ParseNumber(std::string_view(bytes.constData(), bytes.size()), separator))
        return *v;
    throw conversionError(text);
}
} // namespace

double ToDouble(const QString &text) {
    return toDouble(text, LocaleDecimalSeparator());
}

double ToDoubleC(const QString &text) {
    return toDouble(text, '.');
}

long long ToInteger(const QString &text) {
    const QByteArray bytes = To8Bit(text);
    if (auto v = ParseInteger(std::string_view(bytes.constData(), bytes.size())))
        return *v;
    throw conversionError(text);
}

QString FormatGeneral(double value) {
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN")
                                 : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::string s(buf);
    // "1.5E-07" -> "1.5E-7": no plus sign and no leading zeros in the exponent.
    if (auto e = s.find('E'); e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        bool negative = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '-' || exp[0] == '+'))
            exp.erase(0, 1);
        exp.erase(0, exp.find_first_not_of('0'));
        s = mant + "E" + (negative ? "-" : "") + (exp.empty() ? "0" : exp);
    }
    QString out = QString::fromLatin1(s.c_str());
    out.replace(QLatin1Char('.'), QLatin1Char(LocaleDecimalSeparator()));
    return out;
}
