#pragma once
// Zip archives: packing files with a read-back check, and unpacking them (the backup of the
// data folder, zipped delivery files). No windows here; progress and cancelling come in
// through ZipProgress.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tessarel {

// What the packing reports; the progress window and the tests implement it.
class ZipProgress {
public:
    virtual ~ZipProgress() = default;
    // Packing of fileCount files starts (the bar runs from 0 to fileCount - 1).
    virtual void started(int /*fileCount*/) {}
    // File number index (from 0) is being packed.
    virtual void packing(int /*index*/, const QString& /*path*/) {}
    // The written archive is read back; entry number index (from 0) is being compared.
    virtual void checking(int /*index*/, const QString& /*entry*/) {}
    // Asked between files; true stops the packing.
    virtual bool cancelled() { return false; }
    // The archive is complete, or the packing ended without one (cancel or error).
    virtual void finished(bool /*complete*/) {}
};

// Packs files into archive under their paths relative to baseDir ("/" separators,
// UTF-8 names, Deflate). The archive is written beside its final name (through SafeFile),
// read back and compared entry by entry with what was read from the files (size, CRC),
// and takes its name only then, so an earlier file of that name stays until then.
// Returns false when cancelled (nothing left behind); throws TessarelError on errors.
// `verify` false skips the read-back (for measuring what it costs).
bool ZipFiles(const QString& archive, const QStringList& files, const QString& baseDir,
              ZipProgress* progress = nullptr, bool verify = true);

// The name under which a file is stored: relative to baseDir, "/" separators, trimmed,
// at most 255 characters.
QString ZipEntryName(const QString& file, const QString& baseDir);

// More than this in one archive is no delivery file but an attack on the disk.
inline constexpr std::int64_t kMaxUnzipBytes = std::int64_t(512) * 1024 * 1024;

struct ZipEntryInfo {
    QString name;
    std::int64_t size = 0;
    QDateTime modified;
    bool encrypted = false;
};

// The file entries of an archive, checked as UnzipFile checks them before it writes
// (places inside the folder, no name twice); comment receives the archive comment.
std::vector<ZipEntryInfo> ListZipArchive(const QString& archive, QString* comment = nullptr);

// Extracts every entry of archive into folder, keeping relative paths. Refuses, before
// writing anything, entries that would land outside folder (absolute paths, ".."), names
// that occur twice and archives that unpack to more than maxBytes; an entry whose data
// does not match its size or CRC is an error. Returns true, false when cancelled through
// progress (what was extracted stays for the caller to remove); throws TessarelError.
bool UnzipFile(const QString& archive, const QString& folder,
               std::int64_t maxBytes = kMaxUnzipBytes, ZipProgress* progress = nullptr);

// Extracts the one file entry `entryName` of archive into folder (where it keeps its name)
// under the checks of UnzipFile for the whole archive; returns the extracted file's path.
QString UnzipEntry(const QString& archive, const QString& entryName, const QString& folder,
                   std::int64_t maxBytes = kMaxUnzipBytes);

// The archive comment that dates a backup, and the time read back from one (invalid when
// the comment is not one of ours).
QString BackupComment(const QDateTime& when);
QDateTime BackupTimeFromComment(const QString& comment);

} // namespace tessarel
