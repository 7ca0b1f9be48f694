/*
 * Exercises replacing a file through a temporary copy: SafeFileWriter collects writes and commit
 * puts the result in place, while ReplaceFileContent does both in one call. InjectFileFault arms
 * one failure of the nth write, sync or rename, counted from the injection, with a given errno,
 * and ClearFileFaults disarms it. The fault cases expect the old bytes to survive, no second entry
 * in the folder, and a German message naming the file and the reason. Other tests cover the
 * permissions a replacement keeps, a writer dropped without commit, and how the fault counter
 * runs.
 */
#include "base/SafeFile.h"
#include "base/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace tessarel;

namespace {

// A file that cannot be opened yields the marker "<missing>" rather than empty bytes, so a
// vanished file never passes as an emptied one and the failure output shows which happened.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList Entries(const QString& dir) {
    // Hidden names are listed too, so a dot-prefixed temporary file left behind still makes the
    // comparison fail.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct FaultCase {
    const char* name;
    FileOp op;
    // Which call of op fails, counted from the injection; 3 with Write makes the third of the
    // test's three writes fail.
    int nth;
    int error;
    const char* reason; // German reason in the message
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SafeFileFault : public ::testing::TestWithParam<FaultCase> {
protected:
    // Faults are cleared after every case, so an armed fault that never fired cannot reach a later
    // test.
    void TearDown() override { ClearFileFaults(); }
    QString target() const { return dir.path() + "/Tessarel.ini"; }
    QTemporaryDir dir;
};

// A settings-like file replaced in three writes: whichever step fails, the old file stays
// whole, no temporary file is left, and the message names the file and says why in German.
// A failed sync is not retried: the fault fires once, so a retry would have succeeded.
TEST_P(SafeFileFault, OldFileStaysAndTheReasonIsNamed) {
    const QByteArray old = "[Settings]\r\nDefaultDir=/srv/Lagerbücher\r\n";
    ReplaceFileContent(target(), old);
    InjectFileFault(GetParam().op, GetParam().nth, GetParam().error);
    try {
        SafeFileWriter writer(target());
        writer.write("[Settings]\r\n");
        writer.write("DefaultDir=/srv/Neu\r\n");
        writer.write(QByteArray(4096, ';'));
        writer.commit();
        FAIL() << "replaced";
    } catch (const TessarelError& e) {
        // The path is compared in native form, so on Windows the expected prefix carries
        // backslashes.
        EXPECT_TRUE(e.message().startsWith("Die Datei " + QDir::toNativeSeparators(target()) +
                                           " konnte nicht"))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QString::fromUtf8(GetParam().reason)))
            << e.message().toStdString();
    }
    EXPECT_EQ(ReadAll(target()), old);
    // Only the target may remain; a leftover temporary file would add a second entry.
    EXPECT_EQ(Entries(dir.path()), QStringList{"Tessarel.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SafeFileFault,
    ::testing::Values(
        FaultCase{"FirstWriteDiskFull", FileOp::Write, 1, ENOSPC, "Der Datenträger ist voll."},
        FaultCase{"ThirdWriteDiskFull", FileOp::Write, 3, ENOSPC, "Der Datenträger ist voll."},
        FaultCase{"WriteIoError", FileOp::Write, 2, EIO, "Ein-/Ausgabefehler des Datenträgers."},
        FaultCase{"SyncDiskFull", FileOp::Sync, 1, ENOSPC, "Der Datenträger ist voll."},
        FaultCase{"SyncIoError", FileOp::Sync, 1, EIO, "Ein-/Ausgabefehler des Datenträgers."},
        FaultCase{"RenameIoError", FileOp::Rename, 1, EIO, "Ein-/Ausgabefehler des Datenträgers."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SafeFile, ReplacesWholeAndLeavesNothingBeside) {
    QTemporaryDir dir;
    const QString target = dir.path() + "/Unter/messages.ini";
    ReplaceFileContent(target, "eins");
    ReplaceFileContent(target, "zwei");
    EXPECT_EQ(ReadAll(target), QByteArray("zwei"));
    EXPECT_EQ(Entries(dir.path() + "/Unter"), QStringList{"messages.ini"});
}

TEST(SafeFile, ReplacementKeepsTheRightsOfTheFileItReplaces) {
    QTemporaryDir dir;
    const QString target = dir.path() + "/Tessarel.ini";
    ReplaceFileContent(target, "neu");
    EXPECT_TRUE(QFileInfo(target).permissions() & QFile::ReadOther) << "a new file as any other";
    const auto shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                        QFile::WriteGroup | QFile::ReadOther;
    QFile::setPermissions(target, shared);
    ReplaceFileContent(target, "zwei");
    // The user bits are masked out because they describe the running user rather than the file, so
    // only the owner, group and other bits are compared with what was set before the replacement.
    EXPECT_EQ(QFileInfo(target).permissions() & ~(QFile::ReadUser | QFile::WriteUser), shared);
}

TEST(SafeFile, UncommittedWriterRemovesItsTemporaryFile) {
    QTemporaryDir dir;
    const QString target = dir.path() + "/a.txt";
    {
        SafeFileWriter writer(target);
        writer.write("halb");
        EXPECT_TRUE(QFile::exists(writer.tempPath()));
    }
    // The writer went out of scope without commit, so the folder must be empty again.
    EXPECT_EQ(Entries(dir.path()), QStringList());
}

TEST(SafeFile, FaultsCountFromTheInjectionAndAreCleared) {
    QTemporaryDir dir;
    const QString target = dir.path() + "/a.txt";
    // Counting starts here, so the write inside the second ReplaceFileContent call is the one that
    // fails and the file keeps "eins".
    InjectFileFault(FileOp::Write, 2, ENOSPC);
    ReplaceFileContent(target, "eins"); // the first write passes
    EXPECT_THROW(ReplaceFileContent(target, "zwei"), TessarelError);
    EXPECT_EQ(ReadAll(target), QByteArray("eins"));
    InjectFileFault(FileOp::Rename, 1, EIO);
    // The rename fault armed just before is dropped by the clear, so "drei" is written.
    ClearFileFaults();
    ReplaceFileContent(target, "drei");
    EXPECT_EQ(ReadAll(target), QByteArray("drei"));
}

} // namespace
