// Commands other than init never make a new ledger where the settings file names a folder
// without data.db; they refuse, naming the folder.

#include "base/AppPaths.h"
#include "base/SettingsFile.h"
#include "cli/DataCommands.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tessarel;
using tessarel::test::TempDataFolder;

TEST(CliMissingLedger, OnlyInitMakesTheLedgerInTheFolderNamed) {
    TempDataFolder folder;
    ASSERT_EQ(cli::CmdInit({}), 0);
    const QString moved = folder.root() + "/Lager Süd";
    WriteDefaultDir(Paths().settingsFile(), moved);

    testing::internal::CaptureStderr();
    EXPECT_EQ(cli::CmdInfo({}), 1);
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(err.contains(QString("Im Datenordner %1 wurde keine Datenbank gefunden.")
                                 .arg(QDir::toNativeSeparators(moved))))
        << err.toStdString();
    EXPECT_FALSE(QDir(moved).exists());

    EXPECT_EQ(cli::CmdInit({}), 0);
    EXPECT_TRUE(QFile::exists(moved + "/data.db"));
    EXPECT_EQ(cli::CmdInfo({}), 0);
}
