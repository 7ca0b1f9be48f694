#pragma once
// The one way a file is replaced: the new content goes to a temporary file beside the target,
// is flushed to the disk, and only then renamed over the target, so a crash or a full disk
// leaves either the old file or the new one, never a mix or a stub.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tessarel {

// Steps that a test can make fail (the n-th call counted from the injection, 1-based).
enum class FileOp { Write, Sync, Rename };

// Test hook: the nth next `op` fails with `error` (ENOSPC, EIO, ...). Cleared by ClearFileFaults.
void InjectFileFault(FileOp op, int nth, int error);
void ClearFileFaults();

// Streams a replacement for `target`. Nothing changes under the target's name until commit();
// the destructor removes the temporary file of a writer that was not committed. Every failure
// throws TessarelError with a German text naming the file and the system's reason. A failed
// sync is never retried: the data it should have flushed may already be lost.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const QString& target);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    void write(const char* data, qint64 size);
    void write(const QByteArray& data) { write(data.constData(), data.size()); }
    // For writers that go back to fill in a header (libzip): position in the temporary file.
    void seek(qint64 position);
    qint64 pos() const { return file_.pos(); }
    qint64 size() const { return file_.size(); }
    void commit();
    const QString& tempPath() const { return temp_; }
    const QString& target() const { return target_; }

private:
    QString target_;
    QString temp_;
    QFile file_;
    bool committed_ = false;
};

// Writes all of data to a file opened by the caller (a scratch file that replaces nothing),
// through the same fault hook as SafeFileWriter::write; throws naming the file.
void WriteFully(QFile& file, const char* data, qint64 size);

// The system's reason for a failed file operation as a German sentence fragment
// ("Der Datenträger ist voll."), the system's own text where there is no German one.
QString FileErrorReason(int error);

// Replaces `target` with `content` through a SafeFileWriter.
void ReplaceFileContent(const QString& target, const QByteArray& content);

// The steps on their own, for writers that produce the temporary file themselves (libzip):
// sync a finished file, rename it over the target, sync the folder. Each throws on failure.
void SyncFileAt(const QString& path);
void RenameOver(const QString& from, const QString& to);
void SyncFolderOf(const QString& path);
// Gives a private temporary file the rights of the file it is to replace, or those of any
// new file, so a shared file stays shared when it is replaced. No-op on Windows.
void TakeRightsOf(const QString& target, const QString& temp);

} // namespace tessarel
