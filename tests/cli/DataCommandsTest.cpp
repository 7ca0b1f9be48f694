// tessarel-cli info and check on real files: the version after the upgrade, and a check
// that reads a damaged file without touching it.

#include "cli/DataCommands.h"
#include "base/AppPaths.h"
#include "db/TDM.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Used to compare the ledger file byte for byte before and after a check.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Truncate makes the new bytes replace the whole file, so an empty array leaves a file of 0 bytes.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Runs a command and returns its standard output.
QString RunCommand(int (*command)(QStringList), const QStringList& args, int& exitCode) {
    // CaptureStdout must begin before the command runs. GetCapturedStdout ends the capture and
    // returns only what was printed in between.
    testing::internal::CaptureStdout();
    exitCode = command(args);
    return QString::fromStdString(testing::internal::GetCapturedStdout());
}

const char* const kOneSupplier = "INSERT INTO LIEFERANT (ID, NAME) VALUES (1, 'Werk');"
                                 "UPDATE NEWNUMBER SET LASTNUMBER=1 WHERE TABLENAME='LIEFERANT';";

// Exec is what puts a ledger into the temporary folder:
// CheckRefusesAFolderWithoutLedgerAndCreatesNothing removes the file that Exec left behind. The
// TDM is destroyed on return, so the command under test opens the file on its own.
void Exec(const QString& sql) {
    TDM dm;
    dm.DataModuleCreate();
    dm.Connection.exec(sql);
}

} // namespace

// The members are built before each test and destroyed after it, so no ledger carries over from
// one test to the next.
class DataCommandsTest : public ::testing::Test {
protected:
    TempDataFolder folder;
    ScriptedPrompter prompter;
};

TEST_F(DataCommandsTest, InfoShowsTheVersionAfterTheUpgrade) {
    // A version-8 file: storekeepers without LAGER, issues without AUSGABEGRUND.
    Exec("DROP TABLE LAGERVERWALTER; CREATE TABLE LAGERVERWALTER (ID int(11) NOT NULL PRIMARY "
         "KEY,NAME varchar(60) NOT NULL,STRASSE varchar(30) NOT NULL,PLZ varchar(7) NOT NULL,ORT "
         "varchar(30) NOT NULL,LAND varchar(30),KENNUNG varchar(20),UNIQUE(NAME, STRASSE, PLZ, "
         "ORT));"
         "DROP TABLE AUSGANG; CREATE TABLE AUSGANG (ID int(11) NOT NULL PRIMARY KEY,AUSGANG "
         "datetime,AUSGANG_MENGE decimal(21, 4),AUSGANG_NEM decimal(21, 4),ID_LAGEREINGANG "
         "int(11) NOT NULL,ID_EMPFAENGER INT(11) NOT NULL,ID_AUSGEBER INT(11) NOT NULL,GEBUCHT "
         "int(1) NOT NULL);"
         "UPDATE EINSTELLUNG SET DATABASEVERSION=8;");
    int code = -1;
    const QString out = RunCommand(cli::CmdInfo, {}, code);
    EXPECT_EQ(code, 0);
    // The file is written as version 8, and info must print 9, so CmdInfo reports the version only
    // after the upgrade has run.
    EXPECT_TRUE(out.contains("\nDatabaseVersion: 9\n")) << out.toStdString();
}

TEST_F(DataCommandsTest, CheckSaysOkForAGoodLedger) {
    Exec(kOneSupplier);
    int code = -1;
    EXPECT_EQ(RunCommand(cli::CmdCheck, {}, code), "ok\n");
    EXPECT_EQ(code, 0);
    // An unknown option gives exit 2 and prints nothing on standard output.
    EXPECT_EQ(RunCommand(cli::CmdCheck, {"--bogus"}, code), "");
    EXPECT_EQ(code, 2);
}

TEST_F(DataCommandsTest, CheckRefusesAFolderWithoutLedgerAndCreatesNothing) {
    // Like every command but init: a moved or unmounted ledger is named, never replaced.
    Exec(kOneSupplier);
    // The folder is left with no ledger. Check must exit 1, print nothing, and not create the file
    // again.
    QFile::remove(Paths().databaseFile());
    int code = -1;
    EXPECT_EQ(RunCommand(cli::CmdCheck, {}, code), "");
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(QFile::exists(Paths().databaseFile()));
}

// One damage scenario. spoil runs on a good ledger that already holds one supplier.
// expectedLineStart is compared with the start of the first output line after %1 is replaced by
// the database path.
struct CheckCase {
    const char* name;
    std::function<void()> spoil;
    const char* expectedLineStart; // %1: data.db
};
// gtest uses PrintTo to print a parameter; this prints the case name instead of raw struct bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckFindsTest : public DataCommandsTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckFindsTest, OneGermanLinePerProblemAndTheFileUntouched) {
    Exec(kOneSupplier);
    GetParam().spoil();
    // The bytes are taken after the damage and compared again after the check, so even a damaged
    // file must come out of check unchanged.
    const QByteArray before = FileBytes(Paths().databaseFile());
    int code = -1;
    const QString out = RunCommand(cli::CmdCheck, {}, code);
    // Exit 3 means problems were found, as against 1 for a missing ledger and 2 for a usage error.
    EXPECT_EQ(code, 3);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    QString expected = GetParam().expectedLineStart;
    expected.replace("%1", Paths().databaseFile());
    EXPECT_TRUE(lines.first().startsWith(expected)) << out.toStdString();
    EXPECT_EQ(FileBytes(Paths().databaseFile()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Problems, CheckFindsTest,
    ::testing::Values(
        CheckCase{"FlippedBytesOnThirdPage",
                  [] {
                      // XORs 8 bytes with 0xFF, starting at offset 2148 (2 * 1024 + 100), which
                      // lies in the third 1024-byte block of the file.
                      QByteArray b = FileBytes(Paths().databaseFile());
                      for (int i = 0; i < 8; ++i)
                          b[2 * 1024 + 100 + i] = char(b[2 * 1024 + 100 + i] ^ 0xFF);
                      WriteBytes(Paths().databaseFile(), b);
                  },
                  "Die Datenbank %1 ist beschädigt"},
        CheckCase{"WrongKind", [] { WriteBytes(Paths().databaseFile(), QByteArray(4096, 'x')); },
                  "Die Datenbank %1 ist beschädigt oder keine Datenbank dieses Programms"},
        CheckCase{"Empty", [] { WriteBytes(Paths().databaseFile(), {}); },
                  "Die Datenbank %1 ist leer (0 Bytes)."},
        CheckCase{"CounterBelowTheTable",
                  [] {
                      // Written past the start-up, which would set the counters right.
                      Connection c;
                      c.open(Paths().databaseFile(), DatabaseKey(), true);
                      c.exec("UPDATE NEWNUMBER SET LASTNUMBER=0 WHERE TABLENAME='LIEFERANT'");
                  },
                  "Der Nummernzähler für LIEFERANT steht auf 0, die höchste ID ist 1;"},
        CheckCase{"UnknownVersion",
                  [] {
                      Connection c;
                      c.open(Paths().databaseFile(), DatabaseKey(), true);
                      c.exec("UPDATE EINSTELLUNG SET DATABASEVERSION=4");
                  },
                  "Die Datenbankversion V4 wird von diesem Programm nicht unterstützt"}),
    [](const auto& info) { return std::string(info.param.name); });
