// The article rules: units per category, NEM following Menge, the detonator limit, the
// unit of measure code, import mode and locked amounts, all on exact 1/10000 units.

#include "masterdata/ArticleCheck.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

// Builds an input that differs between cases only in category, unit and the two amounts. The code
// and name are fixed valid values, so a failing case fails for the rule it names. Amounts count
// 1/10000 units, so 25000 stands for 2.5.
ArticleInput Article(int category, const char* einheit, Amount menge, Amount nem) {
    ArticleInput in;
    in.categoryId = category;
    in.einheit = einheit;
    in.herstellercode = "0338-EM";
    in.artikel = "Emulsionssprengstoff 60x500";
    in.menge = menge;
    in.nem = nem;
    return in;
}

// One row of the rule table: the input, and what CheckArticle must return for it.
struct ArticleCase {
    const char* name;
    ArticleInput input;
    bool ok;
    Amount nem;           // NEM after the rules
    const char* unitCode; // MASSEINHEIT after fitting
    // Expected nemEnabled; the table has it false for every kg article and for pieces in import
    // mode.
    bool nemEnabled;
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const ArticleCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the input by value and applies the change to that copy. A capture-less lambda converts to
// this function pointer, so a case can vary one field of Article's result inline.
ArticleInput With(ArticleInput in, void (*change)(ArticleInput&)) {
    change(in);
    return in;
}

class ArticleCheckTest : public ::testing::TestWithParam<ArticleCase> {};

TEST_P(ArticleCheckTest, Rules) {
    const ArticleCase& c = GetParam();
    const ArticleCheck r = CheckArticle(c.input);
    EXPECT_EQ(r.ok, c.ok);
    // ok must mean exactly "no problems". A check that reports ok with problems, or fails with
    // none, breaks this line in every case.
    EXPECT_EQ(r.ok, r.problems.isEmpty());
    EXPECT_EQ(r.nem, c.nem);
    EXPECT_EQ(r.masseinheit, c.unitCode);
    EXPECT_EQ(r.nemEnabled, c.nemEnabled);
}

// Traced examples: 25000 and 24999 differ by 0.0001, which fails unless Menge was typed, in which
// case NEM takes 25000. Detonators pass at 150 (0.015) and fail at 152 (0.0152), so the limit is
// compared on all four decimals. Pieces fail at 5000 (0.5) and pass at 15000 (1.5). Category 7
// keeps a stored code, upper-cased from "pce", and has none without one. Category 3 replaces a
// stored "PCE" with its fitted "C62".
INSTANTIATE_TEST_SUITE_P(
    Articles, ArticleCheckTest,
    ::testing::Values(
        ArticleCase{
            "KgNemFollowsTypedMenge",
            With(Article(1, "kg", 25000, 0), [](ArticleInput& a) { a.mengeChanged = true; }), true,
            25000, "KGM", false},
        ArticleCase{"KgNemDiffersWithoutTyping", Article(1, "kg", 25000, 24999), false, 24999,
                    "KGM", false},
        ArticleCase{"MetreNeedsNem", Article(2, "m", 10000, 0), false, 0, "MTR", true},
        ArticleCase{"MetreWithNem", Article(2, "m", 10000, 1200), true, 1200, "MTR", true},
        ArticleCase{"DetonatorOverLimit", Article(3, "Stk", 10000, 200), false, 200, "C62", true},
        ArticleCase{"DetonatorAtLimit", Article(3, "Stk", 10000, 150), true, 150, "C62", true},
        ArticleCase{"DetonatorFourthDecimalOverLimit", Article(3, "Stk", 10000, 152), false, 152,
                    "C62", true},
        ArticleCase{"PiecesBelowOne", Article(4, "Stk", 5000, 1000), false, 1000, "PCE", true},
        ArticleCase{"PiecesFractional", Article(4, "Stk", 15000, 1000), true, 1000, "PCE", true},
        ArticleCase{
            "OtherCategoryKeepsCode",
            With(Article(7, "Stk", 10000, 1000), [](ArticleInput& a) { a.masseinheit = "pce"; }),
            true, 1000, "PCE", true},
        ArticleCase{"OtherCategoryNoDetonatorLimit", Article(7, "Stk", 10000, 200), true, 200, "",
                    true},
        ArticleCase{
            "FittedCodeReplacesStored",
            With(Article(3, "Stk", 10000, 100), [](ArticleInput& a) { a.masseinheit = "PCE"; }),
            true, 100, "C62", true},
        ArticleCase{"NoCategory", Article(-1, "", 10000, 100), false, 100, "", true},
        ArticleCase{
            "BlankCode",
            With(Article(4, "Stk", 10000, 100), [](ArticleInput& a) { a.herstellercode = "  "; }),
            false, 100, "PCE", true},
        ArticleCase{"NameTooLong",
                    With(Article(4, "Stk", 10000, 100),
                         [](ArticleInput& a) { a.artikel = QString(61, 'A'); }),
                    false, 100, "PCE", true},
        ArticleCase{"AboveLargestAmount", Article(2, "m", kMaxAmount + 1, 100), false, 100, "MTR",
                    true},
        ArticleCase{"ImportKgNemNotFollowing",
                    With(Article(1, "kg", 25000, 25001),
                         [](ArticleInput& a) {
                             // Import mode with a typed Menge still leaves NEM alone: 25001
                             // against Menge 25000 is kept and reported.
                             a.importMode = true;
                             a.mengeChanged = true;
                         }),
                    false, 25001, "KGM", false},
        ArticleCase{
            "ImportKgMengeMadeEqual",
            With(Article(1, "kg", 25001, 25001), [](ArticleInput& a) { a.importMode = true; }),
            true, 25001, "KGM", false},
        ArticleCase{
            "ImportPiecesNemLocked",
            With(Article(4, "Stk", 10000, 100), [](ArticleInput& a) { a.importMode = true; }), true,
            100, "PCE", false},
        // Renaming an article in use: its amounts stay as booked, even a kg article whose
        // NEM differs from its Menge in the fourth decimal.
        ArticleCase{"InUseKgRenamed",
                    With(Article(1, "kg", 25004, 25000),
                         [](ArticleInput& a) {
                             // In use, the typed Menge does not pull NEM along: NEM stays 25000
                             // against Menge 25004, and the row passes.
                             a.inUse = true;
                             a.artikel = "Neuer Name";
                             a.mengeChanged = true;
                         }),
                    true, 25000, "KGM", false},
        ArticleCase{"InUseStillNeedsName",
                    With(Article(1, "kg", 25000, 25000),
                         [](ArticleInput& a) {
                             a.inUse = true;
                             // An empty name still fails, so being in use relaxes the amount
                             // rules, not the required text.
                             a.artikel.clear();
                         }),
                    false, 25000, "KGM", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With NEM 200 (0.02), where 150 passes, the check yields exactly one problem, and it carries the
// fixed limit text.
TEST(ArticleCheck, DetonatorLimitExplainsItself) {
    const ArticleCheck r = CheckArticle(Article(kCategoryZuendmittel, "Stk", 10000, 200));
    ASSERT_EQ(r.problems.size(), 1);
    EXPECT_EQ(r.problems[0].reason, QString::fromUtf8(kDetonatorLimitText));
}

// One text for ParseAmountText; an empty value means the text must be refused.
struct AmountCase {
    const char* name;
    const char* text;
    std::optional<Amount> value;
};

void PrintTo(const AmountCase& c, std::ostream* os) {
    *os << c.name;
}

class AmountTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountTest, Parses) {
    const AmountParse p = ParseAmountText(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(p.value, GetParam().value);
    // A parse gives either a value or an error text, never both and never neither.
    EXPECT_EQ(p.error.isEmpty(), p.value.has_value());
}

// Point and comma both serve as the decimal mark, so "2.500" and "2,5" both give 25000, and
// "1.234,5" is refused rather than read as grouping. 999999,9999 is accepted as kMaxAmount. One
// whole number more, a fifth decimal, a sign, an exponent, a lone mark or only blanks is refused.
INSTANTIATE_TEST_SUITE_P(Texts, AmountTest,
                         ::testing::Values(AmountCase{"PointIsDecimal", "2.500", 25000},
                                           AmountCase{"CommaIsDecimal", "2,5", 25000},
                                           AmountCase{"FourDecimals", "0,0152", 152},
                                           AmountCase{"FiveDecimals", "0,01525", std::nullopt},
                                           AmountCase{"Whole", "12", 120000},
                                           AmountCase{"LeadingMark", ",5", 5000},
                                           AmountCase{"Grouping", "1.234,5", std::nullopt},
                                           AmountCase{"Negative", "-1", std::nullopt},
                                           AmountCase{"Largest", "999999,9999", kMaxAmount},
                                           AmountCase{"AboveLargest", "1000000", std::nullopt},
                                           AmountCase{"Exponent", "1e3", std::nullopt},
                                           AmountCase{"OnlyMark", ".", std::nullopt},
                                           AmountCase{"Empty", " ", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Amount, StoredValuesAndText) {
    EXPECT_EQ(AmountFromStored(0.015), 150);
    EXPECT_EQ(AmountFromStored(10), 100000) << "SQLite keeps 10.0 as an integer";
    EXPECT_EQ(AmountFromStored("2.5"), 25000);
    EXPECT_EQ(AmountFromStored(QVariant()), std::nullopt);
    EXPECT_EQ(AmountText(25000), "2.5000");
    EXPECT_EQ(AmountText(152), "0.0152");
    EXPECT_EQ(AmountText(kMaxAmount), "999999.9999");
}

} // namespace
