// tessarel-cli export: golden CSV of a listing, the stock views and the date filter read
// back, and the usage errors that write nothing.

#include "cli/ExportCommands.h"
#include "base/SettingsFile.h"
#include "cli/CliClock.h"
#include "db/Connection.h"
#include "grid/GridLayout.h"
#include "support/DataModuleFixture.h"

#include "export/ExportSheets.h"

#include <QDir>
#include <QTemporaryDir>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// The macro is a string literal, and literal concatenation appends "/cli/" at compile time.
const QString kFixtures = QStringLiteral(TESSAREL_FIXTURES "/cli/");

class ExportCommandTest : public DataModuleTest {
protected:
    // The rows cover the export edge cases. A name starting with '=', a ';' and quotes in text, a
    // NULL country, and a remark containing CRLF. Receipts at the first and last second of January
    // and one on 1 February test the date filter. Receipt 4 holds 0 and is used up by issue 1.
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec(
            "INSERT INTO LIEFERANT (ID,NAME,STRASSE,PLZ,ORT,LAND) VALUES "
            "(1,'=HYPERLINK(\"x\")','Weg; 1','01067','Dresden','Deutschland'),"
            "(1234,'Firma \"Nord\" GmbH','Straße 5','20457','Hamburg',NULL);"
            "INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
            "(1,'Meier','A 1','1','X',1),(2,'Schulz','B 2','2','Y',2);"
            "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,BEMERKUNG) VALUES "
            "(1,'Bergbau','S 1','1','X','Zeile1\r\nZeile2');"
            "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM) VALUES "
            "(7,1,'ABC','Emulsion',2.5,2.5);"
            "INSERT INTO LAGER (ID,EINGANG,PRODUKTCODE,ID_SPRENGMITTEL,LAGER_MENGE,LAGER_NEM,"
            "ID_LAGERVERWALTER,ID_LIEFERANT,ID_VERPACKUNG) VALUES "
            "(1,'2024-01-01 00:00:00','C1',7,2.5,2.5,1,1,0),"
            "(2,'2024-01-31 23:59:59','C2',7,2.5,2.5,2,1,0),"
            "(3,'2024-02-01 00:00:00','C3',7,2.5,2.5,1,1,0),"
            "(4,'2024-01-15 10:00:00','C4',7,0,0,1,1,0);"
            "INSERT INTO AUSGANG (ID,AUSGANG,AUSGANG_MENGE,AUSGANG_NEM,ID_LAGEREINGANG,"
            "ID_EMPFAENGER,ID_AUSGEBER,GEBUCHT) VALUES (1,'2024-01-20 09:00:00',2.5,2.5,4,1,1,1);");
    }
    // output is cleared on each call, so its out and err lines belong to this run only, even when
    // a test calls run several times.
    int run(QStringList args) {
        output = {};
        return cli::RunExport(*dm, args, output);
    }
    // Paths lie inside out, the QTemporaryDir, which is removed together with the fixture.
    QString file(const char* name) { return out.filePath(name); }
    cli::CommandOutput output;
    QTemporaryDir out;
};

TEST_F(ExportCommandTest, CsvOfSuppliersMatchesGolden) {
    ASSERT_EQ(run({"lieferanten", "--format", "csv", "--out-dir", out.path()}), 0)
        << output.err.join('\n').toStdString();
    // A successful export prints four lines: the file path, then the row count, the format and the
    // character set.
    ASSERT_EQ(output.out.size(), 4);
    // mid(7) strips the 7-character "Datei: " prefix, which StockViewsAndDateFilter checks in
    // full.
    const QString path = output.out[0].mid(7);
    EXPECT_EQ(QFileInfo(path).fileName(), "Export_Lieferanten_20261213-100000.csv");
    EXPECT_EQ(output.out.mid(1),
              (QStringList{"Zeilen: 2", "Format: csv", "Zeichensatz: Windows-1252"}));
    // The comparison is on raw bytes, so the Windows-1252 encoding, the quoting and the line
    // endings all have to match the golden file.
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(kFixtures + "export_lieferanten.csv"));
}

// An export writes nothing into the ledger: under --now its file carries the fixed time.
TEST_F(ExportCommandTest, RunsUnderAFixedClock) {
    QString error;
    // The given time 10:15:02.123 at +01:00 shows up in the name as 20250304-101502: the time is
    // taken as written in its own offset, and the milliseconds are dropped.
    ASSERT_TRUE(cli::SetFixedClock("export", "2025-03-04T10:15:02.123+01:00", error))
        << error.toStdString();
    ASSERT_EQ(run({"lieferanten", "--format", "csv", "--out-dir", out.path()}), 0);
    EXPECT_EQ(QFileInfo(output.out.value(0).mid(7)).fileName(),
              "Export_Lieferanten_20250304-101502.csv");
    // This is the same golden file as the export without --now, so the fixed clock changes only
    // the file name.
    EXPECT_EQ(ReadFileBytes(output.out.value(0).mid(7)),
              ReadFileBytes(kFixtures + "export_lieferanten.csv"));
}

TEST_F(ExportCommandTest, StoredGridLayoutDecidesTheColumns) {
    // The layout lists NAME titled Firma first, ID titled Nr second, and ORT as not visible. The
    // sheet follows that order and those titles, and ORT is left out.
    WriteGridLayout(
        AppSettings(), "FormLieferanten\\TFormDBDatasetListingDBGrid",
        {{"NAME", "Firma", 150, true}, {"ID", "Nr", 50, true}, {"ORT", "ORT", 50, false}});
    ASSERT_EQ(run({"lieferanten", "--out", file("l.csv")}), 0);
    EXPECT_EQ(
        ReadSheet(file("l.csv"), ExportFormat::Csv),
        (SheetRows{{"Firma", "Nr"}, {"'=HYPERLINK(\"x\")", "1"}, {"Firma \"Nord\" GmbH", "1234"}}));
    // A layout that cannot be read is ignored as a whole: every column.
    AppSettings().writeString("FormLieferanten\\TFormDBDatasetListingDBGrid", "DBGrid.NAME",
                              "abc,,\"");
    ASSERT_EQ(run({"lieferanten", "--out", file("g.csv")}), 0);
    // With the layout rejected, all 7 columns of the suppliers listing come back.
    EXPECT_EQ(ReadSheet(file("g.csv"), ExportFormat::Csv).at(0).size(), 7);
}

// The stock views as the listing shows them, the date filter with both whole days, the
// columns chosen with their titles.
TEST_F(ExportCommandTest, StockViewsAndDateFilter) {
    // --from is given in German form and --to in ISO form. Both days count in full, so receipt 2
    // at 23:59:59 on 31 January is included and receipt 3 on 1 February is not. Receipt 4 is
    // missing because the default view lists only units still in stock.
    ASSERT_EQ(run({"lagereingang", "--from", "01.01.2024", "--to", "2024-01-31", "--columns",
                   "ID,EINGANG=Eingang,LAGER_NEM=NEM,LAGERVERWALTER", "--out-dir", out.path()}),
              0)
        << output.err.join('\n').toStdString();
    // With no format given, the file is xlsx. Its name adds the view and the date range in German
    // form after the time stamp.
    const QString path =
        file("Export_Lagereingänge_Im_Lager_20261213-100000_01.01.2024-31.01.2024.xlsx");
    EXPECT_EQ(output.out.value(0), "Datei: " + QDir::toNativeSeparators(path));
    EXPECT_EQ(ReadSheet(path, ExportFormat::Xlsx),
              (SheetRows{{"ID", "Eingang", "NEM", "LAGERVERWALTER"},
                         {"1", "01.01.2024 00:00:00", "2.5", "Meier"},
                         {"2", "31.01.2024 23:59:59", "2.5", "Schulz"}}));

    // View 1 lists only receipt 4, the one with nothing left. The .ods extension alone picks the
    // format.
    ASSERT_EQ(run({"lagereingang", "--view", "1", "--columns", "ID", "--out", file("leer.ods")}),
              0);
    EXPECT_EQ(ReadSheet(file("leer.ods"), ExportFormat::Ods), (SheetRows{{"ID"}, {"4"}}));

    // --store 2 keeps only Schulz's receipt 2, since Schulz is storekeeper 2 with LAGER 2, so one
    // Emulsion row remains.
    ASSERT_EQ(run({"lagerbestand", "--store", "2", "--columns", "ARTIKEL,LAGER_NEM,BESTAND",
                   "--out", file("bestand.xml")}),
              0);
    EXPECT_EQ(ReadSheet(file("bestand.xml"), ExportFormat::Xml),
              (SheetRows{{"ARTIKEL", "LAGER_NEM", "BESTAND"}, {"Emulsion", "2.5", "1"}}));

    // --out has no extension here, so with --format csv the file gets ".csv" appended. The CRLF
    // inside the remark becomes " | ".
    ASSERT_EQ(run({"lagerausgang", "--view", "1", "--columns", "ID,EMPFAENGER_BEMERKUNG=Bemerkung",
                   "--format", "csv", "--out", file("ausgang")}),
              0);
    EXPECT_EQ(ReadSheet(file("ausgang.csv"), ExportFormat::Csv),
              (SheetRows{{"ID", "Bemerkung"}, {"1", "Zeile1 | Zeile2"}}));
}

TEST_F(ExportCommandTest, NothingToExportAndExistingTarget) {
    // Exit 3 means nothing to export. The default issue view yields no rows, no file is created,
    // and the empty VERPACKUNG table gives exit 3 as well.
    EXPECT_EQ(run({"lagerausgang", "--out", file("a.xlsx")}), 3);
    EXPECT_FALSE(QFileInfo::exists(file("a.xlsx")));
    ASSERT_EQ(run({"verpackungen", "--out", file("a.xlsx")}), 3);

    ASSERT_EQ(run({"lieferanten", "--out", file("l.xlsx")}), 0);
    // An existing target gives exit 1 with a "bereits vorhanden" error; --force then overwrites it
    // and exits 0.
    EXPECT_EQ(run({"lieferanten", "--out", file("l.xlsx")}), 1);
    EXPECT_TRUE(output.err.value(0).contains("bereits vorhanden"))
        << output.err.join('\n').toStdString();
    EXPECT_EQ(run({"lieferanten", "--out", file("l.xlsx"), "--force"}), 0);
}

struct UsageCase {
    const char* name;
    QStringList args;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportUsageTest : public ExportCommandTest,
                        public ::testing::WithParamInterface<UsageCase> {};

// "OUT" in the arguments is replaced by the temporary folder. Every case must exit 2 with an error
// line and leave that folder without files.
TEST_P(ExportUsageTest, RefusedBeforeWriting) {
    QStringList args = GetParam().args;
    args.replaceInStrings("OUT", out.path());
    EXPECT_EQ(run(args), 2);
    EXPECT_FALSE(output.err.isEmpty());
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

// Each case is a usage error that must be refused before anything is written. The final lambda
// turns the case names into test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportUsageTest,
    ::testing::Values(
        UsageCase{"unknown_kind", {"kategorie", "--out-dir", "OUT"}},
        UsageCase{"no_target", {"lieferanten"}},
        UsageCase{"both_targets", {"lieferanten", "--out", "OUT/a.xlsx", "--out-dir", "OUT"}},
        UsageCase{"from_without_to", {"lagereingang", "--from", "01.01.2024", "--out-dir", "OUT"}},
        UsageCase{
            "from_after_to",
            {"lagereingang", "--from", "02.01.2024", "--to", "01.01.2024", "--out-dir", "OUT"}},
        UsageCase{"bad_date",
                  {"lagereingang", "--from", "1.1.24", "--to", "01.01.2024", "--out-dir", "OUT"}},
        UsageCase{
            "filter_on_suppliers",
            {"lieferanten", "--from", "01.01.2024", "--to", "01.01.2024", "--out-dir", "OUT"}},
        UsageCase{"view_on_stock", {"lagerbestand", "--view", "1", "--out-dir", "OUT"}},
        UsageCase{"store_out_of_range", {"lagerbestand", "--store", "5", "--out-dir", "OUT"}},
        UsageCase{"unknown_extension", {"lieferanten", "--out", "OUT/a.txt"}},
        UsageCase{"extension_against_format",
                  {"lieferanten", "--out", "OUT/a.ods", "--format", "csv"}},
        UsageCase{"unknown_column",
                  {"lieferanten", "--columns", "ID,GIBTSNICHT", "--out-dir", "OUT"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
