// A really full disk, end to end: a small tmpfs is mounted and filled up, then the settings
// file, the scan-log cleaner and a backup are run against it. Needs root (mount); the
// failure seam tests cover the same paths without it.

#include "app/Backup.h"
#include "app/ScanLogCleaner.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/SafeFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace tessarel;

namespace {

// Every failure caused by the full tmpfs is expected to report this text, either at the end of the
// message or somewhere inside it.
const QString kDiskFull = QString::fromUtf8("Der Datenträger ist voll.");

// A file that cannot be opened reads as "<missing>", so a vanished file never matches the expected
// content, not even empty content.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The bytes come from a linear congruential generator with a fixed seed, so each run gets the same
// data. Pseudo-random bytes barely compress, so the backup needs about their full size on disk.
QByteArray Noise(int size) {
    QByteArray bytes(size, '\0');
    quint32 x = 99;
    for (char& c : bytes)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    return bytes;
}

class DiskFull : public ::testing::Test {
protected:
    // The test body runs only if the effective user is root and a 2 MiB tmpfs can be mounted on a
    // subfolder of the temporary folder. mounted is set only after mount succeeds, so TearDown
    // never unmounts anything else.
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "Nur als root: ein kleines tmpfs wird eingehängt. Die Fehlerstellen "
                            "(InjectFileFault) prüfen dieselben Wege ohne root.";
        disk = mountPoint.path() + "/disk";
        QDir().mkpath(disk);
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=2m") != 0)
            GTEST_SKIP() << "tmpfs kann nicht eingehängt werden: " << std::strerror(errno);
        mounted = true;
    }
    // TearDown runs before the members are destroyed, so the tmpfs is unmounted before
    // QTemporaryDir removes the mount point.
    void TearDown() override {
        if (mounted)
            ::umount(QFile::encodeName(disk).constData());
    }

    // Fills the disk until only about `leave` bytes are free.
    void fillUp(qint64 leave) {
        // Free space is the blocks available to unprivileged users times the fragment size. Blocks
        // of 4096 bytes are written while bytes written plus leave stay below that, so up to one
        // block more than asked for may be used. Example: 2,000,000 free and leave 8192 gives 487
        // blocks and leaves 5,248 bytes. A short write stops the loop early.
        struct statvfs st {};
        ASSERT_EQ(::statvfs(QFile::encodeName(disk).constData(), &st), 0);
        const qint64 free = qint64(st.f_bavail) * qint64(st.f_frsize);
        QFile filler(disk + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        for (qint64 n = 0; n + leave < free; n += block.size())
            if (filler.write(block) != block.size())
                break;
    }

    // Hidden files and folders are listed too, so no leftover escapes the check. Only the filler
    // is dropped.
    QStringList entries() const {
        QStringList names =
            QDir(disk).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
        names.removeAll("filler");
        return names;
    }

    QTemporaryDir mountPoint;
    QString disk;
    bool mounted = false;
};

// A 64 KiB replacement cannot fit in the 8 KiB left. ReplaceFileContent must throw with the
// disk-full text, keep the old bytes and leave no other entry beside the file.
TEST_F(DiskFull, SettingsFileStaysAsItWas) {
    const QString settings = disk + "/Tessarel.ini";
    const QByteArray old = "[Settings]\r\nDefaultDir=/srv/Lager\r\n";
    ReplaceFileContent(settings, old);
    fillUp(8 * 1024);
    try {
        ReplaceFileContent(settings, "[Settings]\r\n" + QByteArray(64 * 1024, ';'));
        FAIL() << "written on a full disk";
    } catch (const TessarelError& e) {
        EXPECT_TRUE(e.message().endsWith(kDiskFull)) << e.message().toStdString();
    }
    EXPECT_EQ(ReadAll(settings), old);
    EXPECT_EQ(entries(), QStringList{"Tessarel.ini"});
}

TEST_F(DiskFull, ScanLogStaysAsItWas) {
    const QString log = disk + "/dmc.scan";
    QByteArray content;
    for (int i = 0; i < 8000; ++i)
        content += QString("90DE0332508%1240ART\r\n").arg(i % 5000, 16, 10, QChar('0')).toUtf8();
    ReplaceFileContent(log, content);
    fillUp(16 * 1024);
    const ScanLogCleanResult r = CleanScanLogFile(log, 1000);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.contains(kDiskFull)) << r.message.toStdString();
    EXPECT_EQ(ReadAll(log), content);
    EXPECT_EQ(entries(), QStringList{"dmc.scan"});
}

// 600 KiB of incompressible data in the data folder cannot fit into the 64 KiB left. The backup
// must fail with a single prompt naming the target in native form, and the earlier archive must
// keep its bytes.
TEST_F(DiskFull, BackupLeavesTheEarlierArchive) {
    test::TempDataFolder folder;
    test::ScriptedPrompter prompter;
    QFile big(Paths().dataDir + "/Prints/Lager/gross.pdf");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(Noise(600 * 1024));
    big.close();
    const QString target = disk + "/Sicherung.zip";
    ReplaceFileContent(target, "earlier backup");
    fillUp(64 * 1024);

    ZipProgress progress;
    EXPECT_FALSE(BackupDataFolder(target, progress, {}));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].heading, "Die Datensicherung " + QDir::toNativeSeparators(target) +
                                             " konnte nicht geschrieben werden.");
    EXPECT_TRUE(prompter.shown[0].body.endsWith(kDiskFull)) << prompter.shown[0].body.toStdString();
    EXPECT_EQ(ReadAll(target), QByteArray("earlier backup"));
    EXPECT_EQ(entries(), QStringList{"Sicherung.zip"});
}

} // namespace
