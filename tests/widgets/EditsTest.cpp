// Amount and date edits as the user types into them.

#include "support/QtPrinters.h"
#include "widgets/AmountEdit.h"
#include "widgets/DateEdit.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace tessarel;

namespace {

struct TypedAmount {
    const char* name;
    const char* keys;
    const char* shown; // text after typing (refused keys are dropped)
    // The amount counts ten-thousandths: 2.500 is 25000 and 0,0152 is 152; nullopt means nothing
    // was typed.
    std::optional<Amount> amount;
};
// Lets gtest print a case by its name.
void PrintTo(const TypedAmount& c, std::ostream* os) {
    *os << c.name;
}

class AmountTyping : public ::testing::TestWithParam<TypedAmount> {};

TEST_P(AmountTyping, KeepsTheExactValue) {
    AmountEdit edit;
    QTest::keyClicks(&edit, QString::fromUtf8(GetParam().keys));
    EXPECT_EQ(edit.text(), QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(edit.amount(), GetParam().amount);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AmountTyping,
    ::testing::Values(TypedAmount{"PointMeansDecimal", "2.500", "2.500", 25000},
                      TypedAmount{"FifthDecimalRefused", "0,01523", "0,0152", 152},
                      TypedAmount{"SignRefused", "-3", "3", 30000},
                      TypedAmount{"SecondMarkRefused", "1.234,5", "1.2345", 12345},
                      TypedAmount{"SeventhDigitRefused", "1234567", "123456", 1234560000},
                      TypedAmount{"LettersRefused", "1a", "1", 10000},
                      TypedAmount{"Nothing", "", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// setDecimals is a minimum: 152 still shows four decimals, and 25000 is padded to three.
TEST(AmountEdit, ShowsAtLeastItsDecimalsAndNeverRounds) {
    AmountEdit edit;
    edit.setDecimals(3);
    edit.setAmount(152);
    EXPECT_EQ(edit.text(), "0,0152");
    EXPECT_EQ(edit.amount(), 152);
    edit.setAmount(25000);
    EXPECT_EQ(edit.text(), "2,500");
    edit.setAmount(std::nullopt);
    EXPECT_EQ(edit.text(), "");
}

struct TypedDate {
    const char* name;
    const char* text;
    DateState state;
    QDate date;
};

void PrintTo(const TypedDate& c, std::ostream* os) {
    *os << c.name;
}

class DateTyping : public ::testing::TestWithParam<TypedDate> {};

TEST_P(DateTyping, HasThreeStates) {
    // ParseDateInput decides between empty, valid and invalid without a widget.
    const DateInput in = ParseDateInput(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(in.state, GetParam().state);
    EXPECT_EQ(in.date, GetParam().date);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DateTyping,
    ::testing::Values(TypedDate{"Valid", "13.12.2026", DateState::Valid, QDate(2026, 12, 13)},
                      TypedDate{"OneDigits", "1.2.2026", DateState::Valid, QDate(2026, 2, 1)},
                      TypedDate{"LeapDay", "29.02.2028", DateState::Valid, QDate(2028, 2, 29)},
                      TypedDate{"Empty", "  ", DateState::Empty, QDate()},
                      TypedDate{"February31", "31.02.2026", DateState::Invalid, QDate()},
                      TypedDate{"Month13", "1.13.2026", DateState::Invalid, QDate()},
                      TypedDate{"NoLeapDay", "29.02.2026", DateState::Invalid, QDate()},
                      TypedDate{"TwoDigitYear", "1.6.22", DateState::Valid, QDate(2022, 6, 1)},
                      TypedDate{"Year1899", "31.12.1899", DateState::Invalid, QDate()},
                      TypedDate{"Year2100", "01.01.2100", DateState::Invalid, QDate()},
                      TypedDate{"Year1900", "01.01.1900", DateState::Valid, QDate(1900, 1, 1)},
                      TypedDate{"IsoText", "2026-12-13", DateState::Invalid, QDate()},
                      TypedDate{"Letters", "heute", DateState::Invalid, QDate()}),
    [](const auto& info) { return std::string(info.param.name); });

// setStoredValue takes ISO text; a time part is dropped, and an ISO text that is no date is shown
// as it stands.
TEST(DateEdit, StoredValuesThatAreNoDateStayVisibleAndInvalid) {
    DateEdit edit;
    edit.setStoredValue("2026-12-13");
    EXPECT_EQ(edit.text(), "13.12.2026");
    EXPECT_EQ(edit.state(), DateState::Valid);
    edit.setStoredValue("2026-01-15 08:00:00");
    EXPECT_EQ(edit.date(), QDate(2026, 1, 15));
    edit.setStoredValue("2026-02-31");
    EXPECT_EQ(edit.text(), "2026-02-31");
    EXPECT_EQ(edit.state(), DateState::Invalid);
    edit.setStoredValue(QVariant());
    EXPECT_EQ(edit.state(), DateState::Empty);
}

} // namespace
