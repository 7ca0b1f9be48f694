#include "app/Restore.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/FileTools.h"
#include "base/MessageDialog.h"
#include "base/SafeFile.h"
#include "base/SettingsFile.h"
#include "db/Connection.h"
#include "db/DatabaseCheck.h"
#include "db/TDM.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace tessarel {

namespace {

const char* const kDateShown = "dd.MM.yyyy HH:mm";

QString NativeName(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool IsPlainSQLiteFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// A name beside the others that nothing holds yet.
QString FreeName(const QString& wanted) {
    QString name = wanted;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = QString("%1-%2").arg(wanted).arg(n);
    return name;
}

// Everything extracted on the disk before the folder takes the data folder's place: a
// crash after the swap must not find half-written files under the ledger's name.
void SyncTree(const QString& folder) {
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        SyncFileAt(files.next());
    QDirIterator dirs(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (dirs.hasNext())
        SyncFolderOf(dirs.next() + "/.");
    SyncFolderOf(folder + "/.");
}

// Puts restored in place of dataDir and the former data folder at kept. Atomic where the
// system can exchange two names in one step; otherwise two renames, the first undone when
// the second fails. Returns where the former data are.
QString SwapFolders(const QString& restored, const QString& dataDir, const QString& kept) {
#ifdef Q_OS_LINUX
    const QByteArray a = QFile::encodeName(restored);
    const QByteArray b = QFile::encodeName(dataDir);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0) {
        SyncFolderOf(dataDir);
        try {
            RenameOver(restored, kept);
        } catch (const TessarelError&) {
            return restored; // the former data stay under the restore folder's name
        }
        SyncFolderOf(kept);
        return kept;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        throw TessarelError(QString("Der Datenordner %1 kann nicht ersetzt werden.\r%2")
                                .arg(NativeName(dataDir), FileErrorReason(errno)));
#endif
    RenameOver(dataDir, kept);
    try {
        RenameOver(restored, dataDir);
    } catch (...) {
        RenameOver(kept, dataDir);
        throw;
    }
    SyncFolderOf(dataDir);
    return kept;
}

// Removes the folder it holds unless released: an unpacked copy that never took the data
// folder's place is only a copy.
struct FolderCleanup {
    QString folder;
    ~FolderCleanup() {
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }
};

struct FinishReport {
    ZipProgress* progress;
    bool complete = false;
    ~FinishReport() {
        if (progress)
            progress->finished(complete);
    }
};

} // namespace

BackupArchiveInfo ReadBackupArchive(const QString& archive) {
    if (!QFileInfo(archive).isFile())
        throw TessarelError(QString("Wiederherstellen\r\rDie Datei %1 wurde nicht gefunden.")
                                .arg(NativeName(archive)));
    QString comment;
    const std::vector<ZipEntryInfo> entries = ListZipArchive(archive, &comment);
    BackupArchiveInfo info;
    bool hasDatabase = false;
    QDateTime newest;
    for (const ZipEntryInfo& e : entries) {
        ++info.files;
        info.bytes += e.size;
        hasDatabase = hasDatabase || e.name == "data.db";
        if (e.modified.isValid() && (!newest.isValid() || e.modified > newest))
            newest = e.modified;
    }
    if (!hasDatabase)
        throw TessarelError(QString("Wiederherstellen\r\rDie Datei %1 ist keine Datensicherung "
                                    "dieses Programms: sie enthält keine Datenbank data.db.")
                                .arg(NativeName(archive)));
    info.created = BackupTimeFromComment(comment);
    if (!info.created.isValid())
        info.created = newest;
    return info;
}

QString RestoreQuestion(const BackupArchiveInfo& info, const QString& dataDir) {
    return QString("Wiederherstellen\r\rDie Datensicherung vom %1 (%2 Dateien) ersetzt alle "
                   "Daten im Datenordner %3.\rDer jetzige Datenordner wird nicht gelöscht, er "
                   "bleibt als \"%4\" erhalten.\r\rWollen Sie die Datensicherung "
                   "wiederherstellen?")
        .arg(info.created.toString(kDateShown))
        .arg(info.files)
        .arg(NativeName(dataDir), QFileInfo(dataDir).fileName() + "-vor-Wiederherstellung-<Datum>");
}

QString KeptFolderName(const QString& dataDir, const QDateTime& when) {
    return QDir::cleanPath(dataDir) + "-vor-Wiederherstellung-" + when.toString("yyyyMMdd-HHmmss");
}

// Locks whose files moved away with their folder: unlocking would look for the file at its
// old place (and complain on the terminal at exit), so they stay held, and reachable, for
// the rest of the run; the data folder's own lock removes the file at the end.
static std::vector<std::unique_ptr<QLockFile>>& MovedLocks() {
    static auto* locks = new std::vector<std::unique_ptr<QLockFile>>;
    return *locks;
}

void CheckRestoredDatabases(const QString& folder) {
    for (const char* file : {"data.db", "logos.db"}) {
        const QString path = folder + "/" + file;
        if (!QFileInfo::exists(path)) {
            if (QString(file) == "data.db")
                throw TessarelError("Wiederherstellen\r\rDie Datensicherung enthält keine "
                                    "Datenbank data.db.");
            continue;
        }
        Connection connection;
        try {
            // A ledger from before the encryption is still plain; the start encrypts it.
            connection.open(path, IsPlainSQLiteFile(path) ? QByteArray() : DatabaseKey(), false);
        } catch (const TessarelError& e) {
            throw TessarelError(QString("Wiederherstellen\r\rDie Datenbank %1 der "
                                        "Datensicherung kann nicht geöffnet werden: sie ist "
                                        "beschädigt, keine Datenbank dieses Programms oder mit "
                                        "einem anderen Schlüssel verschlüsselt.\r%2")
                                    .arg(file, e.message()));
        }
        QStringList problems;
        try {
            problems = ReadAllPages(connection, false);
        } catch (const TessarelError& e) {
            problems << e.message();
        }
        if (!problems.isEmpty())
            throw TessarelError(QString("Wiederherstellen\r\rDie Datenbank %1 der "
                                        "Datensicherung ist beschädigt. Es wurde nichts "
                                        "geändert.\r%2")
                                    .arg(file, problems.mid(0, 5).join("\r")));
    }
}

RestoreResult RestoreDataFolder(const QString& archive, ZipProgress* progress) {
    FinishReport report{progress};
    RestoreResult result;
    const BackupArchiveInfo info = ReadBackupArchive(archive);
    result.created = info.created;
    const QString dataDir = QDir::cleanPath(QFileInfo(Paths().dataDir).absoluteFilePath());
    const QString parent = QFileInfo(dataDir).absolutePath();
    const QDateTime now = CurrentClock().now();
    const QString restored =
        FreeName(dataDir + "-Wiederherstellung-" + now.toString("yyyyMMdd-HHmmss"));

    const qint64 available = QStorageInfo(parent).bytesAvailable();
    if (available >= 0 && info.bytes > available)
        throw TessarelError(QString("Wiederherstellen\r\rAuf dem Datenträger des Ordners %1 "
                                    "fehlen %2 MB Platz für die Datensicherung. Es wurde nichts "
                                    "geändert.")
                                .arg(NativeName(parent))
                                .arg((info.bytes - available) / (1024 * 1024) + 1));

    FolderCleanup cleanup{restored};
    if (!UnzipFile(archive, restored, available >= 0 ? available : info.bytes, progress))
        return result;
    // A lock inside the archive is some other run's and means nothing here.
    QFile::remove(restored + "/" + kLockFileName);
    CheckRestoredDatabases(restored);
    SyncTree(restored);

    // The restored folder is locked before it takes the data folder's name, so the ledger is
    // never unlocked; the lock of the former folder goes with it and is removed there.
    auto lock = std::make_unique<QLockFile>(restored + "/" + kLockFileName);
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        throw TessarelError(QString("Wiederherstellen\r\rDer Ordner %1 kann nicht gesperrt "
                                    "werden. Es wurde nichts geändert.")
                                .arg(NativeName(restored)));
    const QString kept = SwapFolders(restored, dataDir, FreeName(KeptFolderName(dataDir, now)));
    cleanup.folder.clear();
    // Its file is now the data folder's lock, held by the caller's lock of that name, which
    // removes it at the end; unlocking here would look for it in the moved folder.
    MovedLocks().push_back(std::move(lock));
    QFile::remove(kept + "/" + kLockFileName);
    const AppPaths& p = Paths();
    for (const QString& dir :
         {p.reportsDir, p.importsDir, p.exportsDir, p.printsAusgabescheineDir, p.printsVerbrauchDir,
          p.printsLagerDir, p.printsEingangDir, p.printsAusgangDir, p.printsInventurDir,
          p.printsVerlustanzeigenDir, p.tempDir})
        QDir().mkpath(dir);
    // A settings file that came with the archive names the folder it was saved from, which
    // on another machine is not this one: the data folder stays where it is.
    WriteDefaultDir(p.settingsFile(), p.dataDir);
    result.keptFolder = kept;
    report.complete = true;
    return result;
}

bool RestoreWithConnections(const QString& archive, ZipProgress& progress,
                            const BackupConnections& connections) {
    RestoreResult result;
    QString error;
    try {
        if (connections.close)
            connections.close();
        result = RestoreDataFolder(archive, &progress);
    } catch (const TessarelError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    const bool restored = !result.keptFolder.isEmpty();
    if (!error.isEmpty())
        ShowErrorMessage(error);
    // The restored ledger is checked once it is open again, and the message says the result.
    const bool reopened = ReopenAfter(connections, "der Wiederherstellung");
    if (restored && error.isEmpty()) {
        QString text = QString("Wiederherstellen\r\rDie Datensicherung vom %1 wurde "
                               "wiederhergestellt.\rDer bisherige Datenordner bleibt erhalten "
                               "als %2")
                           .arg(result.created.toString(kDateShown), NativeName(result.keptFolder));
        if (reopened && connections.checkLedger)
            text += "\r\r" + connections.checkLedger();
        ShowMessageBox("Information", text, 0, mtInformation);
    }
    return restored;
}

} // namespace tessarel
