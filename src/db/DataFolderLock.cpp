#include "db/DataFolderLock.h"

#include "base/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace tessarel {

namespace {
const char* const kLockedText = "Tessarel\r\rDatenbank wird von einem anderen Benutzer bearbeitet.";

// Why the folder cannot hold the lock file: the system's own words for the first step that
// fails (creating the folder, then creating a file in it).
QString FolderReason(const QString& dir) {
    std::error_code ec;
    const std::filesystem::path path(dir.toStdU16String());
    std::filesystem::create_directories(path, ec);
    if (ec)
        return QString::fromLocal8Bit(ec.message().c_str());
    const QByteArray probe = QFile::encodeName(dir + "/.tessarel-probe-" +
                                               QString::number(QCoreApplication::applicationPid()));
    const int fd = ::open(probe.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.constData());
    return QString::fromLocal8Bit(std::strerror(EACCES));
}
} // namespace

DataFolderLock::DataFolderLock(const QString& dataDir) : dataDir_(dataDir) {}

DataFolderLock::~DataFolderLock() {
    release();
}

QString DataFolderLock::lockFilePath() const {
    return dataDir_ + "/data.db.lock";
}

bool DataFolderLock::tryAcquire() {
    if (lock_)
        return true;
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    lock->setStaleLockTime(0); // stale only by a dead process id, never by age
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return true;
    }
    // A process killed between creating the lock file and writing its id into it leaves a
    // file that names nobody, and with no age limit it would lock the ledger for good. A
    // live process writes its id at once, so a file still unreadable a moment later is such
    // a leftover.
    qint64 ownerPid = 0;
    QString ownerHost, ownerApp;
    if (lock->error() == QLockFile::LockFailedError &&
        !lock->getLockInfo(&ownerPid, &ownerHost, &ownerApp)) {
        QThread::msleep(200);
        if (!lock->getLockInfo(&ownerPid, &ownerHost, &ownerApp) && lock->removeStaleLockFile() &&
            lock->tryLock(0)) {
            lock_ = std::move(lock);
            return true;
        }
    }
    if (lock->error() == QLockFile::LockFailedError)
        return false;
    throw TessarelError(
        QString("Tessarel\r\rDer Datenordner %1 kann nicht angelegt oder beschrieben werden: %2")
            .arg(QDir::toNativeSeparators(dataDir_), FolderReason(dataDir_)));
}

void DataFolderLock::acquire() {
    if (tryAcquire())
        return;
    qint64 pid = 0;
    QString host, app;
    QLockFile held(lockFilePath());
    if (held.getLockInfo(&pid, &host, &app) && !host.isEmpty() &&
        host != QSysInfo::machineHostName())
        throw TessarelError(
            QString("%1\r\rDie Sperrdatei %2 wurde vom Computer %3 angelegt. Läuft das "
                    "Programm dort nicht mehr, kann die Sperrdatei gelöscht werden.")
                .arg(kLockedText, QDir::toNativeSeparators(lockFilePath()), host));
    throw TessarelError(kLockedText);
}

void DataFolderLock::release() {
    lock_.reset();
}

} // namespace tessarel
