#include "Polynomial.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

Polynomial::Polynomial(int n)
    : coefficients(n > 0 ? new double[n]() : nullptr), count(n > 0 ? n : 0) {}

Polynomial::Polynomial(std::initializer_list<double> ascending)
    : Polynomial(int(ascending.size())) {
    std::copy(ascending.begin(), ascending.end(), coefficients.get());
}

Polynomial::Polynomial(const Polynomial &other) : Polynomial(other.count) {
    std::copy(other.data(), other.data() + other.count, coefficients.get());
}

Polynomial &Polynomial::operator=(const Polynomial &other) {
    if (this != &other)
        *this = Polynomial(other);
    return *this;
}

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The C locale whatever the process locale is (Qt sets the user's at start-up).
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}
} // namespace

std::optional<double> ParseNumber(std::string_view f, char sep) {
    std::size_t i = 0;
    const std::size_t n = f.size();
    while (i < n && f[i] == ' ')
        ++i;

    std::string normal; // the same number in the C grammar, for strtold
    if (i < n && (f[i] == '+' || f[i] == '-'))
        normal += f[i++];

    bool mantissa = false;
    std::string intDigits, fracDigits;
    while (i < n && isDigit(f[i]))
        intDigits += f[i++];
    mantissa = !intDigits.empty();
    if (i < n && f[i] == sep) {
        ++i;
        mantissa = true; // a lone separator reads 0
        while (i < n && isDigit(f[i]))
            fracDigits += f[i++];
    }
    if (!mantissa)
        return std::nullopt;
    normal += (intDigits.empty() ? "0" : intDigits) + "." + fracDigits + "0";

    if (i < n && (f[i] == 'e' || f[i] == 'E')) {
        ++i;
        std::string exp;
        if (i < n && (f[i] == '+' || f[i] == '-'))
            exp += f[i++];
        std::string expDigits;
        while (i < n && isDigit(f[i]))
            expDigits += f[i++];
        normal += "e" + exp + (expDigits.empty() ? "0" : expDigits); // "1e" reads 1
    }
    while (i < n && f[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;

    // The nearest double, read directly: narrowing a long double would round twice.
    const double v = strtod_l(normal.c_str(), nullptr, cLocale());
    // The limit is checked before narrowing, so 1.75e308 is refused although a double holds it.
    // Below the double next to it the text is below 1.7e308 too, and long double is not needed.
    constexpr double belowLimit = 1.6999999999999997e308; // the double before 1.7e308
    if (v <= belowLimit && v >= -belowLimit)
        return v;
    const long double wide = strtold_l(normal.c_str(), nullptr, cLocale());
    if (!(wide <= 1.7e308L && wide >= -1.7e308L))
        return std::nullopt;
    return v;
}

std::optional<long long> ParseInteger(std::string_view f) {
    std::size_t i = 0;
    const std::size_t n = f.size();
    while (i < n && f[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (f[i] == '+' || f[i] == '-'))
        negative = f[i++] == '-';
    const std::size_t start = i;
    long long value = 0;
    constexpr long long limit = 1LL << 62;
    while (i < n && isDigit(f[i])) {
        const int d = f[i++] - '0';
        if (value > (limit - d) / 10) // tested before multiplying: value * 10 could overflow
            return std::nullopt;
        value = value * 10 + d;
    }
    if (i == start)
        return std::nullopt;
    while (i < n && f[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;
    return negative ? -value : value;
}

namespace {
// One scan of a coefficient list, calling `field(j, value)` for each field in text order.
// Returns the number of fields, or -1 at the first field that is not a number.
template <typename OnField> int scanFields(std::string_view text, char sep, OnField field) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto skipSpaces = [&] {
        while (i < n && text[i] == ' ')
            ++i;
    };
    int count = 0;
    skipSpaces();
    for (;;) {
        if (i < n && text[i] == ';')
            ++i;
        skipSpaces();
        if (i >= n)
            return count;
        std::size_t end = text.find(';', i);
        if (end == std::string_view::npos)
            end = n;
        const auto value = ParseNumber(text.substr(i, end - i), sep);
        if (!value)
            return -1;
        field(count, *value);
        ++count;
        i = end;
        if (i >= n)
            return count;
    }
}
} // namespace

int ReadCoefficients(std::string_view text, char sep, Polynomial &target) {
    const int fields = scanFields(text, sep, [](int, double) {});
    target.coefficients.reset();
    target.count = 0;
    if (fields <= 0)
        return 0;
    target.coefficients.reset(new double[fields]);
    scanFields(text, sep, [&](int j, double v) { target.coefficients[fields - 1 - j] = v; });
    target.count = fields;
    return fields;
}

void MultiplyInto(std::span<const double> a, std::span<const double> b, std::span<double> r) {
    const int m = int(a.size()), n = int(b.size());
    for (int k = 0; k < int(r.size()); ++k) {
        double sum = 0.0;
        for (int j = 0; j < m; ++j)
            if (k - j >= 0 && k - j < n)
                sum += a[j] * b[k - j];
        r[k] = sum;
    }
}

Polynomial Multiply(const Polynomial &a, const Polynomial &b) {
    Polynomial r(a.count + b.count - 1);
    MultiplyInto({a.data(), std::size_t(a.count)}, {b.data(), std::size_t(b.count)},
                 {r.coefficients.get(), std::size_t(r.count)});
    return r;
}
