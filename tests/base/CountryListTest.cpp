/*
 * Checks the conversion between country names and codes in both directions, and the country list
 * behind it. CountryToCode trims blanks and control characters and matches names without regard to
 * case, umlauts included; unknown names pass on trimmed. CodeToCountry gives the German name for a
 * code, ignoring case and blanks, and as the cases show also takes some names. A country is stored
 * by running its text through both functions, so any accepted spelling ends as one canonical name.
 */
#include "base/CountryList.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

struct CountryCase {
    const char* name;
    const char* input;
    const char* expected;
};
void PrintTo(const CountryCase& c, std::ostream* os) {
    *os << c.name;
}

// The conversion under test is a template argument, so both directions share one fixture and one
// check while gtest keeps them as separate suites.
template <QString (*Convert)(const QString&)>
class Conversion : public ::testing::TestWithParam<CountryCase> {
protected:
    void check() {
        EXPECT_EQ(Convert(QString::fromUtf8(GetParam().input)),
                  QString::fromUtf8(GetParam().expected));
    }
};

using CountryToCodeTest = Conversion<CountryToCode>;
using CodeToCountryTest = Conversion<CodeToCountry>;

TEST_P(CountryToCodeTest, Converts) {
    check();
}
TEST_P(CodeToCountryTest, Converts) {
    check();
}

// gtest accepts only letters, digits and underscores in generated test names, which every case
// name here keeps to.
auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// DE comes back as DE. The name Vereinigtes Königreich maps to UK, while GB maps to
// Großbritannien, so the two directions are not inverse for these codes.
INSTANTIATE_TEST_SUITE_P(
    Names, CountryToCodeTest,
    ::testing::Values(CountryCase{"LowerCaseWithBlanks", "  frankreich ", "FR"},
                      CountryCase{"ControlCharacters", "\tPolen\r\n", "PL"},
                      CountryCase{"Unknown", "Narnia", "Narnia"},
                      CountryCase{"UnknownTrimmed", "Narnia \x01", "Narnia"},
                      CountryCase{"Empty", "", ""}, CountryCase{"UmlautExact", "Österreich", "AT"},
                      CountryCase{"LowerCaseUmlaut", "österreich", "AT"},
                      CountryCase{"UpperCaseUmlaut", "öSTERREICH", "AT"},
                      CountryCase{"AllUpperCase", "DÄNEMARK", "DK"},
                      CountryCase{"MixedCaseAroundUmlaut", "dÄnemark", "DK"},
                      CountryCase{"UmlautLowerInUpperCase", "DäNEMARK", "DK"},
                      CountryCase{"UnitedKingdom", "Vereinigtes Königreich", "UK"},
                      CountryCase{"SecondName", "tschechei", "CZ"},
                      CountryCase{"Germany", "GERMANY", "DE"}, CountryCase{"Code", "DE", "DE"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(Codes, CodeToCountryTest,
                         ::testing::Values(CountryCase{"De", "de", "Deutschland"},
                                           CountryCase{"Germany", "GERMANY", "Deutschland"},
                                           CountryCase{"Deutschland", "Deutschland", "Deutschland"},
                                           CountryCase{"Cz", "cz", "Tschechien"},
                                           CountryCase{"Li", "LI", "Liechtenstein"},
                                           CountryCase{"Gb", "gb", "Großbritannien"},
                                           CountryCase{"Uk", "UK", "Vereinigtes Königreich"},
                                           CountryCase{"OtherCode", " at ", "Österreich"},
                                           CountryCase{"NamePassesUnchanged", "Frankreich",
                                                       "Frankreich"},
                                           CountryCase{"UnknownTrimmed", "Narnia ", "Narnia"},
                                           CountryCase{"Empty", "", ""}),
                         CaseName);

// InitCountryList runs twice to show that a second call leaves the 45 entries as they are; entries
// 21 and 22 pin the order in the middle of the list, and UK sits last.
TEST(CountryList, FortyFiveEntriesInTheirOrder) {
    InitCountryList();
    InitCountryList();
    const auto& list = CountryList();
    ASSERT_EQ(list.size(), 45u);
    EXPECT_EQ(list.front().name, "Belgien");
    EXPECT_EQ(list[21].name, "Schweden");
    EXPECT_EQ(list[22].name, "Slowakei");
    EXPECT_EQ(list.back().code, "UK");
}

// Lichtenstein and Grossbritannien are spellings CountryToCode recognises, so the round trip
// stores the list's own spelling, while an unknown name keeps its text without the trailing blank.
TEST(CountryList, StoredCountryBecomesCanonicalName) {
    const auto store = [](const char* land) {
        return CodeToCountry(CountryToCode(QString::fromUtf8(land)));
    };
    EXPECT_EQ(store("tschechei"), "Tschechien");
    EXPECT_EQ(store("germany"), "Deutschland");
    EXPECT_EQ(store("Lichtenstein"), "Liechtenstein");
    EXPECT_EQ(store("Grossbritannien"), QString::fromUtf8("Großbritannien"));
    EXPECT_EQ(store("Narnia "), "Narnia");
}

} // namespace
