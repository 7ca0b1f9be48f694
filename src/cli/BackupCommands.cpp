#include "cli/BackupCommands.h"

#include "app/Backup.h"
#include "app/Restore.h"
#include "app/Startup.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "cli/CliCommon.h"
#include "cli/CliLogin.h"
#include "db/Connection.h"
#include "db/DataFolderLock.h"
#include "db/TDM.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <iostream>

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

// The login settings of a ledger another program has open, read without writing anything.
ProgramSettings ReadLoginSettings() {
    Connection reader;
    reader.openReadOnly(Paths().dataDir + "/data.db", DatabaseKey());
    Statement s(reader, "SELECT LOGIN, LOGINUSER, LOGINPASSWORD FROM EINSTELLUNG");
    ProgramSettings settings;
    if (s.step()) {
        settings.login = int(s.int64(0));
        settings.loginUser = s.text(1);
        settings.loginPassword = s.text(2);
    }
    return settings;
}

// Packs the archive through pack, silently, and says how it went: "OK" and the archive, or
// why not.
int PackAndReport(const QString& archive, const std::function<bool(ZipProgress&)>& pack) {
    try {
        ZipProgress silent;
        if (!pack(silent)) {
            PrintErr("Im Datenordner wurden keine Dateien gefunden.");
            return 1;
        }
    } catch (const std::exception& e) {
        PrintErr(MessageOf(e));
        return 1;
    }
    PrintOut("OK\t" + archive);
    return 0;
}

// The backup while the desktop program has the ledger open: no start-up and no lock, the
// databases are copied inside read transactions.
int BackupOpenLedger(const QString& archive) {
    QStringList userArgs;
    if (!CliUser().isEmpty())
        userArgs << "--user" << CliUser();
    try {
        if (!CliLogin(ReadLoginSettings(), userArgs, std::cin))
            return 1;
    } catch (const std::exception& e) {
        PrintErr(MessageOf(e));
        return 1;
    }
    return PackAndReport(archive, [&](ZipProgress& p) { return PackOpenDataFolder(archive, p); });
}

} // namespace

int CmdBackup(QStringList args) {
    QString archive;
    if (!TakeArchive(args, archive))
        return 2;
    if (!StartFolders())
        return 1;
    // A folder (an existing one, or a path ending in "/") gets the archive under the name
    // the program proposes, with date and time: what a nightly backup needs.
    if (args.first().endsWith('/') || QFileInfo(archive).isDir())
        archive = QDir(archive).filePath(ProposedBackupName());
    try {
        DataFolderLock probe(Paths().dataDir);
        if (!probe.tryAcquire())
            return BackupOpenLedger(archive);
    } catch (const std::exception& e) {
        PrintErr(MessageOf(e));
        return 1;
    }
    auto dm = StartLedger();
    if (!dm)
        return 1;
    const int rc = PackAndReport(archive, [&](ZipProgress& p) {
        // The lock stays held while the files are read, as in the window.
        dm->CloseConnectionsKeepLock();
        return PackDataFolder(archive, p);
    });
    if (rc != 0)
        return rc;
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
    } catch (const std::exception& e) {
        PrintErr(MessageOf(e));
        return 1;
    }
    FinishFolders();
    return 0;
}

} // namespace tessarel::cli
