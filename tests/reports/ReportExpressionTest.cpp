// Texts of report items: references, formats, literal values.

#include "reports/ReportExpression.h"
#include "reports/ReportFixture.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::report;
using namespace tessarel::test;

namespace {

// One row of the table: a report text, the formats applied to it, and the expected output.
struct ExpressionCase {
    const char* name;
    const char* text;
    const char* format; // "%.2f", "menge", "nem" or ""
    // A QDateTime format string, or empty.
    const char* dateFormat;
    // Pairs of the form "value=text" joined by ";", or empty.
    const char* map;
    QVariant menge; // value of field MENGE in the one row
    const char* expected;
};

void PrintTo(const ExpressionCase& c, std::ostream* os) {
    *os << c.name;
}

class ExpressionTable : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(ExpressionTable, PrintsAsExpected) {
    const ExpressionCase& c = GetParam();
    MapVariables variables;
    variables.values["BETREIBERNAME"] = QString("Sprengbetrieb [Number] Müller");
    variables.values["PROGINFO"] = QString("Tessarel V4.26\rZeile zwei");
    variables.values["EINHEITNEM"] = QString("kg");
    TableRows rows;
    rows.fields = {"MENGE", "EINHEIT", "NAME", "AUSGANG", "GEBUCHT"};
    rows.add({c.menge, QVariant(), QString("[ReportDataset.\"EINHEIT\"] & Co"),
              QString("2024-03-05 14:07:09"), 1});
    ReportInputs inputs;
    inputs.variables = &variables;
    inputs.rows = &rows;
    inputs.quantityDecimals = 2;
    inputs.nemDecimals = 9; // clamped to 4
    ValueFormat format;
    // An empty format means no number format; each listed format must be accepted by setNumber.
    if (*c.format) {
        ASSERT_TRUE(format.setNumber(c.format));
    }
    format.dateFormat = c.dateFormat;
    if (*c.map) {
        ASSERT_TRUE(format.setMap(c.map));
    }
    EvalContext context;
    context.inputs = &inputs;
    context.row = 0;
    context.line = 7;
    context.page = 2;
    context.pages = 5;
    context.now = QDateTime(QDate(2024, 12, 31), QTime(23, 5));
    EXPECT_EQ(Evaluate(Expression::compile(QString::fromUtf8(c.text)), format, context),
              QString::fromUtf8(c.expected));
}

// Numbers print with a decimal comma. For example, "nem" rounds 0.12345 to at most four decimals,
// giving 0,1235. "%.0f" still prints 2.5 as 2,5 because the stored decimal is kept.
const ExpressionCase kExpressionCases[] = {
    {"LiteralOnly", "Summe NEM", "", "", "", 1.0, "Summe NEM"},
    {"VariableIgnoresCase", "[betreibername]", "", "", "", 1.0, "Sprengbetrieb [Number] Müller"},
    {"UnknownVariableStays", "Nr. [Unbekannt]", "", "", "", 1.0, "Nr. [Unbekannt]"},
    {"CarriageReturnBreaksLine", "[Proginfo]", "", "", "", 1.0, "Tessarel V4.26\nZeile zwei"},
    {"FieldValueNeverReadAgain", "[ReportDataset.\"NAME\"]", "", "", "", 1.0,
     "[ReportDataset.\"EINHEIT\"] & Co"},
    {"DoubleBracketIsLiteral", "[[Number]", "", "", "", 1.0, "[Number]"},
    {"UnclosedBracketIsLiteral", "a [b", "", "", "", 1.0, "a [b"},
    {"NoReferenceInsideIsLiteral", "[a b]", "", "", "", 1.0, "[a b]"},
    {"PagesAndLine", "[Line]: Seite [Page] von [Pages]", "", "", "", 1.0, "7: Seite 2 von 5"},
    {"DateAndTime", "[Date] [Time]", "", "", "", 1.0, "31.12.2024 23:05"},
    {"MengeUsesQuantityDecimals", "[ReportDataset.\"MENGE\"]", "menge", "", "", 2.5, "2,50"},
    {"NemDecimalsClampedToFour", "[ReportDataset.\"MENGE\"]", "nem", "", "", 0.12345, "0,1235"},
    {"FixedFormatNoGrouping", "[ReportDataset.\"MENGE\"]", "%.3f", "", "", 12345.5, "12345,500"},
    // Amounts print with at least the format's decimals, never fewer than stored.
    {"FormatNeverDropsAStoredDecimal", "[ReportDataset.\"MENGE\"]", "%.0f", "", "", 2.5, "2,5"},
    {"MengeKeepsAFourthDecimal", "[ReportDataset.\"MENGE\"]", "menge", "", "", 0.0008, "0,0008"},
    {"NullQuantityPrintsNothing", "[ReportDataset.\"MENGE\"] [ReportDataset.\"EINHEIT\"]", "menge",
     "", "", QVariant(), ""},
    {"MissingUnitInventsNone", "[ReportDataset.\"MENGE\"] [ReportDataset.\"EINHEIT\"]", "menge", "",
     "", 3.0, "3,00"},
    {"NumericTextFormatted", "[ReportDataset.\"MENGE\"]", "%.1f", "", "", QString("2.25"), "2,25"},
    {"NameLikeNumberUntouched", "[ReportDataset.\"MENGE\"]", "%.1f", "", "", QString("1e5"), "1e5"},
    {"UnformattedDoubleKeepsDecimals", "[ReportDataset.\"MENGE\"]", "", "", "", 1.5, "1,5"},
    {"IntegerWithoutGrouping", "[ReportDataset.\"MENGE\"]", "", "", "", qint64(123456), "123456"},
    {"DateTimeFormat", "[ReportDataset.\"AUSGANG\"]", "", "dd.MM.yyyy HH:mm", "", 1.0,
     "05.03.2024 14:07"},
    {"ValueMap", "[ReportDataset.\"GEBUCHT\"]", "", "", "0=offen;1=gebucht", 1.0, "gebucht"},
    {"MissingFieldPrintsNothing", "<[ReportDataset.\"FEHLT\"]>", "", "", "", 1.0, "<>"},
};

// The lambda uses each case name as the test's suffix.
INSTANTIATE_TEST_SUITE_P(Texts, ExpressionTable, ::testing::ValuesIn(kExpressionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpressionLines, ALineWhoseValuesAreAllEmptyIsLeftOut) {
    TableRows rows;
    rows.fields = {"NAME", "NUMMER", "DATUM"};
    // In row 0, NUMMER is null and DATUM is an empty string, so the middle line gets no value at
    // all. Row 1 has a NUMMER but no DATUM.
    rows.add({QString("Bau GmbH"), QVariant(), QString("")});
    rows.add({QString("Bau GmbH"), QString("A-1"), QVariant()});
    ReportInputs inputs;
    inputs.rows = &rows;
    const Expression text = Expression::compile(
        "[ReportDataset.\"NAME\"]\nAusweis-Nr. [ReportDataset.\"NUMMER\"], ausgestellt am "
        "[ReportDataset.\"DATUM\"]\nEnde");
    ValueFormat keep;
    ValueFormat drop;
    drop.dropEmptyLines = true;
    EvalContext context;
    context.inputs = &inputs;
    context.row = 0;
    // Without dropping, empty values leave their literal text, including the space before each
    // line break.
    EXPECT_EQ(Evaluate(text, keep, context), "Bau GmbH\nAusweis-Nr. , ausgestellt am \nEnde");
    // With dropping, the middle line goes because every reference in it is empty, while the
    // literal-only last line stays.
    EXPECT_EQ(Evaluate(text, drop, context), "Bau GmbH\nEnde") << "a line without values stays";
    context.row = 1;
    // A kept line also loses its trailing space ("am\n" against "am \n" in the kept form).
    EXPECT_EQ(Evaluate(text, drop, context), "Bau GmbH\nAusweis-Nr. A-1, ausgestellt am\nEnde")
        << "one value is enough";
}

TEST(ExpressionSums, AreExactAndPrintAsExactlyAsTheirParts) {
    // Three detonators of 0,0008 kg: 0,0024 kg, not three times 0,001 summing to 0,002.
    const QStringList fields{"AUSGANG_NEM"};
    // An Amount counts 1/10000 units, so 3 * 8 is 24 units, which prints as 0,0024. The sum keeps
    // its fourth decimal even though nemDecimals is 3.
    const Amount sums[] = {3 * 8};
    ReportInputs inputs;
    inputs.nemDecimals = 3;
    ValueFormat nem;
    ASSERT_TRUE(nem.setNumber("nem"));
    EvalContext context;
    context.inputs = &inputs;
    context.aggregates = {&fields, sums, 3};
    EXPECT_EQ(
        Evaluate(Expression::compile("[SUM(ReportDataset.\"AUSGANG_NEM\")] kg"), nem, context),
        "0,0024 kg");
}

TEST(ValueFormatTest, RejectsUnknownFormats) {
    ValueFormat f;
    // "%d" is not a fixed-point format, and "%.12f" has two digits of precision, so both are
    // rejected. A map item without "=" fails too.
    EXPECT_FALSE(f.setNumber("%d"));
    EXPECT_FALSE(f.setNumber("%.12f"));
    EXPECT_FALSE(f.setMap("0=offen;kaputt"));
    // A single digit is accepted, and 9 is clamped to the four decimals an Amount holds.
    EXPECT_TRUE(f.setNumber("%.9f")) << "one digit, clamped";
    EXPECT_EQ(f.decimals, 4);
}

TEST(ValueAmountTest, SumsStayExact) {
    // 0.1 + 0.2 in binary is not 0.3; in 1/10000 units it is.
    Amount a = 0, b = 0;
    // 0.1 becomes 1000 units and 0.2 becomes 2000, so the sum is exactly 3000, which prints as
    // 0,3000.
    ASSERT_TRUE(ValueAmount(0.1, a));
    ASSERT_TRUE(ValueAmount(0.2, b));
    EXPECT_EQ(FormatAmountRounded(a + b, 4), "0,3000");
    // Null and non-numeric text both fail the conversion.
    EXPECT_FALSE(ValueAmount(QVariant(), a));
    EXPECT_FALSE(ValueAmount(QString("Meier"), a));
}

} // namespace
