#pragma once
// Zip archives: the backup of the whole data folder and the unpacking of zipped
// delivery files. No windows here; progress and cancelling come in through ZipProgress.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tessarel {

// What the packing reports; the progress window and the tests implement it.
class ZipProgress {
public:
    virtual ~ZipProgress() = default;
    // Packing of fileCount files starts (the bar runs from 0 to fileCount - 1).
    virtual void started(int /*fileCount*/) {}
    // File number index (from 0) is being packed.
    virtual void packing(int /*index*/, const QString& /*path*/) {}
    // Asked between files; true stops the packing.
    virtual bool cancelled() { return false; }
    // The archive is complete, or the packing ended without one (cancel or error).
    virtual void finished(bool /*complete*/) {}
};

// Packs files into archive under their paths relative to baseDir ("/" separators,
// UTF-8 names, Deflate). The archive is written beside its final name and takes that
// name only when complete, so an earlier file of that name stays until then.
// Returns false when cancelled (nothing left behind); throws TessarelError on errors.
bool ZipFiles(const QString& archive, const QStringList& files, const QString& baseDir,
              ZipProgress* progress = nullptr);

// The name under which a file is stored: relative to baseDir, "/" separators, trimmed,
// at most 255 characters.
QString ZipEntryName(const QString& file, const QString& baseDir);

// More than this in one archive is no delivery file but an attack on the disk.
inline constexpr std::int64_t kMaxUnzipBytes = std::int64_t(512) * 1024 * 1024;

// Extracts every entry of archive into folder, keeping relative paths. Refuses, before
// writing anything, entries that would land outside folder (absolute paths, "..") and
// archives that unpack to more than maxBytes. Returns true; throws TessarelError.
bool UnzipFile(const QString& archive, const QString& folder,
               std::int64_t maxBytes = kMaxUnzipBytes);

// The folder offered for the next backup: the documents folder at first, then the folder
// of the last chosen backup file (for the rest of the run).
QString BackupDir();
void SetBackupDir(const QString& dir);

// "Backup_<program title>_<yyyyMMdd-hhmmss>.zip" with the current time.
QString ProposedBackupName();

// Closing and reopening the database connections around the packing, so that every
// file of the data folder is complete while it is read.
struct BackupConnections {
    std::function<void()> close;
    std::function<void()> reopen;
};

// Packs the whole data folder into target: closes the connections and writes the
// settings file, packs, reopens the connections in every case, then tells the user the
// outcome (success message, or the error text; a cancel is silent). True when complete.
bool BackupDataFolder(const QString& target, ZipProgress& progress,
                      const BackupConnections& connections);

} // namespace tessarel
