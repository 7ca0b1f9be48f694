// The recipient check of the issue paths and the audit's findings.

#include "masterdata/RecipientCheck.h"
#include "support/DataModuleFixture.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

// A fixed today keeps every Day offset and every expected date text independent of the real clock.
const QDate kToday(2026, 12, 13);

// sprengG 1 marks an exempt recipient; an empty DateValue stands for a date not given.
struct RecipientCase {
    const char* name;
    int sprengG;
    DateValue permit;
    DateValue card;
    const char* problem;  // nullptr: passes
    QStringList findings; // with 30 days ahead
};

void PrintTo(const RecipientCase& c, std::ostream* os) {
    *os << c.name;
}

// Day(-1) is 12.12.2026, the day before kToday.
DateValue Day(int daysFromToday) {
    return DateValue::of(kToday.addDays(daysFromToday));
}

class RecipientProblemTest : public ::testing::TestWithParam<RecipientCase> {};

// Only the ID, the exemption and the two dates are set, so the result rests on them alone.
// Findings are reduced to their codes and looked up 30 days ahead.
TEST_P(RecipientProblemTest, MessageAndFindings) {
    const RecipientCase& c = GetParam();
    TAdressRec rec;
    rec.ID = 1;
    rec.ErlaubnisSprengG = c.sprengG;
    rec.ErlaubnisDate = c.permit;
    rec.AusweisDate = c.card;
    EXPECT_EQ(RecipientProblem(rec, kToday), c.problem ? QString::fromUtf8(c.problem) : QString());
    QStringList codes;
    for (const RecipientFinding& f : RecipientFindings(rec, kToday, 30))
        codes << FindingCode(f.kind);
    EXPECT_EQ(codes, c.findings);
}

// A date of today still passes but is flagged as running out. Exemption ignores the permit,
// whether missing or expired, but not the card. An unreadable date is never taken as empty: it
// fails as expired and is found as invalid. With both papers expired, the problem names the
// permit, while the findings list both, permit first. The permit at Day(30) is not flagged; the
// card at Day(29) is.
INSTANTIATE_TEST_SUITE_P(
    Recipients, RecipientProblemTest,
    ::testing::Values(
        RecipientCase{"Valid", 0, Day(100), Day(100), nullptr, {}},
        RecipientCase{"PermitExpiredYesterday",
                      0,
                      Day(-1),
                      Day(100),
                      kPermitExpiredText,
                      {"ERLAUBNIS_ABGELAUFEN"}},
        RecipientCase{"PermitValidToday", 0, Day(0), {}, nullptr, {"ERLAUBNIS_LAEUFT_AB"}},
        RecipientCase{"PermitMissing", 0, {}, {}, kPermitMissingText, {"ERLAUBNIS_FEHLT"}},
        RecipientCase{"ExemptWithoutPermit", 1, {}, {}, nullptr, {}},
        RecipientCase{"ExemptWithExpiredPermit", 1, Day(-10), {}, nullptr, {}},
        RecipientCase{"UnreadablePermitDate",
                      0,
                      DateFromStored("13.12.2026"),
                      {},
                      kPermitExpiredText,
                      {"ERLAUBNIS_UNGUELTIG"}},
        RecipientCase{
            "CardExpired", 0, Day(100), Day(-1), kCardExpiredText, {"AUSWEIS_ABGELAUFEN"}},
        RecipientCase{"UnreadableCardDate",
                      1,
                      {},
                      DateFromStored(42),
                      kCardExpiredText,
                      {"AUSWEIS_UNGUELTIG"}},
        RecipientCase{"PermitBeforeCard",
                      0,
                      Day(-1),
                      Day(-1),
                      kPermitExpiredText,
                      {"ERLAUBNIS_ABGELAUFEN", "AUSWEIS_ABGELAUFEN"}},
        RecipientCase{"CardEndsWithinDays", 0, Day(30), Day(29), nullptr, {"AUSWEIS_LAEUFT_AB"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored dates are read strictly. Null, empty and 1899-12-30 count as empty, and ISO text with or
// without a time passes. A dotted date, a day that does not exist, month 13 or the year 1850 is
// invalid rather than empty.
TEST(StoredDates, ReadStrictly) {
    EXPECT_TRUE(DateFromStored(QVariant()).state == DateValue::State::Empty);
    EXPECT_TRUE(DateFromStored("").state == DateValue::State::Empty);
    EXPECT_TRUE(DateFromStored("1899-12-30").state == DateValue::State::Empty) << "zero date";
    EXPECT_EQ(DateFromStored("2026-12-13").date, kToday);
    EXPECT_EQ(DateFromStored("2026-12-13 00:00:00").date, kToday);
    // The form older versions stored, as the rest of the program reads it.
    EXPECT_EQ(DateFromStored("2026-12-13T08:15:00.000").date, kToday);
    for (const char* bad : {"2026-02-31", "13.12.2026", "2026-13-01", "1850-01-01", "gestern"})
        EXPECT_TRUE(DateFromStored(bad).invalid()) << bad;
    // File input accepts the dotted and ISO forms, but only with a four-digit year. Typed input
    // accepts only the dotted form, and there a two-digit year is allowed.
    EXPECT_EQ(DateFromInput("13.12.2026").date, kToday);
    EXPECT_EQ(DateFromInput("2026-12-13").date, kToday);
    EXPECT_TRUE(DateFromInput("13.12.26").invalid()) << "files write the year in full";
    EXPECT_EQ(DateFromTyped("13.12.26").date, kToday) << "typed years may be short";
    EXPECT_TRUE(DateFromTyped("2026-12-13").invalid()) << "typed dates are dd.mm.yyyy";
}

// The detail text names the recipient and the paper that fails, with its date in dd.mm.yyyy; when
// nothing fails, it is empty.
TEST(RecipientCheck, TheQuestionNamesRecipientPaperAndDate) {
    TAdressRec rec;
    rec.Name = "Bau GmbH";
    rec.ErlaubnisDate = Day(-1);
    rec.AusweisDate = Day(100);
    EXPECT_EQ(RecipientProblemDetails(rec, kToday),
              "Empfänger: Bau GmbH\rErlaubnis gültig bis 12.12.2026");
    // Once the recipient is exempt, the expired permit no longer counts, and the card, two days
    // past, is named instead.
    rec.ErlaubnisSprengG = 1;
    rec.AusweisDate = Day(-2);
    EXPECT_EQ(RecipientProblemDetails(rec, kToday),
              "Empfänger: Bau GmbH\rAusweis gültig bis 11.12.2026");
    rec.AusweisDate = Day(2);
    EXPECT_EQ(RecipientProblemDetails(rec, kToday), QString());
}

class RecipientRecordTest : public test::DataModuleTest {};

// Dates are read as stored, compared with the clock's today; the country becomes its code.
TEST_F(RecipientRecordTest, FilledFromTheTable) {
    // Row 2 stores a dotted date that the strict reader refuses; row 4 stores the form with a T
    // and milliseconds. There is no row 3.
    dm->Connection.exec(
        "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,LAND,ERLAUBNIS_GUELTIG_BIS,"
        "AUSWEIS_GUELTIG_BIS,ERLAUBNIS_SPRENGG) VALUES "
        "(1,' Bau AG ','Weg 1','1','Ort','Deutschland','2026-12-13',NULL,0),"
        "(2,'Steinbruch','Weg 2','2','Ort','Österreich','13.12.2026',NULL,0),"
        "(4,'Altdaten','Weg 4','4','Ort','Deutschland','2027-03-01T00:00:00.000',NULL,0)");
    TAdressRec rec;
    // The name is trimmed, and the stored country name is replaced by its code.
    FillRecByID(*dm, tdsEmpfaenger, 1, rec);
    EXPECT_EQ(rec.ID, 1);
    EXPECT_EQ(rec.Name, "Bau AG");
    EXPECT_EQ(rec.Land, "DE");
    EXPECT_EQ(RecipientProblem(rec), QString()) << "valid until the clock's today";
    FillRecByID(*dm, tdsEmpfaenger, 2, rec);
    EXPECT_EQ(rec.Land, "AT");
    EXPECT_EQ(RecipientProblem(rec, CurrentClock().today()), QString::fromUtf8(kPermitExpiredText))
        << "a date the program cannot read is never taken for an empty one";
    FillRecByID(*dm, tdsEmpfaenger, 4, rec);
    EXPECT_EQ(RecipientProblem(rec), QString()) << "valid in the older stored form too";
    // For a missing ID the record is reset, as its ID of -1 shows.
    FillRecByID(*dm, tdsEmpfaenger, 3, rec);
    EXPECT_EQ(rec.ID, -1);

    Dataset& ds = dm->dsEmpfaenger;
    ds.open();
    ASSERT_TRUE(ds.locate("ID", 1));
    FillRecFromDataset(ds, rec);
    EXPECT_EQ(rec.Name, "Bau AG");
    EXPECT_EQ(rec.ErlaubnisDate.date, QDate(2026, 12, 13));
    ds.close();
    // Once the dataset is closed there is no current row, and filling resets the record the same
    // way.
    FillRecFromDataset(ds, rec);
    EXPECT_EQ(rec.ID, -1);
}

} // namespace
