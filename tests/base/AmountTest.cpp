// Amounts typed by the user and shown in grids: exact 1/10000 units, both decimal marks,
// no grouping, no sign, nothing above 999.999,9999.

#include "base/Amount.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

struct ParseCase {
    const char* name;
    const char* text;
    std::optional<Amount> expected;
};
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseAmountCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAmountCases, GivesTheExactValueOrNone) {
    EXPECT_EQ(ParseAmount(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ParseAmountCases,
    ::testing::Values(
        ParseCase{"Comma", "2,5", 25000}, ParseCase{"PointIsDecimalToo", "2.5", 25000},
        ParseCase{"PointWithZerosIsNotGrouping", "2.500", 25000},
        ParseCase{"FourDecimals", "0,0152", 152}, ParseCase{"FiveDecimals", "0,01523", {}},
        ParseCase{"Whole", "12", 120000}, ParseCase{"LeadingMark", ",5", 5000},
        ParseCase{"TrailingMark", "7,", 70000}, ParseCase{"Blanks", " 3,25 ", 32500},
        ParseCase{"Largest", "999999,9999", kMaxAmount}, ParseCase{"TooLarge", "1000000", {}},
        ParseCase{"LeadingZeros", "0000012,5", 125000}, ParseCase{"Grouped", "1.234,5", {}},
        ParseCase{"Negative", "-1", {}}, ParseCase{"Plus", "+1", {}},
        ParseCase{"Exponent", "1e3", {}}, ParseCase{"Empty", "", {}},
        ParseCase{"MarkOnly", ",", {}}, ParseCase{"Letters", "zwei", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormatCase {
    const char* name;
    Amount amount;
    int decimals;
    const char* atLeast;
    const char* rounded;
};
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatAmountCases : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatAmountCases, ShowsDecimalCommaWithoutGrouping) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatAmount(c.amount, c.decimals), QString::fromUtf8(c.atLeast));
    EXPECT_EQ(FormatAmountRounded(c.amount, c.decimals), QString::fromUtf8(c.rounded));
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, FormatAmountCases,
    ::testing::Values(FormatCase{"PaddedToDecimals", 25000, 3, "2,500", "2,500"},
                      FormatCase{"FourthDecimalKept", 125, 3, "0,0125", "0,013"},
                      FormatCase{"NoGrouping", 12345000, 3, "1234,500", "1234,500"},
                      FormatCase{"NoDecimals", 30000, 0, "3", "3"},
                      FormatCase{"WholeRoundsHalfUp", 25000, 0, "2,5", "3"},
                      FormatCase{"DecimalsClamped", 1, 9, "0,0001", "0,0001"},
                      FormatCase{"Zero", 0, 3, "0,000", "0,000"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
