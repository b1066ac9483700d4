#pragma once

#include "FloatError.h"

#include <stdexcept>
#include <string>

// A typed text that is not a number; the message quotes the text, in French.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string &text);
};
