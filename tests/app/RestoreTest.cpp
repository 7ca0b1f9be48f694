/*
 * These tests restore the data folder from a backup archive. BackupDataFolder and
 * RestoreWithConnections get hooks that close and reopen the data module's connections, and their
 * messages are captured by a scripted prompter. A successful restore puts the backup in place,
 * keeps the former folder beside it without a lock, and reports the restored ledger's check.
 * Damaged or unwritable archives must be refused: the folder's files and data.db stay as they
 * were, the connection is reopened, and an error box names the reason.
 */
#include "app/Restore.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/SafeFile.h"
#include "stock/FullLedgerCheck.h"
#include "support/DataModuleFixture.h"
#include "support/ZipArchives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

using namespace tessarel;
using tessarel::test::FilesBelow;
using tessarel::test::MakeArchive;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Parent folders are created first. If the open fails, ASSERT_TRUE returns only from this helper,
// not from the test.
void WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Same generator as a fixed-seed pseudo-random source, giving barely compressible bytes.
QByteArray Noise(int size) {
    QByteArray bytes(size, '\0');
    quint32 x = 4711;
    for (char& c : bytes)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    return bytes;
}

class RestoreTest : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // cleanPath drops a trailing separator, so fileName and absolutePath give the folder's own
        // name and its parent.
        dataDir = QDir::cleanPath(Paths().dataDir);
    }

    // The marker is written to FOOTER_RIGHT of every EINSTELLUNG row, which tells which database
    // is currently in place.
    void setMarker(const QString& text) {
        Statement st(dm->Connection, "UPDATE EINSTELLUNG SET FOOTER_RIGHT=?1");
        st.bind(1, text).exec();
    }
    QString marker() {
        Statement st(dm->Connection, "SELECT FOOTER_RIGHT FROM EINSTELLUNG");
        // Without a row the marker is an empty string.
        return st.step() ? st.text(0) : QString();
    }
    BackupConnections hooks() {
        // The first two lambdas close the connections while keeping the lock and recreate the data
        // module. The third counts calls in lost, which the first test expects to stay zero. The
        // last member is left empty.
        return {[this] { dm->CloseConnectionsKeepLock(); },
                [this] { dm->DataModuleCreate(); },
                [this] { ++lost; },
                {}};
    }
    QString backup() {
        const QString archive = out.path() + "/Sicherung.zip";
        ZipProgress progress;
        // The backup's own prompts are cleared, so later checks see only what the restore showed.
        EXPECT_TRUE(BackupDataFolder(archive, progress, hooks()));
        prompter.shown.clear();
        return archive;
    }
    // The data folder and every folder beside it that carries its name.
    QStringList foldersOfTheLedger() const {
        // Example: for a data folder named Daten, the pattern Daten* lists the folder itself and
        // any kept former folder beside it, in name order.
        const QString name = QFileInfo(dataDir).fileName();
        return QDir(QFileInfo(dataDir).absolutePath())
            .entryList({name + "*"}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString dataDir;
    QTemporaryDir out;
    int lost = 0;
};

TEST_F(RestoreTest, PutsTheBackupBackAndKeepsTheFormerFolderLocked) {
    // The marker and an extra report file make the two states tell apart: afterwards the marker
    // must come from the backup, and the new file must exist only in the kept folder.
    setMarker("gesichert");
    const QString archive = backup();
    setMarker("später");
    WriteFile(Paths().reportsDir + "/später.txt", "neu");

    ZipProgress progress;
    EXPECT_TRUE(RestoreWithConnections(archive, progress, hooks()));

    EXPECT_EQ(marker(), "gesichert");
    EXPECT_FALSE(QFile::exists(Paths().reportsDir + "/später.txt"));
    // The former folder is expected under a fixed name: the data folder's path with a suffix
    // ending in a timestamp.
    const QString kept = dataDir + "-vor-Wiederherstellung-20261213-100000";
    EXPECT_EQ(foldersOfTheLedger(),
              QStringList({QFileInfo(dataDir).fileName(), QFileInfo(kept).fileName()}));
    EXPECT_EQ(ReadAll(kept + "/Reports/später.txt"), QByteArray("neu"));
    EXPECT_FALSE(QFile::exists(kept + "/" + kLockFileName));
    EXPECT_TRUE(QFile::exists(dataDir + "/" + kLockFileName));
    // A second data module must fail to open because the restored folder holds the lock.
    TDM second;
    EXPECT_THROW(second.OpenConnections(), TessarelError) << "the restored folder is locked";

    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Information");
    EXPECT_TRUE(prompter.shown[0].body.startsWith(
        "Die Datensicherung vom 13.12.2026 10:00 wurde wiederhergestellt."))
        << prompter.shown[0].body.toStdString();
    EXPECT_EQ(lost, 0);
}

// The restored ledger is checked as check-ledger checks it, and the message says the result:
// a backup from before the journal gets its opening entries and checks out; a backup of a
// ledger changed with another tool names the change.
TEST_F(RestoreTest, TheRestoredLedgerIsCheckedAndTheMessageSaysHow) {
    // This supplier row gives the second case a row to change behind the journal's back.
    dm->Connection.exec("INSERT INTO LIEFERANT (ID, NAME) VALUES (1, 'Werk')");
    struct Case {
        const char* change;
        QString result;
    } cases[] = {{"DROP TABLE JOURNAL", "Prüfung des Lagerbuchs: ohne Befund."},
                 {"UPDATE LIEFERANT SET NAME='Fremd'",
                  "Prüfung des Lagerbuchs: 1 Befund (tessarel-cli check-ledger nennt alle):\r"
                  "JOURNAL 1 LIEFERANT: Zeile weicht vom Journal ab (letzter Eintrag 1)"}};
    for (const Case& c : cases) {
        {
            // A separate connection changes the database file directly. Its scope ends before the
            // backup is taken.
            Connection tool; // another SQLite tool on the file
            tool.open(Paths().databaseFile(), DatabaseKey(), false);
            tool.exec(c.change);
        }
        const QString archive = backup();
        BackupConnections connections = hooks();
        // With this hook the restore checks the reopened ledger. The summary follows the message
        // after a blank line, written as "\r\r".
        connections.checkLedger = [this] {
            return LedgerCheckSummary(FullLedgerCheck(dm->Connection));
        };
        ZipProgress progress;
        ASSERT_TRUE(RestoreWithConnections(archive, progress, connections));
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_TRUE(prompter.shown[0].body.endsWith("\r\r" + c.result))
            << prompter.shown[0].body.toStdString();
        prompter.shown.clear();
        QFile::remove(archive);
    }
}

TEST_F(RestoreTest, QuestionNamesTheBackupsDate) {
    // ReadBackupArchive reads when the archive was made, and RestoreQuestion must name that time.
    const BackupArchiveInfo info = ReadBackupArchive(backup());
    EXPECT_EQ(info.created, QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    EXPECT_TRUE(RestoreQuestion(info, dataDir).contains("Die Datensicherung vom 13.12.2026 10:00"));
}

TEST_F(RestoreTest, CancelChangesNothing) {
    const QString archive = backup();
    setMarker("jetzt");
    // Progress reports cancellation at its first query, so the restore stops, returns false and
    // shows nothing.
    struct CancelAtOnce : ZipProgress {
        bool cancelled() override { return true; }
    } progress;
    EXPECT_FALSE(RestoreWithConnections(archive, progress, hooks()));
    EXPECT_EQ(marker(), "jetzt");
    EXPECT_EQ(foldersOfTheLedger(), QStringList{QFileInfo(dataDir).fileName()});
    EXPECT_TRUE(prompter.shown.empty());
}

// ---- archives that must not replace the ledger -----------------------------------------

enum class Damage { NoDatabase, OutsideFolder, NotADatabase, FlippedPage, BrokenEntry, DiskFull };

struct RefusalCase {
    const char* name;
    Damage damage;
    const char* says; // part of the error box
};

// The test name and failure output show the case name instead of the struct's bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RestoreRefusal : public RestoreTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // Faults are cleared even when an ASSERT ends the test early, so an injected fault cannot
    // reach later tests.
    void TearDown() override {
        ClearFileFaults();
        RestoreTest::TearDown();
    }
};

TEST_P(RestoreRefusal, LedgerStaysAsItWas) {
    QString archive = out.path() + "/Fremd.zip";
    const QByteArray database = ReadAll(Paths().databaseFile());
    switch (GetParam().damage) {
    case Damage::NoDatabase:
        MakeArchive(archive, {{"Reports/a.txt", "x"}});
        break;
    case Damage::OutsideFolder:
        // The second entry's path leads above the folder the archive is unpacked into.
        MakeArchive(archive, {{"data.db", database}, {"../boese.txt", "x"}});
        break;
    case Damage::NotADatabase:
        MakeArchive(archive, {{"data.db", "Dies ist keine Datenbank."}});
        break;
    case Damage::FlippedPage: {
        // Eight bytes at offset 8292 (2 × 4096 + 100) are inverted, inside the third 4096-byte
        // stretch of the database. The ASSERT checks that the file is longer than 12288 bytes.
        QByteArray flipped = database;
        ASSERT_GT(flipped.size(), 3 * 4096);
        for (int i = 0; i < 8; ++i)
            flipped[2 * 4096 + 100 + i] = char(flipped[2 * 4096 + 100 + i] ^ 0xFF);
        MakeArchive(archive, {{"data.db", flipped}});
        break;
    }
    case Damage::BrokenEntry: {
        // 200000 noise bytes keep the entry large in the archive, so an offset 100000 bytes before
        // the end falls inside its data.
        MakeArchive(archive, {{"data.db", database}, {"Prints/Lager/a.pdf", Noise(200000)}});
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() - 100000); // inside the noise, well before the directory
        f.write("XXXX");
        break;
    }
    case Damage::DiskFull:
        archive = backup();
        // A real backup is used, and the restore's first sync fails as if the disk were full.
        InjectFileFault(FileOp::Sync, 1, ENOSPC);
        break;
    }
    setMarker("jetzt");
    // The connections are closed before the snapshot, so the files are final. That is why
    // watching.close does nothing.
    dm->CloseConnectionsKeepLock();
    const QStringList before = FilesBelow(dataDir);
    const QByteArray databaseBefore = ReadAll(Paths().databaseFile());

    // The folder as the restore left it, before the start-up of the reopening runs.
    QStringList after;
    QByteArray databaseAfter;
    BackupConnections watching = hooks();
    watching.close = [] {}; // closed above
    // The snapshot is taken before DataModuleCreate, whose start-up may write to the folder.
    watching.reopen = [&] {
        after = FilesBelow(dataDir);
        databaseAfter = ReadAll(Paths().databaseFile());
        dm->DataModuleCreate();
    };
    ZipProgress progress;
    EXPECT_FALSE(RestoreWithConnections(archive, progress, watching));
    // Faults are cleared right away, so the file operations during the checks run without the
    // injected fault.
    ClearFileFaults();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    EXPECT_TRUE(prompter.lastText().contains(QString::fromUtf8(GetParam().says)))
        << prompter.lastText().toStdString();
    EXPECT_TRUE(dm->connected());
    EXPECT_EQ(marker(), "jetzt");
    EXPECT_EQ(foldersOfTheLedger(), QStringList{QFileInfo(dataDir).fileName()});
    EXPECT_EQ(after, before);
    // A plain comparison keeps a mismatch from printing both databases in full.
    EXPECT_TRUE(databaseAfter == databaseBefore) << "data.db was written to";
}

INSTANTIATE_TEST_SUITE_P(
    Archives, RestoreRefusal,
    ::testing::Values(
        RefusalCase{"NoDatabase", Damage::NoDatabase, "keine Datenbank data.db"},
        RefusalCase{"OutsideFolder", Damage::OutsideFolder, "Unzulässiger Pfad"},
        RefusalCase{"NotADatabase", Damage::NotADatabase, "kann nicht geöffnet werden"},
        RefusalCase{"FlippedPage", Damage::FlippedPage, "data.db der Datensicherung"},
        RefusalCase{"BrokenEntry", Damage::BrokenEntry, "ist beschädigt"},
        RefusalCase{"DiskFullWhileSyncing", Damage::DiskFull, "Der Datenträger ist voll."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
