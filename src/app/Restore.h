#pragma once
// Putting a backup back: the archive is checked and unpacked into a new folder beside the
// data folder, its databases are opened with the key and checked, and only then the two
// folders change places. The data folder as it was stays beside, never deleted.

#include "app/Backup.h"

#include <QDateTime>
#include <QString>

namespace tessarel {

struct BackupArchiveInfo {
    QDateTime created; // the backup's time from its comment, else its newest entry
    int files = 0;
    qint64 bytes = 0; // unpacked
};

// Reads the archive's directory and checks that it is a backup of this program: it holds
// data.db, no entry lies outside the folder, no name occurs twice. Throws TessarelError.
BackupArchiveInfo ReadBackupArchive(const QString& archive);

// The question before a restore, naming the backup's date and what becomes of the folder.
QString RestoreQuestion(const BackupArchiveInfo& info, const QString& dataDir);

// "<data folder>-vor-Wiederherstellung-yyyyMMdd-HHmmss": where the replaced data stay.
QString KeptFolderName(const QString& dataDir, const QDateTime& when);

// Opens data.db (and logos.db when there) of a restored folder with the key and runs the
// integrity check over every page. Throws TessarelError naming the file.
void CheckRestoredDatabases(const QString& folder);

struct RestoreResult {
    QString keptFolder; // where the previous data went; empty when cancelled
    QDateTime created;
};

// Restores archive over Paths().dataDir. The caller holds the data-folder lock with every
// connection closed; the lock stays held across the swap. On a cancel or an error nothing
// has changed (throws TessarelError then).
RestoreResult RestoreDataFolder(const QString& archive, ZipProgress* progress = nullptr);

// The restore of the main window: closes the connections (keeping the lock), restores,
// tells the user the outcome, then reopens the connections. True when restored.
bool RestoreWithConnections(const QString& archive, ZipProgress& progress,
                            const BackupConnections& connections);

} // namespace tessarel
