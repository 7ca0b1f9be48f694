// tessarel-cli list for the stock kinds: every view of a small ledger against its golden
// transcript, and the options that stop the command before anything is read.

#include "cli/StockListCommands.h"
#include "stock/StockLedger.h"
#include "stock/Transfers.h"

#include <QFile>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// TESSAREL_FIXTURES is a string literal joined to "/cli/" by literal concatenation, giving the
// folder that holds the golden transcript.
const QString kFixtures = QStringLiteral(TESSAREL_FIXTURES "/cli/");

// Collects every run of the list command into one transcript, so that a single golden file pins
// all views and their order.
class StockListCommandsTest : public StockLedgerTest {
protected:
    // Appends the command line after "$ list ", then the standard output lines, then each error
    // line behind "! ", then "exit N". The code is also returned so that callers can check it.
    int run(const QStringList& args) {
        cli::CommandOutput output;
        const int code = cli::RunStockList(*dm, args, output);
        transcript << "$ list " + args.join(u' ');
        transcript << output.out;
        for (const QString& line : output.err)
            transcript << "! " + line;
        transcript << QStringLiteral("exit %1").arg(code);
        return code;
    }
    // Grows over all the runs of one test, in the order the argument lists are run.
    QStringList transcript;
};

TEST_F(StockListCommandsTest, EveryViewMatchesItsTranscript) {
    // A store manager with ID 4, whom the receipt in the other store below names as its first
    // field.
    dm->Connection.exec("INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
                        "(4,'Lager Süd','Weg 4','44444','Südstadt',2);");
    receive("DE0338000196207000001");                                 // reel, issued in part below
    receive("DE0338000196207000002", kDetonator);                     // issued whole, then booked
    receive("DE0338000196207000003", kSack);                          // stays whole
    ReceiveCode(*dm, {4, kSupplier, kReel, "DE0338000196207000004"}); // the other store
    // Package 5 holds unit 3, the sack that stays whole, and is what the "--package 5" view below
    // selects.
    addPackage(5, "DE033PKG0000000001", {3});
    setSubset(1);
    issue("DE0338000196207000001", 125.5);
    issue("DE0338000196207000002");
    BookSelectedRows(*dm, {2});

    // Ten runs go into one transcript. A nonzero exit names its arguments through the streamed
    // message, while any change in output shows in the golden comparison afterwards.
    for (const QStringList& args : {QStringList{"lagereingang"},
                                    {"lagereingang", "--view", "entnommen"},
                                    {"lagereingang", "--view", "alle", "--package", "5"},
                                    {"lagerbestand"},
                                    {"lagerbestand", "--store", "1"},
                                    {"lagerbestand", "--store", "2"},
                                    {"lagerbestand", "--store", "3"},
                                    {"lagerausgang"},
                                    {"lagerausgang", "--view", "gebucht"},
                                    {"lagerausgang", "--view", "alle"}})
        EXPECT_EQ(run(args), 0) << args.join(u' ').toStdString();

    QFile golden(kFixtures + "stock_list.txt");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // The golden file ends with a newline, which the joined transcript lacks, hence the appended
    // '\n'.
    EXPECT_EQ(QString::fromUtf8(golden.readAll()), transcript.join(u'\n') + u'\n');
}

// One invocation that must be refused; the name becomes the suffix of the test's name.
struct ListUsageCase {
    const char* name;
    QStringList args;
};

// Lets gtest print a parameter as its case name instead of a byte dump.
void PrintTo(const ListUsageCase& c, std::ostream* os) {
    *os << c.name;
}

class StockListUsage : public StockLedgerTest,
                       public ::testing::WithParamInterface<ListUsageCase> {};

// Exit code 2, no standard output, exactly one error line and a receipts dataset still closed
// together show that the arguments were turned away before any query ran.
TEST_P(StockListUsage, IsRefusedBeforeAnythingIsRead) {
    cli::CommandOutput output;
    EXPECT_EQ(cli::RunStockList(*dm, GetParam().args, output), 2);
    EXPECT_TRUE(output.out.isEmpty());
    EXPECT_EQ(output.err.size(), 1);
    EXPECT_FALSE(dm->dsLagereingang.isOpen());
}

// Covers a store number out of range, a store value that is not a number, options given to a kind
// that does not take them, a view belonging to another kind, a view on totals and an unknown
// option.
INSTANTIATE_TEST_SUITE_P(
    Options, StockListUsage,
    ::testing::Values(ListUsageCase{"StoreOutOfRange", {"lagerbestand", "--store", "5"}},
                      ListUsageCase{"StoreNotANumber", {"lagerbestand", "--store", "1 OR 1=1"}},
                      ListUsageCase{"StoreOnReceipts", {"lagereingang", "--store", "1"}},
                      ListUsageCase{"PackageNotAnId", {"lagereingang", "--package", "0"}},
                      ListUsageCase{"PackageOnIssues", {"lagerausgang", "--package", "5"}},
                      ListUsageCase{"ViewOfAnotherKind", {"lagerausgang", "--view", "lager"}},
                      ListUsageCase{"ViewOnTotals", {"lagerbestand", "--view", "alle"}},
                      ListUsageCase{"UnknownOption", {"lagereingang", "--sort", "ID"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
