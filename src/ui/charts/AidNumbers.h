#pragma once

#include "NumberFormat.h"

#include <QString>

#include <string>
#include <vector>

// Four significant digits (or `digits`) in the shown locale, no "-0".
QString AidNumber(double value, int digits = 4);
NumberFormat LocaleNumberFormat(int digits = 4);
// The margin boxes: three digits keep them short.
inline constexpr int marginDigits = 3;
QString JoinLines(const std::vector<std::string> &lines);
