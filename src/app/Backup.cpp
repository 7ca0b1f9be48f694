#include "app/Backup.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/FileTools.h"
#include "base/MessageDialog.h"
#include "base/SettingsFile.h"
#include "db/Connection.h"
#include "db/TDM.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tessarel {

namespace {

QString backupDir;

} // namespace

QString BackupDir() {
    return backupDir.isEmpty() ? Paths().commonDocumentsDir : backupDir;
}

void SetBackupDir(const QString& dir) {
    backupDir = dir;
}

QString ProposedBackupName() {
    return QString("Backup_%1_%2.zip")
        .arg(Paths().appTitle, CurrentClock().now().toString("yyyyMMdd-hhmmss"));
}

bool ReopenAfter(const BackupConnections& connections, const QString& action) {
    if (!connections.reopen)
        return true;
    try {
        connections.reopen();
        return true;
    } catch (const std::exception& e) {
        const auto* te = dynamic_cast<const TessarelError*>(&e);
        QString detail = te ? te->message() : QString::fromLocal8Bit(e.what());
        detail.replace("\r\r", "\r");
        ShowErrorMessage(QString("Die Datenbank konnte nach %1 nicht wieder geöffnet werden.\r\r"
                                 "Das Programm muss neu gestartet werden und wird jetzt "
                                 "beendet.\r%2")
                             .arg(action, detail));
    }
    if (connections.lost)
        connections.lost();
    return false;
}

namespace {

// The files of the data folder to pack into target, without those in skipped. The lock
// belongs to this run, not to the ledger; an earlier archive of the chosen name inside the
// data folder is not packed into its own successor.
QStringList DataFolderFiles(const QString& target, const QStringList& skipped = {}) {
    const QString dataDir = Paths().dataDir;
    QStringList files;
    FindFiles(dataDir, "*.*", true, {}, files);
    const QString lockPath = QFileInfo(dataDir + "/" + kLockFileName).absoluteFilePath();
    const QString targetPath = QFileInfo(target).absoluteFilePath();
    files.removeIf([&](const QString& f) {
        const QString path = QFileInfo(f).absoluteFilePath();
        return path == targetPath || path == lockPath || skipped.contains(path);
    });
    return files;
}

} // namespace

bool PackDataFolder(const QString& target, ZipProgress& progress) {
    return ZipFiles(target, DataFolderFiles(target), Paths().dataDir, &progress);
}

bool PackOpenDataFolder(const QString& target, ZipProgress& progress) {
    const QString dataDir = Paths().dataDir;
    // The copies lie beside the archive, on its disk, and go when the packing is done.
    QTemporaryDir staging(QFileInfo(target).absolutePath() + "/.Tessarel-Sicherung-XXXXXX");
    if (!staging.isValid())
        throw TessarelError(QString("Im Ordner %1 kann nicht geschrieben werden.\r%2")
                                .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()),
                                     staging.errorString()));
    QStringList copies;
    QStringList skipped;
    {
        // Every database is held in a read transaction until all are copied: the copies are
        // one moment of the ledger, and a writer's commit waits until then.
        std::vector<std::unique_ptr<Connection>> readers;
        for (const char* name : kLedgerDatabases) {
            const QString path = dataDir + "/" + name;
            if (!QFile::exists(path))
                continue;
            auto reader = std::make_unique<Connection>();
            reader->openReadOnly(path, DatabaseKey());
            // A nightly backup may wait for the program's commits far longer than a window
            // would; it must not give up while a storekeeper books a long delivery file.
            reader->setBusyTimeout(60000);
            reader->exec("BEGIN; SELECT COUNT(*) FROM sqlite_master;");
            readers.push_back(std::move(reader));
        }
        for (const auto& reader : readers) {
            const QString name = QFileInfo(reader->path()).fileName();
            const QString copy = staging.path() + "/" + name;
            QFile source(reader->path());
            if (!source.copy(copy))
                throw TessarelError(
                    QString("Die Datei %1 kann nicht kopiert werden.\r%2")
                        .arg(QDir::toNativeSeparators(reader->path()), source.errorString()));
            copies << copy;
            skipped << QFileInfo(reader->path()).absoluteFilePath()
                    << QFileInfo(reader->path() + "-journal").absoluteFilePath();
        }
        for (const auto& reader : readers)
            reader->exec("COMMIT;");
    }
    // A copy outside the data folder is packed under its own file name: "data.db".
    return ZipFiles(target, copies + DataFolderFiles(target, skipped), dataDir, &progress);
}

bool BackupDataFolder(const QString& target, ZipProgress& progress,
                      const BackupConnections& connections) {
    bool complete = false;
    QString error;
    try {
        if (connections.close)
            connections.close();
        SaveAppSettings();
        complete = PackDataFolder(target, progress);
    } catch (const TessarelError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Told before the connections are reopened: whatever happens then, the user knows
    // whether the archive can be relied on.
    if (!error.isEmpty())
        ShowErrorMessage(error);
    else if (complete)
        ShowMessageBox("Information",
                       "Datensicherung\r\rDie Datensicherung wurde erfolgreich durchgeführt.", 0,
                       mtInformation);
    ReopenAfter(connections, "der Datensicherung");
    return complete;
}

} // namespace tessarel
