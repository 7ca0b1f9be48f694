// tessarel-cli list / add / check-recipients against golden outputs in fixtures/cli.

#include "cli/MasterDataCommands.h"
#include "support/DataModuleFixture.h"

#include <QFile>
#include <sstream>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Directory of the golden and input files used below.
const QString kFixtures = QStringLiteral(TESSAREL_FIXTURES "/cli/");

// A trailing newline in the file would leave an empty last element, so it is dropped. An
// unreadable file yields one marker line, so the comparison fails with the file's name instead of
// an empty match.
QStringList GoldenLines(const QString& name) {
    QFile f(kFixtures + name);
    if (!f.open(QIODevice::ReadOnly))
        return {"<missing " + name + ">"};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Fixture for list, add and check-recipients. Every add gets the test clock's date, so date rules
// such as permit expiry are judged against a fixed day.
class MasterDataCommandsTest : public DataModuleTest {
protected:
    int add(const QStringList& args) {
        output = {};
        return cli::RunAdd(*dm, args, clock.today(), output);
    }
    // Passes the fixture file's full path to add --file.
    int addFile(const char* kind, const QString& file) {
        return add({kind, "--file", kFixtures + file});
    }
    // Also asserts that list itself succeeds. The returned lines include the header, so a size of
    // 1 means the table is empty.
    QStringList list(const char* kind) {
        cli::CommandOutput listed;
        EXPECT_EQ(cli::RunList(*dm, {kind}, listed), 0);
        return listed.out;
    }
    // Reads the last number handed out for a table, or -1 without a NEWNUMBER row. A value of 0
    // after a failed add shows that no ID was used up.
    qint64 lastNumber(const char* table) {
        Statement stmt(dm->Connection, "SELECT LASTNUMBER FROM NEWNUMBER WHERE TABLENAME=?1");
        stmt.bind(1, table);
        return stmt.step() ? stmt.int64(0) : -1;
    }
    cli::CommandOutput output;
};

// One add-and-list case: the kind, and how many rows its add_<kind>.tsv holds.
struct KindCase {
    const char* kind;
    int rows;
};

// Lets gtest print a case by its kind name.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.kind;
}

class AddAndListTest : public MasterDataCommandsTest,
                       public ::testing::WithParamInterface<KindCase> {};

// Rows from a file are trimmed, their countries mapped, amounts and dates stored as the
// editors store them; the listing shows them by ID.
TEST_P(AddAndListTest, MatchesGolden) {
    // The kind picks both files, add_<kind>.tsv and list_<kind>.tsv.
    const QString kind = GetParam().kind;
    ASSERT_EQ(addFile(GetParam().kind, "add_" + kind + ".tsv"), 0)
        << output.err.join('\n').toStdString();
    // IDs are given from 1 upwards in file order, one ADDED line per row.
    QStringList added;
    for (int id = 1; id <= GetParam().rows; ++id)
        added << QString("ADDED\t%1").arg(id);
    EXPECT_EQ(output.out, added);
    EXPECT_EQ(list(GetParam().kind), GoldenLines("list_" + kind + ".tsv"));
}

// The kind also becomes the instance name, e.g. Kinds/AddAndListTest.MatchesGolden/empfaenger.
INSTANTIATE_TEST_SUITE_P(Kinds, AddAndListTest,
                         ::testing::Values(KindCase{"lieferant", 3}, KindCase{"lagerverwalter", 2},
                                           KindCase{"empfaenger", 3}, KindCase{"sprengmittel", 4}),
                         [](const auto& info) { return std::string(info.param.kind); });

// Categories are listed without any add, so the fixture's database already holds them. An empty
// kind prints only its header.
TEST_F(MasterDataCommandsTest, ListsCategoriesAndEmptyKinds) {
    EXPECT_EQ(list("kategorie"), GoldenLines("list_kategorie.tsv"));
    EXPECT_EQ(list("verpackung"), QStringList{"ID\tEINGANG\tVERPACKUNGSCODE"});
}

TEST_F(MasterDataCommandsTest, RowSevenBreaksARuleNothingStored) {
    EXPECT_EQ(addFile("empfaenger", "add_empfaenger_zeile7.tsv"), 1);
    EXPECT_EQ(output.err, QStringList{"Zeile 7: Die Erlaubnis ist abgelaufen."});
    EXPECT_TRUE(output.out.isEmpty());
    EXPECT_EQ(list("empfaenger").size(), 1) << "only the column names";
    EXPECT_EQ(lastNumber("EMPFAENGER"), 0);
}

// A row that only the database refuses: the file's line is named and the rows before it
// are taken back.
TEST_F(MasterDataCommandsTest, DuplicateInFileNamesItsLine) {
    QTemporaryDir dir;
    QFile f(dir.filePath("rows.tsv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBFNAME\tSTRASSE\tPLZ\tORT\tLAND\r\n"
            "A\tWeg\t1\tKiel\tDE\r\n"
            "\r\n"
            "B\tWeg\t1\tKiel\tDE\r\n"
            " A \tWeg\t1\tKiel\tDE\r\n");
    f.close();
    EXPECT_EQ(add({"lieferant", "--file", f.fileName()}), 1);
    EXPECT_EQ(output.err,
              QStringList{"Zeile 5: DOPPELTER DATENSATZ Lieferant ist bereits eingetragen."});
    EXPECT_EQ(list("lieferant").size(), 1);
    EXPECT_EQ(lastNumber("LIEFERANT"), 0);
}

// Without fields or file the rows come from standard input (after the password line,
// which the login has taken).
TEST_F(MasterDataCommandsTest, RowsFromInput) {
    std::istringstream input("NAME\tSTRASSE\tPLZ\tORT\tLAND\nNord\tWeg 1\t1\tKiel\tDE\n");
    EXPECT_EQ(cli::RunAdd(*dm, {"lieferant"}, clock.today(), output, input), 0);
    EXPECT_EQ(output.out, QStringList{"ADDED\t1"});
    output = {};
    std::istringstream nothing("");
    EXPECT_EQ(cli::RunAdd(*dm, {"lieferant"}, clock.today(), output, nothing), 1);
    EXPECT_EQ(output.err, QStringList{"Zeile 1: Die Kopfzeile mit den Spaltennamen fehlt."});
}

// A rejected add: the arguments, the expected exit code, and the start of each expected error
// line.
struct BadInputCase {
    const char* name;
    QStringList args;
    int code;
    QStringList err;
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.name;
}

class BadInputTest : public MasterDataCommandsTest,
                     public ::testing::WithParamInterface<BadInputCase> {};

// Messages are matched by prefix only. Both lieferant and sprengmittel must still hold only their
// headers afterwards.
TEST_P(BadInputTest, NothingStored) {
    EXPECT_EQ(add(GetParam().args), GetParam().code);
    // Each message begins with the expected text (the system's reason may follow).
    ASSERT_EQ(output.err.size(), GetParam().err.size()) << output.err.join('\n').toStdString();
    for (int i = 0; i < output.err.size(); ++i)
        EXPECT_TRUE(output.err[i].startsWith(GetParam().err[i])) << output.err[i].toStdString();
    EXPECT_TRUE(output.out.isEmpty());
    EXPECT_EQ(list("lieferant").size(), 1);
    EXPECT_EQ(list("sprengmittel").size(), 1);
}

// A complete valid supplier, so each case below differs by the one fault it names.
const QStringList kSupplier{"NAME=Nord", "STRASSE=Weg 1", "PLZ=1", "ORT=Kiel", "LAND=DE"};

// Faults in the data exit with 1, and so does an unreadable file. A malformed command line exits
// with 2: no kind, a kind without add, fields together with --file, or an argument without "=".
// "0,0152" is read with a decimal comma and only fails because it is above 0.015 for
// ID_KATEGORIE=3.
INSTANTIATE_TEST_SUITE_P(
    Args, BadInputTest,
    ::testing::Values(
        BadInputCase{"UnknownField",
                     QStringList{"lieferant"} + kSupplier + QStringList{"FAX=1"},
                     1,
                     {"Unbekanntes Feld: FAX"}},
        BadInputCase{"IdGiven",
                     QStringList{"lieferant", "ID=5"} + kSupplier,
                     1,
                     {"ID wird vergeben und kann nicht angegeben werden."}},
        BadInputCase{"AmountWithFiveDecimals",
                     {"sprengmittel", "ID_KATEGORIE=2", "HERSTELLERCODE=S", "ARTIKEL=Schnur",
                      "MENGE=1", "NEM=0.00001"},
                     1,
                     {QString::fromUtf8("NEM: Höchstens 4 Nachkommastellen erlaubt: 0.00001")}},
        BadInputCase{
            "NegativeAmount",
            {"sprengmittel", "ID_KATEGORIE=1", "HERSTELLERCODE=S", "ARTIKEL=E", "MENGE=-2"},
            1,
            {QString::fromUtf8("MENGE: Keine gültige Zahl: -2")}},
        BadInputCase{"DetonatorOverLimit",
                     {"sprengmittel", "ID_KATEGORIE=3", "HERSTELLERCODE=Z", "ARTIKEL=Z", "MENGE=1",
                      "NEM=0,0152"},
                     1,
                     {QString::fromUtf8("Zündmittel dürfen höchstens 0,015 kg NEM je Stück "
                                        "haben.")}},
        BadInputCase{"NoKind", {}, 2, {"add: Art fehlt."}},
        BadInputCase{"KindWithoutAdd",
                     {"kategorie", "KATEGORIE=x"},
                     2,
                     {QString::fromUtf8("Unbekannte Art für add: kategorie (lieferant, "
                                        "lagerverwalter, empfaenger, sprengmittel)")}},
        BadInputCase{"FieldsAndFile",
                     QStringList{"lieferant", "--file", "rows.tsv"} + kSupplier,
                     2,
                     {"add: entweder FELD=WERT... oder --file DATEI angeben."}},
        BadInputCase{"NotFieldValue",
                     {"lieferant", "Nord"},
                     2,
                     {"Unbekanntes Argument: Nord (erwartet FELD=WERT)"}},
        BadInputCase{"MissingFile",
                     {"lieferant", "--file", "/nonexistent/rows.tsv"},
                     1,
                     {"Datei kann nicht gelesen werden: /nonexistent/rows.tsv"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no recipients the check exits with 0 and prints only its header.
TEST_F(MasterDataCommandsTest, CheckRecipientsMatchesGolden) {
    cli::CommandOutput none;
    EXPECT_EQ(cli::RunCheckRecipients(*dm, {}, clock.today(), none), 0);
    EXPECT_EQ(none.out, QStringList{"ID\tNAME\tORT\tPROBLEM\tDATUM"});

    // Rows cover permits expiring later, holders of a blasting permit, no permit, expiry yesterday
    // and today, a date not in ISO form, and an old ID card, judged against the clock's day.
    dm->Connection.exec("INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,ERLAUBNIS_SPRENGG,"
                        "ERLAUBNIS_GUELTIG_BIS,AUSWEIS_GUELTIG_BIS) VALUES "
                        "(1,'Bau AG','s','p','Kiel',0,'2027-06-30','2026-12-20'),"
                        "(2,'Polizei','s','p','Kiel',1,NULL,NULL),"
                        "(3,'Ohne Erlaubnis','s','p','Kiel',0,NULL,NULL),"
                        "(4,'Abgelaufen','s','p','Kiel',0,'2026-12-12',NULL),"
                        "(5,'Bis heute','s','p','Kiel',0,'2026-12-13',NULL),"
                        "(6,'Datum unlesbar','s','p','Kiel',0,'13.12.2026',NULL),"
                        "(7,'Ausweis alt','s','p','Kiel',1,NULL,'2026-01-01')");
    cli::CommandOutput found;
    // Findings give exit 3. With --days 30 the golden file also lists dates within the next 30
    // days.
    EXPECT_EQ(cli::RunCheckRecipients(*dm, {"--days", "30"}, clock.today(), found), 3);
    EXPECT_EQ(found.out, GoldenLines("check_recipients_30.tsv"));
    cli::CommandOutput today;
    EXPECT_EQ(cli::RunCheckRecipients(*dm, {}, clock.today(), today), 3);
    // Without --days only the header and four rows remain.
    EXPECT_EQ(today.out.size(), 5) << "without --days only what stops an issue today";

    // A negative, non-numeric, oversized or missing day count, or an extra argument, is a usage
    // error with no output.
    for (const QStringList& bad :
         {QStringList{"--days", "-1"}, QStringList{"--days", "x"},
          QStringList{"--days", "99999999"}, QStringList{"--days"}, QStringList{"extra"}}) {
        cli::CommandOutput usage;
        EXPECT_EQ(cli::RunCheckRecipients(*dm, bad, clock.today(), usage), 2)
            << bad.join(' ').toStdString();
        EXPECT_TRUE(usage.out.isEmpty());
    }
}

// No kind, an unknown kind and an extra argument each give exit 2 with exactly one error line.
TEST_F(MasterDataCommandsTest, ListUsage) {
    for (const QStringList& bad :
         {QStringList{}, QStringList{"lager"}, QStringList{"lieferant", "x"}}) {
        cli::CommandOutput usage;
        EXPECT_EQ(cli::RunList(*dm, bad, usage), 2) << bad.join(' ').toStdString();
        EXPECT_EQ(usage.err.size(), 1);
    }
}

} // namespace
