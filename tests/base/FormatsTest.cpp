/*
 * Checks the conversions of numbers and dates between the screen, the database and typed input.
 * FormatFloat writes a decimal comma and thousands points, and ParseFloat reads that output back.
 * FormatDate and ParseDate use day.month.year, while DbDate and DbDateTime use the year-first
 * stored form. DateReaderTest sends typed texts to ParseTypedDate with a fixed today, and stored
 * texts to ReadDbDate, ParseDbDate and ParseDbDateTime, which must agree on what they accept.
 */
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
void PrintTo(const FloatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatFloatTest : public ::testing::TestWithParam<FloatCase> {};

// For NegativeZero, -0.001 rounded to two decimals must show as 0,00 with no minus sign.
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
    // An invalid date formats as an empty string.
    EXPECT_EQ(FormatDate(QDate()), "");

    EXPECT_EQ(ParseDate("05.03.2024"), at.date());
    // Day and month may have one digit. The year-first stored form is refused by ParseDate and
    // read only by ParseDbDate.
    EXPECT_EQ(ParseDate("5.3.2024"), at.date());
    EXPECT_EQ(ParseDbDate("2024-03-05"), at.date());
    EXPECT_EQ(ParseDbDateTime("2024-03-05 07:08:09"), at);
    for (const char* bad : {"", "31.02.2024", "2024-03-05", "abc"})
        EXPECT_FALSE(ParseDate(bad).isValid()) << bad;
    EXPECT_FALSE(ParseDbDate("05.03.2024").isValid());
    // ParseDbDateTime refuses a stored text without a time, so a value holding only a date is read
    // with ParseDbDate.
    EXPECT_FALSE(ParseDbDateTime("2024-03-05").isValid());
}

TEST(Formats, ParseFloatReadsWhatFormatFloatWrites) {
    EXPECT_EQ(ParseFloat(FormatFloat(1234.5, 3)), 1234.5);
    EXPECT_EQ(ParseFloat("2,5"), 2.5);
    EXPECT_EQ(ParseFloat("-3"), -3.0);
    // A second comma, a trailing point and the word inf are refused.
    for (const char* bad : {"", "x", "1,2,3", "2.5.", "inf"})
        EXPECT_FALSE(ParseFloat(bad).has_value()) << bad;
}

} // namespace

namespace {

// The one reader of stored dates and the reader of typed ones.
struct DateCase {
    const char* name;
    const char* text;
    bool typed; // read as typed on screen, else as stored
    QDate date; // invalid: refused
    // Tells whether the stored text carries a time of day; it defaults to false, so cases with
    // only a date leave it out.
    bool time = false;
};
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.name;
}
class DateReaderTest : public ::testing::TestWithParam<DateCase> {};

} // namespace

TEST_P(DateReaderTest, ReadsTheFormsOfThisProgram) {
    const DateCase& c = GetParam();
    // today is fixed so that the century picked for two-digit years does not depend on the day the
    // test runs.
    const QDate today(2026, 12, 13);
    if (c.typed) {
        EXPECT_EQ(ParseTypedDate(QString::fromUtf8(c.text), today), c.date);
        return;
    }
    QDate date;
    QTime time;
    bool hasTime = false;
    // ReadDbDate returns whether the text was accepted and fills date, time and hasTime through
    // its references. An invalid expected date stands for a refusal, so the return value must
    // match its validity.
    EXPECT_EQ(ReadDbDate(QString::fromUtf8(c.text), date, time, hasTime), c.date.isValid());
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(hasTime, c.time);
    // ParseDbDate must agree with ReadDbDate, and ParseDbDateTime is valid only for stored texts
    // that carry a time.
    EXPECT_EQ(ParseDbDate(QString::fromUtf8(c.text)), c.date);
    EXPECT_EQ(ParseDbDateTime(QString::fromUtf8(c.text)).isValid(), c.time);
}

// Two-digit years up to ten years ahead of today's year fall in its century, and later ones fall
// in the century before. A three-digit year and the stored form are refused as typed input. Stored
// texts take a space or a T before the time, with or without seconds and milliseconds, but an hour
// of 25 makes the whole text invalid.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateReaderTest,
    ::testing::Values(
        DateCase{"TypedFull", "01.06.2022", true, QDate(2022, 6, 1)},
        DateCase{"TypedShort", "1.6.22", true, QDate(2022, 6, 1)},
        DateCase{"TypedShortTenYearsAhead", "1.6.36", true, QDate(2036, 6, 1)},
        DateCase{"TypedShortFurtherIsLastCentury", "1.6.37", true, QDate(1937, 6, 1)},
        DateCase{"TypedImpossible", "31.02.2027", true, QDate()},
        DateCase{"TypedThreeDigitYear", "1.6.202", true, QDate()},
        DateCase{"TypedIso", "2026-12-13", true, QDate()},
        DateCase{"StoredDate", "2026-12-13", false, QDate(2026, 12, 13)},
        DateCase{"StoredDateTime", "2026-12-13 08:15:00", false, QDate(2026, 12, 13), true},
        DateCase{"StoredWithoutSeconds", "2026-12-13 08:15", false, QDate(2026, 12, 13), true},
        DateCase{"StoredOlderForm", "2026-12-13T08:15:00.000", false, QDate(2026, 12, 13), true},
        DateCase{"StoredImpossible", "2026-02-30", false, QDate()},
        DateCase{"StoredBadTime", "2026-12-13 25:00:00", false, QDate()},
        DateCase{"StoredGerman", "13.12.2026", false, QDate()}),
    [](const auto& info) { return std::string(info.param.name); });
