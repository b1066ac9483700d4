#pragma once

#include <QByteArray>
#include <QString>

// Number texts of the edit boxes: read with the user's decimal separator, written back with
// 15 significant digits in the same locale.

// The separator both ways: the locale's when it is "." or ",", otherwise ".".
char LocaleDecimalSeparator();

// The 8-bit copy the number grammar works on (Latin-1; other characters become '?').
QByteArray To8Bit(const QString &text);

double ToDouble(const QString &text);     // throws ConversionError
long long ToInteger(const QString &text); // throws ConversionError
double ToDoubleC(const QString &text);    // decimal point whatever the locale; throws too

// General format: up to 15 significant digits, exponent form ("1E-7") for very small or large.
QString FormatGeneral(double value);
