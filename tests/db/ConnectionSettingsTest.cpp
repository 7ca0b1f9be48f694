// What every connection runs with, read back from the library; dates in their storage
// forms through the data layer; keys and login passwords of every shape.

#include "app/Login.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/Formats.h"
#include "base/ProgramSettings.h"
#include "db/TDM.h"
#include "support/DataModuleFixture.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <functional>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Runs sql on c and returns the first column of the first row as text, or the fixed marker "(keine
// Zeile)" when no row comes back, so a missing row fails EXPECT_EQ with a readable value instead
// of an empty string.
QString Stored(Connection& c, const QString& sql) {
    Statement s(c, sql);
    return s.step() ? s.text(0) : QString("(keine Zeile)");
}

} // namespace

class ConnectionSettingsTest : public DataModuleTest {};

TEST_F(ConnectionSettingsTest, PragmasReadBack) {
    // settings() gives the values the open connection reports back; the expectations below are
    // what a ledger created by the fixture's start runs with.
    const ConnectionSettings data = dm->Connection.settings();
    EXPECT_EQ(data.journalMode, "delete");
    // synchronous comes back as SQLite's number, where 2 is FULL; the streamed text names it when
    // the check fails.
    EXPECT_EQ(data.synchronous, 2) << "FULL";
    EXPECT_EQ(data.foreignKeys, 1);
    EXPECT_EQ(data.cipherUseHmac, 1);
    // 4096 holds only because the fixture made this ledger new; files written with 1,024-byte
    // pages keep them, as OldPagesTest checks.
    EXPECT_EQ(data.cipherPageSize, 4096) << "a new ledger";
    EXPECT_EQ(data.kdfIter, 64000);
    EXPECT_EQ(data.cipher.toUpper(), "AES-256-CBC");
    EXPECT_EQ(Stored(dm->Connection, "PRAGMA auto_vacuum"), "1");

    // The logos connection shares journal, sync and cipher settings with the data connection and
    // differs only in the foreign-key option.
    const ConnectionSettings logos = dm->ConnectionLogos.settings();
    EXPECT_EQ(logos.journalMode, "delete");
    EXPECT_EQ(logos.synchronous, 2);
    EXPECT_EQ(logos.foreignKeys, 0) << "logos.db runs without the foreign-key option";
    EXPECT_EQ(logos.cipherUseHmac, 1);
    EXPECT_EQ(logos.cipherPageSize, 4096);
}

TEST_F(ConnectionSettingsTest, DatesAreStoredInTheirDatabaseForms) {
    // The 123 milliseconds show that storage drops sub-second digits: bound as QDateTime this
    // becomes "2024-03-05 10:00:07", bound as QDate only "2024-03-05".
    const QDateTime at(QDate(2024, 3, 5), QTime(10, 0, 7, 123));
    Statement insert(dm->Connection, "INSERT INTO VERPACKUNG (ID, EINGANG, VERPACKUNGSCODE) "
                                     "VALUES (?1, ?2, ?3)");
    // bind returns the statement, so the three bindings and exec chain on one prepared insert.
    insert.bind(1, 1).bind(2, at).bind(3, "P1").exec();
    // reset rewinds the prepared statement so it can run a second time with the new bindings
    // below.
    insert.reset();
    insert.bind(1, 2).bind(2, at.date()).bind(3, "P2").exec();
    EXPECT_EQ(Stored(dm->Connection, "SELECT EINGANG FROM VERPACKUNG WHERE ID=1"),
              "2024-03-05 10:00:07");
    EXPECT_EQ(Stored(dm->Connection, "SELECT EINGANG FROM VERPACKUNG WHERE ID=2"), "2024-03-05");

    // The same through a dataset's post, and a filter on the stored text finds it.
    dm->dsEmpfaenger.open();
    // The second path to storage: a dataset row appended, filled and posted, not a bound
    // parameter.
    dm->dsEmpfaenger.append();
    dm->dsEmpfaenger.setField("NAME", "Bau");
    dm->dsEmpfaenger.setField("STRASSE", "S");
    dm->dsEmpfaenger.setField("PLZ", "1");
    dm->dsEmpfaenger.setField("ORT", "O");
    // A QDate set on a dataset field must reach the table as the same date-only text as a bound
    // QDate.
    dm->dsEmpfaenger.setField("ERLAUBNIS_GUELTIG_BIS", QDate(2027, 1, 31));
    dm->dsEmpfaenger.post();
    EXPECT_EQ(dm->dsEmpfaenger.field("ERLAUBNIS_GUELTIG_BIS").toString(), "2027-01-31")
        << "the row as the dataset holds it";
    dm->dsEmpfaenger.close();
    // The >= filter compares text, so it only finds the row because dates are kept as ISO text
    // that sorts like the date: '2027-01-31' >= '2027-01-01'.
    EXPECT_EQ(Stored(dm->Connection, "SELECT COUNT(*) FROM EMPFAENGER WHERE "
                                     "ERLAUBNIS_GUELTIG_BIS >= '2027-01-01'"),
              "1");

    // Reading takes both storage forms and what older versions wrote.
    const QDateTime seconds(QDate(2024, 3, 5), QTime(10, 0, 7));
    // Both the space form and the older T form with milliseconds parse to the same whole-second
    // value, which is at without its .123.
    EXPECT_EQ(ParseDbDateTime("2024-03-05 10:00:07"), seconds);
    EXPECT_EQ(ParseDbDateTime("2024-03-05T10:00:07.000"), seconds);
    // ParseDbDate takes a date, or a date-time in either form and keeps only its date part.
    EXPECT_EQ(ParseDbDate("2024-03-05"), at.date());
    EXPECT_EQ(ParseDbDate("2024-03-05 10:00:07"), at.date());
    EXPECT_EQ(ParseDbDate("2024-03-05T10:00:07.000"), at.date());
}

// Keys and passwords that break naive quoting or trimming.
struct SecretCase {
    const char* name;
    QString secret;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const SecretCase& c, std::ostream* os) {
    *os << c.name;
}

class SecretTest : public ::testing::TestWithParam<SecretCase> {};

TEST_P(SecretTest, DatabaseKeyOpensOnlyItsOwnFiles) {
    // The key is the secret's UTF-8 bytes, so the umlaut case has more key bytes than characters.
    const QByteArray key = GetParam().secret.toUtf8();
    // The test's key goes through the environment variable; the old value is kept to put back
    // afterwards.
    const QByteArray oldKey = qgetenv("TESSAREL_DB_KEY");
    qputenv("TESSAREL_DB_KEY", key);
    {
        // Folder, prompter and data modules live in this inner scope so all are gone before the
        // environment is restored.
        TempDataFolder folder;
        ScriptedPrompter prompter;
        {
            // The first start creates the ledger under the key from the environment; the block's
            // end closes it so the next start can reopen the same file.
            TDM dm;
            dm.DataModuleCreate();
            dm.Connection.exec("INSERT INTO LIEFERANT (ID, NAME) VALUES (1, 'Werk')");
        }
        // A second start must open the file with the same key and find the row written by the
        // first.
        TDM again;
        EXPECT_NO_THROW(again.DataModuleCreate());
        EXPECT_EQ(Stored(again.Connection, "SELECT NAME FROM LIEFERANT"), "Werk");
        // CloseConnections frees the data folder before a bare Connection opens the file directly.
        again.CloseConnections();
        Connection other;
        // chopped(1) drops the last byte of the key; for "geheim " that is the blank, and open
        // must still fail.
        EXPECT_THROW(other.open(Paths().databaseFile(), key.chopped(1), true), TessarelError)
            << "every byte counts, a trailing blank too";
        // A fixed key that equals none of the four secrets must not open the file either.
        EXPECT_THROW(other.open(Paths().databaseFile(), "352894", true), TessarelError);
    }
    qputenv("TESSAREL_DB_KEY", oldKey);
    // qputenv with an empty value would leave the variable set but empty, so it is removed when
    // there was none before.
    if (oldKey.isEmpty())
        qunsetenv("TESSAREL_DB_KEY");
}

TEST_P(SecretTest, LoginPasswordRoundTrips) {
    TempDataFolder folder;
    ScriptedPrompter prompter;
    TDM dm;
    dm.DataModuleCreate();
    // Switches login on for user Chef so there is a user whose password can be stored and checked.
    dm.Connection.exec("UPDATE EINSTELLUNG SET LOGIN=1, LOGINUSER='Chef'");
    StoreLoginPassword(dm, GetParam().secret);
    // The settings are read again from the settings dataset after the password is stored, before
    // the checks.
    LoadSettings(dm.dsEinstellung);
    EXPECT_TRUE(CheckLogin(dm, "Chef", GetParam().secret));
    // trimmed() plus "x" differs from each secret: "geheim " gives "geheimx", which must be
    // refused.
    EXPECT_FALSE(CheckLogin(dm, "Chef", GetParam().secret.trimmed() + "x"));
    // chopped(1) drops the last character: "geheim " becomes "geheim", which must also be refused.
    EXPECT_FALSE(CheckLogin(dm, "Chef", GetParam().secret.chopped(1)))
        << "every character counts, a trailing blank too";
}

// The name generator makes each instance's name its SecretCase::name, e.g.
// Secrets/SecretTest.LoginPasswordRoundTrips/TrailingBlank.
INSTANTIATE_TEST_SUITE_P(
    Secrets, SecretTest,
    ::testing::Values(SecretCase{"Quotes", "a'b\"c';--"},
                      SecretCase{"Umlauts", QString::fromUtf8("Größe-Übermaß-äöüß")},
                      SecretCase{"TwoHundredCharacters", QString(200, QChar('k'))},
                      SecretCase{"TrailingBlank", "geheim "}),
    [](const auto& info) { return std::string(info.param.name); });

// Ledgers written with 1,024-byte cipher pages open as they are and keep their pages,
// however long the file is.
struct OldPagesCase {
    const char* name;
    // Writes a ledger with 1,024-byte pages at the given path.
    std::function<void(const QString& path)> make;
    // -1 means the count is not fixed and the test only requires at least one row.
    int receipts; // rows of LAGER the file holds
};
void PrintTo(const OldPagesCase& c, std::ostream* os) {
    *os << c.name;
}

namespace {

// An encrypted file with 1,024-byte pages grown to a multiple of 4,096 bytes, so that
// its length alone does not tell the page size.
void MakeOldFileOfWholeFourK(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray key = DatabaseKey();
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_exec(db,
                 "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 64000;"
                 "CREATE TABLE LAGER (ID int(11) NOT NULL PRIMARY KEY, PRODUKTCODE varchar(80));",
                 nullptr, nullptr, nullptr);
    // Adds rows from i=1 until the file length is a multiple of 4096, with rows 1 and 2 always
    // written (i < 3) and 399 rows at most; each row's 30-digit code makes the file grow page by
    // page.
    for (int i = 1; i < 400 && (i < 3 || QFileInfo(path).size() % 4096 != 0); ++i)
        sqlite3_exec(db,
                     QString("INSERT INTO LAGER VALUES (%1, printf('%030d', %1));")
                         .arg(i)
                         .toUtf8()
                         .constData(),
                     nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Confirms a multiple of 4096 was reached within the row limit, which is what gives the case
    // its name.
    ASSERT_EQ(QFileInfo(path).size() % 4096, 0);
}

} // namespace

class OldPagesTest : public ::testing::TestWithParam<OldPagesCase> {};

TEST_P(OldPagesTest, OpenWithTheirOwnPageSize) {
    TempDataFolder folder;
    const QString path = Paths().databaseFile();
    GetParam().make(path);
    const qint64 size = QFileInfo(path).size();
    ASSERT_GT(size, 0);
    // Each check runs twice so that a first open that rewrote the file with other pages would show
    // on the second.
    for (int open = 0; open < 2; ++open) {
        Connection c;
        ASSERT_NO_THROW(c.open(path, DatabaseKey(), true));
        EXPECT_EQ(c.settings().cipherPageSize, 1024);
        Statement count(c, "SELECT COUNT(*) FROM LAGER");
        ASSERT_TRUE(count.step());
        // Exact count for the fixture, which holds 3 rows; for the generated file only a non-empty
        // table.
        if (GetParam().receipts >= 0)
            EXPECT_EQ(count.int64(0), GetParam().receipts);
        else
            EXPECT_GT(count.int64(0), 0);
        Connection readOnly;
        // A read-only open must find the 1,024-byte pages by itself as well.
        ASSERT_NO_THROW(readOnly.openReadOnly(path, DatabaseKey()));
        EXPECT_EQ(readOnly.settings().cipherPageSize, 1024);
        Connection wrong;
        EXPECT_THROW(wrong.open(path, "352895", true), DatabaseError);
    }
    // After both rounds the file is still a whole number of 1,024-byte pages.
    EXPECT_EQ(QFileInfo(path).size() % 1024, 0);
}

// Starts the full data module on the earlier version's file twice; each start adds one supplier,
// and a third start must see both.
TEST(OldLedgerTest, EarlierVersionStartsAndKeepsItsPages) {
    TempDataFolder folder;
    ScriptedPrompter prompter;
    // TESSAREL_FIXTURES is joined to the path by string-literal concatenation.
    ASSERT_TRUE(QFile::copy(TESSAREL_FIXTURES "/db/data-1024.db", Paths().databaseFile()));
    // Makes the copy readable and writable by its owner whatever the source file's permissions
    // are.
    QFile::setPermissions(Paths().databaseFile(), QFile::ReadOwner | QFile::WriteOwner);
    for (int start = 0; start < 2; ++start) {
        TDM dm;
        ASSERT_NO_THROW(dm.DataModuleCreate());
        EXPECT_EQ(dm.Connection.settings().cipherPageSize, 1024);
        EXPECT_EQ(Stored(dm.Connection, "SELECT COUNT(*) FROM SPRENGMITTEL"), "200");
        EXPECT_EQ(Stored(dm.Connection, "SELECT COUNT(*) FROM LAGER"), "3");
        // IDs 100 and 101, one per start, counted by the final start below.
        dm.Connection.exec("INSERT INTO LIEFERANT (ID, NAME) VALUES (100 + " +
                           QString::number(start) + ", 'Neu')");
    }
    TDM dm;
    dm.DataModuleCreate();
    EXPECT_EQ(Stored(dm.Connection, "SELECT COUNT(*) FROM LIEFERANT WHERE ID >= 100"), "2");
}

// The fixture covers a real earlier file; the generated one covers a file whose length gives no
// hint of its page size.
INSTANTIATE_TEST_SUITE_P(
    Files, OldPagesTest,
    ::testing::Values(OldPagesCase{"FixtureOfAnEarlierVersion",
                                   [](const QString& path) {
                                       QFile::copy(TESSAREL_FIXTURES "/db/data-1024.db", path);
                                       QFile::setPermissions(path,
                                                             QFile::ReadOwner | QFile::WriteOwner);
                                   },
                                   3},
                      OldPagesCase{"LengthAMultipleOf4096", MakeOldFileOfWholeFourK, -1}),
    [](const auto& info) { return std::string(info.param.name); });
