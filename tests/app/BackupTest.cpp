/*
 * Tests the data-folder backup and the ZIP unpacking with real files in temporary folders.
 * BackupDataFolder is driven through BackupConnections hooks that record or fail the close and
 * reopen steps, ZipProgress subclasses that cancel, damage the temporary archive or try a second
 * data module while packing, and injected faults for write, sync and rename. Each case then checks
 * the messages the scripted prompter caught, the entries read back with libzip, and which files
 * are left in the target and data folders. The last groups check the proposed backup name,
 * entry-name shortening and UnzipFile's refusals.
 */
#include "app/Backup.h"
#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/RememberedAnswers.h"
#include "base/SafeFile.h"
#include "support/DataModuleFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"
#include "support/ZipArchives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <zip.h>

using namespace tessarel;
using tessarel::test::FilesBelow;
using tessarel::test::MakeArchive;
using tessarel::test::ScriptedPrompter;
using tessarel::test::TempDataFolder;

namespace {

// ASSERT_TRUE returns from this helper only, so a failed open marks the test failed while the test
// body keeps running.
void WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

struct EntryInfo {
    QByteArray content;
    zip_uint16_t method = 0;
};

// Entry name (as raw UTF-8 from the archive) -> content and compression method.
std::map<QString, EntryInfo> ReadArchive(const QString& path) {
    std::map<QString, EntryInfo> result;
    int err = 0;
    // An archive that will not open gives an empty map, so the name checks of a test fail instead
    // of crashing.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        // ZIP_FL_ENC_RAW returns the stored name bytes unconverted; fromUtf8 below then turns them
        // into the names the tests compare, umlauts included.
        zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st);
        EntryInfo info;
        info.method = st.comp_method;
        info.content.resize(qsizetype(st.size));
        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        // Reads the whole uncompressed size in one call into the buffer sized from st.size above.
        zip_fread(zf, info.content.data(), st.size);
        zip_fclose(zf);
        result[QString::fromUtf8(st.name)] = info;
    }
    zip_close(za);
    return result;
}

struct CountingConnections {
    QStringList calls;
    BackupConnections hooks() {
        // Only the first two hooks are filled, recording close and reopen in the order called; the
        // other two members stay empty.
        return {[this] { calls << "close"; }, [this] { calls << "reopen"; }, {}, {}};
    }
};

class CancelAfter : public ZipProgress {
public:
    explicit CancelAfter(int files) : limit(files) {}
    // index is zero-based, so seen counts the files reported; with limit 2, cancelled() turns true
    // once the second file has been reported.
    void packing(int index, const QString&) override { seen = index + 1; }
    bool cancelled() override { return seen >= limit; }
    int limit;
    int seen = 0;
};

// ---- what a backup holds ---------------------------------------------------------------

struct ContentCase {
    const char* name;
    QString dataDirBelowRoot; // empty: the default data folder
    bool settingsIncluded;
};
// Names the parameter in test output by its name field alone.
void PrintTo(const ContentCase& c, std::ostream* os) {
    *os << c.name;
}

class BackupContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(BackupContent, HoldsTheDataFolderUnderRelativeSlashNames) {
    TempDataFolder folder(GetParam().dataDirBelowRoot);
    ScriptedPrompter prompter;
    const QString data = Paths().dataDir;
    WriteFile(data + "/data.db", "db");
    WriteFile(data + "/Prints/Lager/Bestand 2024.pdf", "pdf");
    WriteFile(data + "/Reports/Prüfliste äöü.fr3", "umlaut");
    WriteRememberedAnswer(300, mrYes);

    QTemporaryDir out;
    const QString target = out.path() + "/Sicherung.zip";
    CountingConnections connections;
    ZipProgress progress;
    EXPECT_TRUE(BackupDataFolder(target, progress, connections.hooks()));

    // Close comes before reopen and each runs exactly once, on success as well.
    EXPECT_EQ(connections.calls, QStringList({"close", "reopen"}));
    const auto entries = ReadArchive(target);
    QStringList names;
    for (const auto& [name, info] : entries) {
        names << name;
        EXPECT_EQ(info.method, ZIP_CM_DEFLATE) << name.toStdString();
    }
    EXPECT_TRUE(names.contains("data.db"));
    EXPECT_TRUE(names.contains("Prints/Lager/Bestand 2024.pdf"));
    EXPECT_TRUE(names.contains("Reports/Prüfliste äöü.fr3"));
    EXPECT_EQ(entries.at("Reports/Prüfliste äöü.fr3").content, QByteArray("umlaut"));
    // The settings files are archived only with the default data folder; the Moved case expects
    // them left out.
    EXPECT_EQ(names.contains("Tessarel.ini"), GetParam().settingsIncluded);
    EXPECT_EQ(names.contains("messages.ini"), GetParam().settingsIncluded);
    // Every entry name is relative and uses forward slashes, whatever the host's separator.
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith('/') || name.contains('\\')) << name.toStdString();

    // Exactly one message, the success report, is shown.
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.lastText(),
              "Datensicherung\rDie Datensicherung wurde erfolgreich durchgeführt.");
}

// The third argument gives each instance its case name as suffix, e.g.
// DataFolder/BackupContent.HoldsTheDataFolderUnderRelativeSlashNames/Moved.
INSTANTIATE_TEST_SUITE_P(DataFolder, BackupContent,
                         ::testing::Values(ContentCase{"Default", {}, true},
                                           ContentCase{"Moved", "Moved/Daten", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- ending without a complete archive -------------------------------------------------

class BackupEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Five files of 200000 bytes, each filled with its own letter from 'a' to 'e', so packing
        // takes several files and many writes; before records the data folder's file list for
        // later comparison.
        for (int i = 0; i < 5; ++i)
            WriteFile(Paths().dataDir + QString("/Prints/Lager/%1.pdf").arg(i),
                      QByteArray(200000, char('a' + i)));
        before = FilesBelow(Paths().dataDir);
    }
    TempDataFolder folder;
    ScriptedPrompter prompter;
    CountingConnections connections;
    QTemporaryDir out;
    QStringList before;
};

TEST_F(BackupEnd, CancelLeavesNoArchiveAndSaysNothing) {
    // Cancelling is silent: unlike the failure cases below, prompter.shown stays empty.
    CancelAfter progress(2);
    const QString target = out.path() + "/Sicherung.zip";
    EXPECT_FALSE(BackupDataFolder(target, progress, connections.hooks()));
    EXPECT_EQ(FilesBelow(out.path()), QStringList()); // neither archive nor temporary file
    EXPECT_EQ(connections.calls, QStringList({"close", "reopen"}));
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(BackupEnd, CancelKeepsAnEarlierBackupOfTheSameName) {
    const QString target = out.path() + "/Sicherung.zip";
    WriteFile(target, "earlier backup");
    // Cancels at the first file while an older file holds the target name; that file must survive
    // byte for byte.
    CancelAfter progress(1);
    EXPECT_FALSE(BackupDataFolder(target, progress, connections.hooks()));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier backup"));
}

TEST_F(BackupEnd, UnwritableTargetShowsErrorAndReopens) {
    // A plain file named NoFolder stands where the target's folder would be, so the archive cannot
    // be created there; afterwards the data folder is unchanged and out holds only that file.
    WriteFile(out.path() + "/NoFolder", "a file, not a folder");
    ZipProgress progress;
    EXPECT_FALSE(
        BackupDataFolder(out.path() + "/NoFolder/Sicherung.zip", progress, connections.hooks()));
    EXPECT_EQ(connections.calls, QStringList({"close", "reopen"}));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    EXPECT_TRUE(prompter.shown[0].heading.startsWith("Die Datensicherung"))
        << prompter.shown[0].heading.toStdString();
    EXPECT_EQ(FilesBelow(Paths().dataDir), before);
    EXPECT_EQ(FilesBelow(out.path()), QStringList({"NoFolder"}));
}

TEST_F(BackupEnd, FailingCloseStillReopens) {
    ZipProgress progress;
    // The close hook throws, so no close is recorded; reopen must still run, and the error's
    // message is the last prompt shown.
    BackupConnections hooks{[] { throw TessarelError("Datenbank belegt"); },
                            [this] { connections.calls << "reopen"; },
                            {},
                            {}};
    EXPECT_FALSE(BackupDataFolder(out.path() + "/Sicherung.zip", progress, hooks));
    EXPECT_EQ(connections.calls, QStringList({"reopen"}));
    EXPECT_EQ(prompter.lastText(), "Datenbank belegt");
    EXPECT_EQ(FilesBelow(out.path()), QStringList());
}

TEST_F(BackupEnd, ReopenFailureIsToldAfterTheResultAndEndsTheProgram) {
    ZipProgress progress;
    int lost = 0;
    BackupConnections hooks{
        [] {}, [] { throw TessarelError("Tessarel\r\rGesperrt"); }, [&] { ++lost; }, {}};
    EXPECT_TRUE(BackupDataFolder(out.path() + "/Sicherung.zip", progress, hooks));
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].caption, "Information");
    EXPECT_EQ(prompter.shown[1].caption, "Fehler");
    EXPECT_EQ(prompter.shown[1].heading, "Die Datenbank konnte nach der Datensicherung nicht "
                                         "wieder geöffnet werden.");
    EXPECT_TRUE(prompter.shown[1].body.contains("Das Programm muss neu gestartet werden"));
    EXPECT_EQ(lost, 1);
}

// ---- a failing disk and a damaged archive ----------------------------------------------

struct BackupFault {
    const char* name;
    // op and nth choose which file operation fails and on which call, error is the errno it fails
    // with, and reason is the text the box body must end with.
    FileOp op;
    int nth;
    int error;
    const char* reason;
};

void PrintTo(const BackupFault& c, std::ostream* os) {
    *os << c.name;
}

class BackupDiskFault : public BackupEnd, public ::testing::WithParamInterface<BackupFault> {
protected:
    // Faults are cleared in TearDown as well, so an assertion that ends a test early leaves none
    // behind for the next test.
    void TearDown() override { ClearFileFaults(); }
};

TEST_P(BackupDiskFault, EarlierBackupStaysAndTheBoxSaysWhy) {
    const QString target = out.path() + "/Sicherung.zip";
    WriteFile(target, "earlier backup");
    InjectFileFault(GetParam().op, GetParam().nth, GetParam().error);
    ZipProgress progress;
    EXPECT_FALSE(BackupDataFolder(target, progress, connections.hooks()));
    ClearFileFaults();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    // The heading names the target with native separators, so on Windows the path shows
    // backslashes.
    EXPECT_EQ(prompter.shown[0].heading, "Die Datensicherung " + QDir::toNativeSeparators(target) +
                                             " konnte nicht geschrieben werden.");
    EXPECT_TRUE(prompter.shown[0].body.endsWith(QString::fromUtf8(GetParam().reason)))
        << prompter.shown[0].body.toStdString();
    // Only the earlier backup remains, with no temporary file, whichever step failed.
    EXPECT_EQ(FilesBelow(out.path()), QStringList{"Sicherung.zip"});
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier backup"));
    EXPECT_EQ(connections.calls, QStringList({"close", "reopen"}));
}

// Each case fails a different step: the first write, the sixth write, the sync, or the rename.
INSTANTIATE_TEST_SUITE_P(Steps, BackupDiskFault,
                         ::testing::Values(BackupFault{"FirstWriteDiskFull", FileOp::Write, 1,
                                                       ENOSPC, "Der Datenträger ist voll."},
                                           BackupFault{"LaterWriteDiskFull", FileOp::Write, 6,
                                                       ENOSPC, "Der Datenträger ist voll."},
                                           BackupFault{"SyncIoError", FileOp::Sync, 1, EIO,
                                                       "Ein-/Ausgabefehler des Datenträgers."},
                                           BackupFault{"RenameIoError", FileOp::Rename, 1, EIO,
                                                       "Ein-/Ausgabefehler des Datenträgers."}),
                         [](const auto& info) { return std::string(info.param.name); });

// Changes one byte of the written archive before it is read back, as a bad disk would.
class DamageBeforeCheck : public ZipProgress {
public:
    explicit DamageBeforeCheck(QString folder) : folder_(std::move(folder)) {}
    void checking(int index, const QString&) override {
        // Acts only at the first checked entry, so the file is changed once, during the read-back.
        if (index != 0)
            return;
        // Exactly one .tmp file is expected in the target folder: the archive being checked.
        const QStringList temps = QDir(folder_).entryList({"*.tmp"}, QDir::Files);
        ASSERT_EQ(temps.size(), 1);
        QFile f(folder_ + "/" + temps.first());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 at = f.size() / 2;
        f.seek(at);
        const char old = f.read(1).at(0);
        f.seek(at);
        // XOR with a nonzero mask always gives a different byte, so the read-back must differ from
        // what was written.
        f.write(QByteArray(1, char(old ^ 0x5A)));
        damaged = true;
    }
    bool damaged = false;

private:
    QString folder_;
};

TEST_F(BackupEnd, ArchiveThatReadsBackWrongNeverTakesTheName) {
    QByteArray noise(300000, '\0');
    quint32 x = 12345;
    // Each byte is the top eight bits of a 32-bit linear congruential step seeded with 12345, so
    // the content is the same in every run but has no repeating pattern.
    for (char& c : noise)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    WriteFile(Paths().dataDir + "/data.db", noise);
    const QString target = out.path() + "/Sicherung.zip";
    WriteFile(target, "earlier backup");
    DamageBeforeCheck progress(out.path());
    EXPECT_FALSE(BackupDataFolder(target, progress, connections.hooks()));
    EXPECT_TRUE(progress.damaged);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    // A read-back mismatch gives the "nicht bestätigt" heading, not the "nicht geschrieben" one of
    // a failed write.
    EXPECT_EQ(prompter.shown[0].heading, "Die Datensicherung " + QDir::toNativeSeparators(target) +
                                             " konnte nicht bestätigt werden.");
    EXPECT_EQ(FilesBelow(out.path()), QStringList{"Sicherung.zip"});
}

// With the real data module: the folder stays locked while its files are packed.
class BackupLock : public test::DataModuleTest {};

class TryingSecondCopy : public ZipProgress {
public:
    // Runs once, at the first file packed: a second data module tries to open its connections
    // while the first still holds the folder.
    void packing(int, const QString&) override {
        if (tried)
            return;
        tried = true;
        TDM second;
        try {
            second.OpenConnections();
        } catch (const TessarelError& e) {
            refusal = e.message();
        }
    }
    bool tried = false;
    QString refusal;
};

TEST_F(BackupLock, SecondCopyIsRefusedWhileTheFilesArePacked) {
    QTemporaryDir out;
    const QString target = out.path() + "/Sicherung.zip";
    TryingSecondCopy progress;
    BackupConnections hooks{
        [this] { dm->CloseConnectionsKeepLock(); }, [this] { dm->OpenConnections(); }, {}, {}};
    EXPECT_TRUE(BackupDataFolder(target, progress, hooks));
    EXPECT_TRUE(progress.tried);
    EXPECT_TRUE(progress.refusal.contains("Datenbank wird von einem anderen Benutzer bearbeitet."))
        << progress.refusal.toStdString();
    EXPECT_TRUE(dm->connected());
    const auto entries = ReadArchive(target);
    EXPECT_TRUE(entries.count("data.db"));
    EXPECT_FALSE(entries.count("data.db.lock"));
}

TEST(BackupName, JoinsTitleAndTimeStamp) {
    TempDataFolder folder;
    // FixedClock pins the time that the name is built from; SetClock(nullptr) at the end takes it
    // out again.
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    SetClock(&clock);
    EXPECT_EQ(ProposedBackupName(), "Backup_Tessarel V4.26_20240305-140709.zip");
    SetClock(nullptr);
}

TEST(ZipEntryNames, RelativeTrimmedAndCut) {
    // A path below the root loses the root and its slash; a 300-character name is cut to 255; a
    // path outside the root keeps only its file name.
    EXPECT_EQ(ZipEntryName("/d/Prints/Lager/a.pdf", "/d"), "Prints/Lager/a.pdf");
    EXPECT_EQ(ZipEntryName("/d/" + QString(300, 'x'), "/d"), QString(255, 'x'));
    EXPECT_EQ(ZipEntryName("/elsewhere/b.txt", "/d"), "b.txt");
}

// ---- unpacking -------------------------------------------------------------------------

class Unzip : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString archive() const { return root.path() + "/in.zip"; }
    QString target() const { return root.path() + "/Temp/Import"; }
};

TEST_F(Unzip, KeepsRelativePaths) {
    MakeArchive(archive(), {{"lieferung.xml", "<a/>"}, {"Unter/Ördner/b.xml", "<b/>"}});
    EXPECT_TRUE(UnzipFile(archive(), target()));
    EXPECT_EQ(FilesBelow(target()), QStringList({"Unter/Ördner/b.xml", "lieferung.xml"}));
}

struct SlipCase {
    const char* name;
    QByteArray entry;
};
void PrintTo(const SlipCase& c, std::ostream* os) {
    *os << c.name;
}

class ZipSlip : public Unzip, public ::testing::WithParamInterface<SlipCase> {};

// One good entry and one bad: the whole archive is refused, and only in.zip remains under root, so
// neither the good file nor the target folder is written.
TEST_P(ZipSlip, RefusesWholeArchiveAndWritesNothing) {
    MakeArchive(archive(), {{"gut.xml", "<a/>"}, {GetParam().entry, "böse"}});
    try {
        UnzipFile(archive(), target());
        FAIL() << "extracted";
    } catch (const TessarelError& e) {
        EXPECT_TRUE(e.message().startsWith("Unzulässiger Pfad in der ZIP-Datei\r\r"))
            << e.message().toStdString();
    }
    EXPECT_EQ(FilesBelow(root.path()), QStringList({"in.zip"}));
}

INSTANTIATE_TEST_SUITE_P(Entries, ZipSlip,
                         ::testing::Values(SlipCase{"ParentFolder", "../boese.txt"},
                                           SlipCase{"ParentInside", "Unter/../../boese.txt"},
                                           SlipCase{"Backslashes", "..\\boese.txt"},
                                           SlipCase{"Absolute", "/tmp/boese.txt"},
                                           SlipCase{"DriveLetter", "C:/boese.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Unzip, RefusesArchiveThatUnpacksTooLarge) {
    // Two entries of 600 KiB make 1200 KiB against a limit of 1024 KiB, though each alone would
    // fit, so the archive is refused by its sum.
    MakeArchive(archive(),
                {{"a.xml", QByteArray(600 * 1024, ' ')}, {"b.xml", QByteArray(600 * 1024, ' ')}});
    try {
        UnzipFile(archive(), target(), 1024 * 1024);
        FAIL() << "extracted";
    } catch (const TessarelError& e) {
        EXPECT_TRUE(e.message().startsWith("ZIP-Datei zu groß\r\r")) << e.message().toStdString();
    }
    // The target folder is not even created.
    EXPECT_FALSE(QDir(target()).exists());
}

TEST_F(Unzip, MissingArchiveIsAnError) {
    EXPECT_THROW(UnzipFile(root.path() + "/fehlt.zip", target()), TessarelError);
}

} // namespace
