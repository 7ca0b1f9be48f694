// The kept stock totals: after every sequence of movements (through the program or written
// by another tool) they equal a full pass over the receipts, and the stock listing shows
// what the grouped pass over every receipt showed before totals were kept; a ledger
// without them gets them at start, drift is reported by the ledger check.

#include "db/StockTotals.h"
#include "db/Maintenance.h"
#include "stock/LagerViews.h"
#include "stock/LedgerCheck.h"
#include "stock/StockLedger.h"
#include "stock/Transfers.h"

using namespace tessarel;
using namespace tessarel::test;

namespace {

// The stock totals as the listing computed them from every receipt before totals were kept:
// the reference the kept totals are read against.
const char* const kReferenceTotals =
    "SELECT we.ID_SPRENGMITTEL, ROUND(IFNULL(SUM(we.LAGER_MENGE),0),4), "
    "ROUND(IFNULL(SUM(we.LAGER_NEM),0),4), SUM(CASE WHEN ROUND(we.LAGER_NEM,4)>0 AND "
    "ROUND(sm.NEM-we.LAGER_NEM,4)=0 THEN 1 ELSE 0 END), SUM(CASE WHEN ROUND(we.LAGER_NEM,4)>0 "
    "AND ROUND(sm.NEM-we.LAGER_NEM,4)<>0 THEN 1 ELSE 0 END) FROM LAGER we JOIN SPRENGMITTEL sm "
    "ON sm.ID = we.ID_SPRENGMITTEL JOIN KATEGORIE ka ON ka.ID = sm.ID_KATEGORIE LEFT JOIN "
    "LAGERVERWALTER lv ON lv.ID = we.ID_LAGERVERWALTER WHERE we.LAGER_NEM>0 %1 GROUP BY "
    "we.ID_SPRENGMITTEL ORDER BY we.ID_SPRENGMITTEL";

// Pairs a readable name with the movements one instance runs on the fixture. The lambda given to
// INSTANTIATE_TEST_SUITE_P turns the name into the test's suffix. The elaborated `class
// StockTotalsTest&` declares the fixture before its definition below.
struct Sequence {
    const char* name;
    std::function<void(class StockTotalsTest&)> steps;
};

// Googletest prints a parameter it has no printer for as raw bytes, and the std::function member
// has nothing readable, so a failing instance is named by its sequence instead.
void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

// The using-declarations make StockLedgerTest's protected members public, so the Sequence lambdas,
// which are not members, can reach dm, issue, addPackage and questions.
class StockTotalsTest : public StockLedgerTest, public ::testing::WithParamInterface<Sequence> {
public:
    using StockLedgerTest::addPackage;
    using StockLedgerTest::dm;
    using StockLedgerTest::issue;
    using StockLedgerTest::questions;

    // Storekeeper 4 is put in store 2 while storekeeper 1 keeps store 1, so receipts taken at 4
    // give listing(2) and reference(2) rows of their own to compare.
    void SetUp() override {
        StockLedgerTest::SetUp();
        dm->Connection.exec("INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
                            "(4,'Lager Süd','Weg 4','44444','Südstadt',2);");
    }
    void sql(const QString& text) { dm->Connection.exec(text); }
    // Works like receive, but books the receipt at the given storekeeper instead of kStore.
    int receiveAt(const QString& code, int article, int storekeeper) {
        return ReceiveCode(*dm, {storekeeper, kSupplier, article, code});
    }
    int ausgangOf(int lagerId) {
        // MAX(ID) picks the latest issue of a receipt, e.g. the 150.5 one after the two partial
        // issues of receipt 1.
        Statement s(dm->Connection, "SELECT MAX(ID) FROM AUSGANG WHERE ID_LAGEREINGANG=?1");
        s.bind(1, lagerId);
        s.step();
        return int(s.int64(0));
    }
    // Rows of the stock listing's view for a store (0: all), as text.
    QStringList listing(int store) {
        // Uses the data module's own dsLager with the first view for the store, and closes it
        // again, so the next call applies its view to a closed dataset.
        Dataset& ds = dm->dsLager;
        ApplyLagerView(ds, LagerViewOf(tdsLager, kViewFirst, store));
        ds.open();
        QStringList rows;
        // Each row reads "ID MENGE NEM BESTAND LOSE". The test expects amountValue to give whole
        // 1/10000 units, as reference does by multiplying by 10000.
        for (int r = 0; r < ds.rowCount(); ++r)
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(ds.valueText(r, ds.fieldIndex("ID")),
                             QString::number(ds.amountValue(r, ds.fieldIndex("LAGER_MENGE"))),
                             QString::number(ds.amountValue(r, ds.fieldIndex("LAGER_NEM"))),
                             ds.valueText(r, ds.fieldIndex("BESTAND")),
                             ds.valueText(r, ds.fieldIndex("LOSE")));
        ds.close();
        return rows;
    }
    QStringList reference(int store) {
        // %1 is either a filter on the storekeeper's LAGER or nothing for store 0. Because of the
        // LEFT JOIN, a receipt whose storekeeper is gone has a NULL lv.LAGER and shows up only
        // under store 0. The last two columns count receipts whose NEM equals the article's NEM
        // and those whose NEM differs, to 4 decimals. For example, two receipts of 5 kg of article
        // 7 with an article NEM of 5 give "7 … 100000 2 0".
        Statement s(dm->Connection,
                    QString::fromLatin1(kReferenceTotals)
                        .arg(store ? QStringLiteral("AND lv.LAGER=%1").arg(store) : QString()));
        QStringList rows;
        while (s.step())
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(s.int64(0))
                        .arg(std::llround(s.real(1) * 10000))
                        .arg(std::llround(s.real(2) * 10000))
                        .arg(s.int64(3))
                        .arg(s.int64(4));
        return rows;
    }
    void expectRight(const char* when) {
        // Checks both views at once: the kept totals against a fresh pass, and the listing against
        // the reference for all stores (0), store 1 and store 2. `when` names the stage that
        // failed.
        EXPECT_EQ(KeptStockTotals(dm->Connection), RecomputedStockTotals(dm->Connection)) << when;
        for (int store : {0, 1, 2})
            EXPECT_EQ(listing(store), reference(store)) << when << ", store " << store;
    }
};

TEST_P(StockTotalsTest, KeptTotalsEqualAFullPassAfterTheSequence) {
    // Store 1 gets two reels and a sack, and store 2 a sack and a detonator, so every sequence
    // starts with two stores holding different articles.
    receive("DE0338000196207000001");                  // 1: reel, whole
    receive("DE0338000196207000002");                  // 2
    receive("DE0338000196207000003", kSack);           // 3
    receiveAt("DE0338000196207000004", kSack, 4);      // 4: store 2
    receiveAt("DE0338000196207000005", kDetonator, 4); // 5
    expectRight("after the receipts");
    GetParam().steps(*this);
    expectRight("after the sequence");
    // The totals must also come out right when the data module opens the ledger anew.
    Restart();
    expectRight("after a restart");
    // Sequences that write LAGER by hand may leave other anomalies; only a TOTALS one counts as a
    // failure here.
    for (const LedgerAnomaly& a : CheckLedger(dm->Connection))
        EXPECT_NE(a.type, "TOTALS") << AnomalyLine(a).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Movements, StockTotalsTest,
    ::testing::Values(
        Sequence{"PartialIssueAndReturn",
                 [](StockTotalsTest& t) {
                     // Two partial issues from reel 1. The second takes a fractional quantity, and
                     // ToWESelectedRows then returns the latest issue to stock.
                     t.issue("DE0338000196207000001", 100);
                     t.issue("DE0338000196207000001", 150.5);
                     ToWESelectedRows(*t.dm, {t.ausgangOf(1)}, t.questions);
                 }},
        Sequence{"WholeIssueBookAndDelete",
                 [](StockTotalsTest& t) {
                     // A whole issue of receipt 2 is booked, then receipt 3 is deleted outright.
                     t.issue("DE0338000196207000002");
                     BookSelectedRows(*t.dm, {t.ausgangOf(2)});
                     DeleteReceipts(*t.dm, {3});
                 }},
        Sequence{"PackageIssue",
                 [](StockTotalsTest& t) {
                     // The package spans units 1 and 3 in store 1 and unit 4 in store 2. A local
                     // subclass confirms the package question, and IssueCode gets that object
                     // rather than the fixture's questions.
                     t.addPackage(7, "DE033PKG0000000007", {1, 3, 4});
                     struct Yes : ScriptedQuestions {
                         bool ConfirmPackage(const QString&, int) override { return true; }
                     } questions;
                     IssueRequest r;
                     r.issuer = kStore;
                     r.recipient = kRecipient;
                     r.code = "DE033PKG0000000007";
                     IssueCode(*t.dm, r, questions);
                 }},
        Sequence{"StorekeeperMovedToAnotherStore",
                 [](StockTotalsTest& t) {
                     // Moving storekeepers changes which store their receipts count under without
                     // touching LAGER. Store 3 has no check of its own, so its rows are seen only
                     // in store 0.
                     t.sql("UPDATE LAGERVERWALTER SET LAGER=2 WHERE ID=1;"
                           "UPDATE LAGERVERWALTER SET LAGER=3 WHERE ID=4;");
                 }},
        Sequence{"ReceiptGivenToAnotherStorekeeperAndArticle",
                 [](StockTotalsTest& t) {
                     // Receipt 2 leaves article 7 at storekeeper 1 and joins the sack article at
                     // storekeeper 4, so two groups of totals change at once.
                     UpdateReceipt(*t.dm, 2, {4, kSupplier, kSack, "DE0338000196207000002"});
                 }},
        Sequence{"ArticleNemEditedWhileUnusedAndInUse",
                 [](StockTotalsTest& t) {
                     // Article 10 has no receipts. The reels of article 7 keep 5 kg while the
                     // article now says 4 kg, so the reference counts them as differing rather
                     // than equal.
                     t.sql("UPDATE SPRENGMITTEL SET NEM=2 WHERE ID=10;"
                           "UPDATE SPRENGMITTEL SET NEM=4 WHERE ID=7;");
                 }},
        Sequence{"AnotherToolWritesLager",
                 [](StockTotalsTest& t) {
                     // Row 9 names a storekeeper that does not exist, so it counts only under
                     // store 0. Row 10's 0.00004 passes LAGER_NEM>0, but it rounds to 0 at 4
                     // decimals and so falls in neither count column. Row 2, set to zero, drops
                     // out of the pass.
                     t.sql("UPDATE LAGER SET LAGER_NEM=2.5, LAGER_MENGE=250 WHERE ID=1;"
                           "UPDATE LAGER SET ID_SPRENGMITTEL=8 WHERE ID=3;"
                           "DELETE FROM LAGER WHERE ID=4;"
                           "INSERT INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, "
                           "LAGER_MENGE, LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, "
                           "ID_VERPACKUNG) VALUES (9, '2026-12-13', 'X9', 9, 12.5, 10, 99, 1, "
                           "0), (10, '2026-12-13', 'X10', 9, 0.00004, 0.00004, 1, 1, 0);"
                           "UPDATE LAGER SET LAGER_NEM=0, LAGER_MENGE=0 WHERE ID=2;");
                 }},
        Sequence{"ArticleAndStorekeeperGone",
                 [](StockTotalsTest& t) {
                     // Receipts 3 and 4 keep 20 kg, while the recreated article 9 says 25, so they
                     // turn into differing ones. Storekeeper 4's receipts lose their store.
                     t.sql("DELETE FROM SPRENGMITTEL WHERE ID=9;"
                           "DELETE FROM LAGERVERWALTER WHERE ID=4;"
                           "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,"
                           "MENGE,NEM) VALUES (9,1,'EM25','Emulsion 25 kg',25,25);");
                 }},
        Sequence{"TablesRebuilt", [](StockTotalsTest& t) { RebuildTables(*t.dm); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Each conflict clause would replace receipt 1, add a row with a code already stored, or move a
// stored code onto another row. Each one must throw and leave the two rows as they were.
TEST_F(StockTotalsTest, AReplaceOverAReceiptIsRefusedAndChangesNothing) {
    receive("DE0338000196207000001");
    receive("DE0338000196207000002");
    for (const char* statement :
         {"INSERT OR REPLACE INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, LAGER_MENGE, "
          "LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, ID_VERPACKUNG) VALUES (1, '2026-12-13', "
          "'Y1', 9, 25, 20, 1, 1, 0)",
          "INSERT OR IGNORE INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, LAGER_MENGE, "
          "LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, ID_VERPACKUNG) VALUES (3, '2026-12-13', "
          "'DE0338000196207000001', 9, 25, 20, 1, 1, 0)",
          "UPDATE OR REPLACE LAGER SET PRODUKTCODE='DE0338000196207000002' WHERE ID=1"}) {
        EXPECT_THROW(sql(statement), DatabaseError) << statement;
        EXPECT_EQ(count("LAGER"), 2);
    }
    // After those refusals, receiving a stored code is still refused with the usual message.
    const QString duplicate = errorOf([&] { receive("DE0338000196207000002"); });
    EXPECT_EQ(duplicate, QString::fromUtf8(kAlreadyReceivedText));
    expectRight("after the refused statements");
}

TEST_F(StockTotalsTest, ALedgerWithoutTotalsGetsThemAtStart) {
    receive("DE0338000196207000001");
    receive("DE0338000196207000002", kSack);
    issue("DE0338000196207000001", 100);
    // As a file of an earlier version or a restored backup: no table, no triggers.
    QStringList drop;
    {
        // Gathers every table and trigger whose name contains LAGERSUMME, so dropping them leaves
        // the ledger as if totals had never been kept.
        Statement s(dm->Connection, "SELECT type, name FROM sqlite_master WHERE name LIKE "
                                    "'%LAGERSUMME%' AND type IN ('trigger','table')");
        while (s.step())
            drop << QStringLiteral("DROP %1 %2;").arg(s.text(0), s.text(1));
    }
    // Pins how many such objects exist; adding or removing one changes this count.
    ASSERT_EQ(drop.size(), 9);
    sql(drop.join(""));
    // Edited while no trigger is counting, so the totals built at start must come from the
    // receipts as they are now.
    sql("UPDATE LAGER SET LAGER_NEM=1 WHERE ID=2;");
    Restart();
    expectRight("after the start");
    // A false result after the start means the totals already exist, and nothing is built a second
    // time.
    EXPECT_FALSE(EnsureStockTotals(dm->Connection)) << "built once, not at every start";
}

TEST_F(StockTotalsTest, DriftIsReportedAndADroppedTriggerIsMadeAgainAtStart) {
    receive("DE0338000196207000001");
    receive("DE0338000196207000002", kSack);
    // NEM_E4 holds 1/10000 kg, so +5 turns 5.0000 into 5.0005. BESTAND should be 1, since article
    // 7 has only reel 1 here.
    sql("UPDATE LAGERSUMME SET NEM_E4=NEM_E4+5, BESTAND=0 WHERE ID_SPRENGMITTEL=7;");
    std::vector<QString> lines;
    for (const LedgerAnomaly& a : CheckLedger(dm->Connection))
        lines.push_back(AnomalyLine(a));
    EXPECT_EQ(lines, std::vector<QString>{"TOTALS\t7\tID_LAGERVERWALTER=1 BESTAND=0 (richtig 1) "
                                          "LAGER_NEM=5.0005 (richtig 5.0000)"});

    // A trigger dropped by another tool: its changes are not counted, until the next start
    // makes it again and the totals with it.
    sql("DROP TRIGGER TRG_LAGERSUMME_LAGER_AENDERN;"
        "UPDATE LAGER SET LAGER_NEM=0.5 WHERE ID=2;");
    // The update made while the trigger was gone is counted only because the start makes the
    // trigger and the totals again.
    Restart();
    expectRight("after the start");
    // The receipt changed by hand is unbalanced now; its totals are right.
    for (const LedgerAnomaly& a : CheckLedger(dm->Connection))
        EXPECT_NE(a.type, "TOTALS") << AnomalyLine(a).toStdString();
}

} // namespace
