#include "cli/BackupCommands.h"

#include "app/Restore.h"
#include "app/Startup.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "cli/CliCommon.h"
#include "db/TDM.h"
#include "stock/FullLedgerCheck.h"

#include <QDir>

namespace tessarel::cli {

namespace {

// The one archive argument; false (usage printed) otherwise.
bool TakeArchive(const QStringList& args, QString& archive) {
    if (args.size() != 1 || args.first().startsWith("--")) {
        PrintErr(args.isEmpty() ? QString("Archivdatei fehlt.")
                                : "Unbekanntes Argument: " + args.value(args.size() > 1 ? 1 : 0));
        return false;
    }
    archive = QDir::cleanPath(QDir::current().absoluteFilePath(args.first()));
    return true;
}

QString MessageOf(const std::exception& e) {
    const auto* te = dynamic_cast<const TessarelError*>(&e);
    return ForTerminal(te ? te->message() : QString::fromLocal8Bit(e.what()));
}

} // namespace

int CmdBackup(QStringList args) {
    QString archive;
    if (!TakeArchive(args, archive))
        return 2;
    auto dm = StartLedger();
    if (!dm)
        return 1;
    try {
        // The lock stays held while the files are read, as in the window.
        dm->CloseConnectionsKeepLock();
        ZipProgress silent;
        if (!PackDataFolder(archive, silent)) {
            PrintErr("Im Datenordner wurden keine Dateien gefunden.");
            return 1;
        }
    } catch (const std::exception& e) {
        PrintErr(MessageOf(e));
        return 1;
    }
    PrintOut("OK\t" + archive);
    dm.reset();
    FinishFolders();
    return 0;
}

int CmdRestore(QStringList args) {
    const bool force = TakeFlag(args, "--force");
    QString archive;
    if (!TakeArchive(args, archive))
        return 2;
    // No start-up of the data module: the ledger being replaced may be the damaged one.
    if (!StartFolders())
        return 1;
    QStringList findings;
    try {
        const BackupArchiveInfo info = ReadBackupArchive(archive);
        if (!force) {
            PrintErr(ForTerminal(RestoreQuestion(info, Paths().dataDir)));
            PrintErr("Ohne --force wird nichts wiederhergestellt.");
            return 1;
        }
        TDM dm;
        dm.LockDataFolder();
        const RestoreResult result = RestoreDataFolder(archive);
        PrintOut("RESTORED\t" + archive + "\t" + QDir::toNativeSeparators(result.keptFolder));
        // The restored ledger is started and checked as check-ledger does; its findings
        // follow, and exit 3 says there were some.
        dm.DataModuleCreate();
        findings = FullLedgerCheck(dm.Connection);
        for (const QString& line : findings)
            PrintOut(line);
    } catch (const std::exception& e) {
        PrintErr(MessageOf(e));
        return 1;
    }
    FinishFolders();
    return findings.isEmpty() ? 0 : 3;
}

} // namespace tessarel::cli
