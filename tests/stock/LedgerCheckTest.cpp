// The ledger check over small ledgers, one kind of anomaly per case: what it lists and
// what it must leave alone (rounding below 1/10000, package receipts, articles without NEM).

#include "stock/LedgerCheck.h"
#include "support/DataModuleFixture.h"

using namespace tessarel;
using namespace tessarel::test;

namespace {

// One ledger per case. The receipts and issues are SQL VALUES tuples, and the expected anomaly
// lines are compared in order.
struct LedgerCase {
    const char* name;
    // Receipts: ID, article, quantity, NEM, package. Issues: ID, receipt, quantity, NEM.
    const char* receipts;
    const char* issues;
    // An empty vector means CheckLedger must report nothing for that ledger.
    std::vector<QString> expected; // lines as printed
};

// Makes gtest show the case name instead of a byte dump of the struct.
void PrintTo(const LedgerCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case gets a fresh data module with the two articles from SetUp, then fills LAGER and
// AUSGANG through fill.
class LedgerCheckTest : public DataModuleTest, public ::testing::WithParamInterface<LedgerCase> {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // Article 1: one unit of 0.5 kg; article 2: ten metres of cord without NEM.
        dm->Connection.exec(
            "INSERT INTO SPRENGMITTEL (ID, ID_KATEGORIE, HERSTELLERCODE, ARTIKEL, MENGE, NEM) "
            "VALUES (1, 1, 'HC1', 'Emulsion', 1, 0.5), (2, 1, 'HC2', 'Zündschnur', 10, 0);");
    }
    // Each string may be empty, and then its table is skipped, because "VALUES" followed by
    // nothing is not valid SQL. The tuples go through temp tables so that each case only lists the
    // columns that vary. The SELECT adds code 'C'||ID, the receipt date, storekeeper 1 and
    // supplier 1.
    void fill(const char* receipts, const char* issues) {
        if (*receipts)
            dm->Connection.exec(QString("CREATE TEMP TABLE r (a, b, c, d, e);"
                                        "INSERT INTO r VALUES %1;"
                                        "INSERT INTO LAGER (ID, ID_SPRENGMITTEL, LAGER_MENGE, "
                                        "LAGER_NEM, ID_VERPACKUNG, PRODUKTCODE, EINGANG, "
                                        "ID_LAGERVERWALTER, ID_LIEFERANT) SELECT a, b, c, d, e, "
                                        "'C' || a, '2026-12-01', 1, 1 FROM r;")
                                    .arg(receipts));
        // Issues go in with GEBUCHT 0, so every issue in these cases is unbooked, with recipient 1
        // and issuer 1.
        if (*issues)
            dm->Connection.exec(QString("CREATE TEMP TABLE i (a, b, c, d);"
                                        "INSERT INTO i VALUES %1;"
                                        "INSERT INTO AUSGANG (ID, ID_LAGEREINGANG, AUSGANG_MENGE, "
                                        "AUSGANG_NEM, AUSGANG, ID_EMPFAENGER, ID_AUSGEBER, "
                                        "GEBUCHT) SELECT a, b, c, d, '2026-12-02', 1, 1, 0 FROM i;")
                                    .arg(issues));
    }
};

TEST_P(LedgerCheckTest, ListsWhatIsWrongAndNothingElse) {
    fill(GetParam().receipts, GetParam().issues);
    std::vector<QString> lines;
    // Each anomaly becomes one tab-separated line: the kind, the row ID, then the amounts with
    // four decimals.
    for (const LedgerAnomaly& a : CheckLedger(dm->Connection))
        lines.push_back(AnomalyLine(a));
    EXPECT_EQ(lines, GetParam().expected);
}

// Worked numbers. In ScannerReceiptOutOfBalance, receipt 1 holds 1 and issue 1 took 0.5, so 1 +
// 0.5 differs from the article's MENGE of 1. Receipt 3, in package 7, is out by the same amount
// but is not checked. In BelowATenThousandthIsNoDifference, receipt 2 gives -0.00004 + 1.00001 =
// 0.99997, which is off by 0.00003, and that is not reported. In
// QuantityLeftWithoutNemAndTheReverse, receipt 3 keeps 4 m without NEM but is not reported,
// because article 2 has no NEM.
INSTANTIATE_TEST_SUITE_P(
    Ledgers, LedgerCheckTest,
    ::testing::Values(
        LedgerCase{"CleanLedger",
                   "(1, 1, 1, 0.5, 0), (2, 1, 0.5, 0.25, 0), (3, 1, 0, 0, 0), (4, 2, 10, 0, 0), "
                   "(5, 1, 0.3, 0.15, 0)",
                   "(1, 2, 0.5, 0.25), (2, 3, 1, 0.5), (3, 5, 0.3, 0.15), (4, 5, 0.4, 0.2)",
                   {}},
        LedgerCase{"BelowATenThousandthIsNoDifference",
                   "(1, 1, 0.33333, 0.16667, 0), (2, 1, -0.00004, 0.00004, 0)",
                   "(1, 1, 0.66667, 0.33333), (2, 2, 1.00001, 0.49999)",
                   {}},
        LedgerCase{"NegativeAmounts",
                   "(1, 1, -1, -0.5, 7), (2, 1, 1, 0.5, 0)",
                   "(3, 2, -0.25, 0.125)",
                   {"NEGATIVE\t1\tLAGER_MENGE=-1.0000", "NEGATIVE\t1\tLAGER_NEM=-0.5000",
                    "NEGATIVE\t3\tAUSGANG_MENGE=-0.2500",
                    "UNBALANCED\t2\tLAGER_MENGE=1.0000 AUSGANG_MENGE=-0.2500 MENGE=1.0000 "
                    "LAGER_NEM=0.5000 AUSGANG_NEM=0.1250 NEM=0.5000"}},
        LedgerCase{"IssueWithoutItsReceipt",
                   "(1, 1, 0, 0, 0)",
                   "(1, 1, 1, 0.5), (2, 99, 1, 0.5)",
                   {"ORPHAN_ISSUE\t2\tID_LAGEREINGANG=99"}},
        LedgerCase{"QuantityLeftWithoutNemAndTheReverse",
                   "(1, 1, 0.5, 0, 7), (2, 1, 0, 0.25, 7), (3, 2, 4, 0, 7)",
                   "",
                   {"RESIDUE\t1\tLAGER_MENGE=0.5000 LAGER_NEM=0.0000",
                    "RESIDUE\t2\tLAGER_MENGE=0.0000 LAGER_NEM=0.2500"}},
        LedgerCase{"ScannerReceiptOutOfBalance",
                   "(1, 1, 1, 0.5, 0), (2, 1, 0.5, 0.25, 0), (3, 1, 1, 0.5, 7)",
                   "(1, 1, 0.5, 0.25), (2, 3, 0.5, 0.25)",
                   {"UNBALANCED\t1\tLAGER_MENGE=1.0000 AUSGANG_MENGE=0.5000 MENGE=1.0000 "
                    "LAGER_NEM=0.5000 AUSGANG_NEM=0.2500 NEM=0.5000",
                    "UNBALANCED\t2\tLAGER_MENGE=0.5000 AUSGANG_MENGE=0.0000 MENGE=1.0000 "
                    "LAGER_NEM=0.2500 AUSGANG_NEM=0.0000 NEM=0.5000"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
