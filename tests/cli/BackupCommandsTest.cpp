// tessarel-cli backup / restore: exit codes, the question that needs --force, and the lock.

#include "cli/BackupCommands.h"
#include "base/AppPaths.h"
#include "cli/DataCommands.h"
#include "cli/LedgerCommands.h"
#include "db/Connection.h"
#include "db/TDM.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tessarel;

namespace {

// Folders beside the data folder that carry its name (restore leftovers, kept folders).
QStringList Beside() {
    const QString dataDir = QDir::cleanPath(Paths().dataDir);
    const QString name = QFileInfo(dataDir).fileName();
    QStringList names = QDir(QFileInfo(dataDir).absolutePath())
                            .entryList({name + "-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    return names;
}

TEST(CliBackupRestore, UsageErrors) {
    test::TempDataFolder folder;
    EXPECT_EQ(cli::CmdBackup({}), 2);
    EXPECT_EQ(cli::CmdBackup({"a.zip", "b.zip"}), 2);
    EXPECT_EQ(cli::CmdRestore({"--bogus"}), 2);
    EXPECT_EQ(cli::CmdRestore({"--force"}), 2);
}

TEST(CliBackupRestore, BackupAlwaysRestoreWithForceOnlyWhileNothingHoldsTheLedger) {
    test::TempDataFolder folder;
    QTemporaryDir out;
    const QString archive = out.path() + "/Sicherung.zip";
    ASSERT_EQ(cli::CmdInit({}), 0);
    ASSERT_EQ(cli::CmdBackup({archive}), 0);
    ASSERT_TRUE(QFile::exists(archive));

    EXPECT_EQ(cli::CmdRestore({archive}), 1) << "without --force only the question is printed";
    EXPECT_EQ(Beside(), QStringList());

    {
        TDM running; // the desktop program
        running.DataModuleCreate();
        EXPECT_EQ(cli::CmdRestore({archive, "--force"}), 1);
        EXPECT_EQ(Beside(), QStringList());
        EXPECT_EQ(cli::CmdBackup({out.path() + "/Zweite.zip"}), 0) << "beside the program";
        EXPECT_TRUE(QFile::exists(out.path() + "/Zweite.zip"));
        EXPECT_TRUE(QFile::exists(Paths().dataDir + "/data.db.lock")) << "still the program's";
    }

    EXPECT_EQ(cli::CmdRestore({archive, "--force"}), 0);
    const QStringList beside = Beside();
    ASSERT_EQ(beside.size(), 1);
    EXPECT_TRUE(beside.first().contains("-vor-Wiederherstellung-")) << beside.first().toStdString();
    EXPECT_FALSE(QFile::exists(Paths().dataDir + "/data.db.lock")) << "released at the end";
    EXPECT_EQ(cli::CmdInit({}), 0) << "the restored ledger starts";
}

// The nightly backup while a storekeeper left the program open and it keeps writing: each
// archive is one committed state of the ledger, which restores and passes both checks.
TEST(CliBackupRestore, BackupBesideTheOpenProgramWhileItWrites) {
    test::TempDataFolder folder;
    QTemporaryDir out;
    ASSERT_EQ(cli::CmdInit({}), 0);
    QStringList archives;
    {
        TDM running;
        running.DataModuleCreate();
        std::atomic<bool> stop{false};
        std::atomic<int> commits{0};
        std::atomic<int> refused{0};
        std::thread writer([&] {
            Connection c;
            c.open(Paths().dataDir + "/data.db", DatabaseKey(), true);
            for (int n = 1; !stop; ++n) {
                // Texts of changing length move rows between pages on every commit. A write
                // that meets the backup waits within the busy timeout; it is never refused.
                try {
                    c.exec(QStringLiteral("UPDATE EINSTELLUNG SET FOOTER_RIGHT='%1';")
                               .arg(QString(n % 3000, QChar('x'))));
                    ++commits;
                } catch (const std::exception&) {
                    ++refused;
                }
                // A storekeeper's program commits a few hundred times a second at most; a loop
                // without pause would starve every reader, SQLite's locks are not fair.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // Stops the writer however the checks below end, an ASSERT included.
        const auto joinWriter = qScopeGuard([&] {
            stop = true;
            if (writer.joinable())
                writer.join();
        });
        for (int i = 0; i < 3; ++i) {
            const QString folderArg = out.path() + QStringLiteral("/nacht%1/").arg(i);
            ASSERT_TRUE(QDir().mkpath(folderArg));
            EXPECT_EQ(cli::CmdBackup({folderArg}), 0);
            // Only the archive, under the proposed name; the copies it was packed from are gone.
            const QStringList made =
                QDir(folderArg).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
            EXPECT_TRUE(made.first().startsWith("Backup_")) << made.first().toStdString();
            archives << folderArg + made.first();
        }
        stop = true;
        writer.join();
        EXPECT_GT(commits.load(), 0);
        EXPECT_EQ(refused.load(), 0);
    }
    for (const QString& archive : archives) {
        ASSERT_EQ(cli::CmdRestore({archive, "--force"}), 0) << archive.toStdString();
        EXPECT_EQ(cli::CmdCheck({}), 0);
        EXPECT_EQ(cli::CmdCheckLedger({}), 0);
    }
}

} // namespace
