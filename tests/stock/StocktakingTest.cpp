// Stocktaking by scan and the stores' limits: findings against the book, package codes,
// repeated scans, an interrupted stocktaking, no stock row written; limits in whole
// 1/10000 units; the command-line forms.

#include "stock/Stocktaking.h"
#include "base/AppPaths.h"
#include "cli/InventoryCommands.h"
#include "cli/StockCommands.h"
#include "db/JournalCheck.h"
#include "stock/StockLedger.h"
#include "stock/StoreLimits.h"

#include <sstream>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// kPresent, kMissing and kIssued are received at storekeeper 1, kForeign at storekeeper 2, and the
// two packed units sit in kPackage. kIssued is issued after receipt, and kUnknown is never
// received.
const QString kPresent = "DE0338000196207000001";
const QString kMissing = "DE0338000196207000002";
const QString kForeign = "DE0338000196207000003";
const QString kIssued = "DE0338000196207000004";
const QString kPacked1 = "DE0338000196207000005";
const QString kPacked2 = "DE0338000196207000006";
const QString kUnknown = "DE0338000196207000099";
const QString kPackage = "DE0338000196207999999";

class Stocktaking : public StockLedgerTest {
protected:
    void SetUp() override {
        StockLedgerTest::SetUp();
        // Storekeeper 2 is set in store 2, so kForeign belongs to another store than the one being
        // counted.
        dm->Connection.exec("INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
                            "(2,'Lager Süd','Weg 2','12345','Südstadt',2);");
        for (const QString& code : {kPresent, kMissing, kIssued})
            receive(code);
        ReceiveCode(*dm, {2, kSupplier, kReel, kForeign});
        // receive returns the LAGER IDs that addPackage links to package 1.
        addPackage(1, kPackage, {receive(kPacked1), receive(kPacked2)});
        issue(kIssued);
    }
    QStringList findings(qint64 id) {
        // Findings come as "WORD code store" lines in the order StocktakeFindings gives them.
        QStringList out;
        for (const StocktakeFinding& f : StocktakeFindings(*dm, id))
            out << FindingWord(f.finding) + " " + f.code + " " + QString::number(f.store);
        return out;
    }
    QString ledger() {
        // Takes every LAGER row's ID and amounts plus the number of AUSGANG rows, so any stock
        // movement changes it.
        Statement s(dm->Connection, "SELECT GROUP_CONCAT(ID||':'||LAGER_MENGE||':'||LAGER_NEM) "
                                    "FROM LAGER");
        s.step();
        return s.text(0) + "/" + QString::number(count("AUSGANG"));
    }
};

TEST_F(Stocktaking, EveryScanAndEveryUnscannedUnitGetsItsFinding) {
    const QString before = ledger();
    const qint64 id = BeginStocktaking(*dm, 1, "Anna");
    for (const QString& scan : {kPresent, kForeign, kIssued, kUnknown, kPackage})
        EXPECT_TRUE(AddStocktakeScan(*dm, id, scan).taken) << scan.toStdString();
    // Scans come first in scan order, the package expanded into its two units, and the unscanned
    // kMissing comes last. An unknown code has store 0, and kIssued still shows store 1.
    const QStringList expected{"VORHANDEN " + kPresent + " 1", "ANDERES_LAGER " + kForeign + " 2",
                               "AUSGEGEBEN " + kIssued + " 1", "UNBEKANNT " + kUnknown + " 0",
                               "VORHANDEN " + kPacked1 + " 1", "VORHANDEN " + kPacked2 + " 1",
                               "FEHLT " + kMissing + " 1"};
    EXPECT_EQ(findings(id), expected);
    const StocktakeCounts counts = CountFindings(StocktakeFindings(*dm, id));
    // Present counts kPresent and both packed units. Scanned is 6 because the package counts as
    // its two units.
    EXPECT_EQ(counts.present, 3);
    EXPECT_EQ(counts.missing, 1);
    EXPECT_EQ(counts.otherStore, 1);
    EXPECT_EQ(counts.issued, 1);
    EXPECT_EQ(counts.unknown, 1);
    EXPECT_EQ(counts.scanned, 6);

    CloseStocktaking(*dm, id);
    EXPECT_EQ(ledger(), before) << "a stocktaking writes no stock row";
    // Kept as closed: a later movement does not change what it found.
    issue(kPresent);
    EXPECT_EQ(findings(id), expected);
    EXPECT_FALSE(StocktakingInfo(*dm, id).closed.isEmpty());
    EXPECT_THROW(AddStocktakeScan(*dm, id, kMissing), TessarelError);

    // Begun, every finding, closed: in the journal, and the ledger still checks out.
    EXPECT_EQ(count("JOURNAL WHERE VORGANG='INVENTUR' AND TABELLE='INVENTUR'"), 2);
    EXPECT_EQ(count("JOURNAL WHERE VORGANG='INVENTUR' AND TABELLE='INVENTUR_BEFUND'"),
              qint64(expected.size()));
    EXPECT_TRUE(CheckJournal(dm->Connection).empty());
    {
        // A second connection with the program's key writes INVENTUR_BEFUND directly; it is closed
        // at the end of the block, before the check.
        Connection tool; // another SQLite tool on the same file
        tool.open(Paths().databaseFile(), DatabaseKey(), false);
        tool.exec("UPDATE INVENTUR_BEFUND SET BEFUND='VORHANDEN' WHERE BEFUND='FEHLT'");
    }
    EXPECT_EQ(CheckJournal(dm->Connection).size(), 1u) << "a finding changed afterwards is found";
}

TEST_F(Stocktaking, ARepeatedScanCountsOnceAndAnInterruptedOneResumes) {
    const qint64 id = BeginStocktaking(*dm, 1, {});
    EXPECT_EQ(AddStocktakeScan(*dm, id, kPresent).repeated, 0);
    // Blanks around a code are ignored, so the second scan of kPresent counts as a repeat and not
    // as a new finding.
    EXPECT_EQ(AddStocktakeScan(*dm, id, " " + kPresent + " ").repeated, 1);
    const StocktakeScan package = AddStocktakeScan(*dm, id, kPackage);
    EXPECT_TRUE(package.package);
    EXPECT_EQ(package.codes, (QStringList{kPacked1, kPacked2}));
    EXPECT_FALSE(AddStocktakeScan(*dm, id, "4006381333931").refusal.isEmpty())
        << "a carton's EAN is refused, not counted";
    EXPECT_FALSE(AddStocktakeScan(*dm, id, "  ").taken);

    // The program closed in between: the same store's stocktaking goes on with its scans.
    EXPECT_EQ(BeginStocktaking(*dm, 1, {}), id);
    // Three scans count: kPresent once and the two packed units. The refused EAN and the blank
    // scan are not counted.
    EXPECT_EQ(CountFindings(StocktakeFindings(*dm, id)).scanned, 3);
    // An open stocktaking is resumed only for its own store, and only until it is closed; store 0
    // is refused.
    EXPECT_NE(BeginStocktaking(*dm, 2, {}), id);
    CloseStocktaking(*dm, id);
    EXPECT_NE(BeginStocktaking(*dm, 1, {}), id);
    EXPECT_THROW(BeginStocktaking(*dm, 0, {}), TessarelError);
}

struct LimitCase {
    const char* name;
    // Given in kg and turned into whole 1/10000 units by ToAmount; the optional piece limit
    // applies to detonators, and `over` tells whether a warning is expected.
    double nemKg;                 // the limit
    std::optional<qint64> pieces; // the detonators' limit
    bool over;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreLimit : public Stocktaking, public ::testing::WithParamInterface<LimitCase> {};

// Store 1 holds 4 reels of 5 kg NEM (20 kg) and 3 detonators of 0,5 kg.
TEST_P(StoreLimit, WarnsOnlyAboveTheLimitInWholeUnits) {
    // Store 1 holds four reels (kPresent, kMissing and the two packed units) at 20 kg, plus three
    // detonators at 1.5 kg, making 21.5 kg. A limit of 21.5 is met exactly, and 21.4999 is one
    // unit below the stock. Three pieces against limits of 3 and 2 work the same way.
    for (const char* code :
         {"DE0338000196207000011", "DE0338000196207000012", "DE0338000196207000013"})
        receive(code, kDetonator);
    SetStoreLimit(*dm, 1, ToAmount(GetParam().nemKg), GetParam().pieces);
    const QString warning = StoreLimitWarning(*dm, 1);
    EXPECT_EQ(!warning.isEmpty(), GetParam().over) << warning.toStdString();
    if (GetParam().over) {
        EXPECT_TRUE(warning.startsWith("Warnung: Lager 1 ")) << warning.toStdString();
    }
    // Store 2 holds kForeign but has no limit set.
    EXPECT_EQ(StoreLimitWarning(*dm, 2), "") << "a store without a limit is never warned about";
}

INSTANTIATE_TEST_SUITE_P(
    Limits, StoreLimit,
    ::testing::Values(LimitCase{"NemExactlyAtTheLimit", 21.5, std::nullopt, false},
                      LimitCase{"NemATenThousandthAbove", 21.4999, std::nullopt, true},
                      LimitCase{"PiecesAtTheLimit", 100, 3, false},
                      LimitCase{"PiecesAbove", 100, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stocktaking, LimitsOfZeroOrBelowAreRefused) {
    // Amounts are in 1/10000 kg, so -10000 is -1 kg. A piece limit of 0 is refused as well, and no
    // limit row may be left behind.
    EXPECT_THROW(SetStoreLimit(*dm, 1, 0, std::nullopt), TessarelError);
    EXPECT_THROW(SetStoreLimit(*dm, 1, -10000, std::nullopt), TessarelError);
    EXPECT_THROW(SetStoreLimit(*dm, 1, 10000, 0), TessarelError);
    EXPECT_EQ(count("LAGERGRENZE"), 0);
}

// The command line: findings as TSV with exit 3, the stores' stock against their limits,
// and a receipt over the limit stored with its warning.
TEST_F(Stocktaking, CommandLineFormsTellFindingsLimitsAndWarnings) {
    // The scan stream holds kPresent twice. The repeat goes to err and not into the findings, and
    // every unscanned unit of store 1 follows as FEHLT.
    std::istringstream scans((kPresent + "\n" + kUnknown + "\n" + kPresent + "\n").toStdString());
    cli::CommandOutput out;
    EXPECT_EQ(cli::RunStocktake(*dm, {"--store", "1"}, scans, out), 3);
    EXPECT_EQ(out.out, (QStringList{"BEFUND\tPRODUKTCODE\tARTIKEL\tLAGER",
                                    "VORHANDEN\t" + kPresent + "\tSprengschnur 12 g/m\t1",
                                    "UNBEKANNT\t" + kUnknown + "\t\t",
                                    "FEHLT\t" + kMissing + "\tSprengschnur 12 g/m\t1",
                                    "FEHLT\t" + kPacked1 + "\tSprengschnur 12 g/m\t1",
                                    "FEHLT\t" + kPacked2 + "\tSprengschnur 12 g/m\t1"}));
    EXPECT_EQ(out.err, QStringList{kPresent + " ist bereits erfasst."});

    // Each argument list must exit with 2: a zero, negative or non-numeric NEM, no store, or a
    // zero piece limit.
    for (const QStringList& bad : {QStringList{"1", "--nem", "0"}, QStringList{"1", "--nem", "-1"},
                                   QStringList{"1", "--nem", "abc"}, QStringList{"--nem", "5"},
                                   QStringList{"1", "--nem", "5", "--pieces", "0"}}) {
        cli::CommandOutput o;
        EXPECT_EQ(cli::RunStoreLimit(*dm, bad, o), 2) << bad.join(' ').toStdString();
    }
    cli::CommandOutput limit, stores;
    EXPECT_EQ(cli::RunStoreLimit(*dm, {"1", "--nem", "20"}, limit), 0);
    EXPECT_EQ(cli::RunStores(*dm, {}, stores), 0);
    // Store 1 holds exactly 20 kg against a 20 kg limit, and store 2 holds 5 kg with no limit. The
    // piece columns show 0 because no detonators are received in this test.
    EXPECT_EQ(stores.out,
              (QStringList{"LAGER\tBESTAND_NEM\tGRENZE_NEM\tBESTAND_STUECK\tGRENZE_STUECK",
                           "1\t20.0000\t20.0000\t0\t", "2\t5.0000\t\t0\t"}));

    QStringList warnings;
    const cli::StockOutput quiet{[](const QString&) {}, [&](const QString& e) { warnings << e; }};
    std::istringstream none;
    // A fifth reel takes store 1 to 25 kg. The receipt still exits 0 and is stored, and the
    // warning goes to the error callback.
    EXPECT_EQ(cli::RunReceive(*dm,
                              {"--storekeeper", "1", "--supplier", "1", "--article", "7",
                               "DE0338000196207000021"},
                              none, quiet),
              0);
    EXPECT_EQ(warnings, QStringList{"Warnung: Lager 1 ist über seiner Grenze: Bestand 25,000 kg "
                                    "NEM, Grenze 20,000 kg NEM."});
    // Six units were received in SetUp, since the issued unit keeps its LAGER row, plus this one.
    EXPECT_EQ(count("LAGER"), 7) << "stored all the same";
    // A return into a store over its limit goes back to stock with its warning.
    QString issueId;
    {
        // The only issue is kIssued's. Returning it brings 5 kg back to store 1, which then holds
        // 30 kg.
        Statement s(dm->Connection, "SELECT ID FROM AUSGANG");
        ASSERT_TRUE(s.step());
        issueId = s.text(0);
    }
    warnings.clear();
    EXPECT_EQ(cli::RunReturn(*dm, {issueId}, none, quiet), 0);
    EXPECT_EQ(warnings, QStringList{"Warnung: Lager 1 ist über seiner Grenze: Bestand 30,000 kg "
                                    "NEM, Grenze 20,000 kg NEM."});
    EXPECT_EQ(count("AUSGANG"), 0);
    cli::CommandOutput over;
    // With store 1 now over its limit, RunStores exits 3 instead of 0.
    EXPECT_EQ(cli::RunStores(*dm, {}, over), 3);
}

} // namespace
