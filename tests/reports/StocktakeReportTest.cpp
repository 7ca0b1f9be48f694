// The printouts of a stocktaking over the shipped templates: the record with every finding
// and its counts, the loss report with each missing unit's article, NEM, last movement and
// last finding, none when nothing is missing, and their copies in the print folders.

#include "reports/StocktakeReport.h"
#include "base/AppPaths.h"
#include "reports/ReportFixture.h"
#include "reports/StocktakeLedger.h"
#include "stock/LossReportData.h"
#include "support/FileBytes.h"

#include <QRegularExpression>

using namespace tessarel;
using namespace tessarel::test;

namespace {

using StocktakePrintouts = StocktakeLedgerTest;

// withEveryFinding scans four codes in store 1: the present reel, the store-2 reel, the issued
// reel and an unknown code. The missing reel stays unscanned. The record number is "IV" plus the
// fixture clock's date and time. Findings are listed in scan order, with the missing reel appended
// as number 5. The scanned count is 4, because the missing reel is counted as a finding without
// being scanned.
TEST_F(StocktakePrintouts, RecordNamesTheStoreTimesCountsAndEveryFinding) {
    const qint64 id = withEveryFinding();
    previewer.prints = 1;
    const report::ReportOutcome outcome = report::PrintStocktakeRecord(*dm, id, previewer);
    EXPECT_EQ(outcome.number, "IV20261213-100000");
    EXPECT_EQ(outcome.archivePath, Paths().printsInventurDir + "/2026/IV20261213-100000.pdf");
    const QString text = PdfText(outcome.archivePath);
    for (const char* expected : {"Inventur", "Lager1", "Lager Nord, Weg 1, 12345 Nordstadt",
                                 "13.12.2026 10:00", "Anna", "Unterschrift"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    // Vorhanden, Fehlt, Anderes Lager, Ausgegeben, Unbekannt, Gescannt
    EXPECT_TRUE(text.contains(QRegularExpression("1\\s+1\\s+1\\s+1\\s+1\\s+4\\s*\\n")))
        << text.toStdString();
    EXPECT_EQ(LineOf(text, kPresent), "1 VORHANDEN " + kPresent + " Sprengschnur 12 g/m 1");
    EXPECT_EQ(LineOf(text, kForeign), "2 ANDERES_LAGER " + kForeign + " Sprengschnur 12 g/m 2");
    EXPECT_EQ(LineOf(text, kIssued), "3 AUSGEGEBEN " + kIssued + " Sprengschnur 12 g/m 1");
    // An unknown code has no article, so its line ends after the code.
    EXPECT_EQ(LineOf(text, kUnknown), "4 UNBEKANNT " + kUnknown);
    EXPECT_EQ(LineOf(text, kMissing), "5 FEHLT " + kMissing + " Sprengschnur 12 g/m 1");
}

// The only lost unit is the reel the earlier stocktaking found and that was partly issued
// afterwards. Its last movement is that issue and its last finding is the earlier stocktaking. The
// printout shows the first with date and time and the second with the date alone.
TEST_F(StocktakePrintouts, LossReportNamesTheMissingUnitWithItsLastMovementAndFinding) {
    const qint64 id = withEveryFinding();
    const std::vector<LostUnit> lost = LostUnits(*dm, id);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].code, kMissing);
    EXPECT_EQ(lost[0].lastMovement, "2026-12-05 14:30:00");
    EXPECT_EQ(lost[0].lastFound, "2026-12-01 09:00:00");

    previewer.prints = 1;
    const report::ReportOutcome outcome = report::PrintLossReport(*dm, id, previewer);
    EXPECT_EQ(outcome.archivePath,
              Paths().printsVerlustanzeigenDir + "/2026/VA20261213-100000.pdf");
    const QString text = PdfText(outcome.archivePath);
    for (const char* expected :
         {"Verlustanzeige (Entwurf)", "unverzüglich anzuzeigen", "Steinbruch [Number] GmbH",
          "E-123", "Lager Nord", "Ort, Datum", "Unterschrift"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    // 100 m of the 500 m reel went: 400 m with 4 of its 5 kg NEM are missing.
    EXPECT_EQ(LineOf(text, kMissing), "1 " + kMissing +
                                          " Sprengschnur 12 g/m 400,000 m 4,000 kg "
                                          "05.12.2026 14:30 AUSGANG 01.12.2026");
    for (const QString& code : {kPresent, kForeign, kIssued, kUnknown})
        EXPECT_FALSE(text.contains(code)) << "only the missing units";
}

// Dropping the temporary insert trigger lets a stock row be added without a journal entry. The row
// was never scanned and has no journal entry, so its receipt time stands as the last movement,
// with action EINGANG and no earlier finding. Quantity and NEM come back scaled by 10000: 500
// becomes 5000000 and 5 becomes 50000.
TEST_F(StocktakePrintouts, AUnitWithoutJournalEntriesHasItsReceiptAsLastMovement) {
    // A unit from before the journal began: its receipt row has no entry.
    const QString old = "DE0338000196207000010";
    dm->Connection.exec("DROP TRIGGER temp.journal_LAGER_insert;");
    Statement insert(dm->Connection,
                     "INSERT INTO LAGER (ID,EINGANG,PRODUKTCODE,ID_SPRENGMITTEL,LAGER_MENGE,"
                     "LAGER_NEM,ID_LAGERVERWALTER,ID_LIEFERANT,ID_VERPACKUNG) VALUES "
                     "(50,'2025-10-02 07:15:00',?1,7,500,5,1,1,0)");
    insert.bind(1, old).exec();
    // Only the present reel is scanned. The fully issued reel no longer counts and the store-2
    // reel lies outside this store, so the missing reel and the old unit are lost.
    const qint64 id = take({kPresent});
    const std::vector<LostUnit> lost = LostUnits(*dm, id);
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].code, kMissing);
    EXPECT_EQ(lost[1].code, old);
    EXPECT_EQ(lost[1].article, "Sprengschnur 12 g/m");
    EXPECT_EQ(lost[1].lastMovement, "2025-10-02 07:15:00");
    EXPECT_EQ(lost[1].lastAction, "EINGANG");
    EXPECT_EQ(lost[1].lastFound, "") << "never found before";
    EXPECT_EQ(lost[1].menge, 5000000);
    EXPECT_EQ(lost[1].unit, "m");
    EXPECT_EQ(lost[1].nem, 50000);
}

// The fully issued reel is no longer in stock, so scanning the other two reels of store 1 leaves
// nothing missing. PrintLossReport then throws before any preview is shown or any year folder is
// created.
TEST_F(StocktakePrintouts, NoLossReportWhenNothingIsMissing) {
    const qint64 id = take({kPresent, kMissing});
    previewer.prints = 1;
    try {
        report::PrintLossReport(*dm, id, previewer);
        ADD_FAILURE() << "no unit is missing";
    } catch (const TessarelError& e) {
        EXPECT_TRUE(e.message().contains("fehlt keine Einheit")) << e.message().toStdString();
    }
    EXPECT_EQ(previewer.shown, 0);
    EXPECT_TRUE(QDir(Paths().printsVerlustanzeigenDir)
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty())
        << "not even its year folder";
}

// A previewer whose prints count is never set only shows the report, so nothing is archived. When
// a file with the plain number already exists, the next prints get "-2" and "-3" and leave that
// file untouched. QDir::Hidden in the listing also catches leftover dot files.
TEST_F(StocktakePrintouts, CopiesGoToTheYearFolderOnlyWhenPrintedAndNeverReplace) {
    const qint64 id = withEveryFinding();
    const QString folder = Paths().printsInventurDir + "/2026";
    ScriptedPreviewer looked; // shown, not printed
    EXPECT_TRUE(report::PrintStocktakeRecord(*dm, id, looked).archivePath.isEmpty());
    EXPECT_TRUE(QDir(folder).isEmpty());

    ASSERT_TRUE(WriteBytes(folder + "/IV20261213-100000.pdf", "earlier record"));
    previewer.prints = 2;
    const report::ReportOutcome first = report::PrintStocktakeRecord(*dm, id, previewer);
    const report::ReportOutcome second = report::PrintStocktakeRecord(*dm, id, previewer);
    EXPECT_EQ(first.number, "IV20261213-100000-2");
    EXPECT_EQ(second.number, "IV20261213-100000-3");
    EXPECT_EQ(ReadBytes(folder + "/IV20261213-100000.pdf"), "earlier record");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"IV20261213-100000-2.pdf", "IV20261213-100000-3.pdf",
                           "IV20261213-100000.pdf"}))
        << "no temporary file left either";
    // Each copy carries its own suffixed number inside the document.
    EXPECT_TRUE(PdfText(folder + "/IV20261213-100000-3.pdf").contains("IV20261213-100000-3"));
}

} // namespace
