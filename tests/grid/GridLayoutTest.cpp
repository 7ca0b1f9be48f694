// Grid layouts and sort orders read back from the settings file: a good one applies,
// a stale or garbled one is ignored as a whole.

#include "grid/GridLayout.h"
#include "base/IniFile.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

// The settings section the layout keys live in; the doubled backslash is one backslash in the
// name.
const QString kSection = "FormSprengmittel\\TFormDBDatasetListingDBGrid";
// The grid's current fields. A stored layout may name fewer of them, but any other field makes the
// whole layout stale.
const QStringList kFields{"ID", "ID_KATEGORIE", "KATEGORIE", "ARTIKEL", "MENGE", "EINHEIT", "NEM"};

// One stored layout: content is the section body with "|" for line breaks, and read says whether a
// layout comes back.
struct LayoutCase {
    const char* name;
    const char* content; // section body, "|" between lines
    bool read;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class LayoutReader : public ::testing::TestWithParam<LayoutCase> {};

// Builds a one-section file with CRLF line ends from the case's content before reading.
TEST_P(LayoutReader, ReadsGoodLayoutsAndIgnoresBadOnes) {
    IniFile ini;
    QByteArray text = "[" + kSection.toLatin1() + "]\r\n";
    text += QByteArray(GetParam().content).replace('|', "\r\n") + "\r\n";
    ini.parse(text);
    const auto columns = ReadGridLayout(ini, kSection, kFields);
    ASSERT_EQ(columns.has_value(), GetParam().read);
}

// Each value is position, width and title, with an optional fourth value; "0" there hides the
// column. Two or five values are refused. ColCount must be present and equal the number of
// columns, and positions must run from 0 with no gap or repeat. Width must be a number above zero,
// and key order does not matter. A single bad key refuses the whole layout, and so does a count of
// 0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutReader,
    ::testing::Values(
        LayoutCase{"Good", "DBGrid.ID=0,50,ID|DBGrid.ARTIKEL=1,160,Artikel|ColCount=2", true},
        LayoutCase{"HiddenColumn", "DBGrid.ID=0,50,ID|DBGrid.NEM=1,64,NEM,0|ColCount=2", true},
        LayoutCase{"KeysInAnyOrder", "ColCount=2|DBGrid.NEM=1,64,NEM|DBGrid.ID=0,50,ID", true},
        LayoutCase{"FieldGone", "DBGrid.ID=0,50,ID|DBGrid.LAGER=1,64,LAGER|ColCount=2", false},
        LayoutCase{"CountDiffers", "DBGrid.ID=0,50,ID|ColCount=3", false},
        LayoutCase{"CountMissing", "DBGrid.ID=0,50,ID", false},
        LayoutCase{"PositionTwice", "DBGrid.ID=0,50,ID|DBGrid.NEM=0,64,NEM|ColCount=2", false},
        LayoutCase{"PositionGap", "DBGrid.ID=0,50,ID|DBGrid.NEM=2,64,NEM|ColCount=2", false},
        LayoutCase{"WidthNotANumber", "DBGrid.ID=0,breit,ID|ColCount=1", false},
        LayoutCase{"WidthZero", "DBGrid.ID=0,0,ID|ColCount=1", false},
        LayoutCase{"TooFewValues", "DBGrid.ID=0,50|ColCount=1", false},
        LayoutCase{"TooManyValues", "DBGrid.ID=0,50,I,D,X|ColCount=1", false},
        LayoutCase{"NoColumns", "ColCount=0", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Writing drops keys of the section for columns no longer in the layout, such as the stale
// KATEGORIE key. The user's long title is stored as written, and reading back gives the same three
// columns with NEM still hidden.
TEST(GridLayout, WritesWhatItReadsWithTheUsersTitles) {
    const GridColumns columns{{"ID", "ID", 50, true},
                              {"ARTIKEL", "Bezeichnung des Artikels", 160, true},
                              {"NEM", "NEM", 64, false}};
    IniFile ini;
    ini.writeString(kSection, "DBGrid.KATEGORIE", "9,9,old");
    WriteGridLayout(ini, kSection, columns);
    EXPECT_EQ(ini.readString(kSection, "DBGrid.ARTIKEL"), "1,160,Bezeichnung des Artikels");
    EXPECT_FALSE(ini.valueExists(kSection, "DBGrid.KATEGORIE"));
    const auto back = ReadGridLayout(ini, kSection, kFields);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, columns);
}

// The key matches "artikel" regardless of case, but the column takes the spelling from kFields.
// The stored title here is empty.
TEST(GridLayout, TakesTheListsSpellingOfAField) {
    IniFile ini;
    ini.writeString(kSection, "DBGrid.artikel", "0,100,");
    ini.writeInteger(kSection, "ColCount", 1);
    const auto back = ReadGridLayout(ini, kSection, kFields);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->at(0).field, "ARTIKEL");
    EXPECT_EQ(back->at(0).title, "ARTIKEL"); // an empty title falls back to the field
}

// One stored sort order and the text expected after parsing and writing it again.
struct SortCase {
    const char* name;
    const char* stored;
    const char* expected;
};
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

class SortOrderReader : public ::testing::TestWithParam<SortCase> {};

// Parses against kFields and turns the result back into text, so what a dropped order shows is "".
TEST_P(SortOrderReader, ReadsOldAndNewFormsAndDropsBadOnes) {
    EXPECT_EQ(SortOrderText(ParseSortOrder(GetParam().stored, kFields)),
              QString(GetParam().expected));
}

// Quotes are removed, ASC is dropped, DESC is kept, field names take kFields' spelling, and ";"
// separates keys. A stale field or any extra words empty the whole order, even when only one of
// two keys is bad.
INSTANTIATE_TEST_SUITE_P(
    Orders, SortOrderReader,
    ::testing::Values(SortCase{"Plain", "ARTIKEL", "ARTIKEL"},
                      SortCase{"Descending", "ARTIKEL DESC", "ARTIKEL DESC"},
                      SortCase{"QuotedWithAsc", "'ARTIKEL' ASC", "ARTIKEL"},
                      SortCase{"QuotedDescending", "'nem' DESC", "NEM DESC"},
                      SortCase{"TwoKeys", "ARTIKEL DESC;ID", "ARTIKEL DESC;ID"},
                      SortCase{"Empty", "", ""}, SortCase{"StaleField", "LAGER_NEM DESC", ""},
                      SortCase{"OneStaleOfTwo", "ARTIKEL;WEG", ""},
                      SortCase{"Garbled", "ARTIKEL DROP TABLE", ""},
                      SortCase{"SqlInjection", "ID; DROP TABLE LAGER", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
