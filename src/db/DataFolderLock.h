#pragma once
// One user of a data folder at a time. POSIX has no exclusive open, so a lock file beside
// data.db marks the user; a crashed process's stale lock is noticed by its dead process id.
// The lock file is a file of its own, so opening and closing data.db anywhere in the
// process never releases it.

#include <QLockFile>
#include <QString>

#include <memory>

namespace tessarel {

class DataFolderLock {
public:
    explicit DataFolderLock(const QString& dataDir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the lock or throws TessarelError with the text for the user: another user of
    // the ledger (and on which computer), or the folder and the system's reason why it
    // cannot be used.
    void acquire();
    // Takes the lock when nobody holds it; false while another live process holds it (the
    // desktop program with the ledger open). Throws like acquire() when the folder cannot
    // hold the lock at all.
    bool tryAcquire();
    void release();
    bool held() const { return lock_ != nullptr; }
    QString lockFilePath() const;

private:
    QString dataDir_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace tessarel
