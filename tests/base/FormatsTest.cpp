#include "base/Formats.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

struct FloatCase {
    const char* name;
    double value;
    int decimals;
    const char* expected;
};

class FormatFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloatTest, UsesDecimalCommaAndThousandsPoint) {
    EXPECT_EQ(FormatFloat(GetParam().value, GetParam().decimals), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, FormatFloatTest,
                         ::testing::Values(FloatCase{"Thousands", 1234.5, 3, "1.234,500"},
                                           FloatCase{"Millions", -1234567.891, 2, "-1.234.567,89"},
                                           FloatCase{"NoDecimals", 12, 0, "12"},
                                           FloatCase{"FourDecimals", 0.0125, 4, "0,0125"},
                                           FloatCase{"NegativeZero", -0.001, 2, "0,00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Formats, DatesOnScreenAndInTheDatabase) {
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(FormatDate(at.date()), "05.03.2024");
    EXPECT_EQ(DbDate(at.date()), "2024-03-05");
    EXPECT_EQ(DbDateTime(at), "2024-03-05 07:08:09");
    EXPECT_EQ(FormatDate(QDate()), "");

    EXPECT_EQ(ParseDate("05.03.2024"), at.date());
    EXPECT_EQ(ParseDate("5.3.2024"), at.date());
    EXPECT_EQ(ParseDbDate("2024-03-05"), at.date());
    EXPECT_EQ(ParseDbDateTime("2024-03-05 07:08:09"), at);
    for (const char* bad : {"", "31.02.2024", "2024-03-05", "abc"})
        EXPECT_FALSE(ParseDate(bad).isValid()) << bad;
    EXPECT_FALSE(ParseDbDate("05.03.2024").isValid());
    EXPECT_FALSE(ParseDbDateTime("2024-03-05").isValid());
}

TEST(Formats, ParseFloatReadsWhatFormatFloatWrites) {
    EXPECT_EQ(ParseFloat(FormatFloat(1234.5, 3)), 1234.5);
    EXPECT_EQ(ParseFloat("2,5"), 2.5);
    EXPECT_EQ(ParseFloat("-3"), -3.0);
    for (const char* bad : {"", "x", "1,2,3", "2.5.", "inf"})
        EXPECT_FALSE(ParseFloat(bad).has_value()) << bad;
}

} // namespace
