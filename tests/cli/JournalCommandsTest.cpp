// tessarel-cli trace, journal and the journal's lines of check-ledger.

#include "cli/JournalCommands.h"
#include "base/AppPaths.h"
#include "cli/LedgerCommands.h"
#include "cli/StockCommands.h"
#include "stock/StockLedger.h"

#include <QFile>

#include <sstream>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Fixture for the journal commands. movements() builds one unit's history through the stock
// commands, and run() calls a journal command with fresh output.
class JournalCommandsTest : public StockLedgerTest {
protected:
    // A reel received, 100 m of it issued, 40 m returned, the rest of the issue booked.
    void movements() {
        setSubset(1);
        std::istringstream none;
        // Both sinks throw their lines away, so the movements leave nothing in `output`, and a
        // failed setup step only shows up in the later assertions.
        const cli::StockOutput quiet{[](const QString&) {}, [](const QString&) {}};
        // The three commands after this one refer to the movement as "1". They depend on this
        // receipt and then the issue being the first rows, so this order must stay.
        cli::RunReceive(
            *dm,
            {"--storekeeper", "1", "--supplier", "1", "--article", "7", "DE0338000196207000007"},
            none, quiet);
        cli::RunIssue(
            *dm,
            {"--issuer", "1", "--recipient", "2", "--quantity", "100", "DE0338000196207000007"},
            none, quiet);
        cli::RunReturn(*dm, {"--quantity", "40", "1"}, none, quiet);
        cli::RunBook(*dm, {"1"}, none, quiet);
    }
    // Takes any command with the (TDM&, args, CommandOutput&) shape. Output is reset first so each
    // assertion sees only the lines of the latest run.
    int run(int (*command)(TDM&, const QStringList&, cli::CommandOutput&),
            const QStringList& args) {
        output = {};
        return command(*dm, args, output);
    }
    cli::CommandOutput output;
};

TEST_F(JournalCommandsTest, TraceTellsTheUnitsLife) {
    movements();
    // The golden file ends in a newline, so the joined lines get one appended before comparing.
    EXPECT_EQ(run(cli::RunTrace, {"DE0338000196207000007"}), 0);
    QFile golden(QStringLiteral(TESSAREL_FIXTURES "/cli/trace.tsv"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(golden.readAll()), output.out.join(u'\n') + u'\n');
    EXPECT_TRUE(output.err.isEmpty());
}

TEST_F(JournalCommandsTest, TraceOfACodeNeverHeldAndUsageErrors) {
    movements();
    // A well-formed code that the ledger never held exits with 3 and writes only the error line. A
    // missing or extra argument exits with 2.
    EXPECT_EQ(run(cli::RunTrace, {"DE0338000196207099999"}), 3);
    EXPECT_TRUE(output.out.isEmpty());
    EXPECT_EQ(output.err,
              QStringList{"Der Produktcode DE0338000196207099999 wurde im Lagerbuch nie geführt."});
    EXPECT_EQ(run(cli::RunTrace, {}), 2);
    EXPECT_EQ(run(cli::RunTrace, {"A", "B"}), 2);
}

TEST_F(JournalCommandsTest, JournalListsTheEntriesOfTheDays) {
    movements();
    // Every JOURNAL row gets one line, after a header of 13 column names.
    const qint64 all = count("JOURNAL");
    EXPECT_EQ(run(cli::RunJournal, {}), 0);
    ASSERT_EQ(output.out.size(), all + 1);
    EXPECT_EQ(output.out.first(), "NR\tZEIT\tBENUTZER\tVORGANG\tTABELLE\tZEILE\tLAGER_ID\t"
                                  "PRODUKTCODE\tVORHER\tNACHHER\tBELEG\tEREIGNIS\tHASH");
    // The newest entry is the booking from movements(). Its before and after columns (indexes 8
    // and 9) show the GEBUCHT flag going from 0 to 1, and its number equals the row count.
    const QStringList last = output.out.last().split(u'\t');
    ASSERT_EQ(last.size(), 13);
    EXPECT_EQ(last[0], QString::number(all));
    EXPECT_EQ(last[3], "BUCHUNG");
    EXPECT_EQ(last[4], "AUSGANG");
    EXPECT_TRUE(last[8].contains("GEBUCHT=0")) << last[8].toStdString();
    EXPECT_TRUE(last[9].contains("GEBUCHT=1")) << last[9].toStdString();

    // Both the dd.mm.yyyy and the ISO form are accepted for the day the movements ran. A range on
    // the day after or the day before leaves only the header.
    EXPECT_EQ(run(cli::RunJournal, {"--from", "13.12.2026", "--to", "2026-12-13"}), 0);
    EXPECT_EQ(output.out.size(), all + 1);
    EXPECT_EQ(run(cli::RunJournal, {"--from", "2026-12-14"}), 0);
    EXPECT_EQ(output.out.size(), 1);
    EXPECT_EQ(run(cli::RunJournal, {"--to", "12.12.2026"}), 0);
    EXPECT_EQ(output.out.size(), 1);

    // An impossible date (month 13), a range ending before it starts, and an option the journal
    // does not know are all usage errors.
    EXPECT_EQ(run(cli::RunJournal, {"--from", "13.13.2026"}), 2);
    EXPECT_EQ(run(cli::RunJournal, {"--from", "2026-12-14", "--to", "2026-12-13"}), 2);
    EXPECT_EQ(run(cli::RunJournal, {"--store", "1"}), 2);
}

// A stock row changed with another tool: check-ledger names it as a JOURNAL line.
TEST_F(JournalCommandsTest, CheckLedgerNamesAChangeAroundTheProgram) {
    // A clean check first shows that the row only fails after the outside edit.
    movements();
    EXPECT_EQ(run(cli::RunCheckLedger, {}), 0);
    {
        // A second connection opened with the same file and key stands in for another tool. The
        // braces end its life before the check runs.
        Connection tool;
        tool.open(Paths().databaseFile(), DatabaseKey(), false);
        tool.exec("UPDATE AUSGANG SET ID_EMPFAENGER=3 WHERE ID=1");
    }
    // The check now exits with 3 and names AUSGANG row 1 against the last JOURNAL entry that
    // touched it.
    EXPECT_EQ(run(cli::RunCheckLedger, {}), 3);
    EXPECT_EQ(output.out, QStringList{"JOURNAL\t1\tAUSGANG: Zeile weicht vom Journal ab (letzter "
                                      "Eintrag 14)"});
}

} // namespace
