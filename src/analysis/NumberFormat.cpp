#include "NumberFormat.h"

#include <cstdio>

std::string PlainNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value == 0.0 ? 0.0 : value); // no "-0"
    return text;
}
