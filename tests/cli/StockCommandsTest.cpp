// tessarel-cli receive / issue / return / book / unbook / delete-receipts: one session of
// movements against its golden transcript, and the usage errors that stop a command
// before anything is read or written.

#include "cli/StockCommands.h"
#include "stock/StockLedger.h"

#include <QFile>

#include <sstream>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Directory of the golden transcripts.
const QString kFixtures = QStringLiteral(TESSAREL_FIXTURES "/cli/");

using CommandRun = int (*)(TDM&, const QStringList&, std::istream&, const cli::StockOutput&);

// Fixture that records every command of a test into one transcript, which is then compared with a
// golden file.
class StockCommandsTest : public StockLedgerTest {
protected:
    // Runs one command and appends it to the transcript: "$ command args", "< input line",
    // the output lines, "! error line", "exit N".
    int run(const char* name, CommandRun command, const QStringList& args,
            const QString& input = {}) {
        // trimmed() drops the trailing space when there are no arguments.
        transcript << QStringLiteral("$ %1 %2").arg(name, args.join(u' ')).trimmed();
        // Empty lines are not echoed, but the stream below still gets the whole input, blank lines
        // and carriage returns included.
        for (const QString& line : input.split(u'\n', Qt::SkipEmptyParts))
            transcript << "< " + line;
        std::istringstream in(input.toStdString());
        // Output and error lines share the transcript in the order they happen. Only the "! "
        // prefix tells errors apart.
        const cli::StockOutput output{[&](const QString& l) { transcript << l; },
                                      [&](const QString& l) { transcript << "! " + l; }};
        const int code = command(*dm, args, in, output);
        transcript << QStringLiteral("exit %1").arg(code);
        return code;
    }
    QStringList transcript;
};

// Every command depends on the stock state left by the ones before it, so reordering them changes
// the transcript.
TEST_F(StockCommandsTest, SessionOfMovementsMatchesItsTranscript) {
    const QStringList store{"--storekeeper", "1", "--supplier", "1", "--article"};
    // The stdin scans test how input is read: a long scan, a blank line, a short "123", and a code
    // with a leading space and a CRLF ending.
    run("receive", cli::RunReceive, store + QStringList{"7"},
        "90DE0332508000196207005326240ABC1234567810L123\n\n123\n DE0338000196207005326\r\n");
    run("receive", cli::RunReceive,
        store + QStringList{"9", "DE0338000196207000002", "DE0338000196207000003",
                            "DE0338000196207000004"});
    run("receive", cli::RunReceive, store + QStringList{"8", "DE0338000196207000008"});
    run("receive", cli::RunReceive, store + QStringList{"10", "DE0338000196207000010"});

    const QStringList to2{"--issuer", "1", "--recipient", "2"};
    // "code TAB 100" on standard input asks for a partial quantity of that code.
    run("issue", cli::RunIssue, to2 + QStringList{"--reason", "Baustelle"},
        "DE0338000196207005326\t100\n");
    run("return", cli::RunReturn, {"--quantity", "40", "1"});
    run("issue", cli::RunIssue, {"--issuer", "1", "--recipient", "3", "DE0338000196207005326"});

    // Package 5 holds the units with IDs 3 and 4. It is issued once without and once with
    // --packages.
    addPackage(5, "DE033PKG0000000001", {3, 4});
    run("issue", cli::RunIssue, to2 + QStringList{"DE033PKG0000000001"});
    run("issue", cli::RunIssue, to2 + QStringList{"--packages", "DE033PKG0000000001"});
    // A --quantity applies to the code right after it. The list mixes a decimal comma, a decimal
    // point, a code without a quantity, an unknown code, and the same code again.
    run("issue", cli::RunIssue,
        to2 + QStringList{"--quantity", "10,5", "DE0338000196207000002", "--quantity", "0.5",
                          "DE0338000196207000008", "DE0338000196207000003", "DE0338000196207009999",
                          "--quantity", "14.5", "DE0338000196207000002"});

    run("book", cli::RunBook, {"2", "3", "99"});
    // The IDs to book come from input, ended by a blank line.
    run("book", cli::RunBook, {}, "2\n3\n\n");
    // Return, unbook, return again and delete follow one another, so each one meets the booking
    // state the previous one left.
    run("return", cli::RunReturn, {"2"});
    run("unbook", cli::RunUnbook, {"2"});
    run("return", cli::RunReturn, {"2", "4"});
    run("delete-receipts", cli::RunDeleteReceipts, {"5", "1"});
    run("delete-receipts", cli::RunDeleteReceipts, {"3"});

    QFile golden(kFixtures + "stock_session.txt");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(golden.readAll()), transcript.join(u'\n') + u'\n');
}

// Every argument and every input line is a code as it stands: "=" is part of a scan, a
// partial quantity comes with --quantity or after a TAB, and a code stored in a form the
// scan rules refuse ("3WZ4P", too short as a scan) is still found.
TEST_F(StockCommandsTest, CodesAreTakenAsTheyStand) {
    // Every code here is received under article 7.
    const QStringList store{"--storekeeper", "1", "--supplier", "1", "--article", "7"};
    run("receive", cli::RunReceive,
        store + QStringList{"90DE0332508000196207000020240A=3", "903WZ4PGQEDAQW97ZTR250",
                            "DE0338000196207000021", "DE0338000196207000022",
                            "DE0338000196207000023"});
    const QStringList to2{"--issuer", "1", "--recipient", "2"};
    run("issue", cli::RunIssue, to2 + QStringList{"90DE0332508000196207000020240A=3", "3WZ4P"});
    run("issue", cli::RunIssue, to2 + QStringList{"--quantity", "3", "DE0338000196207000021"});
    // Partial quantity after a TAB with a decimal comma, a short code with blanks around it, and
    // an unknown code, all read from input.
    run("issue", cli::RunIssue, to2, "DE0338000196207000022\t2,5\n 3WZ4P \n3WZ4Q\n");
    // A code followed by a TAB and nothing after it.
    run("issue", cli::RunIssue, to2, "DE0338000196207000023\t\n");

    QFile golden(kFixtures + "issue_codes.txt");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(golden.readAll()), transcript.join(u'\n') + u'\n');
}

// A usage error case: the name also shown in the transcript, the command, and its arguments.
struct UsageCase {
    const char* name;
    CommandRun command;
    QStringList args;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class StockUsageTest : public StockCommandsTest, public ::testing::WithParamInterface<UsageCase> {};

// One received unit gives a known LAGER count. Input "1\n" is offered to commands that read
// standard input. Each case must still exit with 2 and leave LAGER at one row and AUSGANG empty.
TEST_P(StockUsageTest, StopsBeforeWriting) {
    receive("DE0338000196207005326");
    const UsageCase& c = GetParam();
    EXPECT_EQ(2, run(c.name, c.command, c.args, "1\n"));
    EXPECT_EQ(1, count("LAGER"));
    EXPECT_EQ(0, count("AUSGANG"));
}

// Valid issuer and recipient, so only the added arguments make a case fail.
const QStringList kParties{"--issuer", "1", "--recipient", "2"};

// A reason of 61 characters, five decimal places, --quantity after its code or in front of an
// option, one quantity for two IDs, and a number with digit grouping are all refused as usage
// errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockUsageTest,
    ::testing::Values(
        UsageCase{"ReceiveWithoutArticle",
                  cli::RunReceive,
                  {"--storekeeper", "1", "--supplier", "1", "X"}},
        UsageCase{"ReceiveWithBadId",
                  cli::RunReceive,
                  {"--storekeeper", "x", "--supplier", "1", "--article", "7"}},
        UsageCase{"IssueWithUnknownOption", cli::RunIssue, kParties + QStringList{"--force"}},
        UsageCase{"IssueWithLongReason", cli::RunIssue,
                  kParties + QStringList{"--reason", QString(61, u'x')}},
        UsageCase{"IssueQuantityWithFiveDecimals", cli::RunIssue,
                  kParties + QStringList{"--quantity", "1.00001", "DE0338000196207005326"}},
        UsageCase{"IssueQuantityWithoutCode", cli::RunIssue,
                  kParties + QStringList{"DE0338000196207005326", "--quantity", "1"}},
        UsageCase{"IssueQuantityBeforeAnOption", cli::RunIssue,
                  kParties + QStringList{"--quantity", "1", "--packages"}},
        UsageCase{"ReturnQuantityForTwoIds", cli::RunReturn, {"--quantity", "1", "1", "2"}},
        UsageCase{"ReturnQuantityWithGrouping", cli::RunReturn, {"--quantity", "1.000,5", "1"}},
        UsageCase{"BookWithBadId", cli::RunBook, {"1", "x"}},
        UsageCase{"DeleteWithNegativeId", cli::RunDeleteReceipts, {"-1"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
