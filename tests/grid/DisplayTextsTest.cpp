// Texts of grid cells, decided by field name and declared type.

#include "grid/DisplayTexts.h"
#include "db/Dataset.h"
#include "support/DataModuleFixture.h"
#include "support/QtPrinters.h"

using namespace tessarel;
using namespace tessarel::test;

namespace {

// One cell case: field picks the column whose text is checked, and row is the SQL value list
// inserted after ID 1.
struct TextCase {
    const char* name;
    const char* field;
    const char* row; // values of (MENGE, EINHEIT, NEM, BESTAND, BEMERKUNG, TAG, ZEIT, ANZ)
    const char* expected;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// DataModuleTest provides dm and its connection; the parameter interface adds the cell case.
class DisplayTextCases : public DataModuleTest, public ::testing::WithParamInterface<TextCase> {};

// Each case creates the table afresh and inserts a single row, so text is read for row 0 at the
// field's index.
TEST_P(DisplayTextCases, ShowTheRulesText) {
    dm->Connection.exec(
        "CREATE TABLE T (ID int, MENGE decimal(21,4), EINHEIT varchar(3), NEM decimal(21,4), "
        "BESTAND decimal(21,4), BEMERKUNG text, TAG date, ZEIT datetime, ANZ int);");
    dm->Connection.exec(QString("INSERT INTO T VALUES (1, %1);").arg(GetParam().row));
    Dataset ds("dsT", 0, &dm->Connection);
    ds.setSQL("SELECT * FROM T");
    ds.open();
    DisplayTexts texts;
    texts.build(ds, 3, 3);
    EXPECT_EQ(texts.text(ds, 0, ds.fieldIndex(GetParam().field)),
              QString::fromUtf8(GetParam().expected));
}

// A quantity shows three decimals with a comma, a fourth only when it is not zero, then the unit
// padded to three characters: "m" gives "2,500 m  " and "Stk" needs no padding. NULL gives empty
// text. NEM follows the same decimals without padding or grouping, and BESTAND shows no decimals.
// The memo's CR LF becomes " | ". Dates are shown day first with points, and a date that cannot be
// read is shown as stored.
INSTANTIATE_TEST_SUITE_P(
    Cells, DisplayTextCases,
    ::testing::Values(
        TextCase{"QuantityWithUnitPadded", "MENGE", "2.5,'m',0,0,'',NULL,NULL,1", "2,500 m  "},
        TextCase{"QuantityKg", "MENGE", "2.5,'kg',0,0,'',NULL,NULL,1", "2,500 kg "},
        TextCase{"WholeQuantityStoredAsInteger", "MENGE", "10,'Stk',0,0,'',NULL,NULL,1",
                 "10,000 Stk"},
        TextCase{"QuantityKeepsFourthDecimal", "MENGE", "0.0152,'kg',0,0,'',NULL,NULL,1",
                 "0,0152 kg "},
        TextCase{"NullQuantityEmpty", "MENGE", "NULL,'kg',0,0,'',NULL,NULL,1", ""},
        TextCase{"Mass", "NEM", "0,'kg',0.0125,0,'',NULL,NULL,1", "0,0125 kg"},
        TextCase{"MassIntegerStored", "NEM", "0,'kg',3,0,'',NULL,NULL,1", "3,000 kg"},
        TextCase{"MassNoGrouping", "NEM", "0,'kg',1234.5,0,'',NULL,NULL,1", "1234,500 kg"},
        TextCase{"CountWithoutDecimals", "BESTAND", "0,'kg',0,12,'',NULL,NULL,1", "12"},
        TextCase{"MemoOnOneLine", "BEMERKUNG",
                 "0,'kg',0,0,'erste'||char(13,10)||'zweite',NULL,NULL,1", "erste | zweite"},
        TextCase{"Date", "TAG", "0,'kg',0,0,'','2026-02-01',NULL,1", "01.02.2026"},
        TextCase{"UnreadableDateShownAsStored", "TAG", "0,'kg',0,0,'','31.02.26',NULL,1",
                 "31.02.26"},
        TextCase{"DateTime", "ZEIT", "0,'kg',0,0,'',NULL,'2026-02-01 08:15:00',1",
                 "01.02.2026 08:15:00"},
        TextCase{"IntegerPlain", "ANZ", "0,'kg',0,0,'',NULL,NULL,1234567", "1234567"}),
    [](const auto& info) { return std::string(info.param.name); });

class DisplayTextRules : public DataModuleTest {};

// Without a unit column, LAGER_MENGE shows two decimals ("2,50") and is right-aligned; ANZAHL gets
// the plain rule.
TEST_F(DisplayTextRules, QuantityWithoutUnitColumnShowsTheNumberAlone) {
    Dataset ds("dsT", 0, &dm->Connection);
    ds.setSQL("SELECT 2.5 AS LAGER_MENGE, 7 AS ANZAHL");
    ds.open();
    DisplayTexts texts;
    texts.build(ds, 2, 2);
    EXPECT_EQ(texts.text(ds, 0, 0), "2,50");
    EXPECT_EQ(texts.rule(1), DisplayRule::Plain);
    EXPECT_TRUE(texts.rightAligned(0));
}

} // namespace
