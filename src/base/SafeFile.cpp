/*
 * Replaces files by rename, offers the individual steps on their own, and provides a test hook
 * that makes a write, sync or rename fail on demand. SafeFileWriter creates a unique temporary
 * file beside the target and gives it the target's rights. It streams data through WriteAll, and
 * on commit it syncs the handle, closes it, renames the file over the target and syncs the folder.
 * Every failure goes through Fail, which throws a TessarelError whose text ends with
 * FileErrorReason of the errno. All threads share the fault table under one mutex.
 */
#include "base/SafeFile.h"

#include "base/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessarel {
namespace {

// An armed fault counts calls down and fires on the call that brings countdown to zero; after that
// it stays disarmed until it is injected again.
struct Fault {
    int countdown = 0; // 0: none armed
    int error = 0;
};

std::mutex faultMutex;
Fault faults[3];

// True (with errno set) when an injected fault of this kind is due now.
bool FaultDue(FileOp op) {
    std::lock_guard lock(faultMutex);
    Fault& f = faults[int(op)];
    // Example: InjectFileFault(Sync, 2, EIO) sets countdown 2, so the first sync decrements it to
    // 1 and passes, and the second reaches 0 and fails with EIO. A countdown already at 0 returns
    // false here at once.
    if (f.countdown <= 0 || --f.countdown > 0)
        return false;
    errno = f.error;
    return true;
}

[[noreturn]] void Fail(const QString& what, const QString& path, int error) {
    // The text names the path in native separators and what could not be done, with the reason on
    // a new line after CR.
    throw TessarelError(QStringLiteral("Die Datei %1 konnte nicht %2 werden.\r%3")
                            .arg(QDir::toNativeSeparators(path), what, FileErrorReason(error)));
}

void WriteAll(QFile& file, const char* data, qint64 size, const QString& shownPath) {
    if (FaultDue(FileOp::Write))
        Fail(QStringLiteral("geschrieben"), shownPath, errno);
    qint64 done = 0;
    while (done < size) {
        // errno is cleared first, so a failed write that sets no error is reported as a full disk
        // (ENOSPC) rather than with a stale code.
        errno = 0;
        const qint64 n = file.write(data + done, size - done);
        // A zero or negative count throws; a partial count advances done, and the loop writes the
        // rest.
        if (n <= 0)
            Fail(QStringLiteral("geschrieben"), shownPath, errno ? errno : ENOSPC);
        done += n;
    }
}

int SyncHandle(int fd) {
    // An injected fault returns -1 with errno already set by FaultDue, as a real failed sync
    // would.
    if (FaultDue(FileOp::Sync))
        return -1;
#ifdef Q_OS_WIN
    return _commit(fd);
#else
    return ::fsync(fd);
#endif
}

} // namespace

// EDQUOT is mapped only where the platform defines it; any other code falls to strerror in the
// local 8-bit encoding.
QString FileErrorReason(int error) {
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("Der Datenträger ist voll.");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler des Datenträgers.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert.");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOENT:
        return QStringLiteral("Datei oder Ordner nicht gefunden.");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner.");
    case EISDIR:
        return QStringLiteral("Unter diesem Namen steht ein Ordner.");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

void WriteFully(QFile& file, const char* data, qint64 size) {
    WriteAll(file, data, size, file.fileName());
}

void InjectFileFault(FileOp op, int nth, int error) {
    std::lock_guard lock(faultMutex);
    faults[int(op)] = Fault{nth, error};
}

void ClearFileFaults() {
    std::lock_guard lock(faultMutex);
    for (Fault& f : faults)
        f = Fault{};
}

void TakeRightsOf(const QString& target, const QString& temp) {
#ifndef Q_OS_WIN
    struct stat old {};
    mode_t mode;
    if (::stat(QFile::encodeName(target).constData(), &old) == 0) {
        // Keeps the permission bits and the setuid, setgid and sticky bits of the existing target.
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and restored at once. The
        // new-file mode is then 0666 minus the mask, e.g. 0644 under umask 022.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(temp).constData(), mode);
#else
    Q_UNUSED(target);
    Q_UNUSED(temp);
#endif
}

SafeFileWriter::SafeFileWriter(const QString& target)
    : target_(QFileInfo(target).absoluteFilePath()) {
    const QString dir = QFileInfo(target_).absolutePath();
    if (!QDir().mkpath(dir))
        Fail(QStringLiteral("angelegt"), target_, errno ? errno : EACCES);
    // A unique name beside the target: the rename then stays on one file system.
    QTemporaryFile probe(target_ + QStringLiteral(".XXXXXX.tmp"));
    // The temporary file must outlive probe, so auto-removal is off; from here on this writer
    // removes it on failure or in its destructor.
    probe.setAutoRemove(false);
    if (!probe.open())
        Fail(QStringLiteral("angelegt"), target_, errno ? errno : EACCES);
    // Only the unique name is taken from QTemporaryFile; the file is reopened through file_
    // unbuffered, so each write goes straight to the system.
    temp_ = probe.fileName();
    probe.close();
    file_.setFileName(temp_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        // errno is captured before QFile::remove can overwrite it.
        const int error = errno ? errno : EACCES;
        QFile::remove(temp_);
        Fail(QStringLiteral("angelegt"), target_, error);
    }
    TakeRightsOf(target_, temp_);
}

SafeFileWriter::~SafeFileWriter() {
    // Without a commit the temporary file is closed and deleted, and the target was not touched.
    if (!committed_) {
        file_.close();
        QFile::remove(temp_);
    }
}

void SafeFileWriter::write(const char* data, qint64 size) {
    if (committed_)
        throw TessarelError(QStringLiteral("Die Datei %1 ist bereits geschrieben.").arg(target_));
    // Unbuffered: a short write (disk full) shows here, not at some later flush.
    WriteAll(file_, data, size, target_);
}

// A seek after commit is refused like a failed seek and throws.
void SafeFileWriter::seek(qint64 position) {
    if (committed_ || !file_.seek(position))
        Fail(QStringLiteral("geschrieben"), target_, errno ? errno : EIO);
}

void SafeFileWriter::commit() {
    if (committed_)
        return;
    // errno is cleared so the reason reported reflects only this sync.
    errno = 0;
    if (SyncHandle(file_.handle()) != 0)
        Fail(QStringLiteral("gespeichert"), target_, errno ? errno : EIO);
    // The data is on disk before the rename makes it visible, and committed_ is set only after the
    // rename succeeded, so a failed rename still lets the destructor remove the temporary file.
    file_.close();
    RenameOver(temp_, target_);
    committed_ = true;
    // committed_ is already set, so a failing folder sync throws while the new file already stands
    // under the target name.
    SyncFolderOf(target_);
}

void ReplaceFileContent(const QString& target, const QByteArray& content) {
    SafeFileWriter writer(target);
    writer.write(content);
    writer.commit();
}

void SyncFileAt(const QString& path) {
    // The file is opened read-write and synced through its own handle; QFile closes it when it
    // goes out of scope.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        Fail(QStringLiteral("gespeichert"), path, errno ? errno : EACCES);
    errno = 0;
    if (SyncHandle(file.handle()) != 0)
        Fail(QStringLiteral("gespeichert"), path, errno ? errno : EIO);
}

void RenameOver(const QString& from, const QString& to) {
    if (FaultDue(FileOp::Rename))
        Fail(QStringLiteral("ersetzt"), to, errno);
#ifdef Q_OS_WIN
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move is flushed; without an
    // errno here, every failure is reported as EIO.
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                     reinterpret_cast<const wchar_t*>(to.utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(QStringLiteral("ersetzt"), to, EIO);
#else
    // QFile::rename would fall back to copy and delete, which is not atomic.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        Fail(QStringLiteral("ersetzt"), to, errno);
#endif
}

// On POSIX the folder is opened and synced so the renamed directory entry itself reaches the disk;
// a folder that cannot be opened is skipped without an error.
void SyncFolderOf(const QString& path) {
#ifndef Q_OS_WIN
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    errno = 0;
    const int rc = SyncHandle(fd);
    // errno is saved before close can change it.
    const int error = errno;
    ::close(fd);
    // The file is in place by now; a failed folder sync still means it may not survive a crash.
    if (rc != 0)
        Fail(QStringLiteral("gespeichert"), path, error ? error : EIO);
#else
    Q_UNUSED(path);
#endif
}

} // namespace tessarel
