// What every connection runs with, read back from the library; dates in their storage
// forms through the data layer; keys and login passwords of every shape.

#include "app/AppPaths.h"
#include "app/Error.h"
#include "app/Formats.h"
#include "app/Login.h"
#include "app/ProgramSettings.h"
#include "db/TDM.h"
#include "support/DataModuleFixture.h"

#include <QDate>
#include <QDateTime>

using namespace tessarel;
using namespace tessarel::test;

namespace {

QString Stored(Connection& c, const QString& sql) {
    Statement s(c, sql);
    return s.step() ? s.text(0) : QString("(keine Zeile)");
}

} // namespace

class ConnectionSettingsTest : public DataModuleTest {};

TEST_F(ConnectionSettingsTest, PragmasReadBack) {
    const ConnectionSettings data = dm->Connection.settings();
    EXPECT_EQ(data.journalMode, "delete");
    EXPECT_EQ(data.synchronous, 2) << "FULL";
    EXPECT_EQ(data.foreignKeys, 1);
    EXPECT_EQ(data.cipherUseHmac, 1);
    EXPECT_EQ(data.cipherPageSize, 1024);
    EXPECT_EQ(data.kdfIter, 64000);
    EXPECT_EQ(data.cipher.toUpper(), "AES-256-CBC");
    EXPECT_EQ(Stored(dm->Connection, "PRAGMA auto_vacuum"), "1");

    const ConnectionSettings logos = dm->ConnectionLogos.settings();
    EXPECT_EQ(logos.journalMode, "delete");
    EXPECT_EQ(logos.synchronous, 2);
    EXPECT_EQ(logos.foreignKeys, 0) << "logos.db runs without the foreign-key option";
    EXPECT_EQ(logos.cipherUseHmac, 1);
}

TEST_F(ConnectionSettingsTest, DatesAreStoredInTheirDatabaseForms) {
    const QDateTime at(QDate(2024, 3, 5), QTime(10, 0, 7, 123));
    Statement insert(dm->Connection, "INSERT INTO VERPACKUNG (ID, EINGANG, VERPACKUNGSCODE) "
                                     "VALUES (?1, ?2, ?3)");
    insert.bind(1, 1).bind(2, at).bind(3, "P1").exec();
    insert.reset();
    insert.bind(1, 2).bind(2, at.date()).bind(3, "P2").exec();
    EXPECT_EQ(Stored(dm->Connection, "SELECT EINGANG FROM VERPACKUNG WHERE ID=1"),
              "2024-03-05 10:00:07");
    EXPECT_EQ(Stored(dm->Connection, "SELECT EINGANG FROM VERPACKUNG WHERE ID=2"), "2024-03-05");

    // The same through a dataset's post, and a filter on the stored text finds it.
    dm->dsEmpfaenger.open();
    dm->dsEmpfaenger.append();
    dm->dsEmpfaenger.setField("NAME", "Bau");
    dm->dsEmpfaenger.setField("STRASSE", "S");
    dm->dsEmpfaenger.setField("PLZ", "1");
    dm->dsEmpfaenger.setField("ORT", "O");
    dm->dsEmpfaenger.setField("ERLAUBNIS_GUELTIG_BIS", QDate(2027, 1, 31));
    dm->dsEmpfaenger.post();
    EXPECT_EQ(dm->dsEmpfaenger.field("ERLAUBNIS_GUELTIG_BIS").toString(), "2027-01-31")
        << "the row as the dataset holds it";
    dm->dsEmpfaenger.close();
    EXPECT_EQ(Stored(dm->Connection, "SELECT COUNT(*) FROM EMPFAENGER WHERE "
                                     "ERLAUBNIS_GUELTIG_BIS >= '2027-01-01'"),
              "1");

    // Reading takes both storage forms and what older versions wrote.
    const QDateTime seconds(QDate(2024, 3, 5), QTime(10, 0, 7));
    EXPECT_EQ(ParseDbDateTime("2024-03-05 10:00:07"), seconds);
    EXPECT_EQ(ParseDbDateTime("2024-03-05T10:00:07.000"), seconds);
    EXPECT_EQ(ParseDbDate("2024-03-05"), at.date());
    EXPECT_EQ(ParseDbDate("2024-03-05 10:00:07"), at.date());
    EXPECT_EQ(ParseDbDate("2024-03-05T10:00:07.000"), at.date());
}

// Keys and passwords that break naive quoting or trimming.
struct SecretCase {
    const char* name;
    QString secret;
};

class SecretTest : public ::testing::TestWithParam<SecretCase> {};

TEST_P(SecretTest, DatabaseKeyOpensOnlyItsOwnFiles) {
    const QByteArray key = GetParam().secret.toUtf8();
    const QByteArray oldKey = qgetenv("TESSAREL_DB_KEY");
    qputenv("TESSAREL_DB_KEY", key);
    {
        TempDataFolder folder;
        ScriptedPrompter prompter;
        {
            TDM dm;
            dm.DataModuleCreate();
            dm.Connection.exec("INSERT INTO LIEFERANT (ID, NAME) VALUES (1, 'Werk')");
        }
        TDM again;
        EXPECT_NO_THROW(again.DataModuleCreate());
        EXPECT_EQ(Stored(again.Connection, "SELECT NAME FROM LIEFERANT"), "Werk");
        again.CloseConnections();
        Connection other;
        EXPECT_THROW(other.open(Paths().databaseFile(), key.chopped(1), true), TessarelError)
            << "every byte counts, a trailing blank too";
        EXPECT_THROW(other.open(Paths().databaseFile(), "352894", true), TessarelError);
    }
    qputenv("TESSAREL_DB_KEY", oldKey);
    if (oldKey.isEmpty())
        qunsetenv("TESSAREL_DB_KEY");
}

TEST_P(SecretTest, LoginPasswordRoundTrips) {
    TempDataFolder folder;
    ScriptedPrompter prompter;
    TDM dm;
    dm.DataModuleCreate();
    dm.Connection.exec("UPDATE EINSTELLUNG SET LOGIN=1, LOGINUSER='Chef'");
    StoreLoginPassword(dm, GetParam().secret);
    LoadSettings(dm.dsEinstellung);
    EXPECT_TRUE(CheckLogin(dm, "Chef", GetParam().secret));
    EXPECT_FALSE(CheckLogin(dm, "Chef", GetParam().secret.trimmed() + "x"));
    EXPECT_FALSE(CheckLogin(dm, "Chef", GetParam().secret.chopped(1)))
        << "every character counts, a trailing blank too";
}

INSTANTIATE_TEST_SUITE_P(
    Secrets, SecretTest,
    ::testing::Values(SecretCase{"Quotes", "a'b\"c';--"},
                      SecretCase{"Umlauts", QString::fromUtf8("Größe-Übermaß-äöüß")},
                      SecretCase{"TwoHundredCharacters", QString(200, QChar('k'))},
                      SecretCase{"TrailingBlank", "geheim "}),
    [](const auto& info) { return std::string(info.param.name); });
