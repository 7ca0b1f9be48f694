// Print runs: codes, document numbers, the PDF copy that never replaces a file, the rows
// handed to a template, the enabling of the listing's print actions and the preview state.

#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/SafeFile.h"
#include "base/SettingsFile.h"
#include "reports/ReportLedger.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

using namespace tessarel;
using namespace tessarel::report;
using namespace tessarel::test;

namespace {

// One print action: its tag, listing kind, view index and store number, then the expected code,
// view text, store text, folder ending and template file.
struct JobCase {
    const char* name;
    int tag;
    tDatasetType kind;
    int view, store;
    const char* code;
    const char* lagerzusatzinfo;
    const char* lagerinfo;
    const char* folder;
    const char* templateFile;
};

// Makes the test runner print the case by its name instead of dumping its bytes.
void PrintTo(const JobCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportJobTest : public ::testing::TestWithParam<JobCase> {};

} // namespace

TEST_P(ReportJobTest, CodeTextsFolderAndTemplate) {
    const JobCase& c = GetParam();
    // Every folder is derived from the data folder "/d", so the template path can be compared
    // exactly.
    AppPaths paths;
    paths.dataDir = "/d";
    paths.deriveFromDataDir();
    // KindOfPrintAction returns an empty optional when the tag does not belong to that listing.
    // The table holds only valid pairs.
    const auto kind = KindOfPrintAction(c.tag, c.kind);
    ASSERT_TRUE(kind.has_value());
    const ReportJob job = MakeReportJob(*kind, c.view, c.store, paths);
    EXPECT_EQ(job.code, c.code);
    EXPECT_EQ(job.lagerzusatzinfo, QString::fromUtf8(c.lagerzusatzinfo));
    EXPECT_EQ(job.lagerInfo, c.lagerinfo);
    // Only the ending is compared, since the start of printsDir comes from the derived paths.
    EXPECT_TRUE(job.printsDir.endsWith(c.folder)) << job.printsDir.toStdString();
    EXPECT_EQ(job.templatePath, paths.reportsDir + "/" + c.templateFile);
}

// Tag 10 is the slip, 20 consumption, 40 the issue or receipt list (views 0 to 2 choose the view
// text and code), and 30 the stock list. For stock, store 0 gives "Alle Lager" and store 2 gives
// "Lager2", while the code stays "LB". The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReportJobTest,
    ::testing::Values(JobCase{"Slip", 10, tdsLagerausgang, 0, 0, "AS", "", "", "Ausgabescheine",
                              "Ausgabeschein.fr3"},
                      JobCase{"Consumption", 20, tdsLagerausgang, 0, 3, "EV", "", "", "Verbrauch",
                              "Verbrauch.fr3"},
                      JobCase{"IssuesOpen", 40, tdsLagerausgang, 0, 0, "AO", "Offen", "", "Ausgang",
                              "Lagerausgang.fr3"},
                      JobCase{"IssuesBooked", 40, tdsLagerausgang, 1, 0, "AB", "Gebucht", "",
                              "Ausgang", "Lagerausgang.fr3"},
                      JobCase{"IssuesAll", 40, tdsLagerausgang, 2, 0, "AA", "Alle", "", "Ausgang",
                              "Lagerausgang.fr3"},
                      JobCase{"ReceiptsInStock", 40, tdsLagereingang, 0, 0, "LL", "Im Lager", "",
                              "Eingang", "Lagereingang.fr3"},
                      JobCase{"ReceiptsTaken", 40, tdsLagereingang, 1, 0, "LK",
                              "Komplett entnommen", "", "Eingang", "Lagereingang.fr3"},
                      JobCase{"ReceiptsAll", 40, tdsLagereingang, 2, 0, "LA", "Alle", "", "Eingang",
                              "Lagereingang.fr3"},
                      JobCase{"StockAllStores", 30, tdsLager, 0, 0, "LB", "", "Alle Lager", "Lager",
                              "Lagerbestand.fr3"},
                      JobCase{"StockStore2", 30, tdsLager, 0, 2, "LB", "", "Lager2", "Lager",
                              "Lagerbestand.fr3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportRunTest, PrintTagsOfOtherListingsPrintNothing) {
    EXPECT_FALSE(KindOfPrintAction(40, tdsLieferant));
    EXPECT_FALSE(KindOfPrintAction(10, tdsLagereingang));
    EXPECT_FALSE(KindOfPrintAction(30, tdsLagerausgang));
    // Tag 22 on the issue listing gives no print kind at all.
    EXPECT_FALSE(KindOfPrintAction(22, tdsLagerausgang)) << "the delivery file is no printout";
}

namespace {
// Inputs to the enabling rule: tag, listing kind, view, number of marked rows, whether a current
// row exists, and whether the listing shows a package. `enabled` is the expected result.
struct EnableCase {
    const char* name;
    int tag;
    tDatasetType kind;
    int view, marked;
    bool current, package, enabled;
};
void PrintTo(const EnableCase& c, std::ostream* os) {
    *os << c.name;
}
class PrintEnableTest : public ::testing::TestWithParam<EnableCase> {};
} // namespace

TEST_P(PrintEnableTest, Rule) {
    const EnableCase& c = GetParam();
    EXPECT_EQ(PrintActionEnabled(c.tag, c.kind, c.view, c.marked, c.current, c.package), c.enabled);
}

// By these cases the slip needs view 0 and either marks or a current row. Consumption is off in
// view 2. Lists and stock need a current row, and the receipt list is off while a package is
// shown.
INSTANTIATE_TEST_SUITE_P(
    Actions, PrintEnableTest,
    ::testing::Values(
        EnableCase{"SlipWithMarksInOpenView", 10, tdsLagerausgang, 0, 2, true, false, true},
        // Without marks the slip is of the current row; without one there is nothing.
        EnableCase{"SlipOfTheCurrentRow", 10, tdsLagerausgang, 0, 0, true, false, true},
        EnableCase{"SlipWithoutMarksOrRow", 10, tdsLagerausgang, 0, 0, false, false, false},
        EnableCase{"SlipInBookedView", 10, tdsLagerausgang, 1, 2, true, false, false},
        EnableCase{"ConsumptionInAllView", 20, tdsLagerausgang, 2, 1, true, false, false},
        EnableCase{"IssueListWithRow", 40, tdsLagerausgang, 1, 0, true, false, true},
        EnableCase{"IssueListEmpty", 40, tdsLagerausgang, 0, 0, false, false, false},
        EnableCase{"ReceiptListWithRow", 40, tdsLagereingang, 2, 0, true, false, true},
        EnableCase{"ReceiptListOfPackage", 40, tdsLagereingang, 0, 0, true, true, false},
        EnableCase{"StockWithRow", 30, tdsLager, 0, 0, true, false, true},
        EnableCase{"StockEmpty", 30, tdsLager, 0, 0, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportRunTest, DocumentNumberIsCodeDateHyphenTime) {
    // Code, then yyyyMMdd, a hyphen and HHmmss on a 24-hour clock, as 23:59:59 in the second case
    // shows.
    EXPECT_EQ(DocumentNumber("AS", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))),
              "AS20240305-140709");
    EXPECT_EQ(DocumentNumber("LB", QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))),
              "LB20261231-235959");
}

TEST_F(ReportLedgerTest, ArchiveNameGetsASuffixWhileItsNumberExists) {
    const QString dir = Paths().printsAusgabescheineDir;
    const QDateTime at(QDate(2026, 12, 13), QTime(10, 0));
    const ArchiveName first = ReserveArchiveName("AS", dir, at);
    EXPECT_EQ(first.number, "AS20261213-100000");
    EXPECT_EQ(first.path, dir + "/2026/AS20261213-100000.pdf");
    EXPECT_TRUE(QFileInfo(dir + "/2026").isDir()) << "the year folder is made before the run";
    // An empty file is enough to take the name, so the next reservation for the same second adds
    // "-2".
    QFile(first.path).open(QIODevice::WriteOnly);
    const ArchiveName second = ReserveArchiveName("AS", dir, at);
    EXPECT_EQ(second.number, "AS20261213-100000-2");
    EXPECT_EQ(second.path, dir + "/2026/AS20261213-100000-2.pdf");
    QFile(second.path).open(QIODevice::WriteOnly);
    // The "-2" file was created too, so the third reservation gets "-3".
    EXPECT_EQ(ReserveArchiveName("AS", dir, at).number, "AS20261213-100000-3");
    // A year later the name goes into a new year folder, and that name is free, so it gets no
    // suffix.
    EXPECT_EQ(ReserveArchiveName("AS", dir, at.addYears(1)).path,
              dir + "/2027/AS20271213-100000.pdf");
}

TEST_F(ReportLedgerTest, PreviewOnlyLeavesNoCopyAndPrintingLeavesExactlyOne) {
    const QString dir = Paths().printsAusgangDir;
    // Tag 40 on the issue listing in view 2 (all), store 0, with no marks.
    PrintRequest request{40, tdsLagerausgang, 2, 0, {}, {}};
    // With prints at 0 the preview closes unprinted. The result has no archive path, and printed
    // stays false.
    ReportOutcome looked = PrintReport(*dm, request, previewer);
    EXPECT_EQ(previewer.shown, 1);
    EXPECT_TRUE(looked.archivePath.isEmpty());
    EXPECT_EQ(FilesUnder(dir), QStringList{}) << "no copy, not even a temporary file";
    EXPECT_FALSE(CurrentReportState().printed);

    // One second later the number differs from the preview's, so no suffix is involved.
    clock.set(clock.now().addSecs(1));
    previewer.prints = 2; // printed twice from one preview: still one copy
    // Two prints from one preview still leave exactly one archived copy.
    const ReportOutcome printed = PrintReport(*dm, request, previewer);
    EXPECT_EQ(printed.number, "AA20261213-100001");
    EXPECT_EQ(FilesUnder(dir), QStringList{"2026/AA20261213-100001.pdf"});
    EXPECT_EQ(printed.archivePath, dir + "/2026/AA20261213-100001.pdf");
    EXPECT_TRUE(CurrentReportState().printed);
    const QByteArray pdf = ReadAll(printed.archivePath);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.contains("Tessarel")) << "creator";
    EXPECT_TRUE(pdf.contains("PDF Export")) << "subject";
}

TEST_F(ReportLedgerTest, TwoPrintoutsInOneSecondOrAfterTheClockWentBackKeepBothCopies) {
    const QString dir = Paths().printsLagerDir;
    previewer.prints = 1;
    PrintRequest request{30, tdsLager, 0, 0, {}, {}};
    // The fixture clock starts at 10:00:00. The first run takes that name, and the second run in
    // the same second gets "-2".
    PrintReport(*dm, request, previewer);
    PrintReport(*dm, request, previewer); // the same second
    clock.set(clock.now().addSecs(3600));
    PrintReport(*dm, request, previewer);
    // Back at 10:00:00 both the plain name and "-2" exist, so the fourth run gets "-3". The third
    // run at 11:00 took a free name.
    clock.set(clock.now().addSecs(-3600)); // the clock set back
    PrintReport(*dm, request, previewer);
    // Sorted as plain strings, "-2" and "-3" come before ".pdf" because '-' sorts before '.'.
    EXPECT_EQ(FilesUnder(dir),
              (QStringList{"2026/LB20261213-100000-2.pdf", "2026/LB20261213-100000-3.pdf",
                           "2026/LB20261213-100000.pdf", "2026/LB20261213-110000.pdf"}));
    ASSERT_EQ(calls.size(), 4u);
    // The number handed to the engine is the one reserved for that run's file.
    EXPECT_EQ(calls[1].number, "LB20261213-100000-2") << "the printed number matches its file";
    EXPECT_EQ(calls[3].number, "LB20261213-100000-3");
}

TEST_F(ReportLedgerTest, AFileThatAppearsUnderTheArchiveNameIsNeverReplaced) {
    struct Intruder : ScriptedPreviewer {
        // A file is written at the reserved archive path during the preview, before the print.
        // printed() then returns false.
        void showPreview(PreviewSession& session) override {
            WriteFile(session.archivePath(), "earlier record");
            printResults.push_back(session.printed());
        }
    } intruder;
    const ReportOutcome outcome =
        PrintReport(*dm, PrintRequest{30, tdsLager, 0, 0, {}, {}}, intruder);
    EXPECT_EQ(intruder.printResults, std::vector<bool>{false});
    // After the failed archive save the user is offered a save elsewhere, once.
    EXPECT_EQ(intruder.offers, 1) << "offered to save the printed record elsewhere";
    // The file found at the archive path keeps its content.
    EXPECT_EQ(ReadAll(Paths().printsLagerDir + "/2026/LB20261213-100000.pdf"), "earlier record");
    EXPECT_TRUE(outcome.archivePath.isEmpty());
    EXPECT_EQ(FilesUnder(Paths().printsLagerDir), QStringList{"2026/LB20261213-100000.pdf"})
        << "no temporary file left";
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().caption, "Fehler");
    EXPECT_EQ(prompter.shown.back().heading, "Ausgabe nicht möglich");
    EXPECT_TRUE(prompter.shown.back().body.startsWith("Die PDF-Kopie"))
        << prompter.shown.back().body.toStdString();
}

TEST_F(ReportLedgerTest, ACopyThatCannotBeWrittenAfterPrintingIsReportedAndOffered) {
    previewer.prints = 1;
    // The first sync of a file fails with EIO, so the copy cannot be finished after printing.
    InjectFileFault(FileOp::Sync, 1, EIO);
    PrintReport(*dm, PrintRequest{30, tdsLager, 0, 0, {}, {}}, previewer);
    ClearFileFaults();
    // The print counts as failed, no archive file remains, and the user is offered a save
    // elsewhere.
    EXPECT_EQ(previewer.printResults, std::vector<bool>{false});
    EXPECT_EQ(previewer.offers, 1);
    EXPECT_EQ(FilesUnder(Paths().printsLagerDir), QStringList{});
    EXPECT_TRUE(prompter.lastText().contains("konnte nicht gespeichert werden"));
}

TEST_F(ReportLedgerTest, APrintFolderThatCannotBeMadeStopsBeforeThePreview) {
    const QString dir = Paths().printsEingangDir;
    // A plain file now stands where the receipts folder belongs, so the folder cannot be made.
    QDir(dir).removeRecursively();
    QFile blocker(dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        PrintReport(*dm, PrintRequest{40, tdsLagereingang, 0, 0, {}, {}}, previewer);
        // Reached only if PrintReport returns without throwing.
        FAIL() << "no error";
    } catch (const TessarelError& e) {
        EXPECT_TRUE(e.message().contains("konnte nicht angelegt werden"))
            << e.message().toStdString();
    }
    // The error comes before the preview, which never opens.
    EXPECT_EQ(previewer.shown, 0);
}

TEST_F(ReportLedgerTest, SlipPrintsTheMarkedIssuesInIssueOrderWithNoViewTexts) {
    // A list printed before leaves its view text behind in the state.
    PrintReport(*dm, PrintRequest{40, tdsLagereingang, 1, 0, {}, {}}, previewer);
    // Issues are marked in the order 24, 22, 23.
    PrintReport(*dm, PrintRequest{10, tdsLagerausgang, 0, 0, {24, 22, 23}, {}}, previewer);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].lagerzusatzinfo, "Komplett entnommen");
    // Issue 23 is the oldest, and 22 and 24 share a second, so they follow by ID.
    EXPECT_EQ(calls[1].ids, (QList<qint64>{23, 22, 24})) << "oldest first, then by ID";
    // The slip clears the view and store texts left by the earlier list.
    EXPECT_EQ(calls[1].lagerzusatzinfo, "");
    EXPECT_EQ(calls[1].lagerinfo, "");
    EXPECT_TRUE(calls[1].number.startsWith("AS"));
    // Recipient 2 needs a permit, so the template is not switched to the exempt form.
    EXPECT_FALSE(calls[1].exemptRecipient);
    EXPECT_FALSE(dm->dsLagerausgangTemp.isOpen()) << "closed after the run";
}

TEST_F(ReportLedgerTest, MixedRecipientsAreRefusedAndLeaveNothing) {
    try {
        // Issue 22 goes to recipient 2 and 26 to recipient 3, so one slip cannot cover both.
        PrintReport(*dm, PrintRequest{20, tdsLagerausgang, 0, 0, {22, 26}, {}}, previewer);
        FAIL() << "no error";
    } catch (const TessarelError& e) {
        EXPECT_TRUE(e.message().startsWith("Die markierten Datensätze sind nicht konform."));
        // PrintErrorText puts the heading and two \r line breaks before the message.
        EXPECT_TRUE(PrintErrorText(e.message()).startsWith("Ausgabe nicht möglich\r\r"));
    }
    EXPECT_EQ(previewer.shown, 0);
    // LAGERTEMP is empty afterwards: the refused run leaves no rows behind.
    Statement count(dm->Connection, "SELECT COUNT(*) FROM LAGERTEMP");
    count.step();
    EXPECT_EQ(count.int64(0), 0);
}

TEST_F(ReportLedgerTest, ExemptRecipientIsDecidedOnThePrintedRows) {
    // Issue 26 goes to recipient 3, whose ERLAUBNIS_SPRENGG is 1.
    PrintReport(*dm, PrintRequest{10, tdsLagerausgang, 0, 0, {26}, {}}, previewer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].exemptRecipient);
}

TEST_F(ReportLedgerTest, ListPrintsTheListingAsItStandsAndGivesItsRowBack) {
    Dataset& ds = dm->dsLagereingang;
    // The filter keeps receipts 12 to 15. Receipt 11 still holds 20 NEM.
    ds.setMacro("WHERE", "WHERE LAGER_NEM=0");
    ds.open();
    ds.setIndexFieldNames("ID DESC");
    ds.setCurrentRow(2);
    PrintReport(*dm, PrintRequest{40, tdsLagereingang, 1, 0, {}, {}}, previewer);
    ASSERT_EQ(calls.size(), 1u);
    // The rows reach the template in the listing's own ID DESC order and filter.
    EXPECT_EQ(calls[0].ids, (QList<qint64>{15, 14, 13, 12}));
    EXPECT_TRUE(calls[0].number.startsWith("LK"));
    // The current row comes back, and the listing's controls are enabled again after the run.
    EXPECT_EQ(ds.currentRow(), 2);
    EXPECT_FALSE(ds.controlsDisabled());
}

TEST_F(ReportLedgerTest, SaveAsProposesTheDocumentsFolderAndTheArchiveNameIsNeverWrittenTwice) {
    struct SaveThenPrint : ScriptedPreviewer {
        void showPreview(PreviewSession& session) override {
            proposed = session.proposedSaveName();
            // Saving a copy to the archive path itself during the preview must not take the
            // archive name away from the print.
            session.saveCopy(session.archivePath());
            printResults.push_back(session.printed());
        }
        QString proposed;
    } run;
    const ReportOutcome outcome = PrintReport(*dm, PrintRequest{30, tdsLager, 0, 0, {}, {}}, run);
    EXPECT_EQ(run.proposed, Paths().commonDocumentsDir + "/LB20261213-100000.pdf");
    // The print still succeeds, its copy lands at the archive path, and no save elsewhere is
    // offered.
    EXPECT_EQ(run.printResults, std::vector<bool>{true});
    EXPECT_EQ(outcome.archivePath, Paths().printsLagerDir + "/2026/LB20261213-100000.pdf");
    EXPECT_EQ(run.offers, 0);
}

TEST_F(ReportLedgerTest, ACopyElsewhereReplacesWhatTheUserAgreedToReplace) {
    const QString target = folder.root() + "/Kopie.pdf";
    // The target already exists with other content, and previewer.saveAs makes the preview save a
    // copy there.
    WriteFile(target, "old");
    previewer.saveAs = target;
    PrintReport(*dm, PrintRequest{30, tdsLager, 0, 0, {}, {}}, previewer);
    // The copy replaced the old file. With prints at 0 nothing is printed, so no archive file
    // exists.
    EXPECT_TRUE(ReadAll(target).startsWith("%PDF-"));
    EXPECT_EQ(FilesUnder(Paths().printsLagerDir), QStringList{}) << "not printed: no archive";
}

TEST_F(ReportLedgerTest, PreviewZoomIsKeptWithDecimalCommaAndUnknownModesFallBack) {
    // With nothing stored, the zoom reads as 2.0 in default mode.
    EXPECT_EQ(ReadPreviewZoom().zoom, 2.0);
    EXPECT_EQ(ReadPreviewZoom().mode, ZoomMode::Default);
    WritePreviewZoom({1.5, ZoomMode::PageWidth});
    // Zoom is stored with a decimal comma ("1,5") and the mode as a name with the "zm" prefix.
    EXPECT_EQ(AppSettings().readString("FormPreview", "Report_PreviewOptions_Zoom"), "1,5");
    EXPECT_EQ(AppSettings().readString("FormPreview", "Report_PreviewOptions_ZoomMode"),
              "zmPageWidth");
    EXPECT_EQ(ReadPreviewZoom().zoom, 1.5);
    EXPECT_EQ(ReadPreviewZoom().mode, ZoomMode::PageWidth);
    // An unknown mode name and a negative zoom both fall back to the defaults.
    AppSettings().writeString("FormPreview", "Report_PreviewOptions_ZoomMode", "zmFullScreen");
    AppSettings().writeString("FormPreview", "Report_PreviewOptions_Zoom", "-3");
    EXPECT_EQ(ReadPreviewZoom().mode, ZoomMode::Default);
    EXPECT_EQ(ReadPreviewZoom().zoom, 2.0);
}
