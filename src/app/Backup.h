#pragma once
// The backup of the whole data folder into a zip archive, and the folder and name offered
// for it. No windows here; progress and cancelling come in through ZipProgress.

#include "base/ZipArchive.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace tessarel {

// The folder offered for the next backup: the documents folder at first, then the folder
// of the last chosen backup file (for the rest of the run).
QString BackupDir();
void SetBackupDir(const QString& dir);

// "Backup_<program title>_<yyyyMMdd-hhmmss>.zip" with the current time.
QString ProposedBackupName();

// Closing and reopening the database connections around the packing, so that every
// file of the data folder is complete while it is read.
struct BackupConnections {
    // Closes the connections; the data folder stays locked.
    std::function<void()> close;
    std::function<void()> reopen;
    // Reopening failed and the user has been told: the program has to end.
    std::function<void()> lost;
};

// The file name of the data-folder lock, which no backup holds.
inline constexpr const char* kLockFileName = "data.db.lock";

// Reopens the connections after a backup or restore. When that fails the user is told
// that the program must be restarted and connections.lost runs; false then.
bool ReopenAfter(const BackupConnections& connections, const QString& action);

// Packs every file of the data folder but its lock into target (ZipFiles). No message;
// throws TessarelError. The caller has closed the connections.
bool PackDataFolder(const QString& target, ZipProgress& progress);

// The databases of a data folder, which another process may be writing while a backup
// reads them.
inline constexpr const char* kLedgerDatabases[] = {"data.db", "logos.db"};

// Packs the data folder while the desktop program may have the ledger open and be writing:
// each database is copied inside a read transaction of its own (a writer waits meanwhile,
// within its busy timeout, so the copy is one committed state) and packed from the copy;
// every other file as it is. Takes no lock. False when the folder holds no files; throws
// TessarelError.
bool PackOpenDataFolder(const QString& target, ZipProgress& progress);

// Packs the whole data folder into target: closes the connections and writes the
// settings file, packs, tells the user the outcome (success message, or the error text;
// a cancel is silent), then reopens the connections. True when complete.
bool BackupDataFolder(const QString& target, ZipProgress& progress,
                      const BackupConnections& connections);

} // namespace tessarel
