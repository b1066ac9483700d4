// The number conversions and the coefficient-list reader against a model of their grammar
// written here from scratch: a state table for one number, a split on ";" for the list, and
// strtod for the value. Input: one byte choosing the decimal separator (bit 0: ',' or '.'),
// then the text.
#include "Polynomial.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {
[[noreturn]] void fail(const char *what, std::string_view text) {
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, int(text.size()), text.data());
    std::abort();
}

#define CHECK(cond, what, text)                                                                    \
    do {                                                                                           \
        if (!(cond))                                                                               \
            fail(what, text);                                                                      \
    } while (0)

bool digit(char c) {
    return c >= '0' && c <= '9';
}

struct ModelNumber {
    enum { Refused, Accepted, AtLimit } verdict; // AtLimit: within a double's ulp of 1.7e308
    double value = 0.0;
};

ModelNumber modelNumber(std::string_view f, char sep) {
    enum State { Lead, Sign, Int, Frac, Exp, ExpSign, ExpDigits, Trail, Dead };
    State s = Lead;
    std::string c;      // the number respelt for strtod
    std::string expTxt; // "e", sign and digits, kept only when it has digits
    bool intDigits = false;
    for (const char ch : f) {
        const bool sp = ch == ' ', dg = digit(ch), sg = ch == '+' || ch == '-';
        const bool dot = ch == sep, e = ch == 'e' || ch == 'E';
        State next = Dead;
        switch (s) {
        case Lead:
            next = sp ? Lead : sg ? Sign : dg ? Int : dot ? Frac : Dead;
            break;
        case Sign:
            next = dg ? Int : dot ? Frac : Dead;
            break;
        case Int:
            next = dg ? Int : dot ? Frac : e ? Exp : sp ? Trail : Dead;
            break;
        case Frac:
            next = dg ? Frac : e ? Exp : sp ? Trail : Dead;
            break;
        case Exp:
            next = sg ? ExpSign : dg ? ExpDigits : sp ? Trail : Dead;
            break;
        case ExpSign:
        case ExpDigits:
            next = dg ? ExpDigits : sp ? Trail : Dead;
            break;
        case Trail:
            next = sp ? Trail : Dead;
            break;
        case Dead:
            break;
        }
        if (next == Dead)
            return {ModelNumber::Refused};
        if (next == Sign || next == Int)
            c += ch, intDigits |= dg;
        else if (next == Frac && dg)
            c += ch;
        else if (next == Frac)
            c += intDigits ? "." : "0.";
        else if (next == Exp)
            expTxt.assign(1, 'e');
        else if (next == ExpSign || next == ExpDigits)
            expTxt += ch;
        s = next;
    }
    if (s == Lead || s == Sign)
        return {ModelNumber::Refused};
    if (!expTxt.empty() && digit(expTxt.back()))
        c += expTxt;

    char *end = nullptr;
    const double v = std::strtod(c.c_str(), &end);
    if (end != c.c_str() + c.size())
        fail("model respelling not read by strtod", c);
    const double limit = 1.7e308;
    const double a = std::fabs(v);
    if (a > std::nextafter(limit, INFINITY))
        return {ModelNumber::Refused};
    return {a < std::nextafter(limit, 0.0) ? ModelNumber::Accepted : ModelNumber::AtLimit, v};
}

// The reader stores strtod's correctly rounded double, sign of zero included.
bool sameDouble(double got, double model) {
    return got == model && std::signbit(got) == std::signbit(model);
}

void checkNumber(std::string_view text, char sep) {
    const std::optional<double> got = ParseNumber(text, sep);
    const ModelNumber m = modelNumber(text, sep);
    if (m.verdict == ModelNumber::Refused)
        CHECK(!got, "ParseNumber accepted a refused text", text);
    if (m.verdict == ModelNumber::Accepted)
        CHECK(got, "ParseNumber refused a number", text);
    if (got) {
        CHECK(std::isfinite(*got) && std::fabs(*got) <= 1.7e308, "value out of range", text);
        CHECK(sameDouble(*got, m.value), "ParseNumber is not the nearest double", text);
    }
}

std::optional<long long> modelInteger(std::string_view f) {
    std::size_t i = 0;
    while (i < f.size() && f[i] == ' ')
        ++i;
    bool negative = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-'))
        negative = f[i++] == '-';
    std::string digits;
    while (i < f.size() && digit(f[i]))
        digits += f[i++];
    while (i < f.size() && f[i] == ' ')
        ++i;
    if (digits.empty() || i != f.size())
        return std::nullopt;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > 19)
        return std::nullopt;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
    if (v > (1ULL << 62))
        return std::nullopt;
    return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

bool blank(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

void checkList(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t semi = text.find(';', from);
        pieces.push_back(text.substr(from, semi == std::string_view::npos ? semi : semi - from));
        if (semi == std::string_view::npos)
            break;
        from = semi + 1;
    }
    // One ";" before the first field and one after the last are tolerated, nothing else empty.
    if (pieces.size() > 1 && blank(pieces.front()))
        pieces.erase(pieces.begin());
    if (pieces.size() > 1 && blank(pieces.back()))
        pieces.pop_back();
    bool refused = pieces.empty();
    bool atLimit = false;
    for (const auto piece : pieces) {
        const ModelNumber m = modelNumber(piece, sep);
        refused |= blank(piece) || m.verdict == ModelNumber::Refused;
        atLimit |= m.verdict == ModelNumber::AtLimit;
    }

    Polynomial p{7.0, 8.0};
    const int n = ReadCoefficients(text, sep, p);
    CHECK(n >= 0 && p.count == n, "count not stored", text);
    if (n == 0) {
        CHECK(p.data() == nullptr, "refused list keeps storage", text);
        CHECK(refused || atLimit, "ReadCoefficients refused a valid list", text);
        return;
    }
    CHECK(!refused, "ReadCoefficients accepted a refused list", text);
    CHECK(std::size_t(n) == pieces.size(), "wrong number of fields", text);
    CHECK(p.data() != nullptr, "accepted list without storage", text);
    for (int j = 0; j < n; ++j) {
        const std::optional<double> field = ParseNumber(pieces[j], sep);
        CHECK(field, "stored a field the conversion refuses", text);
        const double stored = p[n - 1 - j];
        CHECK(stored == *field && std::signbit(stored) == std::signbit(*field),
              "field stored at the wrong power or with another value", text);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const char sep = (data[0] & 1) ? ',' : '.';
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);

    checkNumber(text, sep);
    const auto integer = ParseInteger(text);
    CHECK(integer == modelInteger(text), "ParseInteger differs from the model", text);
    checkList(text, sep);
    return 0;
}
