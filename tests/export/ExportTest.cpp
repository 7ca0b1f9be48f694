// Exports of listings over a fresh ledger: the grid decides the columns, numbers stay
// numbers, the date filter takes whole days, and every outcome is told.

#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/SafeFile.h"
#include "db/Connection.h"
#include "export/ExportRun.h"
#include "support/DataModuleFixture.h"

#include "ExportSheets.h"
#include "HostileValues.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Fixture over the DataModuleTest ledger. It seeds one supplier whose name starts with "=" and
// contains quotes, one warehouse keeper, and two articles in different categories. Every export
// goes into a temporary directory that lives as long as the test.
class ExportTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // The name starts with "=", so CSV must guard it; CsvTellsTheEncodingItWrote expects
        // "'=Sprengtechnik…". PLZ "01067" has a leading zero that has to come back as text, which
        // the hostile-value tests check next to each value.
        exec("INSERT INTO LIEFERANT (ID,NAME,STRASSE,PLZ,ORT,LAND) VALUES "
             "(12345,'=Sprengtechnik \"Nord\"','Weg 1','01067','Dresden','Deutschland')");
        exec("INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
             "(1,'Meier','Weg 2','12345','Ort',1)");
        // The two articles differ in ID_KATEGORIE. ColumnsAndCellsFollowTheGrid expects MENGE in
        // kg for article 7 and in Stk for article 8, so the unit is chosen per row, not per
        // column.
        exec("INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM) VALUES "
             "(7,1,'ABC','Emulsion',2.5,2.5), (8,3,'ZDR','Zünder',10,0.0125)");
    }
    // Runs a literal statement on the fixture's connection with no parameters bound.
    void exec(const char* sql) { Statement(dm->Connection, sql).exec(); }
    // Adds one LAGER row that points at article 7, keeper 1 and supplier 12345 from SetUp. The
    // product code CODE<id> keeps rows distinct. A null eingang binds an empty QVariant, so the
    // row has no receipt date: addReceipt(5, nullptr) gives a row no date range can place.
    void addReceipt(int id, const char* eingang) {
        Statement s(dm->Connection,
                    "INSERT INTO LAGER (ID,EINGANG,PRODUKTCODE,ID_SPRENGMITTEL,LAGER_MENGE,"
                    "LAGER_NEM,ID_LAGERVERWALTER,ID_LIEFERANT,ID_VERPACKUNG) VALUES "
                    "(:ID,:EINGANG,:CODE,7,2.5,2.5,1,12345,0)");
        s.bind(":ID", id).bind(":EINGANG", eingang ? QVariant(eingang) : QVariant());
        s.bind(":CODE", QString("CODE%1").arg(id));
        s.exec();
    }
    // Closes before opening so the dataset re-reads rows that exec changed since its last open. It
    // returns the same dataset so calls can be chained.
    Dataset& open(Dataset& ds) {
        ds.close();
        ds.open();
        return ds;
    }
    QString target(const char* name) { return out.filePath(name); }
    // Builds an ExportRequest for out/<name> with the sheet name "Liste" and passes it to
    // WriteExport. maxRows defaults to kMaxSheetRows; RowLimitAndCancelLeaveNoFile passes 1 so
    // that two articles exceed it.
    ExportResult write(Dataset& ds, const GridColumns& columns, ExportFormat format,
                       const char* name, ExportProgress* progress = nullptr,
                       int maxRows = kMaxSheetRows) {
        ExportRequest r;
        r.target = target(name);
        r.format = format;
        r.sheetName = "Liste";
        r.columns = columns;
        r.maxRows = maxRows;
        return WriteExport(ds, r, progress);
    }
    QTemporaryDir out;
};

// Hidden columns stay out, a moved column is written at its place with its title; IDs are
// whole numbers without grouping, quantities carry their row's unit, masses "kg".
TEST_F(ExportTest, ColumnsAndCellsFollowTheGrid) {
    Dataset& ds = open(dm->dsSprengmittel);
    // Each entry is field, title, width and a flag; the expected header shows that false hides a
    // column. GONE names no SPRENGMITTEL field and is also missing from the output. ARTIKEL comes
    // before ID because the grid's order wins over the table's.
    const GridColumns columns{{"ARTIKEL", "Artikel", 160, true},
                              {"ID", "Nr", 50, true},
                              {"HERSTELLERCODE", "Code", 100, false},
                              {"MENGE", "Menge", 64, true},
                              {"NEM", "NEM", 64, true},
                              {"GONE", "Alt", 64, true}};
    // Renumbering article 7 to 12345 checks that a five-digit ID is written as "12345", with no
    // thousands separator. The dataset is reopened so the export sees the change.
    exec("UPDATE SPRENGMITTEL SET ID=12345 WHERE ID=7");
    open(ds);
    write(ds, columns, ExportFormat::Csv, "a.csv");
    // CSV uses a decimal comma, at least three decimals and the row's unit. NEM 0.0125 keeps its
    // fourth place ("0,0125 kg"), while MENGE 10 pads to "10,000 Stk".
    EXPECT_EQ(ReadSheet(target("a.csv"), ExportFormat::Csv),
              (SheetRows{{"Artikel", "Nr", "Menge", "NEM"},
                         {"Emulsion", "12345", "2,500 kg", "2,500 kg"},
                         {"Zünder", "8", "10,000 Stk", "0,0125 kg"}}));
    write(ds, columns, ExportFormat::Xlsx, "a.xlsx");
    // xlsx cells read back as raw numbers with a decimal point; the unit lives only in the cell's
    // number format, which styles.xml shows.
    EXPECT_EQ(ReadSheet(target("a.xlsx"), ExportFormat::Xlsx),
              (SheetRows{{"Artikel", "Nr", "Menge", "NEM"},
                         {"Emulsion", "12345", "2.5", "2.5"},
                         {"Zünder", "8", "10", "0.0125"}}));
    const QByteArray styles = ZipEntry(target("a.xlsx"), "xl/styles.xml");
    // &quot; is the XML escape for the quote around " Stk" in the format code "0.000" Stk".
    EXPECT_TRUE(styles.contains("formatCode=\"0.000&quot; Stk&quot;\"")) << styles.constData();
}

TEST_F(ExportTest, CsvTellsTheEncodingItWrote) {
    Dataset& ds = open(dm->dsLieferant);
    // An empty GridColumns list exports the dataset's fields in table order; the first four are
    // ID, NAME, STRASSE, PLZ. Every text fits Windows-1252, so that encoding is reported.
    EXPECT_EQ(write(ds, {}, ExportFormat::Csv, "a.csv").encoding, CsvEncoding::Windows1252);
    const SheetRows rows = ReadSheet(target("a.csv"), ExportFormat::Csv);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].mid(0, 4),
              (QStringList{"12345", "'=Sprengtechnik \"Nord\"", "Weg 1", "01067"}));

    // Ł has no Windows-1252 code, so the writer switches to UTF-8 with BOM. CsvText reports
    // through its flag that it decoded UTF-8.
    exec("UPDATE LIEFERANT SET ORT='Łódź'");
    open(ds);
    EXPECT_EQ(write(ds, {}, ExportFormat::Csv, "b.csv").encoding, CsvEncoding::Utf8Bom);
    bool utf8 = false;
    EXPECT_TRUE(CsvText(target("b.csv"), &utf8).contains("Łódź"));
    EXPECT_TRUE(utf8);
}

// Runs each kHostile value through a stored row and WriteExport instead of direct writer calls.
class HostileDatasetTest : public ExportTest, public ::testing::WithParamInterface<HostileCase> {};

// The same values stored in the ledger take the writers' quick way for plain texts and
// their general way for the rest; both give the same cells.
TEST_P(HostileDatasetTest, ReadsBackInEveryFormat) {
    // The value is bound rather than spliced into the SQL, so quotes and control characters reach
    // the ledger unchanged; the update covers the single supplier row.
    Statement s(dm->Connection, "UPDATE LIEFERANT SET NAME=:NAME");
    s.bind(":NAME", GetParam().value).exec();
    Dataset& ds = open(dm->dsLieferant);
    for (const ExportFormat format :
         {ExportFormat::Xlsx, ExportFormat::Xml, ExportFormat::Ods, ExportFormat::Csv}) {
        SCOPED_TRACE(ExportFormatName(format).toStdString());
        const QString name = "h" + ExportExtension(format);
        write(ds, {{"NAME", "Name", 150, true}, {"PLZ", "PLZ", 50, true}}, format,
              name.toUtf8().constData());
        const SheetRows rows = ReadSheet(target(name.toUtf8().constData()), format);
        ASSERT_EQ(rows.size(), 2u);
        // CSV gives back the guarded or flattened inCsv text; xlsx, XML and ODS give back inSheet.
        EXPECT_EQ(rows[1],
                  (QStringList{format == ExportFormat::Csv ? GetParam().inCsv : GetParam().inSheet,
                               "01067"}));
    }
}

// Each test instance is named after its case so a failure shows which value broke.
INSTANTIATE_TEST_SUITE_P(Values, HostileDatasetTest, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// Records every (done, total) progress report and answers false, which the export treats as a
// cancel; the test then sees cancelled set.
class CancelAt : public ExportProgress {
public:
    bool rowsWritten(int done, int total) override {
        calls.push_back({done, total});
        return false;
    }
    std::vector<std::pair<int, int>> calls;
};

TEST_F(ExportTest, RowLimitAndCancelLeaveNoFile) {
    Dataset& ds = open(dm->dsSprengmittel);
    // For each sheet format, a limit of one data row against two articles must throw a message
    // that quotes the row count and the format name. "big" has no extension for these formats.
    for (const ExportFormat format : {ExportFormat::Xlsx, ExportFormat::Xml, ExportFormat::Ods}) {
        try {
            write(ds, {}, format, "big", nullptr, 1);
            ADD_FAILURE() << "no error";
        } catch (const TessarelError& e) {
            EXPECT_EQ(e.message(),
                      QString("Datenexport\r\rDer Datenexport enthält 2 Zeilen; das Format %1 "
                              "fasst höchstens 1 Datenzeilen.\r\rBitte CSV wählen oder den "
                              "Zeitraum eingrenzen.")
                          .arg(ExportFormatName(format)));
        }
    }
    // CSV is not bound by maxRows and writes both rows.
    EXPECT_EQ(write(ds, {}, ExportFormat::Csv, "big.csv", nullptr, 1).rows, 2);
    // An empty string means no problem. 1048575 data rows pass for xlsx, one row more fails for
    // ODS, and the message prints the limit with German thousands dots.
    EXPECT_EQ(RowLimitProblem(1048575, ExportFormat::Xlsx), QString());
    EXPECT_TRUE(RowLimitProblem(1048576, ExportFormat::Ods).contains("1.048.575"));

    CancelAt cancel;
    EXPECT_TRUE(write(ds, {}, ExportFormat::Ods, "c.ods", &cancel).cancelled);
    // The only report is (2, 2): cancelling after the last row still has to discard the file.
    EXPECT_EQ(cancel.calls, (std::vector<std::pair<int, int>>{{2, 2}}));
    // Only big.csv remains. Neither the refused sheet exports nor the cancelled ODS left a file,
    // not even a temporary one.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"big.csv"});
}

struct DateCase {
    const char* name;
    const char* stored;
    // Whether the stored text falls inside the inclusive range from 1 to 31 January 2024.
    bool inside; // in 01.01.2024 - 31.01.2024
};

// Prints only the case name so gtest output stays short.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.name;
}

class DateFilterTest : public ::testing::TestWithParam<DateCase> {};

// Only the date part is compared. 23:59:59.5 on the 31st is inside, 00:00:00 on 1 February is
// outside, and text with no date (empty or "gestern") counts as outside.
TEST_P(DateFilterTest, ComparesWholeDays) {
    const DateRange range{QDate(2024, 1, 1), QDate(2024, 1, 31)};
    EXPECT_EQ(StoredDateInRange(GetParam().stored, range), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DateFilterTest,
    ::testing::Values(DateCase{"first_second", "2024-01-01 00:00:00", true},
                      DateCase{"last_second", "2024-01-31 23:59:59", true},
                      DateCase{"fractional_seconds", "2024-01-31 23:59:59.5", true},
                      DateCase{"date_only", "2024-01-01", true},
                      DateCase{"iso_t", "2024-01-31T10:00:00.000", true},
                      DateCase{"day_after", "2024-02-01 00:00:00", false},
                      DateCase{"day_before", "2023-12-31 23:59:59", false},
                      DateCase{"empty", "", false}, DateCase{"no_date", "gestern", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers the export's dialogs from a script and records what it was offered.
class ScriptedChoices : public ExportChoices {
public:
    // Records which dataset kind asked for a filter, hands over the scripted range and returns the
    // scripted answer. mrNo, the default, exports without a filter.
    int askFilter(tDatasetType kind, DateRange& r) override {
        filterKinds.push_back(kind);
        r = range;
        return filterAnswer;
    }
    // Records the proposed path and returns the scripted name and format. An empty chosenName
    // answers false, as a cancelled dialog would.
    bool askTarget(const QString& proposed, QString& chosen, ExportFormat& selected) override {
        proposedPaths << proposed;
        chosen = chosenName;
        selected = type;
        return !chosenName.isEmpty();
    }
    // Records the path instead of opening the file.
    void openFile(const QString& path) override { opened << path; }

    int filterAnswer = mrNo;
    DateRange range;
    QString chosenName;
    ExportFormat type = ExportFormat::Xlsx;
    std::vector<tDatasetType> filterKinds;
    QStringList proposedPaths;
    QStringList opened;
};

// Five receipts around January 2024: the last second before it, its first and last seconds, the
// first second after it, and one without a date.
class DoExportTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        addReceipt(1, "2023-12-31 23:59:59");
        addReceipt(2, "2024-01-01 00:00:00");
        addReceipt(3, "2024-01-31 23:59:59");
        addReceipt(4, "2024-02-01 00:00:00");
        addReceipt(5, nullptr);
        // Moves the cursor before any export; FilteredExportTakesBothWholeDays expects the same
        // key to be current afterwards.
        open(dm->dsLagereingang).setCurrentRow(3);
    }
    // Exports dsLagereingang through DoExport with one ID column, the given kind, a base file name
    // and a title. With tdsNone no filter is asked.
    bool run(tDatasetType kind = tdsLagereingang) {
        ExportListing listing{dm->dsLagereingang,
                              {{"ID", "ID", 50, true}},
                              kind,
                              "Export_Lagereingänge_Im_Lager_20240305-140709.xlsx",
                              "Lagereingänge"};
        return DoExport(listing, choices);
    }
    ScriptedChoices choices;
};

TEST_F(DoExportTest, FilteredExportTakesBothWholeDays) {
    choices.filterAnswer = mrYes;
    choices.range = {QDate(2024, 1, 1), QDate(2024, 1, 31)};
    choices.chosenName = target("Januar.csv");
    // Prompter answers are used in order: the first goes on after the confirmation, the second
    // declines opening the file.
    prompter.answer(mrYes); // go on
    prompter.answer(mrNo);  // do not open
    // Receipts 2 and 3 are the ones on 1 and 31 January, so both border days are inside. The .csv
    // name wins over the scripted Xlsx type.
    ASSERT_TRUE(run());
    EXPECT_EQ(choices.filterKinds, std::vector<tDatasetType>{tdsLagereingang});
    ASSERT_EQ(choices.proposedPaths.size(), 1);
    // The proposal is the base name in the common documents folder, with "_<from>-<to>" inserted
    // before the extension.
    EXPECT_EQ(choices.proposedPaths[0],
              QDir(Paths().commonDocumentsDir)
                  .filePath("Export_Lagereingänge_Im_Lager_20240305-140709_01.01.2024-"
                            "31.01.2024.xlsx"));
    EXPECT_EQ(ReadSheet(target("Januar.csv"), ExportFormat::Csv),
              (SheetRows{{"ID"}, {"2"}, {"3"}}));
    EXPECT_EQ(prompter.shown.at(0).showRememberBox, true);
    EXPECT_EQ(prompter.shown.back().heading, "Datenexport");
    EXPECT_TRUE(prompter.shown.back().body.contains(
        QRegularExpression("^Januar.csv erfolgreich gespeichert.\\s+Zeichensatz: "
                           "Windows-1252\\s+Ergebnis sofort anzeigen\\?$")))
        << prompter.shown.back().body.toStdString();
    // The listing is back: every row, on the row it stood.
    EXPECT_EQ(dm->dsLagereingang.rowCount(), 5);
    // The filter is undone after the export: all five rows are back and the cursor is on the row
    // it was on before.
    EXPECT_EQ(dm->dsLagereingang.keyOfRow(dm->dsLagereingang.currentRow()), 4);
    // The dataset's controls must be enabled again after the export.
    EXPECT_FALSE(dm->dsLagereingang.controlsDisabled());
}

// A 2025 range matches no receipt. The user gets one information message, no target dialog, and
// the full listing back.
TEST_F(DoExportTest, NoRowsInTheRangeIsToldAndNothingAsked) {
    choices.filterAnswer = mrYes;
    choices.range = {QDate(2025, 1, 1), QDate(2025, 1, 31)};
    choices.chosenName = target("x.xlsx");
    EXPECT_FALSE(run());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Information");
    EXPECT_EQ(prompter.shown[0].heading, "Datenexport leer");
    EXPECT_TRUE(prompter.shown[0].body.startsWith("Der Datenexport enthält keine Daten"));
    EXPECT_TRUE(choices.proposedPaths.isEmpty());
    EXPECT_EQ(dm->dsLagereingang.rowCount(), 5);
}

// Cancelling the filter dialog returns false without showing any message.
TEST_F(DoExportTest, CancelledFilterEndsQuietly) {
    choices.filterAnswer = mrCancel;
    EXPECT_FALSE(run());
    EXPECT_TRUE(prompter.shown.empty());
}

// A name whose extension is none of the four gets the chosen type's: never a success for a
// file that no writer wrote.
TEST_F(DoExportTest, NameWithoutKnownExtensionGetsTheChosenType) {
    // ".2024" is not one of the four extensions, so ".ods" is appended from the chosen type. The
    // second mrYes accepts opening, and openFile gets the appended name.
    choices.chosenName = target("Export_05.03.2024");
    choices.type = ExportFormat::Ods;
    prompter.answer(mrYes);
    prompter.answer(mrYes);
    ASSERT_TRUE(run(tdsNone));
    EXPECT_TRUE(choices.filterKinds.empty());
    EXPECT_EQ(choices.opened, QStringList{target("Export_05.03.2024.ods")});
    // With no filter there are six rows: the header and all five receipts, including the one
    // without a date.
    EXPECT_EQ(ReadSheet(target("Export_05.03.2024.ods"), ExportFormat::Ods).size(), 6u);
}

TEST_F(DoExportTest, FailedWriteIsToldAndKeepsTheOldFile) {
    // Puts "alt" in the target so the test can show that a failed write leaves the old file
    // unchanged.
    ReplaceFileContent(target("alt.xml"), "alt");
    choices.chosenName = target("alt.xml");
    prompter.answer(mrYes);
    // The fault hits a Write call; the test cleans it up right after run so the later file reads
    // work normally.
    InjectFileFault(FileOp::Write, 1, ENOSPC);
    EXPECT_FALSE(run());
    ClearFileFaults();
    EXPECT_EQ(prompter.shown.back().caption, "Fehler");
    EXPECT_EQ(prompter.shown.back().heading, "Datenexport nicht möglich");
    EXPECT_TRUE(prompter.shown.back().body.contains("alt.xml") &&
                prompter.shown.back().body.contains("Der Datenträger ist voll."))
        << prompter.shown.back().body.toStdString();
    EXPECT_EQ(ReadFileBytes(target("alt.xml")), QByteArray("alt"));
    // The directory holds only alt.xml, so no temporary file is left behind.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"alt.xml"});
}

struct NameCase {
    const char* name;
    tDatasetType kind;
    int view;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ProposedNameTest : public ::testing::TestWithParam<NameCase> {};

// A fixed clock gives the stamp 20240305-140709. view picks the listing's sub-view, which adds a
// suffix for some kinds.
TEST_P(ProposedNameTest, NamesKindViewAndTime) {
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(ProposedExportName(GetParam().kind, GetParam().view, now),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ProposedNameTest,
    ::testing::Values(NameCase{"suppliers", tdsLieferant, 0,
                               "Export_Lieferanten_20240305-140709.xlsx"},
                      NameCase{"receipts_in_stock", tdsLagereingang, 0,
                               "Export_Lagereingänge_Im_Lager_20240305-140709.xlsx"},
                      NameCase{"receipts_used_up", tdsLagereingang, 1,
                               "Export_Lagereingänge_Komplett_Entnommen_20240305-140709.xlsx"},
                      NameCase{"stock", tdsLager, 2, "Export_Lagerbestände_20240305-140709.xlsx"},
                      NameCase{"issues_booked", tdsLagerausgang, 1,
                               "Export_Lagerausgänge_Gebucht_20240305-140709.xlsx"},
                      NameCase{"issues_all", tdsLagerausgang, 2,
                               "Export_Lagerausgänge_Alle_20240305-140709.xlsx"}),
    [](const auto& info) { return std::string(info.param.name); });

// Extensions match without regard to case: ".CSV" keeps the path and switches f to Csv. Dots in a
// date or in a directory name do not count as an extension, and ".txt" is not one of the four, so
// the chosen type's extension is appended.
TEST(ExportTargetName, OnlyTheFourExtensionsCount) {
    ExportFormat f = ExportFormat::Xlsx;
    EXPECT_EQ(ExportTargetFor("/a/b.CSV", ExportFormat::Xlsx, f), "/a/b.CSV");
    EXPECT_EQ(f, ExportFormat::Csv);
    EXPECT_EQ(ExportTargetFor("/a/b_05.03.2024", ExportFormat::Xlsx, f), "/a/b_05.03.2024.xlsx");
    EXPECT_EQ(f, ExportFormat::Xlsx);
    EXPECT_EQ(ExportTargetFor("/a.d/b", ExportFormat::Xml, f), "/a.d/b.xml");
    EXPECT_EQ(ExportTargetFor("/a/b.txt", ExportFormat::Csv, f), "/a/b.txt.csv");
    // NameWithSuffix inserts "_" plus the suffix before the extension.
    EXPECT_EQ(NameWithSuffix("Export_X_1.xlsx", "01.01.2024-05.03.2024"),
              "Export_X_1_01.01.2024-05.03.2024.xlsx");
}

} // namespace
