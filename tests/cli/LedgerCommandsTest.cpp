// tessarel-cli check-ledger: clean after real movements, and a damaged ledger against its
// golden output.

#include "cli/LedgerCommands.h"
#include "cli/StockCommands.h"
#include "stock/StockLedger.h"

#include <QFile>

#include <sstream>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Fixture for check-ledger. movements() builds a consistent ledger, and check() runs the command
// with no arguments.
class LedgerCommandsTest : public StockLedgerTest {
protected:
    // Clears earlier lines so that `output` holds only this check's findings.
    int check() {
        output = {};
        return cli::RunCheckLedger(*dm, {}, output);
    }
    // Three units are received under articles 7, 8 and 9, with codes ending in those digits. Then
    // one issue takes 100 of the first, 2.5 of the ninth and the whole eighth, which gives three
    // AUSGANG rows. Last, 40 of issue 1 comes back.
    void movements() {
        setSubset(1);
        std::istringstream none;
        const cli::StockOutput quiet{[](const QString&) {}, [](const QString&) {}};
        for (const char* article : {"7", "8", "9"})
            cli::RunReceive(*dm,
                            {"--storekeeper", "1", "--supplier", "1", "--article", article,
                             QString("DE033800019620700000%1").arg(article)},
                            none, quiet);
        cli::RunIssue(*dm,
                      {"--issuer", "1", "--recipient", "2", "--quantity", "100",
                       "DE0338000196207000007", "--quantity", "2.5", "DE0338000196207000009",
                       "DE0338000196207000008"},
                      none, quiet);
        cli::RunReturn(*dm, {"--quantity", "40", "1"}, none, quiet);
    }
    cli::CommandOutput output;
};

// Real movements must pass with exit 0 and no lines. The same ledger, edited, must then fail.
TEST_F(LedgerCommandsTest, CleanAfterMovementsAndListsDamage) {
    movements();
    EXPECT_EQ(check(), 0);
    EXPECT_TRUE(output.out.isEmpty()) << output.out.join('\n').toStdString();
    ASSERT_EQ(count("AUSGANG"), 3) << "the movements ran";

    // What a hand edit of the file, a half-applied import or a bug could leave behind.
    dm->Connection.exec("UPDATE LAGER SET LAGER_NEM = 0 WHERE ID = 3;"
                        "UPDATE AUSGANG SET AUSGANG_MENGE = -1 WHERE ID = 2;"
                        "UPDATE AUSGANG SET ID_LAGEREINGANG = 77 WHERE ID = 3;"
                        "UPDATE LAGER SET LAGER_MENGE = LAGER_MENGE + 0.00004 WHERE ID = 1;");
    // Exit 3 means findings were reported. Their exact text and order are pinned by the fixture
    // file.
    EXPECT_EQ(check(), 3);
    QFile golden(QStringLiteral(TESSAREL_FIXTURES "/cli/check_ledger.tsv"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(golden.readAll()), output.out.join(u'\n') + u'\n');
    EXPECT_TRUE(output.err.isEmpty());
}

// An option check-ledger does not take is rejected with exit 2, before any finding is written.
TEST_F(LedgerCommandsTest, UnknownArgumentIsAUsageError) {
    EXPECT_EQ(cli::RunCheckLedger(*dm, {"--store", "1"}, output), 2);
    EXPECT_TRUE(output.out.isEmpty());
    EXPECT_FALSE(output.err.isEmpty());
}

} // namespace
