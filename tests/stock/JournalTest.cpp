// The journal: every change of the program leaves its chained entry in the same
// transaction, nothing the program does changes an entry, and changes made around the
// program (another SQLite tool on the file) are found and named by the check.

#include "db/Journal.h"
#include "StockLedger.h"
#include "base/AppPaths.h"
#include "db/DatabaseCheck.h"
#include "db/JournalCheck.h"
#include "db/Maintenance.h"
#include "stock/Transfers.h"

using namespace tessarel;
using namespace tessarel::test;

// Found by argument lookup, so a finding that differs is printed readably.
namespace tessarel {
void PrintTo(const JournalFinding& f, std::ostream* os) {
    *os << f.id << " " << f.detail.toStdString();
}
} // namespace tessarel

namespace {

const QString kCodeA = QStringLiteral("DE0338000196207005326");
const QString kCodeB = QStringLiteral("DE0338000196207005327");

std::vector<JournalEntry> Entries(Connection& c, const QString& where = {},
                                  const QVariantList& values = {}) {
    std::vector<JournalEntry> out;
    ReadJournal(c, where, values, [&](const JournalEntry& e) {
        out.push_back(e);
        return true;
    });
    return out;
}

class JournalTest : public StockLedgerTest {
protected:
    qint64 entries() { return CurrentJournalSeal(dm->Connection).entries; }
};

// A receipt by scanner: one entry with the row as stored, amounts in whole 1/10000 units,
// the storekeeper as the one acting; its hash chains to the entry before.
TEST_F(JournalTest, ReceiptWritesItsRowAndChainsTheHash) {
    const qint64 before = entries();
    const int id = receive(kCodeA);
    const std::vector<JournalEntry> written = Entries(dm->Connection, "WHERE NR > ?1", {before});
    ASSERT_EQ(written.size(), 1u);
    const JournalEntry& e = written[0];
    EXPECT_EQ(e.nr, before + 1);
    EXPECT_EQ(e.event, e.nr);
    EXPECT_EQ(e.time, "2026-12-13 10:00:00");
    EXPECT_EQ(e.user, "Lager Nord");
    EXPECT_EQ(e.action, "EINGANG");
    EXPECT_EQ(e.table, "LAGER");
    EXPECT_EQ(e.row, id);
    EXPECT_EQ(e.lagerId, id);
    EXPECT_EQ(e.code, kCodeA);
    EXPECT_EQ(e.before, "");
    EXPECT_EQ(e.after, QStringLiteral("ID=%1;EINGANG=2026-12-13 10:00:00;PRODUKTCODE=%2;"
                                      "ID_SPRENGMITTEL=7;LAGER_MENGE=5000000;LAGER_NEM=50000;"
                                      "ID_LAGERVERWALTER=1;ID_LIEFERANT=1;ID_VERPACKUNG=0;"
                                      "PRODUKTIONS_DATUM")
                           .arg(id)
                           .arg(kCodeA));
    const JournalEntry previous = Entries(dm->Connection, "WHERE NR = ?1", {before}).at(0);
    EXPECT_EQ(e.hash, JournalHash(previous.hash, e));
    EXPECT_EQ(e.hash.size(), 64);
    EXPECT_TRUE(CheckJournal(dm->Connection).empty());
}

// An issue is one event: the issue row and the stock row's reduction, both named AUSGANG.
TEST_F(JournalTest, AnIssueIsOneEventOverBothRows) {
    receive(kCodeA);
    const qint64 before = entries();
    issue(kCodeA, 200);
    const std::vector<JournalEntry> written = Entries(dm->Connection, "WHERE NR > ?1", {before});
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].table, "AUSGANG");
    EXPECT_EQ(written[1].table, "LAGER");
    for (const JournalEntry& e : written) {
        EXPECT_EQ(e.action, "AUSGANG");
        EXPECT_EQ(e.event, written[0].nr);
        EXPECT_EQ(e.code, kCodeA);
    }
    EXPECT_TRUE(written[1].before.contains("LAGER_MENGE=5000000;"));
    EXPECT_TRUE(written[1].after.contains("LAGER_MENGE=3000000;"));
    EXPECT_TRUE(CheckJournal(dm->Connection).empty());
}

TEST_F(JournalTest, AFailedJournalWriteRollsTheMovementBack) {
    receive(kCodeA);
    const qint64 before = entries();
    dm->Connection.exec("CREATE TEMP TRIGGER full_disk BEFORE INSERT ON main.JOURNAL BEGIN "
                        "SELECT RAISE(ABORT, 'database or disk is full'); END;");
    EXPECT_NE(errorOf([&] { receive(kCodeB); }), "<no error>");
    EXPECT_NE(errorOf([&] { issue(kCodeA, 200); }), "<no error>");
    dm->Connection.exec("DROP TRIGGER temp.full_disk;");
    EXPECT_EQ(count("LAGER"), 1);
    EXPECT_EQ(count("AUSGANG"), 0);
    EXPECT_EQ(stock(1), "500.0000 5.0000");
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(CheckJournal(dm->Connection).empty());
}

TEST_F(JournalTest, TheProgramNeverChangesAnEntry) {
    receive(kCodeA);
    EXPECT_NE(errorOf([&] { dm->Connection.exec("UPDATE JOURNAL SET BENUTZER='x'"); }),
              "<no error>");
    EXPECT_NE(errorOf([&] { dm->Connection.exec("DELETE FROM JOURNAL"); }), "<no error>");
    EXPECT_TRUE(CheckJournal(dm->Connection).empty());
}

// After a restart the recording goes on; a write that changes nothing writes no entry.
TEST_F(JournalTest, KeepsRecordingAfterARestart) {
    receive(kCodeA);
    Restart();
    LoadSettings(dm->dsEinstellung);
    const qint64 before = entries();
    receive(kCodeB);
    EXPECT_EQ(entries(), before + 1);
    dm->Connection.exec("UPDATE LAGER SET LAGER_MENGE=LAGER_MENGE");
    EXPECT_EQ(entries(), before + 1);
    EXPECT_TRUE(CheckJournal(dm->Connection).empty());
}

// The hidden rebuild of all tables drops a row the table's definition no longer takes
// (here a duplicate supplier, stored while the table had no UNIQUE clause, as in an old
// file): the row goes with a deletion entry, and the recording goes on afterwards.
TEST_F(JournalTest, RebuildJournalsTheRowItDropsAndKeepsRecording) {
    dm->Connection.exec("ALTER TABLE LIEFERANT RENAME TO LIEFERANT_alt;"
                        "CREATE TABLE LIEFERANT (ID int(11) NOT NULL PRIMARY KEY,NAME "
                        "varchar(60) NOT NULL,STRASSE varchar(30),PLZ varchar(7),ORT "
                        "varchar(30),LAND varchar(30),KENNUNG varchar(20));"
                        "INSERT INTO LIEFERANT SELECT * FROM LIEFERANT_alt;"
                        "DROP TABLE LIEFERANT_alt;");
    AttachJournal(dm->Connection);
    dm->Connection.exec("INSERT INTO LIEFERANT (ID,NAME,STRASSE,PLZ,ORT) VALUES "
                        "(5,'Werk','Str','1','Ort'),(6,'Werk','Str','1','Ort')");
    ASSERT_TRUE(CheckJournal(dm->Connection).empty());
    RebuildTables(*dm);
    EXPECT_EQ(count("LIEFERANT"), 2);
    const JournalEntry last =
        Entries(dm->Connection, "WHERE TABELLE='LIEFERANT' AND ZEILE=6").back();
    EXPECT_EQ(last.action, "LOESCHUNG");
    EXPECT_EQ(last.document, "Tabellen neu erstellt");
    EXPECT_EQ(last.after, "");
    const qint64 before = entries();
    receive(kCodeA);
    EXPECT_EQ(entries(), before + 1);
    EXPECT_TRUE(CheckJournal(dm->Connection).empty());
}

// ---- changes made around the program ----------------------------------------------------

// The ledger every case starts from: entries 1 to 8 the master rows of the fixture,
// 9 the receipt of A (LAGER 1), 10 and 11 the issue of 200 m of A (AUSGANG 1), 12 the
// receipt of B (LAGER 2).
struct TamperCase {
    const char* name;
    std::function<void(Connection& tool, JournalTest& test)> change;
    std::vector<JournalFinding> found;
};

void PrintTo(const TamperCase& c, std::ostream* os) {
    *os << c.name;
}

class TamperTest : public JournalTest, public ::testing::WithParamInterface<TamperCase> {
public:
    void issueFromB() { issue(kCodeB, 100); }
};

QString RehashedEntry(Connection& c, qint64 nr, const QString& user) {
    const std::vector<JournalEntry> pair = Entries(c, "WHERE NR IN (?1, ?2)", {nr - 1, nr});
    JournalEntry changed = pair.at(1);
    changed.user = user;
    return JournalHash(pair.at(0).hash, changed);
}

TEST_P(TamperTest, IsFoundWithItsRowAndTheProgramKeepsWorking) {
    receive(kCodeA);
    issue(kCodeA, 200);
    receive(kCodeB);
    ASSERT_EQ(entries(), 12);
    ASSERT_TRUE(CheckJournal(dm->Connection).empty());
    {
        Connection tool; // another SQLite tool on the same file
        tool.open(Paths().databaseFile(), DatabaseKey(), false);
        GetParam().change(tool, *this);
    }
    EXPECT_EQ(CheckJournal(dm->Connection), GetParam().found);
    // The program goes on working on such a ledger, and repairs nothing on its way.
    receive(QStringLiteral("DE0338000196207005399"));
    EXPECT_EQ(CheckJournal(dm->Connection), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    AroundTheProgram, TamperTest,
    ::testing::Values(
        TamperCase{"StockRowEdited",
                   [](Connection& tool, JournalTest&) {
                       tool.exec("UPDATE LAGER SET LAGER_MENGE=999 WHERE ID=2");
                   },
                   {{2, "LAGER: Zeile weicht vom Journal ab (letzter Eintrag 12)"}}},
        TamperCase{"EditedThenMovedByTheProgram",
                   [](Connection& tool, JournalTest& test) {
                       tool.exec("UPDATE LAGER SET LAGER_MENGE=450 WHERE ID=2");
                       static_cast<TamperTest&>(test).issueFromB();
                   },
                   {{2, "LAGER: Zeile vor Eintrag 14 außerhalb des Programms geändert (Stand "
                        "nach Eintrag 12 weicht ab)"}}},
        TamperCase{
            "IssueRowDeleted",
            [](Connection& tool, JournalTest&) { tool.exec("DELETE FROM AUSGANG WHERE ID=1"); },
            {{1, "AUSGANG: Zeile fehlt ohne Löscheintrag (letzter Eintrag 10)"}}},
        TamperCase{"RowAddedAroundTheProgram",
                   [](Connection& tool, JournalTest&) {
                       tool.exec("INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT) VALUES "
                                 "(9,'Schwarz','Weg','1','Ort')");
                   },
                   {{9, "EMPFAENGER: Zeile ohne Journaleintrag"}}},
        TamperCase{"JournalEntryEdited",
                   [](Connection& tool, JournalTest&) {
                       tool.exec("UPDATE JOURNAL SET NACHHER=replace(NACHHER, "
                                 "'LAGER_MENGE=5000000', 'LAGER_MENGE=4000000') WHERE NR=12");
                   },
                   {{12, "JOURNAL: Eintrag 12 passt nicht zu seiner Prüfsumme (Eintrag oder "
                         "Verkettung verändert)"},
                    {2, "LAGER: Zeile weicht vom Journal ab (letzter Eintrag 12)"}}},
        TamperCase{
            "JournalEntryDeleted",
            [](Connection& tool, JournalTest&) { tool.exec("DELETE FROM JOURNAL WHERE NR=10"); },
            {{10, "JOURNAL: Eintrag 10 fehlt"},
             {11, "JOURNAL: Eintrag 11 passt nicht zu seiner Prüfsumme (Eintrag oder "
                  "Verkettung verändert)"},
             {1, "AUSGANG: Zeile ohne Journaleintrag"}}},
        TamperCase{
            "LastEntryDeleted",
            [](Connection& tool, JournalTest&) { tool.exec("DELETE FROM JOURNAL WHERE NR=12"); },
            {{2, "LAGER: Zeile ohne Journaleintrag"}}},
        TamperCase{"ChainLinkBroken",
                   [](Connection& tool, JournalTest&) {
                       // Entry 9 rewritten with a hash that fits it: the next link breaks.
                       Statement s(tool, "UPDATE JOURNAL SET BENUTZER='Fremd', HASH=?1 WHERE "
                                         "NR=9");
                       s.bind(1, RehashedEntry(tool, 9, QStringLiteral("Fremd"))).exec();
                   },
                   {{10, "JOURNAL: Eintrag 10 passt nicht zu seiner Prüfsumme (Eintrag oder "
                         "Verkettung verändert)"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// `tessarel-cli check` reads the files without starting the program and names the chain.
TEST_F(JournalTest, FileCheckNamesABrokenChain) {
    receive(kCodeA);
    receive(kCodeB);
    // The fixture's master rows bypass the number counters; those lines are not ours.
    const QStringList sound = CheckDatabaseFolder(Paths().dataDir, DatabaseKey());
    {
        Connection tool;
        tool.open(Paths().databaseFile(), DatabaseKey(), false);
        tool.exec("UPDATE JOURNAL SET BELEG='Lieferschein 1' WHERE NR=9");
    }
    EXPECT_EQ(CheckDatabaseFolder(Paths().dataDir, DatabaseKey()),
              QStringList{"Das Journal ist nicht lückenlos: Eintrag 9 passt nicht zu seiner "
                          "Prüfsumme (Eintrag oder Verkettung verändert)."} +
                  sound);
}

} // namespace
