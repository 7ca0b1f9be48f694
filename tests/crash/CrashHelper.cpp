// The process that tests_crash kills: it writes through the real core and tells on stdout
// how far it got, one line at a time, so that the test knows what must have survived.
//
//   crash_helper ledger
//       opens the data module, prints "ready", then commits transactions forever, each of
//       one package and three units, printing "committed N" after each commit.
//   crash_helper scanlog LOG [KILLPOINT]
//       cleans LOG (block size 1000, at most four blocks merged at once), then "done".
//       KILLPOINT "before-rename-K" / "after-rename-K" ends the process with SIGKILL around
//       the cleaner's K-th rename.
//   crash_helper backup ARCHIVE
//       opens the data module and backs the data folder up into ARCHIVE, then "done".
//
// The data folder is the one the environment (XDG_DATA_HOME) leads to.

#include "app/Backup.h"
#include "app/ScanLogCleaner.h"
#include "app/Startup.h"
#include "base/Error.h"
#include "crash/CrashLedger.h"
#include "db/Connection.h"
#include "db/TDM.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace tessarel;

namespace {

void Say(const QByteArray& line) {
    // One write per line: a kill never leaves half a line that could be misread.
    const QByteArray out = line + '\n';
    if (::write(STDOUT_FILENO, out.constData(), size_t(out.size())) != out.size())
        ::_exit(3);
}

[[noreturn]] void KillSelf() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(4); // not reached
}

int RunLedger() {
    TDM dm;
    dm.DataModuleCreate();
    Say("ready");
    for (int n = test::LastCrashTransaction(dm.Connection) + 1;; ++n) {
        Transaction t(dm.Connection);
        test::WriteCrashTransaction(dm, n);
        t.commit();
        Say("committed " + QByteArray::number(n));
    }
}

int RunScanLog(const QString& log, const QString& killPoint) {
    int renames = 0;
    ScanLogCleanOptions options;
    options.mergeFanIn = 4;
    options.rename = [&](const QString& from, const QString& to, QString& error) {
        ++renames;
        if (killPoint == QString("before-rename-%1").arg(renames))
            KillSelf();
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        if (killPoint == QString("after-rename-%1").arg(renames))
            KillSelf();
        return true;
    };
    const ScanLogCleanResult r = CleanScanLogFile(log, 1000, options);
    if (!r.success) {
        fprintf(stderr, "%s\n", qPrintable(r.message));
        return 1;
    }
    Say("done");
    return 0;
}

int RunBackup(const QString& archive) {
    TDM dm;
    dm.DataModuleCreate();
    Say("ready");
    ZipProgress progress;
    const bool complete = BackupDataFolder(
        archive, progress,
        {[&] { dm.CloseConnectionsKeepLock(); }, [&] { dm.OpenConnections(); }, [] {}, {}});
    if (!complete)
        return 1;
    Say("done");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    SetProcessFormats();
    if (!InitFolders()) {
        fprintf(stderr, "folder set-up failed\n");
        return 2;
    }
    try {
        if (args.value(0) == "ledger")
            return RunLedger();
        if (args.value(0) == "scanlog" && args.size() >= 2)
            return RunScanLog(args[1], args.value(2));
        if (args.value(0) == "backup" && args.size() == 2)
            return RunBackup(args[1]);
    } catch (const TessarelError& e) {
        fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    fprintf(stderr, "usage: crash_helper ledger | scanlog LOG [KILLPOINT] | backup ARCHIVE\n");
    return 2;
}
