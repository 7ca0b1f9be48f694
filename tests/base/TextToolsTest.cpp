/*
 * Checks small text helpers against expected values: one-based searches where 0 means not found,
 * cutting at a separator, fields by index, padding, file-name cleaning, import and export
 * suffixes, and reading numbers from delivery files. Each result is computed in the case list
 * before any test runs, so a test only compares two stored values.
 */
#include "base/TextTools.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

struct SearchCase {
    const char* name;
    int result;
    int expected;
};
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchRoutines : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchRoutines, GiveOneBasedPositions) {
    EXPECT_EQ(GetParam().result, GetParam().expected);
}

// Pos counts from one: "90" in "019090" starts at 3, and from 4 the next starts at 5; from 6 only
// one character remains, so 0. For LastPos the limit bounds where a match may start, not where it
// ends, so "ba" starting at 2 counts under limit 2; a limit below one or past the text searches
// all of it.
INSTANTIATE_TEST_SUITE_P(
    Positions, SearchRoutines,
    ::testing::Values(SearchCase{"PosFromStart", Pos("90", "019090", 1), 3},
                      SearchCase{"PosFromOffset", Pos("90", "019090", 4), 5},
                      SearchCase{"PosLastTooShort", Pos("90", "019090", 6), 0},
                      SearchCase{"PosBeyondText", Pos("0", "019090", 7), 0},
                      SearchCase{"PosNone", Pos("x", "abc", 1), 0},
                      SearchCase{"PosEmptySub", Pos("", "abc", 1), 0},
                      SearchCase{"LastPosWholeTextBelowOne", LastPos("ab", "abab", 0), 3},
                      SearchCase{"LastPosWholeTextBeyondEnd", LastPos("ab", "abab", 99), 3},
                      SearchCase{"LastPosAtLimit", LastPos("ab", "abab", 3), 3},
                      SearchCase{"LastPosBeforeLimit", LastPos("ab", "abab", 2), 1},
                      SearchCase{"LastPosMatchRunsPastLimit", LastPos("ba", "abab", 2), 2},
                      SearchCase{"LastPosNotPastEnd", LastPos("bx", "abab", 4), 0},
                      // A limit shorter than the searched text finds nothing, even a match at 1.
                      SearchCase{"LastPosLimitBelowSubLength", LastPos("ab", "abab", 1), 0},
                      SearchCase{"LastPosEmptySub", LastPos("", "abab", 2), 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
    const char* name;
    QString result;
    QString expected;
};
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class CutRoutines : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutRoutines, CutAtTheSeparator) {
    EXPECT_EQ(GetParam().result, GetParam().expected);
}

// Two carriage returns separate heading and explanation, so cutting at the first leaves the second
// at the start of the body.
const QString kMessage = "Kopfzeile\r\rErklärung";

// A separator that is not found gives the whole text before it and nothing after it. The offset is
// one-based: from 3 in "a.b.c" the next point is at 4, so the text before is "a.b". With the last
// flag, offset 3 takes the last point at or before it, the one at 2, leaving "b.c". GetToken
// counts fields from 0 and gives empty for any index outside them. Suffix codes 1 to 4 give the
// four labels, while 0 and 5 give none.
INSTANTIATE_TEST_SUITE_P(
    Texts, CutRoutines,
    ::testing::Values(
        CutCase{"HeadingBefore", TextBefore(kMessage, "\r", 1), "Kopfzeile"},
        CutCase{"BodyAfter", TextAfter(kMessage, "\r", 1), "\rErklärung"},
        CutCase{"BeforeNotFound", TextBefore("abc", ";", 1), "abc"},
        CutCase{"AfterNotFound", TextAfter("abc", ";", 1), ""},
        CutCase{"BeforeFromOffset", TextBefore("a.b.c", ".", 3), "a.b"},
        CutCase{"AfterFromOffset", TextAfter("a.b.c", ".", 3), "c"},
        CutCase{"BeforeLastOccurrence", TextBefore("a.b.c", ".", 0, true), "a.b"},
        CutCase{"AfterLastOccurrence", TextAfter("a.b.c", ".", 0, true), "c"},
        CutCase{"AfterLastAtOrBeforeLimit", TextAfter("a.b.c", ".", 3, true), "b.c"},
        CutCase{"AfterDropsPrefix", TextAfter("9004DE0338000196207", "90", 1), "04DE0338000196207"},
        CutCase{"TokenFirst", GetToken(0, "a;b;c", ";"), "a"},
        CutCase{"TokenLast", GetToken(2, "a;b;c", ";"), "c"},
        CutCase{"TokenBeyond", GetToken(3, "a;b;c", ";"), ""},
        CutCase{"TokenEmptyField", GetToken(1, "a;;c", ";"), ""},
        CutCase{"TokenLongSeparator", GetToken(1, "a::b::c", "::"), "b"},
        CutCase{"TokenNegative", GetToken(-1, "a;b", ";"), ""},
        CutCase{"PadLeft", PadLeftChar("7", 3, '0'), "007"},
        CutCase{"PadLeftLongEnough", PadLeftChar("1234", 3, '0'), "1234"},
        CutCase{"PadRight", PadRightChar("ab", 4, ' '), "ab  "},
        CutCase{"SafeFileName", MakeFileNameSafe("A<b>:c/d\\e|f?g*h\"i\tj", false, '_'),
                "A_b__c_d_e_f_g_h_i_j"},
        CutCase{"SafeFileNameLower", MakeFileNameSafe("Lieferung Ä/1.XML", true, '-'),
                "lieferung ä-1.xml"},
        CutCase{"SuffixNone", ImportExportSuffix(0), ""},
        CutCase{"SuffixImport", ImportExportSuffix(1), " (Import)"},
        CutCase{"SuffixExport", ImportExportSuffix(2), " (Export)"},
        CutCase{"SuffixXmlImport", ImportExportSuffix(3), " (XML-Import)"},
        CutCase{"SuffixXmlExport", ImportExportSuffix(4), " (XML-Export)"},
        CutCase{"SuffixUnknown", ImportExportSuffix(5), ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    const char* text;
    double expected;
};
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class XMLStrToFloatTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(XMLStrToFloatTest, ReadsDeliveryFileNumbers) {
    EXPECT_DOUBLE_EQ(XMLStrToFloat(GetParam().text), GetParam().expected);
}

// A single point or comma is a decimal separator, and a point before a comma groups thousands. Two
// points make the text unreadable, which, like empty text, letters, inf and nan, yields 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, XMLStrToFloatTest,
    ::testing::Values(NumberCase{"GroupedWithComma", "1.234,5", 1234.5},
                      NumberCase{"PointAlone", "0.0125", 0.0125},
                      NumberCase{"CommaAlone", "2,5", 2.5},
                      NumberCase{"TwoPointsAndComma", "1.234.567,8", 0},
                      NumberCase{"TwoPoints", "1.2.3", 0}, NumberCase{"Integer", "12", 12},
                      NumberCase{"Negative", "-1,5", -1.5}, NumberCase{"Blanks", " 3.5 ", 3.5},
                      NumberCase{"Empty", "", 0}, NumberCase{"Text", "abc", 0},
                      NumberCase{"Infinity", "inf", 0}, NumberCase{"NotANumber", "nan", 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
