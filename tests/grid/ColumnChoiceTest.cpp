// The column chooser's list and how a choice maps back onto the grid by field name.

#include "grid/ColumnChoice.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

// Renders each column as its field name, with a trailing "-" when it is hidden, so one list checks
// order and visibility together; a hidden NEM reads "NEM-".
QStringList Fields(const GridColumns& columns) {
    QStringList out;
    for (const GridColumn& c : columns)
        out << c.field + (c.visible ? "" : "-");
    return out;
}

// An article grid without a stored layout shows all columns, keys and the unit included.
const GridColumns kArticleGrid{{"ID", "ID", 50, true},
                               {"ID_KATEGORIE", "ID_KATEGORIE", 50, true},
                               {"KATEGORIE", "Kategorie", 90, true},
                               {"ARTIKEL", "ARTIKEL", 160, true},
                               {"MENGE", "MENGE", 64, true},
                               {"EINHEIT", "EINHEIT", 40, true},
                               {"NEM", "NEM", 64, false}};

// The choice leaves out ID_KATEGORIE and EINHEIT and keeps the other five in grid order. Each
// entry takes its title from the grid ("Kategorie"), and checked follows visible, so NEM at index
// 4 is unchecked. With true as the second argument, ID is left out as well, so KATEGORIE comes
// first.
TEST(ColumnChoice, ListsAllButKeysAndTheUnit) {
    ColumnChoice choice = ColumnChoiceFor(kArticleGrid, false);
    QStringList listed;
    for (const auto& e : choice)
        listed << e.field;
    EXPECT_EQ(listed, (QStringList{"ID", "KATEGORIE", "ARTIKEL", "MENGE", "NEM"}));
    EXPECT_EQ(choice[1].title, "Kategorie");
    EXPECT_FALSE(choice[4].checked);
    EXPECT_EQ(ColumnChoiceFor(kArticleGrid, true).front().field, "KATEGORIE");
}

// Rotating over reverse iterators moves the last entry to the front, giving NEM, ID, KATEGORIE,
// ARTIKEL, MENGE. The two excluded columns keep their grid slots, 1 and 5. The five entries fill
// slots 0, 2, 3, 4 and 6 in choice order, and the unchecked ID stays in the grid as a hidden
// column.
TEST(ColumnChoice, ReorderKeepsExcludedColumnsInPlace) {
    ColumnChoice choice = ColumnChoiceFor(kArticleGrid, false);
    // The user moves NEM to the top, shows it, hides ID and renames ARTIKEL.
    std::rotate(choice.rbegin(), choice.rbegin() + 1, choice.rend());
    choice[0].checked = true;
    choice[1].checked = false;
    choice[3].title = "Bezeichnung.";
    const GridColumns result = ApplyColumnChoice(kArticleGrid, choice, false);
    EXPECT_EQ(Fields(result), (QStringList{"NEM", "ID_KATEGORIE", "ID-", "KATEGORIE", "ARTIKEL",
                                           "EINHEIT", "MENGE"}));
    // The trailing point of the edited title is dropped. The width is not part of a choice entry,
    // so it stays at the grid's 160.
    EXPECT_EQ(result[4].title, "Bezeichnung");
    EXPECT_EQ(result[4].width, 160);
}

// ARTIKEL takes the first offered slot. The unknown WEG is dropped, and NEM keeps the grid's
// hidden state because no entry names it.
TEST(ColumnChoice, EntriesNamingNoOfferedColumnAreIgnored) {
    ColumnChoice choice{{"ARTIKEL", "A", true}, {"EINHEIT", "E", false}, {"WEG", "W", true}};
    const GridColumns result = ApplyColumnChoice(kArticleGrid, choice, false);
    // Offered columns the entries miss follow in their old order; EINHEIT is untouched.
    EXPECT_EQ(Fields(result), (QStringList{"ARTIKEL", "ID_KATEGORIE", "ID", "KATEGORIE", "MENGE",
                                           "EINHEIT", "NEM-"}));
}

// A choice with no checked entry is refused, and so is an empty one; the default choice passes
// because it has checked entries.
TEST(ColumnChoice, EmptyChoiceIsRefused) {
    ColumnChoice none = ColumnChoiceFor(kArticleGrid, false);
    for (auto& e : none)
        e.checked = false;
    EXPECT_FALSE(AnyColumnChecked(none));
    EXPECT_FALSE(AnyColumnChecked({}));
    EXPECT_TRUE(AnyColumnChecked(ColumnChoiceFor(kArticleGrid, false)));
}

// One title case: name is shown as the test name, edited is the typed title, expected is what
// cleaning gives.
struct TitleCase {
    const char* name;
    const char* edited;
    const char* expected;
};
// gtest prints the parameter with this in failure messages, so only the case name appears there.
void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

class CleanTitle : public ::testing::TestWithParam<TitleCase> {};

// LAGER_MENGE is the field a title falls back to when nothing is left after cleaning.
TEST_P(CleanTitle, LosesPointsAndCommasAndFallsBackToTheField) {
    EXPECT_EQ(CleanColumnTitle(QString::fromUtf8(GetParam().edited), "LAGER_MENGE"),
              QString::fromUtf8(GetParam().expected));
}

// "Mng., ges." loses the point and the comma but keeps the blank between the words, giving "Mng
// ges". ".,.," and "   " leave nothing, so both fall back to the field. The UTF-8 umlauts survive
// unchanged.
INSTANTIATE_TEST_SUITE_P(Titles, CleanTitle,
                         ::testing::Values(TitleCase{"Kept", "Menge", "Menge"},
                                           TitleCase{"Trimmed", "  Menge im Lager ",
                                                     "Menge im Lager"},
                                           TitleCase{"PointsRemoved", "Mng., ges.", "Mng ges"},
                                           TitleCase{"OnlyPointsAndCommas", ".,.,", "LAGER_MENGE"},
                                           TitleCase{"Blanks", "   ", "LAGER_MENGE"},
                                           TitleCase{"Umlauts", "Größe", "Größe"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
