// Databases of schema versions 5 to 8, built here from the older column sets, are brought
// to version 9; a failing upgrade leaves the old file.

#include "base/AppPaths.h"
#include "base/Error.h"
#include "db/Journal.h"
#include "db/JournalCheck.h"
#include "db/Maintenance.h"
#include "db/TDM.h"
#include "stock/UnitTrace.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// The tables as older versions declared them: later columns missing, fewer constraints.
QString OldSchema(int version) {
    // NEWNUMBER, KATEGORIE and EINSTELLUNG are shared by every old version; only the settings row
    // carries the version number.
    QString s =
        "CREATE TABLE NEWNUMBER (TABLENAME varchar(20) PRIMARY KEY,LASTNUMBER int(11));"
        "CREATE TABLE KATEGORIE (ID int(11) NOT NULL PRIMARY KEY,KATEGORIE varchar(30) NOT "
        "NULL,EINHEIT varchar(3) NOT NULL,UNIQUE(KATEGORIE,EINHEIT));"
        "CREATE TABLE EINSTELLUNG (DATABASEVERSION int(4),LOGIN int(1),LOGINUSER varchar(60),"
        "LOGINPASSWORD varchar(60),DECIMALS_MENGE int(1),DECIMALS_NEM int(1),SUBSET int(1),"
        "NORMALIZE_CODE int(1),FOOTER_MIDDLE_HEADER varchar(60),FOOTER_MIDDLE varchar(255),"
        "FOOTER_RIGHT_HEADER varchar(60),FOOTER_RIGHT varchar(255));";
    // Only four settings are filled; DECIMALS_MENGE 2 must survive the upgrade, as the first check
    // below expects.
    s += QString("INSERT INTO EINSTELLUNG (DATABASEVERSION, LOGIN, DECIMALS_MENGE, DECIMALS_NEM) "
                 "VALUES (%1, 0, 2, 2);")
             .arg(version);
    // Version 8 already has KENNUNG, PRODUKTIONS_DATUM, ERLAUBNIS_SPRENGG, MASSEINHEIT and the
    // UNIQUE clauses, and holds only one clean manager row, so the upgrade has nothing to merge.
    if (version == 8) {
        s += "CREATE TABLE LIEFERANT (ID int(11) NOT NULL PRIMARY KEY,NAME varchar(60) NOT NULL,"
             "STRASSE varchar(30),PLZ varchar(7),ORT varchar(30),LAND varchar(30),KENNUNG "
             "varchar(20),UNIQUE(NAME, STRASSE, PLZ, ORT));"
             "CREATE TABLE EMPFAENGER (ID int(11) NOT NULL PRIMARY KEY,NAME varchar(60) NOT "
             "NULL,STRASSE varchar(30) NOT NULL,PLZ varchar(7) NOT NULL,ORT varchar(30) NOT "
             "NULL,LAND varchar(30),ERLAUBNIS varchar(30),ERLAUBNIS_AUSGESTELLT_AM date,"
             "ERLAUBNIS_AUSSTELLER varchar(60),ERLAUBNIS_GUELTIG_BIS date,AUSWEIS_NUMMER "
             "varchar(60),AUSWEIS_AUSGESTELLT_AM date,AUSWEIS_AUSSTELLER varchar(60),"
             "AUSWEIS_GUELTIG_BIS date,AUSWEIS_GEBURTSDATUM date,BEMERKUNG text,KENNUNG "
             "varchar(20),ERLAUBNIS_SPRENGG int(1) DEFAULT 0,UNIQUE(NAME, STRASSE, PLZ, ORT));"
             "CREATE TABLE SPRENGMITTEL (ID int(11) NOT NULL PRIMARY KEY,ID_KATEGORIE int(11) NOT "
             "NULL,HERSTELLERCODE varchar(60) NOT NULL,ARTIKEL varchar(60) NOT NULL,MENGE "
             "decimal(21, 4) DEFAULT 0,NEM decimal(21, 4) DEFAULT 0,MASSEINHEIT varchar(3),"
             "UNNUMMER varchar(10),RISIKOIDENTIFIKATION varchar(30),UNIQUE(HERSTELLERCODE, "
             "ARTIKEL, NEM));"
             "CREATE TABLE LAGER (ID int(11) NOT NULL PRIMARY KEY,EINGANG datetime,PRODUKTCODE "
             "varchar(80) NOT NULL,ID_SPRENGMITTEL INT(11) NOT NULL,LAGER_MENGE decimal(21, 4) "
             "NOT NULL,LAGER_NEM decimal(21, 4) NOT NULL,ID_LAGERVERWALTER INT(11) NOT NULL,"
             "ID_LIEFERANT INT(11) NOT NULL,ID_VERPACKUNG INT(11) NOT NULL,PRODUKTIONS_DATUM "
             "varchar(10),UNIQUE(PRODUKTCODE));"
             "CREATE TABLE LAGERVERWALTER (ID int(11) NOT NULL PRIMARY KEY,NAME varchar(60) NOT "
             "NULL,STRASSE varchar(30) NOT NULL,PLZ varchar(7) NOT NULL,ORT varchar(30) NOT "
             "NULL,LAND varchar(30),KENNUNG varchar(20),UNIQUE(NAME, STRASSE, PLZ, ORT));"
             "INSERT INTO LAGERVERWALTER VALUES (1, 'Lager Nord', 'Weg 1', '12345', 'Ort', "
             "'Deutschland', 'K1');";
    } else {
        // Versions 5 to 7 lack those columns and clauses, and their rows carry what the upgrade
        // must repair: a name padded with blanks, a lower-case country, two suppliers differing
        // only in country, and articles in four categories with different NEM values.
        s += "CREATE TABLE LIEFERANT (ID int(11) NOT NULL PRIMARY KEY,NAME varchar(60) NOT NULL,"
             "STRASSE varchar(30),PLZ varchar(7),ORT varchar(30),LAND varchar(30));"
             "CREATE TABLE EMPFAENGER (ID int(11) NOT NULL PRIMARY KEY,NAME varchar(60) NOT "
             "NULL,STRASSE varchar(30) NOT NULL,PLZ varchar(7) NOT NULL,ORT varchar(30) NOT "
             "NULL,LAND varchar(30),ERLAUBNIS varchar(30),ERLAUBNIS_AUSGESTELLT_AM date,"
             "ERLAUBNIS_AUSSTELLER varchar(60),ERLAUBNIS_GUELTIG_BIS date,AUSWEIS_NUMMER "
             "varchar(60),AUSWEIS_AUSGESTELLT_AM date,AUSWEIS_AUSSTELLER varchar(60),"
             "AUSWEIS_GUELTIG_BIS date,AUSWEIS_GEBURTSDATUM date,BEMERKUNG text);"
             "CREATE TABLE SPRENGMITTEL (ID int(11) NOT NULL PRIMARY KEY,ID_KATEGORIE int(11) NOT "
             "NULL,HERSTELLERCODE varchar(60) NOT NULL,ARTIKEL varchar(60) NOT NULL,MENGE "
             "decimal(21, 4) DEFAULT 0,NEM decimal(21, 4) DEFAULT 0);"
             "CREATE TABLE LAGER (ID int(11) NOT NULL PRIMARY KEY,EINGANG datetime,PRODUKTCODE "
             "varchar(80) NOT NULL,ID_SPRENGMITTEL INT(11) NOT NULL,LAGER_MENGE decimal(21, 4) "
             "NOT NULL,LAGER_NEM decimal(21, 4) NOT NULL,ID_LAGERVERWALTER INT(11) NOT NULL,"
             "ID_LIEFERANT INT(11) NOT NULL,ID_VERPACKUNG INT(11) NOT NULL,UNIQUE(PRODUKTCODE));"
             "CREATE TABLE LAGERVERWALTER (ID int(11) NOT NULL PRIMARY KEY,NAME varchar(60) NOT "
             "NULL,STRASSE varchar(30) NOT NULL,PLZ varchar(7) NOT NULL,ORT varchar(30) NOT "
             "NULL,LAND varchar(30),UNIQUE(NAME, STRASSE, PLZ, ORT));"
             "INSERT INTO LAGERVERWALTER VALUES (1, ' Lager Nord ', 'Weg 1', '12345', 'Ort', "
             "'deutschland');"
             "INSERT INTO KATEGORIE VALUES (1, 'Eigene', 'kg');"
             "INSERT INTO LIEFERANT VALUES (1, 'Werk', 'Str', '1', 'Ort', 'DE');"
             "INSERT INTO LIEFERANT VALUES (2, 'Werk', 'Str', '1', 'Ort', 'AT');"
             "INSERT INTO EMPFAENGER (ID, NAME, STRASSE, PLZ, ORT) VALUES (1, 'Bau', 'S', '2', "
             "'O');"
             "INSERT INTO SPRENGMITTEL VALUES (1, 1, 'H1', 'Gel', 1, 2.5);"
             "INSERT INTO SPRENGMITTEL VALUES (2, 2, 'H2', 'Schnur', 1, 0.04);"
             "INSERT INTO SPRENGMITTEL VALUES (3, 3, 'H3', 'Zünder klein', 1, 0.01);"
             "INSERT INTO SPRENGMITTEL VALUES (4, 3, 'H4', 'Zünder gross', 1, 0.02);"
             "INSERT INTO SPRENGMITTEL VALUES (5, 4, 'H5', 'Booster', 1, 0.5);"
             "INSERT INTO SPRENGMITTEL VALUES (6, 4, 'H6', 'Booster klein', 1, 0.01);";
    }
    // Before version 7 VERPACKUNG has no UNIQUE clause and holds the same code twice; version 7
    // has the clause and an empty table, hence count 1 versus 0 after the upgrade.
    if (version <= 6)
        s += "CREATE TABLE VERPACKUNG (ID int(11) NOT NULL PRIMARY KEY,EINGANG datetime,"
             "VERPACKUNGSCODE varchar(80) NOT NULL);"
             "INSERT INTO VERPACKUNG VALUES (1, '2020-01-01 10:00:00', 'PKG1');"
             "INSERT INTO VERPACKUNG VALUES (2, '2020-01-01 10:00:00', 'PKG1');";
    else
        s += "CREATE TABLE VERPACKUNG (ID int(11) NOT NULL PRIMARY KEY,EINGANG datetime,"
             "VERPACKUNGSCODE varchar(80) NOT NULL,UNIQUE(VERPACKUNGSCODE));";
    // One receipt and one issue with six-decimal amounts are shared by all versions; only version
    // 8 adds a production date as the tenth LAGER value.
    s += "CREATE TABLE AUSGANG (ID int(11) NOT NULL PRIMARY KEY,AUSGANG datetime,AUSGANG_MENGE "
         "decimal(21, 4),AUSGANG_NEM decimal(21, 4),ID_LAGEREINGANG int(11) NOT NULL,"
         "ID_EMPFAENGER INT(11) NOT NULL,ID_AUSGEBER INT(11) NOT NULL,GEBUCHT int(1) NOT NULL);"
         "INSERT INTO LAGER VALUES (1, '2020-01-01 10:00:00', 'DE0338000196207005326', 1, "
         "1.234567, 1.234567, 1, 1, 0" +
         QString(version == 8 ? ", '2019-12-01'" : "") +
         ");"
         "INSERT INTO AUSGANG VALUES (1, '2020-02-01 10:00:00', 0.123456, 0.123456, 1, 1, 1, 0);";
    return s;
}

// An encrypted file is opened with DatabaseKey(), a plain one with an empty key; the script then
// creates the old tables in it.
void MakeDatabase(const QString& path, const QString& script, bool encrypted) {
    Connection c;
    c.open(path, encrypted ? DatabaseKey() : QByteArray(), false);
    c.exec(script);
}

// Each row becomes its cells joined by '|', with NULL spelled out, so "1|" tells an empty text
// apart from "1|NULL".
QStringList Rows(Connection& c, const QString& sql) {
    Statement s(c, sql);
    QStringList rows;
    while (s.step()) {
        QStringList cells;
        for (int i = 0; i < s.columnCount(); ++i)
            cells << (s.isNull(i) ? "NULL" : s.text(i));
        rows << cells.join('|');
    }
    return rows;
}

QStringList Columns(Connection& c, const QString& table) {
    QStringList names;
    Statement s(c, "PRAGMA table_info(" + table + ")");
    while (s.step())
        names << s.text(1);
    return names;
}

} // namespace

// gtest builds a new fixture for each test, so every parameter gets its own data folder and a
// prompter that records the messages shown.
class UpgradeTest : public ::testing::TestWithParam<int> {
protected:
    TempDataFolder folder;
    ScriptedPrompter prompter;
};

TEST_P(UpgradeTest, BringsOldFileToVersion9) {
    const int version = GetParam();
    // The old file must exist at the database path before the data module starts, because
    // DataModuleCreate performs the upgrade.
    MakeDatabase(Paths().databaseFile(), OldSchema(version), true);
    TDM dm;
    dm.DataModuleCreate();
    Connection& c = dm.Connection;
    // The version becomes 9 while the stored decimal setting stays at 2.
    EXPECT_EQ(Rows(c, "SELECT DATABASEVERSION, DECIMALS_MENGE FROM EINSTELLUNG"),
              QStringList{"9|2"});
    // Every table has the current columns.
    EXPECT_EQ(Columns(c, "LAGERVERWALTER").last(), "LAGER");
    EXPECT_EQ(Columns(c, "AUSGANG").last(), "AUSGABEGRUND");
    EXPECT_EQ(Columns(c, "LAGER").last(), "PRODUKTIONS_DATUM");
    EXPECT_EQ(Columns(c, "SPRENGMITTEL").last(), "RISIKOIDENTIFIKATION");
    EXPECT_EQ(Columns(c, "EMPFAENGER").last(), "ERLAUBNIS_SPRENGG");
    // New columns are filled for old rows: an empty reason for the issue and 1 for the manager's
    // LAGER.
    EXPECT_EQ(Rows(c, "SELECT AUSGABEGRUND FROM AUSGANG"), QStringList{""});
    EXPECT_EQ(Rows(c, "SELECT LAGER FROM LAGERVERWALTER"), QStringList{"1"});
    // Only version 5 rounds amounts to four places (1.234567 to 1.2346, 0.123456 to 0.1235); later
    // versions keep six.
    EXPECT_EQ(Rows(c, "SELECT LAGER_NEM FROM LAGER"),
              QStringList{version == 5 ? "1.2346" : "1.234567"});
    EXPECT_EQ(Rows(c, "SELECT AUSGANG_MENGE FROM AUSGANG"),
              QStringList{version == 5 ? "0.1235" : "0.123456"});
    if (version == 8) {
        // With nothing merged there is no protocol file, and the version-8 values come through
        // untouched.
        EXPECT_EQ(dm.upgradeProtocolFile(), "") << "nothing merged, no protocol";
        EXPECT_EQ(Rows(c, "SELECT NAME, KENNUNG FROM LAGERVERWALTER"),
                  QStringList{"Lager Nord|K1"});
        EXPECT_EQ(Rows(c, "SELECT PRODUKTIONS_DATUM FROM LAGER"), QStringList{"2019-12-01"});
        return;
    }
    // Versions 5 to 7: categories reset, units by category and NEM, texts trimmed,
    // countries capitalised, duplicates under the new UNIQUE clauses dropped.
    EXPECT_EQ(Rows(c, "SELECT KATEGORIE FROM KATEGORIE ORDER BY ID"),
              (QStringList{"Sprengstoff (Kg)", "Sprengstoff (m)", "Zündmittel (Stk)",
                           "Sprengstoff (Stk)"}));
    // Units follow category and NEM: category 1 gives KGM, 2 gives MTR, 3 with NEM 0.01 gives C62
    // but 0.02 stays empty, 4 with NEM 0.5 gives PCE but 0.01 stays empty.
    EXPECT_EQ(Rows(c, "SELECT ID, MASSEINHEIT FROM SPRENGMITTEL ORDER BY ID"),
              (QStringList{"1|KGM", "2|MTR", "3|C62", "4|", "5|PCE", "6|"}));
    // ' Lager Nord ' is trimmed and 'deutschland' capitalised, and the new KENNUNG is empty.
    EXPECT_EQ(Rows(c, "SELECT NAME, LAND, KENNUNG, LAGER FROM LAGERVERWALTER"),
              QStringList{"Lager Nord|Deutschland||1"});
    // Supplier 2 equals supplier 1 in name, street, postcode and town, so under the new UNIQUE
    // clause only ID 1 remains.
    EXPECT_EQ(Rows(c, "SELECT ID, KENNUNG FROM LIEFERANT"), QStringList{"1|"});
    EXPECT_EQ(Rows(c, "SELECT KENNUNG, ERLAUBNIS_SPRENGG FROM EMPFAENGER"), QStringList{"|0"});
    EXPECT_EQ(Rows(c, "SELECT PRODUKTIONS_DATUM FROM LAGER"), QStringList{""});
    // The two rows with code PKG1 collapse into one.
    EXPECT_EQ(Rows(c, "SELECT COUNT(*) FROM VERPACKUNG"), QStringList{version <= 6 ? "1" : "0"});
    // ESCAPE makes the underscore literal, so this counts leftover work tables ending in _temp,
    // not any name ending in temp.
    EXPECT_EQ(Rows(c, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%\\_temp' ESCAPE '\\'"),
              QStringList{"0"});
}

// The name function turns each parameter into a test name such as V5.
INSTANTIATE_TEST_SUITE_P(Versions, UpgradeTest, ::testing::Values(5, 6, 7, 8),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

// Near-duplicates (equal after trimming) of every master table, with receipts and issues
// pointing at the rows that the rebuild drops, and one receipt code that only differs by
// a trailing blank.
const char* const kNearDuplicates =
    "INSERT INTO LIEFERANT VALUES (3, 'Werk ', 'Str', '1', 'Ort', 'DE');"
    "INSERT INTO LAGERVERWALTER VALUES (2, 'Lager Nord', 'Weg 1', '12345', 'Ort', 'DE');"
    "INSERT INTO EMPFAENGER (ID, NAME, STRASSE, PLZ, ORT) VALUES (2, ' Bau', 'S', '2', 'O');"
    "INSERT INTO SPRENGMITTEL VALUES (7, 1, 'H1 ', 'Gel', 1, 2.5);"
    "INSERT INTO VERPACKUNG VALUES (3, '2020-01-01 10:00:00', 'PKG2');"
    "INSERT INTO VERPACKUNG VALUES (4, '2020-01-01 10:00:00', 'PKG2 ');"
    "INSERT INTO LAGER VALUES (2, '2020-01-02 10:00:00', 'DE0000000000000000002', 7, 2.5, 2.5, "
    "2, 3, 4);"
    "INSERT INTO LAGER VALUES (3, '2020-01-02 10:00:00', 'DE0000000000000000003', 1, 5, 5, 1, 1, "
    "3);"
    "INSERT INTO LAGER VALUES (4, '2020-01-02 10:00:00', 'DE0000000000000000002 ', 1, 1.5, 1.5, "
    "1, 1, 0);"
    "INSERT INTO AUSGANG VALUES (2, '2020-02-02 10:00:00', 1, 1, 2, 2, 2, 0);";

class UpgradeMergeTest : public UpgradeTest {};

// The near-duplicates only exist in versions 5 to 7; the version-8 schema already rejects them.
TEST_P(UpgradeMergeTest, NearDuplicatesAreMergedAndEveryUnitKeepsItsPartners) {
    const int version = GetParam();
    // Each near-duplicate equals an existing row once trimmed, and the extra receipts and issue
    // point at the rows that are dropped.
    MakeDatabase(Paths().databaseFile(), OldSchema(version) + kNearDuplicates, true);
    TDM dm;
    dm.DataModuleCreate();
    Connection& c = dm.Connection;
    // Every receipt and issue still finds all its partners, so none leaves the listings.
    EXPECT_EQ(Rows(c, "SELECT we.ID, we.ID_SPRENGMITTEL, we.ID_LAGERVERWALTER, we.ID_LIEFERANT, "
                      "we.ID_VERPACKUNG FROM LAGER we JOIN SPRENGMITTEL sm ON sm.ID = "
                      "we.ID_SPRENGMITTEL JOIN LAGERVERWALTER lv ON lv.ID = we.ID_LAGERVERWALTER "
                      "JOIN LIEFERANT li ON li.ID = we.ID_LIEFERANT ORDER BY we.ID"),
              (QStringList{"1|1|1|1|0", "2|1|1|1|3", "3|1|1|1|3"}));
    // Receipt 2 now points at article 1, manager 1, supplier 1 and packaging 3 instead of 7, 2, 3
    // and 4; receipt 4, whose code differs from receipt 2 only by a trailing blank, is gone.
    EXPECT_EQ(Rows(c, "SELECT wa.ID, wa.ID_EMPFAENGER, wa.ID_AUSGEBER FROM AUSGANG wa JOIN LAGER "
                      "we ON we.ID = wa.ID_LAGEREINGANG JOIN EMPFAENGER em ON em.ID = "
                      "wa.ID_EMPFAENGER JOIN LAGERVERWALTER au ON au.ID = wa.ID_AUSGEBER ORDER BY "
                      "wa.ID"),
              (QStringList{"1|1|1", "2|1|1"}));
    // 'PKG2 ' was merged into 'PKG2', so only ID 3 remains of the two.
    EXPECT_EQ(Rows(c, "SELECT ID, VERPACKUNGSCODE FROM VERPACKUNG WHERE ID >= 3"),
              QStringList{"3|PKG2"});

    // The protocol lists each merge and the dropped receipt with its code and amounts.
    const QString file = dm.upgradeProtocolFile();
    ASSERT_FALSE(file.isEmpty());
    // The protocol is written into the data folder under a name starting with Upgrade-Protokoll-.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(Paths().dataDir).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("Upgrade-Protokoll-"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Each line holds the table, the dropped ID, the kept ID, what happened and the dropped row's
    // values; manager 2 had two references, one from receipt 2 and one from issue 2.
    for (const char* line :
         {"LIEFERANT\t3\t1\tzusammengeführt mit ID 1, umgestellte Verweise: 1\tWerk  | Str | 1 | "
          "Ort | DE",
          "LAGERVERWALTER\t2\t1\tzusammengeführt mit ID 1, umgestellte Verweise: 2\tLager Nord",
          "EMPFAENGER\t2\t1\tzusammengeführt mit ID 1, umgestellte Verweise: 1\t Bau",
          "SPRENGMITTEL\t7\t1\tzusammengeführt mit ID 1, umgestellte Verweise: 1\t1 | H1  | Gel",
          "VERPACKUNG\t4\t3\tzusammengeführt mit ID 3, umgestellte Verweise: 1\t",
          "LAGER\t4\t2\tverworfen, gleicher Schlüssel wie ID 2, Verweise auf die Zeile: "
          "0\t2020-01-02 10:00:00 | DE0000000000000000002  | 1 | 1.5 | 1.5"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    // The last message names the protocol file in native separators.
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_TRUE(prompter.lastText().contains(QDir::toNativeSeparators(file)))
        << prompter.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Versions, UpgradeMergeTest, ::testing::Values(5, 6, 7),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

// Runs once with an encrypted file and once with a plain one, each in a fresh folder.
TEST(UpgradeFailureTest, FailedUpgradeLeavesTheOldFile) {
    for (bool encrypted : {true, false}) {
        TempDataFolder folder;
        ScriptedPrompter prompter;
        // A view named like the rebuild's work table makes the last step of the upgrade fail.
        MakeDatabase(Paths().databaseFile(), OldSchema(7) + "CREATE VIEW AUSGANG_temp AS SELECT 1;",
                     encrypted);
        // The file's bytes are captured before the start so they can be compared afterwards.
        QFile f(Paths().databaseFile());
        f.open(QIODevice::ReadOnly);
        const QByteArray before = f.readAll();
        f.close();
        TDM dm;
        QString error;
        // The failed upgrade surfaces as a TessarelError thrown out of DataModuleCreate.
        try {
            dm.DataModuleCreate();
        } catch (const TessarelError& e) {
            error = e.message();
        }
        // The message starts with the program name and names AUSGANG as the failing table.
        EXPECT_TRUE(error.startsWith("Tessarel\r\rDas Upgrade der Datenbank ist bei der Tabelle "
                                     "AUSGANG fehlgeschlagen. Die Datenbank bleibt unverändert.\r"))
            << error.toStdString();
        f.open(QIODevice::ReadOnly);
        // The file is byte for byte as before, and no file with the .encrypting suffix is left
        // behind.
        EXPECT_EQ(f.readAll(), before) << "encrypted " << encrypted;
        // Checked for both runs, so neither path leaves that file behind.
        EXPECT_FALSE(QFile::exists(Paths().databaseFile() + ".encrypting"));
    }
}

// Starts from a fresh current database, then damages it to hold a row the schema forbids.
TEST(RebuildTablesTest, DropsRowsThatNoLongerFitAndSaysSo) {
    TempDataFolder folder;
    ScriptedPrompter prompter;
    TDM dm;
    dm.DataModuleCreate();
    // Rows that only a damaged table could hold: a NULL name in a NOT NULL column.
    dm.Connection.exec("PRAGMA writable_schema=ON;"
                       "UPDATE sqlite_master SET sql=replace(sql, 'NAME varchar(60) NOT NULL', "
                       "'NAME varchar(60)') WHERE name='LIEFERANT';"
                       "PRAGMA writable_schema=OFF;");
    // Reopening makes the edited schema take effect for the inserts that follow.
    dm.CloseConnections();
    dm.OpenConnections();
    // Row 1 breaks the NOT NULL rule of the rebuilt table; row 2 fits.
    dm.Connection.exec("INSERT INTO LIEFERANT (ID, NAME) VALUES (1, NULL);"
                       "INSERT INTO LIEFERANT (ID, NAME) VALUES (2, 'Werk');");
    // The rebuild copies only rows that fit the current declaration, so the NULL name is dropped.
    RebuildTables(dm);
    EXPECT_EQ(Rows(dm.Connection, "SELECT ID FROM LIEFERANT"), QStringList{"2"});
    // The dropped row is reported in one information message.
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].heading, "Tabellen wurden neu erstellt");
    EXPECT_EQ(prompter.shown[0].caption, "Information");
}

// ---- the journal of an older ledger ---------------------------------------------------

qint64 Count(Connection& c, const QString& sql) {
    // Returns the first column of the first row as an integer, or -1 when the query yields no row.
    Statement s(c, sql);
    return s.step() ? s.int64(0) : -1;
}

// Sums the row counts of every journaled table, giving the number of opening entries a fresh
// journal should hold.
qint64 JournaledRows(Connection& c) {
    qint64 rows = 0;
    for (const QString& table : JournaledTables())
        rows += Count(c, "SELECT COUNT(*) FROM " + table);
    return rows;
}

// An upgraded file gets one opening entry per row, as the upgrade left the rows, at its first
// start and never again; the chain and the rows check out.
TEST_P(UpgradeTest, OpeningEntriesStartTheJournal) {
    // The old file is built once and started twice below.
    MakeDatabase(Paths().databaseFile(), OldSchema(GetParam()), true);
    qint64 opening = 0;
    for (int start = 0; start < 2; ++start) {
        TDM dm;
        dm.DataModuleCreate();
        // Read on each start: the opening entries must match the current row count and must be the
        // only entries, so the second start has added none.
        opening =
            Count(dm.Connection, "SELECT COUNT(*) FROM JOURNAL WHERE VORGANG='ANFANGSBESTAND'");
        EXPECT_EQ(opening, JournaledRows(dm.Connection));
        EXPECT_EQ(Count(dm.Connection, "SELECT COUNT(*) FROM JOURNAL"), opening);
        // An empty result from CheckJournal means the chain and the rows check out.
        EXPECT_TRUE(CheckJournal(dm.Connection).empty());
        // The unit's life starts with the state as found: its stock and its open issue.
        QStringList trace;
        // The first field of each event is dropped; the rest are compared as '|'-joined texts.
        for (const UnitEvent& e : TraceUnit(dm, "DE0338000196207005326").events)
            trace << UnitEventFields(e).mid(1).join(u'|');
        // In the version-8 file the supplier and recipient names are empty, so the trace shows
        // empty names there.
        const bool named = GetParam() < 8; // the version-8 file has no supplier or recipient
        // The receipt's stock and its open issue both show as opening entries with amounts at four
        // places: 1.2346 and 0.1235.
        EXPECT_EQ(trace,
                  (QStringList{
                      QString("ANFANGSBESTAND|1.2346|1.2346|Lager1|%1|").arg(named ? "Werk" : ""),
                      QString("ANFANGSBESTAND|0.1235|0.1235|Lager1|%1|").arg(named ? "Bau" : "")}));
    }
    // Holds whatever the second start counted, which must cover at least the article, the receipt
    // and the issue.
    EXPECT_GE(opening, 3); // at least the article, the receipt and its issue
}

// The ledger file of an earlier version in the fixtures: its first start writes the opening
// entries inside the start-up transaction; a second start adds none.
TEST(OldLedgerJournalTest, FixtureGetsItsOpeningEntriesOnce) {
    TempDataFolder folder;
    ScriptedPrompter prompter;
    // The fixture file is copied into the temporary data folder, so the test never writes to the
    // original.
    ASSERT_TRUE(QFile::copy(TESSAREL_FIXTURES "/db/data-1024.db", Paths().databaseFile()));
    // The copy is made writable by its owner so the start can write its journal into it.
    QFile::setPermissions(Paths().databaseFile(), QFile::ReadOwner | QFile::WriteOwner);
    for (int start = 0; start < 2; ++start) {
        TDM dm;
        dm.DataModuleCreate();
        EXPECT_EQ(Count(dm.Connection, "SELECT COUNT(*) FROM JOURNAL"),
                  JournaledRows(dm.Connection));
        // A ledger that had no journal gets opening entries only, once; the second start leaves
        // the count equal to the rows.
        EXPECT_EQ(Count(dm.Connection, "SELECT COUNT(*) FROM JOURNAL WHERE VORGANG<>"
                                       "'ANFANGSBESTAND'"),
                  0);
        EXPECT_TRUE(CheckJournal(dm.Connection).empty());
    }
}
