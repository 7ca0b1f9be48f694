// tessarel-cli stocktake with --report and --loss-report: the printouts as PDF with their
// copies in the print folders, the note instead of a loss report when nothing is missing,
// and a taken file name refused before anything is read.

#include "cli/InventoryCommands.h"
#include "base/AppPaths.h"
#include "reports/ReportFixture.h"
#include "reports/StocktakeLedger.h"
#include "support/FileBytes.h"

#include <sstream>

using namespace tessarel;
using namespace tessarel::test;

namespace {

class StocktakeCommand : public StocktakeLedgerTest {
protected:
    int run(QStringList args, const QStringList& scans) {
        std::istringstream in((scans.join('\n') + '\n').toStdString());
        output = {};
        return cli::RunStocktake(*dm, args, in, output);
    }
    // The PDF's text, one line per printed line with runs of blanks made one.
    static QString Text(const QString& pdf) {
        QStringList lines;
        for (const QString& line : PdfText(pdf).split(u'\n'))
            if (!line.simplified().isEmpty())
                lines << line.simplified();
        return lines.join(u'\n') + u'\n';
    }
    static QString Golden(const char* name) {
        return QString::fromUtf8(ReadBytes(QStringLiteral(TESSAREL_FIXTURES "/cli/") + name));
    }
    QString file(const char* name) const { return folder.root() + "/" + name; }

    cli::CommandOutput output;
};

} // namespace

TEST_F(StocktakeCommand, WritesTheRecordAndTheLossReportWithTheirCopies) {
    EXPECT_EQ(
        run({"--store", "1", "--report", file("inventur.pdf"), "--loss-report", file("verlust")},
            {kPresent, kForeign, kIssued, kUnknown}),
        3);
    EXPECT_EQ(output.err, QStringList{});
    EXPECT_EQ(output.out.size(), 6) << "the findings as before";
    EXPECT_EQ(Text(file("inventur.pdf")), Golden("stocktake_report.txt"));
    EXPECT_EQ(Text(file("verlust.pdf")), Golden("stocktake_loss_report.txt"));
    // The same pages; each file carries the second it was written in, so their bytes may
    // differ.
    EXPECT_EQ(Text(Paths().printsInventurDir + "/2026/IV20261213-100000.pdf"),
              Golden("stocktake_report.txt"));
    EXPECT_EQ(Text(Paths().printsVerlustanzeigenDir + "/2026/VA20261213-100000.pdf"),
              Golden("stocktake_loss_report.txt"));
}

TEST_F(StocktakeCommand, NothingMissingWritesNoLossReportAndKeepsTheExitCode) {
    EXPECT_EQ(run({"--store", "1", "--loss-report", file("verlust.pdf")}, {kPresent, kMissing}), 0);
    EXPECT_EQ(output.err, QStringList{"Es fehlt keine Einheit; keine Verlustanzeige geschrieben."});
    EXPECT_FALSE(QFile::exists(file("verlust.pdf")));
    EXPECT_TRUE(QDir(Paths().printsVerlustanzeigenDir)
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(StocktakeCommand, ATakenFileNameIsRefusedBeforeAnyScan) {
    ASSERT_TRUE(WriteBytes(file("inventur.pdf"), "kept"));
    EXPECT_EQ(run({"--store", "1", "--report", file("inventur.pdf")}, {kPresent}), 1);
    EXPECT_EQ(ReadBytes(file("inventur.pdf")), "kept");
    EXPECT_TRUE(output.out.isEmpty());
    Statement open(dm->Connection, "SELECT COUNT(*) FROM INVENTUR WHERE ID<>?1");
    open.bind(1, earlier);
    ASSERT_TRUE(open.step());
    EXPECT_EQ(open.int64(0), 0) << "no stocktaking begun";

    cli::CommandOutput usage;
    std::istringstream none;
    for (const QStringList& bad :
         {QStringList{"--store", "1", "--report"},
          QStringList{"--store", "1", "--report", "a.pdf", "--loss-report", "a"}}) {
        EXPECT_EQ(cli::RunStocktake(*dm, bad, none, usage), 2) << bad.join(' ').toStdString();
    }
}
