#pragma once

#include <stdexcept>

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
