#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

// A real polynomial in the Laplace variable: element i is the coefficient of s^i.
// Nothing is normalised: leading zeros count in `count`, and count 0 means empty.
struct Polynomial {
    std::unique_ptr<double[]> coefficients;
    int count = 0;

    Polynomial() = default;
    explicit Polynomial(int n);                          // n zero coefficients
    Polynomial(std::initializer_list<double> ascending); // for tests and constants
    Polynomial(const Polynomial &other);
    Polynomial &operator=(const Polynomial &other);
    Polynomial(Polynomial &&) noexcept = default;
    Polynomial &operator=(Polynomial &&) noexcept = default;

    double operator[](int i) const { return coefficients[i]; }
    double &operator[](int i) { return coefficients[i]; }
    const double *data() const { return coefficients.get(); }
    bool empty() const { return count == 0; }
};

// Converts one typed number: spaces, optional sign, digits with an optional decimal separator,
// optional exponent ("e", optional sign, optional digits), spaces. The value is formed in long
// double and refused when its magnitude exceeds 1.7e308, then rounded to the nearest double.
std::optional<double> ParseNumber(std::string_view field, char decimalSeparator);

// Integer form of the same grammar: spaces, optional sign, decimal digits, spaces.
std::optional<long long> ParseInteger(std::string_view field);

// Reads a coefficient list, highest power first, separated by ";" (one leading and one trailing
// ";" tolerated). Returns the number of coefficients stored, 0 when the text is refused; the
// target's old storage is released in both cases, and target.count is set to the result.
int ReadCoefficients(std::string_view text, char decimalSeparator, Polynomial &target);

// The program's one polynomial product, on ascending coefficients: r (a.size() + b.size() - 1
// entries) = a·b. Each r[k] sums a[j]·b[k - j] by increasing j from 0.0, the order that every
// loop's numbers depend on.
void MultiplyInto(std::span<const double> a, std::span<const double> b, std::span<double> r);

// Product of two polynomials (a has at least one coefficient); b empty gives zeros.
Polynomial Multiply(const Polynomial &a, const Polynomial &b);
