// tessarel-cli feem-import-issue and the fixed clock: what a script sees of an issue from
// a file, and the refusals that leave the ledger untouched.

#include "cli/FeemOutCommands.h"
#include "base/Clock.h"
#include "cli/CliClock.h"
#include "stock/StockLedger.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// The two unit codes differ only in their last digit. SetUp receives kA as a sack and kB as a
// reel.
const QString kA = QStringLiteral("DE0338000196207005326");
const QString kB = QStringLiteral("DE0338000196207005327");

class FeemOutCommandsTest : public StockLedgerTest {
protected:
    void SetUp() override {
        StockLedgerTest::SetUp();
        receive(kA, kSack);
        receive(kB, kReel);
    }
    // The QFile closes when the function returns, so the whole file is on disk before a command
    // reads it.
    QString file(const char* name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // output is reset on each call, so out holds only the lines of this run.
    int run(const QStringList& args) {
        output = {};
        return cli::RunFeemImportIssue(*dm, args, output);
    }
    QTemporaryDir dir;
    cli::FeemLines output;
};

TEST_F(FeemOutCommandsTest, IssuesAListInFileOrder) {
    // "Codes" is a header line. The first scanned line holds kB's code and the second holds kA's,
    // so issue 1 goes to kB and issue 2 to kA.
    const QString list = file("codes.txt", "Codes\n90DE0332508000196207005327240ABC1234567810L123\n"
                                           "90DE0332508000196207005326240ABC1234567810L123\n");
    const QStringList args{list, "--issuer", "1", "--recipient", "2"};
    EXPECT_EQ(0, run(args + QStringList{"--dry-run"}));
    EXPECT_EQ(0, count("AUSGANG"));
    EXPECT_TRUE(prompter.shown.empty()) << "a dry run reports no success";
    EXPECT_EQ(0, run(args));
    // The output starts with ISSUED and the count, then one tab-separated line per issue in file
    // order, carrying the issue ID, a second number, the unit code and two amounts with four
    // decimals.
    EXPECT_EQ((QStringList{"ISSUED\t2", "AUSGANG\t1\t2\t" + kB + "\t500.0000\t5.0000",
                           "AUSGANG\t2\t1\t" + kA + "\t25.0000\t20.0000"}),
              output.out);
    // The success message reaches the prompter as one text whose lines are separated by \r.
    EXPECT_EQ("Lagerausgänge hinzufügen\rLagerausgänge erfolgreich durchgeführt.\r\r2 \tArtikel",
              prompter.lastText());
}

TEST_F(FeemOutCommandsTest, RefusalsWriteNothing) {
    const QString list = file("codes.txt", "90DE0332508000196207005326240ABC1234567810L123\n");
    // Recipient 3's permit has expired, so the command exits 1 and the prompter shows the message
    // offering to edit the recipient.
    EXPECT_EQ(1, run({list, "--issuer", "1", "--recipient", "3"}));
    EXPECT_EQ("XML-Export\rDie Erlaubnis des Empfängers ist abgelaufen.\rÜberprüfen Sie die "
              "Daten des Empfängers.\r\rDirekt bearbeiten?",
              prompter.lastText());
    // A missing --recipient and the unknown option --tree are usage errors, exit 2.
    EXPECT_EQ(2, run({list, "--issuer", "1"}));
    EXPECT_EQ(2, run({list, "--issuer", "1", "--recipient", "2", "--tree"}));
    EXPECT_EQ(0, count("AUSGANG"));
    // A .csv list, and a short code that matches no stored unit, both end in a thrown
    // TessarelError rather than an exit code, and no issue is written either way.
    EXPECT_THROW(run({file("codes.csv", "x"), "--issuer", "1", "--recipient", "2"}), TessarelError);
    EXPECT_THROW(
        run({file("short.txt", "DE0338000196207009999\n"), "--issuer", "1", "--recipient", "2"}),
        TessarelError)
        << "a short code that is stored nowhere";
    EXPECT_EQ(0, count("AUSGANG"));
}

// A list typed from a printout names the units by their stored codes, which the scan rules
// cannot produce again from themselves: such a code is taken as it stands.
TEST_F(FeemOutCommandsTest, StoredCodesInAListAreTakenAsTheyStand) {
    // receive returns the ID of the unit stored under the short code, which shows up as the second
    // field of its issue line.
    const int shortCode = receive("3WZ4P");
    // The blanks around " 3WZ4P " are trimmed before the code is looked up.
    const QString list = file("codes.txt", " 3WZ4P \n" + kA.toUtf8() + "\n");
    EXPECT_EQ(0, run({list, "--issuer", "1", "--recipient", "2"}));
    EXPECT_EQ((QStringList{"ISSUED\t2",
                           QStringLiteral("AUSGANG\t1\t%1\t3WZ4P\t500.0000\t5.0000").arg(shortCode),
                           "AUSGANG\t2\t1\t" + kA + "\t25.0000\t20.0000"}),
              output.out);
}

TEST(CliClockTest, FixedOnlyForCommandsThatLeaveTheLedgerAlone) {
    QString error;
    EXPECT_FALSE(cli::SetFixedClock("feem-import-issue", "2025-03-04T10:15:02.123+01:00", error));
    EXPECT_EQ("--now ist für feem-import-issue nicht erlaubt: der Befehl schreibt in den "
              "Datenbestand, und dessen Zeitangaben müssen die echten sein.",
              error);
    EXPECT_FALSE(cli::SetFixedClock("restore", "2025-03-04T10:15:02.123+01:00", error));
    EXPECT_TRUE(error.endsWith("der Befehl legt den Datenbestand an oder ersetzt ihn."));
    // Every command that writes the ledger is refused under a fixed clock.
    for (const char* writer : {"add", "receive", "issue", "return", "book", "unbook",
                               "delete-receipts", "feem-import-receipt", "init"})
        EXPECT_FALSE(cli::FixedClockRefusal(writer).isEmpty()) << writer;
    // Every command that only reads the ledger has an empty refusal, so --now is allowed for it.
    for (const char* reader : {"export", "report", "backup", "list", "info", "check-ledger",
                               "feem-dump", "feem-export", "feem-pass-on", "templates"})
        EXPECT_TRUE(cli::FixedClockRefusal(reader).isEmpty()) << reader;
    // The German date form is rejected. The ISO form with milliseconds and offset is accepted, and
    // CurrentClock returns exactly that instant.
    EXPECT_FALSE(cli::SetFixedClock("feem-export", "04.03.2025", error));
    ASSERT_TRUE(cli::SetFixedClock("feem-export", "2025-03-04T10:15:02.123+01:00", error));
    EXPECT_EQ("2025-03-04T10:15:02.123+01:00", CurrentClock().now().toString(Qt::ISODateWithMs));
    // Clears the clock set by SetFixedClock before the test ends.
    SetClock(nullptr);
}

} // namespace

namespace {

class FeemExportCommandsTest : public FeemOutCommandsTest {
protected:
    // Sets KENNUNG for every storekeeper and recipient, and switches to the fixed clock, whose
    // date appears in the file name.
    void SetUp() override {
        FeemOutCommandsTest::SetUp();
        dm->Connection.exec("UPDATE LAGERVERWALTER SET KENNUNG='DE-SP-0815';"
                            "UPDATE EMPFAENGER SET KENNUNG='DE-BN-4711';");
        SetClock(&fixed);
    }
    int exportRun(const QStringList& args) {
        output = {};
        return cli::RunFeemExport(*dm, args, output);
    }
    // Qt::OffsetFromUTC with 3600 seconds is +01:00, matching the time the CLI clock test sets.
    FixedClock fixed{QDateTime(QDate(2025, 3, 4), QTime(10, 15, 2, 123), Qt::OffsetFromUTC, 3600)};
};

TEST_F(FeemExportCommandsTest, WritesTheOpenIssuesUnderTheProposedName) {
    const int a = issue(kA).rows.at(0).ausgangId;
    const int b = issue(kB).rows.at(0).ausgangId;
    const QString folder = dir.path() + "/out/";
    // A delivery note containing a newline is a usage error, exit 2; the same call with "LS-1"
    // succeeds.
    EXPECT_EQ(2, exportRun({"--delivery-note", "LS\n1", "--out", folder}));
    EXPECT_EQ(0, exportRun({"--delivery-note", "LS-1", "--out", folder}));
    // The file name is built from the storekeeper's KENNUNG, the clock's date and the delivery
    // note, followed by a part for the recipient.
    const QString path = folder + "DE-SP-0815_2025-03-04_LS-1_BAU_GMBH.xml";
    EXPECT_EQ(QStringList{"WRITTEN\t" + path}, output.out);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Both open issues go into the one file as two Item elements.
    EXPECT_EQ(2, bytes.count("<Item "));
    EXPECT_TRUE(bytes.contains("Hash=\"4c3e0c9903cdde6a57052624acbea355\""));

    // Once issue b is booked, exporting the IDs a and b is refused with exit 1, and the message
    // names b.
    dm->Connection.exec(QStringLiteral("UPDATE AUSGANG SET GEBUCHT=1 WHERE ID=%1").arg(b));
    EXPECT_EQ(1, exportRun({"--delivery-note", "LS-2", "--out", folder, "--ids",
                            QStringLiteral("%1,%2").arg(a).arg(b)}));
    EXPECT_EQ(QStringLiteral("Ausgabe nicht möglich\rDer Lagerausgang %1 ist gebucht.").arg(b),
              prompter.lastText());
    // With recipient 2's KENNUNG empty, the export exits 1, offers to edit, and writes no LS-2
    // file.
    dm->Connection.exec("UPDATE EMPFAENGER SET KENNUNG='' WHERE ID=2;");
    EXPECT_EQ(1, exportRun({"--delivery-note", "LS-2", "--out", folder}));
    EXPECT_TRUE(prompter.lastText().endsWith("Direkt bearbeiten?"));
    EXPECT_FALSE(QFile::exists(folder + "DE-SP-0815_2025-03-04_LS-2_BAU_GMBH.xml"));
}

TEST_F(FeemExportCommandsTest, PassesADeliveryFileOnWithoutIssuing) {
    output = {};
    const QString in = TESSAREL_FIXTURES "/feem/pass-on-in.xml";
    // Passing a file on writes a delivery file under the usual name but creates no AUSGANG rows.
    EXPECT_EQ(0, cli::RunFeemPassOn(*dm,
                                    {in, "--issuer", "1", "--recipient", "2", "--delivery-note",
                                     "LS-3", "--out", dir.path() + "/"},
                                    output));
    EXPECT_EQ(QStringList{"WRITTEN\t" + dir.path() + "/DE-SP-0815_2025-03-04_LS-3_BAU_GMBH.xml"},
              output.out);
    EXPECT_EQ(0, count("AUSGANG"));
    output = {};
    // Recipient 3's permit ends the day before the fixed clock's date, so pass-on exits 1 and
    // x.xml is never created.
    dm->Connection.exec("UPDATE EMPFAENGER SET ERLAUBNIS_GUELTIG_BIS='2025-03-03' WHERE ID=3;");
    EXPECT_EQ(1, cli::RunFeemPassOn(*dm,
                                    {in, "--issuer", "1", "--recipient", "3", "--delivery-note",
                                     "LS-3", "--out", dir.path() + "/x.xml"},
                                    output));
    EXPECT_FALSE(QFile::exists(dir.path() + "/x.xml")) << "expired permit: nothing written";
}

} // namespace
