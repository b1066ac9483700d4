#pragma once

#include <functional>
#include <string>

// Turns a value into display text. The windows pass one that follows the user's locale; the
// core's texts only put units and words around it.
using NumberFormat = std::function<std::string(double)>;

// Four significant digits with a decimal point: for tests and for callers without a locale.
std::string PlainNumber(double value);
