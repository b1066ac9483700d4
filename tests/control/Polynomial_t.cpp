#include "Polynomial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<double> ascending(const Polynomial &p) {
    return std::vector<double>(p.data(), p.data() + p.count);
}

struct ReadCase {
    const char *name;
    std::string text;
    char separator;
    std::vector<double> expected; // ascending powers; empty = refused
};

void PrintTo(const ReadCase &c, std::ostream *os) {
    *os << c.name;
}

class ReadCoefficientsTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadCoefficientsTest, ReadsOrRefuses) {
    const ReadCase &c = GetParam();
    Polynomial p{9.0, 9.0}; // old content must go in every case
    const int n = ReadCoefficients(c.text, c.separator, p);
    EXPECT_EQ(n, int(c.expected.size()));
    EXPECT_EQ(p.count, n);
    EXPECT_EQ(ascending(p), c.expected);
    if (n == 0) {
        EXPECT_EQ(p.data(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadCoefficientsTest,
    testing::Values(
        ReadCase{"HighestPowerFirst", "3;2;1", '.', {1, 2, 3}},
        ReadCase{"SpacesAroundNumbers", "1 ; 2", '.', {2, 1}},
        ReadCase{"TrailingSeparator", "1;", '.', {1}}, ReadCase{"LeadingSeparator", ";1", '.', {1}},
        ReadCase{"SeparatorsWithSpaces", " ; 1 ; ", '.', {1}},
        ReadCase{"LeadingZerosKept", "0;0;1", '.', {1, 0, 0}},
        ReadCase{"Exponent", "1e3", '.', {1000}}, ReadCase{"PointDecimal", "2.5E-1", '.', {0.25}},
        ReadCase{"CommaDecimal", "0,5", ',', {0.5}},
        ReadCase{"PointUnderCommaLocale", "0.5", ',', {}},
        ReadCase{"AtLimit", "1.7e308", '.', {1.7e308}}, ReadCase{"AboveLimit", "1.75e308", '.', {}},
        ReadCase{"NegativeAboveLimit", "-1.75e308", '.', {}},
        ReadCase{"DoubleSeparator", "1;;2", '.', {}},
        ReadCase{"SeparatorSpaceSeparator", "1; ;2", '.', {}},
        ReadCase{"TwoLeadingSeparators", ";;1", '.', {}}, ReadCase{"Empty", "", '.', {}},
        ReadCase{"OnlySpaces", "   ", '.', {}}, ReadCase{"LoneSeparator", ";", '.', {}},
        ReadCase{"SpacedSeparator", " ; ", '.', {}}, ReadCase{"TwoNumbersOneField", "1 2", '.', {}},
        ReadCase{"SignApartFromDigits", "- 1", '.', {}},
        ReadCase{"TabIsNotABlank", "1\t2", '.', {}}, ReadCase{"TabAroundNumber", "\t1", '.', {}},
        ReadCase{"LoneDecimalSeparator", ".", '.', {0}},
        ReadCase{"ExponentWithoutDigits", "1e", '.', {1}},
        ReadCase{"ExponentSignOnly", "2E+", '.', {2}},
        ReadCase{"SignedValues", "-1;+2", '.', {2, -1}}, ReadCase{"LoneSign", "-", '.', {}},
        ReadCase{"Hexadecimal", "0x10", '.', {}}, ReadCase{"Infinity", "inf", '.', {}},
        ReadCase{"NotANumber", "nan", '.', {}}, ReadCase{"ThousandsSeparator", "1,000", '.', {}},
        ReadCase{"HugeExponent", "1e99999", '.', {}},
        ReadCase{"TinyExponentUnderflows", "1e-99999", '.', {0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadCoefficients, ReadingTwiceGivesEqualValuesInNewStorage) {
    Polynomial p;
    ReadCoefficients("3;2;1", '.', p);
    const double *first = p.data();
    const std::vector<double> before = ascending(p);
    Polynomial keep; // hold the old block alive so the new one cannot reuse its address
    keep.coefficients = std::move(p.coefficients);
    ReadCoefficients("3;2;1", '.', p);
    EXPECT_NE(p.data(), first);
    EXPECT_EQ(ascending(p), before);
}

TEST(ParseNumber, RoundsToNearestDouble) {
    EXPECT_EQ(ParseNumber("0.1", '.'), 0.1);
    EXPECT_EQ(ParseNumber("  -12.5e-1  ", '.'), -1.25);
    EXPECT_EQ(ParseNumber(",5", ','), 0.5);
    EXPECT_EQ(ParseNumber("5,", ','), 5.0);
    // Texts just above a midpoint between two doubles, where going through long double first
    // would round twice and land on the lower one.
    EXPECT_EQ(ParseNumber("1.000000000000000111022302462515655", '.'), 1.0000000000000002);
    EXPECT_EQ(ParseNumber("-1.000000000000000111022302462515655", '.'), -1.0000000000000002);
    EXPECT_EQ(ParseNumber("1.69999999999999985e308", '.'), 1.7e308); // past the fast check
}

TEST(ParseInteger, AcceptsDecimalIntegersOnly) {
    EXPECT_EQ(ParseInteger(" 200 "), 200);
    EXPECT_EQ(ParseInteger("-1"), -1);
    EXPECT_EQ(ParseInteger("+7"), 7);
    for (const char *bad : {"", " ", "1.5", "0x10", "1e3", "abc", "99999999999999999999999"})
        EXPECT_FALSE(ParseInteger(bad).has_value()) << bad;
}

TEST(ParseInteger, RefusesAboveTwoToThe62WithoutWrappingAround) {
    EXPECT_EQ(ParseInteger("4611686018427387904"), 4611686018427387904LL);
    EXPECT_EQ(ParseInteger("-4611686018427387904"), -4611686018427387904LL);
    EXPECT_EQ(ParseInteger("000000000000000000000000042"), 42); // leading zeros are not size
    // 10^19 and its negative: ten times 10^18 leaves the long long range on the last digit.
    for (const char *big : {"4611686018427387905", "10000000000000000000", "-10000000000000000000"})
        EXPECT_FALSE(ParseInteger(big).has_value()) << big;
}

TEST(Multiply, FormsTheProductAndHandlesAnEmptyFactor) {
    EXPECT_EQ(ascending(Multiply(Polynomial{1, 1}, Polynomial{2, 0, 1})),
              (std::vector<double>{2, 2, 1, 1}));
    EXPECT_EQ(ascending(Multiply(Polynomial{1, 2, 3}, Polynomial{})), (std::vector<double>{0, 0}));
}
} // namespace
