#include "NumberText.h"

#include "Errors.h"
#include "Polynomial.h"

#include <QLocale>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

char LocaleDecimalSeparator() {
    // The number grammar reads one 8-bit character: a mark such as the Arabic "٫" could be
    // written into a box but never read back from it.
    return QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.';
}

const QLocale &ShownLocale() {
    static const QLocale french(QLocale::French, QLocale::France);
    static const QLocale c = QLocale::c();
    // Asked for at every number of a drag: the mark is read again only when the default changes.
    static QLocale user;
    static const QLocale *shown = nullptr;
    if (const QLocale now; !shown || now != user) {
        user = now;
        shown = LocaleDecimalSeparator() == ',' ? &french : &c;
    }
    return *shown;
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

namespace {
// "%.<digits>G" in the C locale, exponent without a plus sign or leading zeros: "1.5E-7".
std::string generalText(double value, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", digits, value);
    std::string s(buf);
    for (char &c : s) // the C library's radix character follows LC_NUMERIC
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != 'E' && c != '-' && c != '+')
            c = '.';
    if (auto e = s.find('E'); e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        bool negative = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '-' || exp[0] == '+'))
            exp.erase(0, 1);
        exp.erase(0, exp.find_first_not_of('0'));
        s = mant + "E" + (negative ? "-" : "") + (exp.empty() ? "0" : exp);
    }
    return s;
}

QString boxText(const std::string &s) {
    QString out = QString::fromLatin1(s.c_str());
    out.replace(QLatin1Char('.'), QLatin1Char(LocaleDecimalSeparator()));
    return out;
}

std::optional<QString> nonFinite(double value) {
    if (std::isfinite(value))
        return std::nullopt;
    return std::isnan(value) ? QStringLiteral("NAN")
                             : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
}

// What the box would hold once the text is read: the grammar of ToDouble, with a point.
bool accepted(const std::string &text, const std::function<bool(double)> &readsBack) {
    const std::optional<double> read = ParseNumber(text, '.');
    return read && readsBack(*read);
}
} // namespace

QString FormatReadingBack(double shown, const std::function<bool(double)> &readsBack) {
    if (auto text = nonFinite(shown))
        return *text;
    for (int digits = 15; digits <= 17; ++digits)
        if (std::string s = generalText(shown, digits); accepted(s, readsBack))
            return boxText(s);
    // Neighbours in both directions: a handful of doubles covers a factor's rounding.
    double below = shown, above = shown;
    for (int step = 0; step < 8; ++step) {
        below = std::nextafter(below, -HUGE_VAL);
        above = std::nextafter(above, HUGE_VAL);
        for (double candidate : {below, above})
            for (int digits = 15; digits <= 17 && std::isfinite(candidate); ++digits)
                if (std::string s = generalText(candidate, digits); accepted(s, readsBack))
                    return boxText(s);
    }
    return boxText(generalText(shown, 17));
}

QString FormatGeneral(double value) {
    return FormatReadingBack(value, [value](double read) {
        return read == value && std::signbit(read) == std::signbit(value);
    });
}

QString FormatSixDigits(double value) {
    if (auto text = nonFinite(value))
        return *text;
    return boxText(generalText(value, 6));
}

QString FormatFifteenDigits(double value) {
    if (auto text = nonFinite(value))
        return *text;
    return boxText(generalText(value, 15));
}
