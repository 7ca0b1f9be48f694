#include "app/ScanLogCleaner.h"
#include "base/Prompter.h"
#include "base/SafeFile.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

using namespace tessarel;

namespace {

const QByteArray kBom = "\xEF\xBB\xBF";

class ScanLogCleanerTest : public ::testing::Test {
protected:
    QString log() const { return dir.path() + "/dmc.scan"; }

    void writeLog(const QByteArray& bytes) const {
        QFile f(log());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray readLog() const {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Everything in the folder besides the log itself.
    QStringList leftovers() const {
        QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        names.removeAll("dmc.scan");
        return names;
    }

    // The cleaned form of distinct lines: BOM, ordinal UTF-16 order, CR LF.
    static QByteArray cleaned(QStringList lines) {
        std::sort(lines.begin(), lines.end()); // QString's < is ordinal on UTF-16 units
        QByteArray out = kBom;
        for (const QString& line : lines)
            out += line.toUtf8() + "\r\n";
        return out;
    }

    static QByteArray joined(const QStringList& lines, const char* end = "\r\n") {
        QByteArray out;
        for (const QString& line : lines)
            out += line.toUtf8() + end;
        return out;
    }

    // n distinct scans, numbered from `from`.
    static QStringList scans(int from, int n) {
        QStringList lines;
        for (int i = from; i < from + n; ++i)
            lines << QString("90DE033250%1240ART%2").arg(i, 16, 10, QChar('0')).arg(i % 7);
        return lines;
    }

    static inline const QByteArray kUnsorted = "b\r\na\r\nb\r\n";

    // Cleans kUnsorted while the take-over of the result (the second rename) and the
    // renames after it up to number `lastRefused` fail; returns how many were tried.
    int cleanWithFailedTakeOver(int lastRefused) {
        writeLog(kUnsorted);
        int renames = 0;
        const ScanLogCleanResult r =
            CleanScanLogFile(log(), 1000, refusingRenames(renames, 2, lastRefused));
        EXPECT_FALSE(r.success);
        EXPECT_EQ("Die bereinigte Datei konnte nicht übernommen werden.", r.message);
        return renames;
    }

    // Options whose renames number `first` to `last` (counted in `renames`) fail.
    static ScanLogCleanOptions refusingRenames(int& renames, int first, int last) {
        ScanLogCleanOptions options;
        options.rename = [&renames, first, last](const QString& from, const QString& to,
                                                 QString& error) {
            ++renames;
            if (renames >= first && renames <= last) {
                error = "refused";
                return false;
            }
            return QFile::rename(from, to);
        };
        return options;
    }

    QTemporaryDir dir;
};

TEST_F(ScanLogCleanerTest, TwoBlocksWithoutDuplicatesAreSortedAndRemoved) {
    QStringList lines = scans(0, 1200);
    std::reverse(lines.begin(), lines.end());
    writeLog(joined(lines));

    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    EXPECT_TRUE(r.success);
    EXPECT_EQ("Information", r.caption);
    EXPECT_EQ("Keine doppelten Einträge in Scandaten gefunden.", r.message);
    EXPECT_EQ(mtWarning, r.type);
    EXPECT_EQ(1200, r.linesWritten);
    EXPECT_EQ(cleaned(lines), readLog());
    EXPECT_EQ(QStringList(), leftovers());
}

TEST_F(ScanLogCleanerTest, DuplicatesInsideAndAcrossBlocksAreCountedOnce) {
    // Block 0 holds 1000 distinct lines (with 10 repeats inside it); block 1 repeats 300
    // of them and adds 5 new ones.
    QStringList lines = scans(0, 1000);
    lines += scans(0, 10);
    lines += scans(100, 300);
    lines += scans(5000, 5);
    writeLog(joined(lines));

    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(310, r.duplicates);
    EXPECT_EQ("310 Doppelte Einträge erfolgreich aus Scandaten entfernt.", r.message);
    EXPECT_EQ(mtInformation, r.type);
    EXPECT_EQ(cleaned(scans(0, 1000) + scans(5000, 5)), readLog());
    EXPECT_EQ(QStringList(), leftovers());
}

TEST_F(ScanLogCleanerTest, ManyBlocksMergedInSeveralPassesGiveTheSameResult) {
    QStringList lines;
    for (int round = 0; round < 3; ++round)
        lines += scans(round * 1500, 3000); // overlapping ranges across ten blocks
    writeLog(joined(lines));

    ScanLogCleanOptions options;
    options.mergeFanIn = 2;
    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000, options);
    EXPECT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(9000 - 6000, r.duplicates);
    EXPECT_EQ(cleaned(scans(0, 6000)), readLog());
    EXPECT_EQ(QStringList(), leftovers());
}

TEST_F(ScanLogCleanerTest, OrderIsUtf16CodeUnitsNotBytes) {
    // U+FF21 sorts after the surrogate pair of U+1F600 in UTF-16, but before it in UTF-8.
    const QStringList lines = {"Zebra",  "apple",   "Apple",
                               "ä-Code", "a\uFF21", QString("a") + QString::fromUcs4(U"\U0001F600"),
                               "a"};
    writeLog(joined(lines + QStringList{"Apple"}));

    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    EXPECT_EQ(1, r.duplicates);
    EXPECT_EQ(cleaned(lines), readLog()); // "Apple" and "apple" both stay
}

TEST_F(ScanLogCleanerTest, LargeBlockWithSharedPrefixesKeepsUtf16Order) {
    // Many lines agreeing in their first bytes, differing deeper on, some prefixes of
    // others, with characters on both sides of the UTF-8/UTF-16 order difference.
    const QString pieces[] = {"0",
                              "9",
                              "Z",
                              "a",
                              "ä",
                              "\uFF21",
                              "\uE000",
                              "\uD7FF",
                              QString::fromUcs4(U"\U0001F600"),
                              QString::fromUcs4(U"\U00010000")};
    QStringList lines;
    for (int i = 0; i < 3000; ++i) {
        QString line = "90DE0332508000196" + pieces[i % 10];
        for (int k = i / 10; k > 0; k /= 10)
            line += pieces[(k * 7) % 10];
        lines << line;
    }
    lines.removeDuplicates();
    writeLog(joined(lines));

    EXPECT_TRUE(CleanScanLogFile(log(), 5000).success);
    EXPECT_EQ(cleaned(lines), readLog());
}

TEST_F(ScanLogCleanerTest, FileShapesAreReadAsLines) {
    const QByteArray big(100 * 1024, 'x');
    // BOM, LF and CR LF mixed, empty lines (not duplicates), a 100 kB line, no final break.
    writeLog(kBom + "b\r\n\r\n\na\nb\r\n" + big + "\r\n\r\n" + big + "\nc");

    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(2, r.duplicates);
    EXPECT_EQ(kBom + "a\r\nb\r\nc\r\n" + big + "\r\n", readLog());

    // A second run finds nothing more and leaves the bytes alone.
    const QByteArray once = readLog();
    EXPECT_EQ(0, CleanScanLogFile(log(), 1000).duplicates);
    EXPECT_EQ(once, readLog());
}

TEST_F(ScanLogCleanerTest, EmptyLogsBecomeJustTheMark) {
    for (const QByteArray& content : {QByteArray(), QByteArray("\r\n\n\r\n"), kBom}) {
        writeLog(content);
        const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
        EXPECT_TRUE(r.success);
        EXPECT_EQ("Keine doppelten Einträge in Scandaten gefunden.", r.message);
        EXPECT_EQ(kBom, readLog());
        EXPECT_EQ(QStringList(), leftovers());
    }
}

TEST_F(ScanLogCleanerTest, InvalidUtf8LinesSurviveByteForByte) {
    const QByteArray bad1 = "90DE033\xC3(250\xFF";
    const QByteArray bad2 = "\xED\xA0\x80surrogate";
    QByteArray content;
    for (int i = 0; i < 1500; ++i)
        content += QString("line%1").arg(i).toUtf8() + "\r\n";
    // Each bad line once in each block, and "\xC3" plainly once.
    content = bad1 + "\r\n" + bad2 + "\n" + content + bad2 + "\r\n" + bad1 + "\r\n\xC3\r\n";
    writeLog(content);

    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(2, r.duplicates);
    const QByteArray out = readLog();
    ASSERT_TRUE(out.startsWith(kBom + bad1 + "\r\n")); // "9" sorts before "l"
    const QList<QByteArray> written = out.mid(kBom.size()).split('\n');
    EXPECT_EQ(1504, written.size()); // 1503 lines and the empty rest
    EXPECT_EQ(1, written.count(bad1 + "\r"));
    EXPECT_EQ(1, written.count(bad2 + "\r"));
    EXPECT_EQ(1, written.count("\xC3\r"));
}

TEST_F(ScanLogCleanerTest, MissingLogIsReportedByName) {
    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    EXPECT_TRUE(r.success);
    EXPECT_EQ("Information", r.caption);
    EXPECT_EQ("Scandatei dmc.scan nicht vorhanden.", r.message);
    EXPECT_EQ(mtWarning, r.type);
    EXPECT_EQ(QStringList(), leftovers());
}

TEST_F(ScanLogCleanerTest, BlockSizeBelowThousandIsRefused) {
    writeLog("b\r\nb\r\n");
    const ScanLogCleanResult r = CleanScanLogFile(log(), 999);
    EXPECT_FALSE(r.success);
    EXPECT_EQ("BlockSize sollte mindestens 1000 sein.", r.message);
    EXPECT_EQ("b\r\nb\r\n", readLog());
}

TEST_F(ScanLogCleanerTest, BlockFileThatCannotBeCreatedLeavesLogAndNoTemporaries) {
    const QByteArray content = joined(scans(0, 1200));
    writeLog(content);
    // The second block's name is taken by a folder.
    ASSERT_TRUE(QDir().mkdir(log() + ".tmp00000001"));

    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.contains("dmc.scan.tmp00000001")) << r.message.toStdString();
    EXPECT_EQ(content, readLog());
    EXPECT_EQ(QStringList{"dmc.scan.tmp00000001"}, leftovers()); // only our obstacle
}

TEST_F(ScanLogCleanerTest, FailedIntermediateMergeLeavesNoBlockFiles) {
    const QByteArray content = joined(scans(0, 3000));
    writeLog(content);
    // Three blocks, merged two at a time: the first intermediate run cannot be created.
    ASSERT_TRUE(QDir().mkdir(log() + ".tmp00000003"));
    ScanLogCleanOptions options;
    options.mergeFanIn = 2;

    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000, options);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.contains("dmc.scan.tmp00000003")) << r.message.toStdString();
    EXPECT_EQ(content, readLog());
    EXPECT_EQ(QStringList{"dmc.scan.tmp00000003"}, leftovers()); // only our obstacle
}

TEST_F(ScanLogCleanerTest, ReadOnlyFolderLeavesLogUntouched) {
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const QByteArray content = "b\r\na\r\nb\r\n";
    writeLog(content);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);

    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.contains("dmc.scan.tmp00000000")) << r.message.toStdString();
    EXPECT_EQ(content, readLog());
    EXPECT_EQ(QStringList(), leftovers());
}

TEST_F(ScanLogCleanerTest, LogThatCannotBeRenamedStaysAsItWas) {
    const QByteArray content = "b\r\na\r\nb\r\n";
    writeLog(content);
    // A folder in place of the safety copy can neither be deleted nor replaced by the log.
    ASSERT_TRUE(QDir().mkpath(log() + ".backup/held"));

    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    EXPECT_FALSE(r.success);
    EXPECT_EQ("Originaldatei konnte nicht umbenannt werden: " + log(), r.message);
    EXPECT_EQ(content, readLog());
    EXPECT_EQ(QStringList{"dmc.scan.backup"}, leftovers()); // no ".new", no block files
}

TEST_F(ScanLogCleanerTest, FailedTakeOverRestoresTheLog) {
    // log to safety copy, refused take-over, safety copy back
    EXPECT_EQ(3, cleanWithFailedTakeOver(2));
    EXPECT_EQ(kUnsorted, readLog());
    EXPECT_EQ(QStringList(), leftovers()); // no safety copy, no ".new"
}

TEST_F(ScanLogCleanerTest, FailedRestoreKeepsSafetyCopyAndResult) {
    cleanWithFailedTakeOver(3);
    QFile backup(log() + ".backup");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(kUnsorted, backup.readAll());
    QFile result(log() + ".new");
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(kBom + "a\r\nb\r\n", result.readAll());
}

TEST_F(ScanLogCleanerTest, SafetyCopyOfAnInterruptedRunIsNeverLost) {
    // Cut off between the renames: only the safety copy and the result are left.
    cleanWithFailedTakeOver(3);
    QFile::remove(log() + ".new");
    ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(cleaned({"a", "b"}), readLog());
    EXPECT_EQ(QStringList(), leftovers());

    // New scans were logged meanwhile: the older ones in the safety copy are kept as well.
    QFile backup(log() + ".backup");
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write("old\r\nb\r\n");
    backup.close();
    writeLog("new\r\nb\r\n");
    r = CleanScanLogFile(log(), 1000);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(1, r.duplicates);
    EXPECT_EQ(cleaned({"b", "new", "old"}), readLog());
    EXPECT_EQ(QStringList(), leftovers());
}

TEST_F(ScanLogCleanerTest, CleanScanLogShowsTheOutcome) {
    test::ScriptedPrompter prompter;
    writeLog("b\r\nb\r\n");
    CleanScanLog(log(), 1000);
    CleanScanLog(log(), 10);

    ASSERT_EQ(2u, prompter.shown.size());
    EXPECT_EQ("Information", prompter.shown[0].caption);
    EXPECT_EQ("1 Doppelte Einträge erfolgreich aus Scandaten entfernt.", prompter.shown[0].heading);
    EXPECT_EQ(mtInformation, prompter.shown[0].type);
    EXPECT_EQ("Fehler", prompter.shown[1].caption);
    EXPECT_EQ("BlockSize sollte mindestens 1000 sein.", prompter.shown[1].heading);
}

// ---- failing writes, syncs and renames -------------------------------------------------

struct CleanerFault {
    const char* name;
    FileOp op;
    int nth;
    int error;
    bool logReplaced; // the failure came after the cleaned log took the log's name
};

void PrintTo(const CleanerFault& c, std::ostream* os) {
    *os << c.name;
}

class ScanLogCleanerFault : public ScanLogCleanerTest,
                            public ::testing::WithParamInterface<CleanerFault> {
protected:
    void TearDown() override { ClearFileFaults(); }
};

// Writes: 1 block file, 2 result. Syncs: 1 result, 2 its folder, 3 after the log became the
// safety copy, 4 after the result became the log. Renames: 1 result to ".new", 2 log to
// safety copy, 3 ".new" to log. No step is retried; the run fails with the reason and
// the log is whole: the old one, or (only when the last folder sync fails) the new one
// with the safety copy beside it.
TEST_P(ScanLogCleanerFault, LogStaysWholeAndTheReasonIsShown) {
    writeLog(kUnsorted);
    InjectFileFault(GetParam().op, GetParam().nth, GetParam().error);
    const ScanLogCleanResult r = CleanScanLogFile(log(), 1000);
    ClearFileFaults();
    EXPECT_FALSE(r.success);
    EXPECT_EQ("Fehler", r.caption);
    const bool diskFull = GetParam().error == ENOSPC;
    if (GetParam().op != FileOp::Rename || GetParam().nth == 1) {
        EXPECT_TRUE(r.message.contains(diskFull ? "Der Datenträger ist voll."
                                                : "Ein-/Ausgabefehler des Datenträgers."))
            << r.message.toStdString();
    }
    if (GetParam().logReplaced) {
        EXPECT_EQ(cleaned({"a", "b"}), readLog());
        EXPECT_EQ(QStringList{"dmc.scan.backup"}, leftovers());
    } else {
        EXPECT_EQ(kUnsorted, readLog());
        EXPECT_EQ(QStringList(), leftovers());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ScanLogCleanerFault,
    ::testing::Values(CleanerFault{"BlockFileDiskFull", FileOp::Write, 1, ENOSPC, false},
                      CleanerFault{"ResultDiskFull", FileOp::Write, 2, ENOSPC, false},
                      CleanerFault{"ResultSyncIoError", FileOp::Sync, 1, EIO, false},
                      CleanerFault{"ResultFolderSyncIoError", FileOp::Sync, 2, EIO, false},
                      CleanerFault{"SafetyCopySyncIoError", FileOp::Sync, 3, EIO, false},
                      CleanerFault{"NewLogSyncIoError", FileOp::Sync, 4, EIO, true},
                      CleanerFault{"ResultRenameIoError", FileOp::Rename, 1, EIO, false},
                      CleanerFault{"LogRenameIoError", FileOp::Rename, 2, EIO, false},
                      CleanerFault{"TakeOverIoError", FileOp::Rename, 3, EIO, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
