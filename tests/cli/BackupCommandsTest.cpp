// tessarel-cli backup / restore: exit codes, the question that needs --force, and the lock.

#include "cli/BackupCommands.h"
#include "base/AppPaths.h"
#include "cli/DataCommands.h"
#include "db/TDM.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST(CliBackupRestore, BackupThenRestoreWithForceOnlyWhileNothingHoldsTheLedger) {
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
        EXPECT_EQ(cli::CmdBackup({out.path() + "/Zweite.zip"}), 1);
        EXPECT_EQ(Beside(), QStringList());
        EXPECT_FALSE(QFile::exists(out.path() + "/Zweite.zip"));
    }

    EXPECT_EQ(cli::CmdRestore({archive, "--force"}), 0);
    const QStringList beside = Beside();
    ASSERT_EQ(beside.size(), 1);
    EXPECT_TRUE(beside.first().contains("-vor-Wiederherstellung-")) << beside.first().toStdString();
    EXPECT_FALSE(QFile::exists(Paths().dataDir + "/data.db.lock")) << "released at the end";
    EXPECT_EQ(cli::CmdInit({}), 0) << "the restored ledger starts";
}

} // namespace
