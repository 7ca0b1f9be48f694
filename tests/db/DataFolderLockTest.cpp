// The data-folder lock: the text names what really stands in the way (another live user,
// another computer, or a folder that cannot be written), and nothing else in the process
// (a stray open and close of data.db) lets a second process in.

#include "db/DataFolderLock.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "db/TDM.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Compared as a whole against error messages, so any change to the text must be made here too.
const QString kLocked = "Tessarel\r\rDatenbank wird von einem anderen Benutzer bearbeitet.";

// Copies the current paths, points them at dir, recomputes the file paths that hang off the data
// folder and installs the result, so later Paths() calls use the new folder.
void UseDataDir(const QString& dir) {
    AppPaths p = Paths();
    p.dataDir = dir;
    p.deriveFromDataDir();
    SetPaths(p);
}

// Starts a data module and returns its TessarelError message, or an empty string when the start
// succeeded; the module is destroyed on return either way.
QString StartError() {
    TDM dm;
    try {
        dm.DataModuleCreate();
    } catch (const TessarelError& e) {
        return e.message();
    }
    return {};
}

// What a second process gets when it tries the folder now: 0 it got the lock, 1 the text
// of another user, 2 any other text.
int SecondProcessTries(const QString& dataDir) {
    // A forked child is a separate process, so the lock sees a genuine second user of the folder.
    const pid_t child = fork();
    if (child == 0) {
        int code = 0;
        try {
            DataFolderLock lock(dataDir);
            lock.acquire();
        } catch (const TessarelError& e) {
            // 1 only for the exact text of another user; any other message is 2.
            code = e.message() == kLocked ? 1 : 2;
        }
        // _exit ends the child without running destructors or exit handlers copied from the
        // parent.
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // -1 when the child did not exit normally, e.g. it was killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    // On failure the ASSERT only returns from this helper; the test goes on and fails later.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class DataFolderLockTest : public ::testing::Test {
protected:
    TempDataFolder folder;
    ScriptedPrompter prompter;
};

TEST_F(DataFolderLockTest, FolderThatCannotBeCreatedIsNamedWithTheReason) {
    // A regular file named Datei makes Datei/Daten impossible to create, so the message must end
    // with the system's text for ENOTDIR.
    WriteFile(folder.root() + "/Datei", "kein Ordner");
    const QString dir = folder.root() + "/Datei/Daten";
    UseDataDir(dir);
    EXPECT_EQ(StartError(), "Tessarel\r\rDer Datenordner " + QDir::toNativeSeparators(dir) +
                                " kann nicht angelegt oder beschrieben werden: " +
                                QString::fromLocal8Bit(strerror(ENOTDIR)));
}

TEST_F(DataFolderLockTest, FolderThatCannotBeWrittenIsNamed) {
    // Root may write anywhere it has permissions for, but not into sysfs.
    QString dir = folder.root() + "/schreibgeschuetzt";
    // A folder without write permission does not stop root, so root uses /sys/kernel instead and
    // skips when that is missing.
    if (geteuid() == 0) {
        if (!QFileInfo(QStringLiteral("/sys/kernel")).isDir())
            GTEST_SKIP() << "no folder here that root cannot write to";
        dir = "/sys/kernel";
    } else {
        QDir().mkpath(dir);
        // Owner may read and enter the folder but not write to it.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    }
    UseDataDir(dir);
    const QString error = StartError();
    EXPECT_TRUE(error.startsWith("Tessarel\r\rDer Datenordner " + QDir::toNativeSeparators(dir) +
                                 " kann nicht angelegt oder beschrieben werden: "))
        << error.toStdString();
    EXPECT_FALSE(error.endsWith(": ")) << "the system's reason follows";
}

TEST_F(DataFolderLockTest, LiveSecondProcessIsAnotherUser) {
    // Held by pointer so the data module can be destroyed in the middle of the test.
    auto dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
    EXPECT_EQ(SecondProcessTries(Paths().dataDir), 1);
    // A second data module in the same process is refused with the same text as another process.
    EXPECT_EQ(StartError(), kLocked) << "a second data module of the same process";
    dm.reset();
    // Once the first data module is gone, the child process gets the lock.
    EXPECT_EQ(SecondProcessTries(Paths().dataDir), 0);
}

TEST_F(DataFolderLockTest, StrayOpenAndCloseOfTheDatabaseKeepsTheLock) {
    TDM dm;
    dm.DataModuleCreate();
    {
        // Three stray opens of data.db follow, through QFile, bare sqlite3 and a Connection, each
        // closed at the end of its block; none may release the data folder lock.
        QFile f(Paths().databaseFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.read(100);
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Paths().databaseFile().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_close(db);
    }
    {
        Connection second;
        second.open(Paths().databaseFile(), DatabaseKey(), true);
    }
    EXPECT_EQ(SecondProcessTries(Paths().dataDir), 1);
}

TEST_F(DataFolderLockTest, LockOfAnotherComputerNamesTheFileAndTheComputer) {
    const QString lockFile = Paths().dataDir + "/data.db.lock";
    // A lock file holding a process id, the program name and a host name that is not this
    // computer.
    WriteFile(lockFile, "4711\ntessarel\nLAGER-PC-2\n");
    EXPECT_EQ(StartError(), kLocked + "\r\rDie Sperrdatei " + QDir::toNativeSeparators(lockFile) +
                                " wurde vom Computer LAGER-PC-2 angelegt. Läuft das Programm dort "
                                "nicht mehr, kann die Sperrdatei gelöscht werden.");
    // The message points to the file, but the start must not delete it.
    EXPECT_TRUE(QFile::exists(lockFile)) << "another computer's lock is never taken over";
}

TEST_F(DataFolderLockTest, LockOfADeadProcessOnThisComputerIsTakenOver) {
    // The child exits at once and is reaped, so its id names no running process on this computer.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0); // its id now belongs to no process
    WriteFile(Paths().dataDir + "/data.db.lock",
              QString("%1\n%2\n%3\n")
                  .arg(child)
                  .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                  .toUtf8());
    // An empty message means the start took over the stale lock and succeeded.
    EXPECT_EQ(StartError(), "");
}

TEST_F(DataFolderLockTest, EmptyLockFileOfAProcessKilledWhileLockingIsTakenOver) {
    // Killed between creating the file and writing its id: the file names nobody.
    WriteFile(Paths().dataDir + "/data.db.lock", "");
    EXPECT_EQ(StartError(), "");
}

TEST_F(DataFolderLockTest, LockCanStayWhileTheConnectionsAreClosed) {
    TDM dm;
    dm.DataModuleCreate();
    // Closes both connections but keeps holding the data folder, so a second process is still
    // refused.
    dm.CloseConnectionsKeepLock();
    EXPECT_FALSE(dm.connected());
    EXPECT_EQ(SecondProcessTries(Paths().dataDir), 1);
    dm.OpenConnections();
    EXPECT_TRUE(dm.connected());
    // CloseConnections releases the lock too, so the second process now gets it.
    dm.CloseConnections();
    EXPECT_EQ(SecondProcessTries(Paths().dataDir), 0);
}
