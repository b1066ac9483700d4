#pragma once

#include <stdexcept>
#include <string>

// The program's one floating-point error: C++ does not trap division by zero, invalid operations
// or overflow, so the code checks where they can arise and throws this instead.
class FloatError : public std::runtime_error {
public:
    enum class Kind { DivisionByZero, Invalid, Overflow };

    explicit FloatError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// A typed text that is not a number; the message quotes the text, in French.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string &text);
};
