// Issues from a file: every unit named is issued whole in file order, or nothing is written
// at all — for codes that are missing, issued before, named twice, for a recipient who may
// not receive, and when the database fails half-way.

#include "feem/IssueImport.h"
#include "feem/CodeLists.h"
#include "stock/StockLedger.h"

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Three unit codes that differ only in their last digit, and one package code; none is in stock
// until SetUp receives them.
const QString kA = QStringLiteral("DE0338000196207005326");
const QString kB = QStringLiteral("DE0338000196207005327");
const QString kC = QStringLiteral("DE0338000196207005328");
const QString kPackage = QStringLiteral("DE0339000000000000001");

// Wraps a code as a scanner reads it: the first five characters are replaced by "0" and text goes
// before and after. For kA this gives "90DE0332508000196207005326240ABC1234567810L123", which
// CodesFromTexts must turn back into kA.
QString Scan(const QString& code) {
    return "90DE03325" + QString(code).replace(0, 5, "0") + "240ABC1234567810L123";
}

// Every test starts with kA, kB and kC received as a sack, a reel and a detonator; ids holds what
// each receive returned, in that order.
class IssueImportTest : public StockLedgerTest {
protected:
    void SetUp() override {
        StockLedgerTest::SetUp();
        ids = {receive(kA, kSack), receive(kB, kReel), receive(kC, kDetonator)};
    }
    // The second list is passed as packages and the third list stays empty; every import issues
    // from kStore.
    std::vector<IssueImportRow> import(const QStringList& units, int recipient = kRecipient,
                                       const QStringList& packages = {}) {
        return ImportIssue(*dm, {units, packages, {}}, kStore, recipient);
    }
    // Everything the ledger holds that an import could change.
    QString ledger() {
        // Each stock row is written as "ID:quantity/NEM". The issue count and the highest issue
        // counter follow, so two snapshots differ whenever stock, issues or numbering change.
        QString text;
        Statement s(dm->Connection, "SELECT ID, LAGER_MENGE, LAGER_NEM FROM LAGER ORDER BY ID");
        while (s.step())
            text += s.text(0) + ":" + s.text(1) + "/" + s.text(2) + " ";
        Statement a(dm->Connection, "SELECT COUNT(*) FROM AUSGANG");
        a.step();
        // IFNULL gives 0 while no counter row for AUSGANG exists yet.
        Statement n(dm->Connection,
                    "SELECT IFNULL(MAX(LASTNUMBER),0) FROM NEWNUMBER WHERE TABLENAME='AUSGANG'");
        n.step();
        return text + "issues " + a.text(0) + " counter " + n.text(0);
    }
    std::vector<int> ids;
};

TEST_F(IssueImportTest, ScansOfAListAreIssuedWholeInFileOrder) {
    // The header line and the empty line yield no code. Each scan is cut back to its unit code,
    // and file order is kept: kC, kA, kB.
    const QStringList codes = CodesFromTexts({"Produktcodes", Scan(kC), "", Scan(kA), Scan(kB)}, 1);
    ASSERT_EQ((QStringList{kC, kA, kB}), codes);
    const auto rows = import(codes);
    ASSERT_EQ(3u, rows.size());
    // The values issued for kC, kA and kB in that order. Each unit is issued whole, so its stock
    // drops to zero.
    const std::vector<QString> expected = {"1.0000 0.5000", "25.0000 20.0000", "500.0000 5.0000"};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(codes[qsizetype(i)], rows[i].code);
        // Issue IDs rise by one per row, so they follow the file and not the order in which the
        // units were received.
        EXPECT_EQ(rows[0].ausgangId + int(i), rows[i].ausgangId) << "IDs follow the file";
        EXPECT_EQ(expected[i], issued(rows[i].ausgangId));
        EXPECT_EQ("0.0000 0.0000", stock(rows[i].lagerId));
    }
    // The first row is kC's stock entry, which SetUp received last.
    EXPECT_EQ(ids[2], rows[0].lagerId);
    Statement s(dm->Connection, "SELECT AUSGANG, GEBUCHT, ID_EMPFAENGER, ID_AUSGEBER, "
                                "AUSGABEGRUND FROM AUSGANG WHERE ID=?1");
    s.bind(1, rows[0].ausgangId);
    ASSERT_TRUE(s.step());
    // The issue is stamped with the fixture's time. It is not booked, and it has no reason.
    EXPECT_EQ("2026-12-13 10:00:00", s.text(0));
    EXPECT_EQ(0, s.int64(1));
    EXPECT_EQ(kRecipient, s.int64(2));
    EXPECT_EQ(kStore, s.int64(3));
    EXPECT_TRUE(s.isNull(4));
    // A fourth unit with kA's first five characters, issued by scanner after the import. Its ID
    // being one past the last imported row shows the import moved the counter to its last row.
    const QString kD = kA.left(5) + "8000196207009999";
    receive(kD, kSack);
    EXPECT_EQ(rows[2].ausgangId + 1, issue(kD).rows.at(0).ausgangId)
        << "the counter stands after the last row";
}

// A dry run still returns one row per code and reports each code to progress in order, yet the
// snapshot stays unchanged.
TEST_F(IssueImportTest, ADryRunWritesNothing) {
    const QString before = ledger();
    IssueImportOptions options;
    options.dryRun = true;
    QStringList shown;
    options.progress = [&](const QString& code) { shown << code; };
    EXPECT_EQ(2u, ImportIssue(*dm, {{kA, kB}, {}, {}}, kStore, kRecipient, options).size());
    EXPECT_EQ((QStringList{kA, kB}), shown);
    EXPECT_EQ(before, ledger());
}

// A refused import: message must equal the whole error text.
struct RefusedImport {
    const char* name;
    QStringList units;
    QStringList packages;
    int recipient;
    const char* message;    // the whole message, or its end after "%1"
    const char* setup = ""; // SQL run first (a trigger standing for a failing database)
};

void PrintTo(const RefusedImport& c, std::ostream* os) {
    *os << c.name;
}

class RefusedImportTest : public IssueImportTest,
                          public ::testing::WithParamInterface<RefusedImport> {};

TEST_P(RefusedImportTest, WritesNothing) {
    const RefusedImport& c = GetParam();
    // This earlier issue of kC is what the IssuedBefore case trips on.
    issue(kC); // an earlier issue by scanner
    // The setup runs before the snapshot, so its own trigger or counter change is not taken for a
    // change by the import.
    dm->Connection.exec(QString::fromUtf8(c.setup));
    const QString before = ledger();
    const QString error = errorOf([&] { import(c.units, c.recipient, c.packages); });
    EXPECT_EQ(QString::fromUtf8(c.message), error);
    EXPECT_EQ(before, ledger());
    // After a refusal no transaction may be left open, so the import rolls back whatever it wrote.
    EXPECT_FALSE(dm->Connection.inTransaction());
}

// A code that SetUp never receives.
const char* const kUnknown = "DE0338000196207009999";

// Cases worth noting: a raw scan is not normalised by the import, so it matches no stock. A unit
// also listed as a package counts as named twice. Recipient 4 is inserted without a permit date.
// The failing trigger aborts only kB's row, after kA's row went in, yet kA is not written. The
// second trigger lowers kB's stock right after its issue row is inserted. Resetting the counter to
// 0 makes the new issue number repeat one already taken. An empty file is refused without the
// "Vorgang komplett verworfen!" prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedImportTest,
    ::testing::Values(
        RefusedImport{"NoneInStock",
                      {kUnknown},
                      {},
                      kRecipient,
                      "Vorgang komplett verworfen!\r\rKeine Produktcodes anhand der Daten im "
                      "Lagereingang gefunden."},
        RefusedImport{"OneNotInStock",
                      {kA, kUnknown, kB},
                      {},
                      kRecipient,
                      "Vorgang komplett verworfen!\r\rMindestens ein Produktcode wurde anhand "
                      "der Daten nicht im Lagereingang gefunden."},
        RefusedImport{"UnnormalisedScan",
                      {Scan(kA)},
                      {},
                      kRecipient,
                      "Vorgang komplett verworfen!\r\rKeine Produktcodes anhand der Daten im "
                      "Lagereingang gefunden."},
        RefusedImport{"IssuedBefore",
                      {kA, kC},
                      {},
                      kRecipient,
                      "Vorgang komplett verworfen!\r\rProduktcode DE0338000196207005328 wurde "
                      "bereits im Lagerausgang eingetragen."},
        RefusedImport{"SameUnitInTwoPackages",
                      {kA, kB, kA},
                      {kPackage, "DE0339000000000000002"},
                      kRecipient,
                      "Vorgang komplett verworfen!\r\rProduktcode DE0338000196207005326 ist in "
                      "der Datei mehrfach enthalten."},
        RefusedImport{"UnitEqualsPackage",
                      {kA, kB},
                      {kB},
                      kRecipient,
                      "Vorgang komplett verworfen!\r\rProduktcode DE0338000196207005327 ist in "
                      "der Datei mehrfach enthalten."},
        RefusedImport{"PermitExpired",
                      {kA},
                      {},
                      kExpiredRecipient,
                      "Vorgang komplett verworfen!\r\rDie Erlaubnis des Empfängers ist "
                      "abgelaufen.\rÜberprüfen Sie die Daten des Empfängers."},
        RefusedImport{"PermitWithoutDate",
                      {kA},
                      {},
                      4,
                      "Vorgang komplett verworfen!\r\rDie Erlaubnis des Empfängers ist nicht "
                      "angegeben.\rÜberprüfen Sie die Daten des Empfängers.",
                      "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,ERLAUBNIS_SPRENGG) VALUES "
                      "(4,'Ohne GmbH','Str. 4','44444','Ort',0);"},
        RefusedImport{"DatabaseFailsAtTheSecondRow",
                      {kA, kB},
                      {},
                      kRecipient,
                      "Vorgang komplett verworfen!\r\rPlatte kaputt",
                      "CREATE TEMP TRIGGER FAIL_B BEFORE INSERT ON AUSGANG WHEN "
                      "NEW.ID_LAGEREINGANG=(SELECT ID FROM LAGER WHERE PRODUKTCODE="
                      "'DE0338000196207005327') BEGIN SELECT RAISE(ABORT, 'Platte kaputt'); END;"},
        RefusedImport{"StockTakenMeanwhile",
                      {kA, kB},
                      {},
                      kRecipient,
                      "Vorgang komplett verworfen!\r\rNicht genug Bestand: DE0338000196207005327",
                      "CREATE TEMP TRIGGER TAKE_B AFTER INSERT ON AUSGANG BEGIN UPDATE LAGER SET "
                      "LAGER_MENGE=LAGER_MENGE-1 WHERE ID=NEW.ID_LAGEREINGANG AND "
                      "PRODUKTCODE='DE0338000196207005327'; END;"},
        RefusedImport{"DuplicateIssueRow",
                      {kA},
                      {},
                      kRecipient,
                      "Vorgang komplett verworfen!\r\rDE0338000196207005326\r\rProduktcode wurde "
                      "bereits dem Lagerausgang hinzugefügt.",
                      "UPDATE NEWNUMBER SET LASTNUMBER=0 WHERE TABLENAME='AUSGANG';"},
        RefusedImport{"EmptyFile",
                      {},
                      {},
                      kRecipient,
                      "Keine Produktcodes gefunden\r\rEs wurden keine verwertbaren Daten "
                      "gefunden."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
