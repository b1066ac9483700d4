#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <functional>

// Number texts of the edit boxes: read with the user's decimal separator, written back with
// 15 significant digits in the same locale, or more when 15 would read back another number.

// The separator both ways: the locale's when it is "." or ",", otherwise ".".
char LocaleDecimalSeparator();

// The locale of every number shown in a text or on an axis: the French one with the boxes'
// decimal comma, the C one with their point. Nothing else of the user's locale shows, neither its
// digits and signs nor its digit groups, which in English are commas, the French decimal mark.
const QLocale &ShownLocale();

// The 8-bit copy the number grammar works on (Latin-1; other characters become '?').
QByteArray To8Bit(const QString &text);

double ToDouble(const QString &text);     // throws ConversionError
long long ToInteger(const QString &text); // throws ConversionError
double ToDoubleC(const QString &text);    // decimal point whatever the locale; throws too

// General format: up to 15 significant digits, exponent form ("1E-7") for very small or large.
// When those do not read back to `value`, the shortest text that does (16 or 17 digits), so that
// Enter in an unchanged box keeps its number.
QString FormatGeneral(double value);

// The text of `shown` that `readsBack` accepts once read with ToDouble: 15 significant digits,
// else 16 or 17, else the shortest text of the nearest double above or below `shown` that it
// accepts (a box that holds a multiple of the value). 17 digits of `shown` when none is found.
QString FormatReadingBack(double shown, const std::function<bool(double)> &readsBack);

// Six significant digits, as the formula's coefficients: for a number drawn, not typed again.
QString FormatSixDigits(double value);

// 15 significant digits whether or not they read back: for a number the program rounds to a
// short decimal through its text.
QString FormatFifteenDigits(double value);
