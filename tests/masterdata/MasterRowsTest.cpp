// Storing master rows: the duplicate message, numbers given back by a failed insert,
// rows given as text checked by the editors' rules and stored all or none.

#include "masterdata/MasterRows.h"
#include "support/DataModuleFixture.h"

using namespace tessarel;

namespace {

// Runs against the fixture's data module. The helpers read the database directly, so each test
// checks what was stored, not what the dataset shows.
class MasterRowsTest : public test::DataModuleTest {
protected:
    // Reads the stored counter for a table's IDs. -1 means the table has no NEWNUMBER row at all,
    // which differs from a counter given back to 0.
    qint64 lastNumber(const char* table) {
        Statement stmt(dm->Connection, "SELECT LASTNUMBER FROM NEWNUMBER WHERE TABLENAME=?1");
        stmt.bind(1, table);
        return stmt.step() ? stmt.int64(0) : -1;
    }
    QString text(const QString& sql) {
        Statement stmt(dm->Connection, sql);
        return stmt.step() ? stmt.text(0) : QString("<none>");
    }
    // Only the reasons are compared, so a case states the exact messages and their order. The
    // fixture clock's today is passed for the date rules.
    QStringList reasons(tDatasetType kind, const TextRow& row) {
        QStringList out;
        for (const FieldProblem& p : CheckTextRow(*dm, kind, row, clock.today()).problems)
            out << p.reason;
        return out;
    }
};

// The same supplier is appended twice; the first post succeeds and the second hits the duplicate
// rule.
TEST_F(MasterRowsTest, DuplicatePostKeepsTheRowAndGivesTheNumberBack) {
    Dataset& ds = dm->dsLieferant;
    ds.open();
    for (int i = 0; i < 2; ++i) {
        ds.append();
        // Leading and trailing blanks are trimmed before storing, and "germany" is stored as
        // "Deutschland", as the final query shows.
        ds.setField("NAME", " Nord GmbH ");
        ds.setField("STRASSE", "Weg 1");
        ds.setField("PLZ", "1");
        ds.setField("ORT", "Kiel");
        ds.setField("LAND", "germany");
        const PostResult r = PostMasterRow(*dm, tdsLieferant, ds);
        if (i == 0) {
            EXPECT_TRUE(r.posted) << r.error.toStdString();
            continue;
        }
        EXPECT_FALSE(r.posted);
        EXPECT_EQ(r.error, "DOPPELTER DATENSATZ\rLieferant ist bereits eingetragen.");
        // A refused post leaves the editor's row in insert state, so the user can correct it
        // instead of retyping it.
        EXPECT_EQ(ds.state(), DatasetState::Insert) << "the editor stays open with its values";
    }
    // Two inserts were tried but the counter is 1: the number the failed insert drew was given
    // back.
    EXPECT_EQ(lastNumber("LIEFERANT"), 1);
    EXPECT_EQ(text("SELECT NAME||'|'||LAND FROM LIEFERANT"), "Nord GmbH|Deutschland");
    // The second row is still in insert state and must be cancelled before the dataset closes.
    ds.cancel();
    ds.close();
}

// Only a unique-constraint failure becomes the duplicate message, matched regardless of letter
// case. Any other database text passes through unchanged.
TEST_F(MasterRowsTest, OtherErrorsKeepTheirText) {
    EXPECT_EQ(PostErrorText("NOT NULL constraint failed: LIEFERANT.NAME", "Lieferant"),
              "NOT NULL constraint failed: LIEFERANT.NAME");
    EXPECT_EQ(PostErrorText("unique constraint failed: SPRENGMITTEL.NEM", "Sprengmittel"),
              "DOPPELTER DATENSATZ\rSprengmittel ist bereits eingetragen.");
}

// Opening and saving an article never rounds its stored amounts.
TEST_F(MasterRowsTest, ArticleAmountsKeepFourDecimals) {
    // The NEM is written with four decimals directly, bypassing the editors.
    dm->Connection.exec(
        "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM)"
        " VALUES (1,3,'Z','Zünder',1,0.0152)");
    Dataset& ds = dm->dsSprengmittel;
    ds.open();
    EXPECT_DOUBLE_EQ(ds.field("NEM").toDouble(), 0.0152);
    ds.edit();
    ds.setField("ARTIKEL", "Zünder neu");
    EXPECT_TRUE(PostMasterRow(*dm, tdsSprengmittel, ds).posted);
    ds.close();
    // Formatting to four decimals in SQL shows the stored value survived opening, editing another
    // field and posting, unrounded.
    EXPECT_EQ(text("SELECT printf('%.4f',NEM) FROM SPRENGMITTEL"), "0.0152");
}

struct TextRowCase {
    const char* name;
    tDatasetType kind;
    TextRow row;
    QStringList reasons;
};

void PrintTo(const TextRowCase& c, std::ostream* os) {
    *os << c.name;
}

// Inherits the fixture for its database and WithParamInterface for the table, since TestWithParam
// would bring a second gtest Test base.
class TextRowTest : public MasterRowsTest, public ::testing::WithParamInterface<TextRowCase> {};

TEST_P(TextRowTest, Reasons) {
    EXPECT_EQ(reasons(GetParam().kind, GetParam().row), GetParam().reasons);
}

// The lower-case "name" key is accepted, since SupplierComplete expects no reasons, so field names
// in a row are matched regardless of case.
const TextRow kSupplier{
    {"name", "Nord"}, {"STRASSE", "Weg 1"}, {"PLZ", "1"}, {"ORT", "Kiel"}, {"LAND", "DE"}};

// Takes the row by value and returns it with the extra fields after its own.
TextRow Plus(TextRow row, const TextRow& more) {
    return row + more;
}

// Each case names exactly the reasons expected. BlankCountry drops LAND with mid(0, 4) and adds it
// back blank. StoreOutOfRange reuses the supplier fields for a storekeeper, so only LAGER fails. A
// recipient with ERLAUBNIS_SPRENGG 1 needs no permit fields. The permit case shows an ISO issue
// date accepted while 31.02.2027 is refused as no real day. An article in kg without NEM takes its
// Menge; with a differing NEM it is refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, TextRowTest,
    ::testing::Values(
        TextRowCase{"SupplierComplete", tdsLieferant, kSupplier, {}},
        TextRowCase{"IdNotAccepted",
                    tdsLieferant,
                    Plus(kSupplier, {{"ID", "7"}}),
                    {"ID wird vergeben und kann nicht angegeben werden."}},
        TextRowCase{"UnknownField",
                    tdsLieferant,
                    Plus(kSupplier, {{"Telefon", "0431"}}),
                    {"Unbekanntes Feld: Telefon"}},
        TextRowCase{"BlankCountry",
                    tdsLieferant,
                    Plus(kSupplier.mid(0, 4), {{"LAND", "  "}}),
                    {"Pflichtfeld leer: LAND"}},
        TextRowCase{"StoreOutOfRange",
                    tdsLagerverwalter,
                    Plus(kSupplier, {{"LAGER", "5"}}),
                    {"LAGER muss von 1 bis 4 sein: 5"}},
        TextRowCase{
            "ExemptRecipient", tdsEmpfaenger, Plus(kSupplier, {{"ERLAUBNIS_SPRENGG", "1"}}), {}},
        TextRowCase{"RecipientPermitNotRealDate",
                    tdsEmpfaenger,
                    Plus(kSupplier, {{"ERLAUBNIS", "E1"},
                                     {"ERLAUBNIS_AUSSTELLER", "Amt"},
                                     {"ERLAUBNIS_AUSGESTELLT_AM", "2025-01-01"},
                                     {"ERLAUBNIS_GUELTIG_BIS", "31.02.2027"}}),
                    {QString::fromUtf8("Ungültiges Datum in ERLAUBNIS_GUELTIG_BIS: 31.02.2027")}},
        TextRowCase{
            "ArticleKgNemTakesMenge",
            tdsSprengmittel,
            {{"ID_KATEGORIE", "1"}, {"HERSTELLERCODE", "E"}, {"ARTIKEL", "Em"}, {"MENGE", "2.500"}},
            {}},
        TextRowCase{"ArticleKgNemGivenApart",
                    tdsSprengmittel,
                    {{"ID_KATEGORIE", "1"},
                     {"HERSTELLERCODE", "E"},
                     {"ARTIKEL", "Em"},
                     {"MENGE", "2.5"},
                     {"NEM", "2"}},
                    {"Bei der Einheit kg muss NEM gleich MENGE sein."}},
        TextRowCase{"ArticleBadNumber",
                    tdsSprengmittel,
                    {{"ID_KATEGORIE", "2"},
                     {"HERSTELLERCODE", "E"},
                     {"ARTIKEL", "Em"},
                     {"MENGE", "1"},
                     {"NEM", "0,12345"}},
                    {QString::fromUtf8("NEM: Höchstens 4 Nachkommastellen erlaubt: 0,12345")}},
        TextRowCase{"ArticleCategoryNotANumber",
                    tdsSprengmittel,
                    {{"ID_KATEGORIE", "Zünder"},
                     {"HERSTELLERCODE", "E"},
                     {"ARTIKEL", "Em"},
                     {"MENGE", "1"},
                     {"NEM", "1"}},
                    {QString::fromUtf8("ID_KATEGORIE ist keine ganze Zahl: Zünder")}},
        TextRowCase{"ArticleUnknownCategory",
                    tdsSprengmittel,
                    {{"ID_KATEGORIE", "9"},
                     {"HERSTELLERCODE", "E"},
                     {"ARTIKEL", "Em"},
                     {"MENGE", "1"},
                     {"NEM", "1"}},
                    {"Unbekannte Kategorie: 9"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows are prepared through CheckTextRow, so the stored LAND is "Österreich", normalized from "
// österreich ".
TEST_F(MasterRowsTest, InsertRowsStoresAllOrNone) {
    auto row = [&](const char* name) {
        return CheckTextRow(*dm, tdsLieferant,
                            {{"NAME", name},
                             {"STRASSE", "Weg"},
                             {"PLZ", "1"},
                             {"ORT", "O"},
                             {"LAND", " österreich "}},
                            clock.today())
            .values;
    };
    InsertError error;
    // The third row repeats the first, so the whole call stores nothing and returns no IDs.
    EXPECT_TRUE(InsertRows(*dm, tdsLieferant, {row("A"), row("B"), row("A")}, error).empty());
    // error.row is the zero-based position of the failing row in the list.
    EXPECT_EQ(error.row, 2);
    EXPECT_EQ(error.message, "DOPPELTER DATENSATZ\rLieferant ist bereits eingetragen.");
    EXPECT_EQ(text("SELECT COUNT(*) FROM LIEFERANT"), "0");
    // The counter is back at 0, so the next call again assigns 1 and 2.
    EXPECT_EQ(lastNumber("LIEFERANT"), 0) << "the numbers are given back";

    EXPECT_EQ(InsertRows(*dm, tdsLieferant, {row("A"), row("B")}, error), (std::vector<int>{1, 2}));
    EXPECT_EQ(text("SELECT LAND FROM LIEFERANT WHERE ID=2"), QString::fromUtf8("Österreich"));
}

} // namespace
