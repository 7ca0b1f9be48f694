// Kills crash_helper with SIGKILL while it writes through the core, at random moments and
// at chosen steps, and checks what survived: every transaction it reported as committed is
// there and whole, the scan log is the full old or the full new one, a backup archive is the
// old or a complete new one. Each test prints a line of what its kills hit.
// TESSAREL_CRASH_SEED=<n> repeats the random moments of a run; failures name the seed.

#include "app/Backup.h"
#include "app/ScanLogCleaner.h"
#include "base/AppPaths.h"
#include "crash/CrashLedger.h"
#include "db/TDM.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <iostream>
#include <map>
#include <memory>

namespace tessarel::test {
namespace {

constexpr int kLedgerRounds = 20;
constexpr int kScanLogRounds = 20;
constexpr int kBackupRounds = 12;

quint32 Seed() {
    static const quint32 seed = [] {
        bool ok = false;
        const quint32 fromEnv = qEnvironmentVariable("TESSAREL_CRASH_SEED").toUInt(&ok);
        return ok ? fromEnv : QRandomGenerator::global()->generate();
    }();
    return seed;
}

struct HelperRun {
    QStringList lines;   // complete lines of its output
    bool killed = false; // still running when the kill came
    QString errors;
};

// crash_helper running with the given arguments.
class Helper {
public:
    explicit Helper(const QStringList& args) {
        process_.setProgram(CRASH_HELPER);
        process_.setArguments(args);
        timer_.start();
        process_.start();
        started_ = process_.waitForStarted();
    }

    // Reads its output until the line appears; false when it ended first.
    bool waitForLine(const QString& line) {
        const QByteArray wanted = line.toUtf8() + '\n';
        while (started_ && !out_.startsWith(wanted) && !out_.contains('\n' + wanted)) {
            if (!process_.waitForReadyRead(60000))
                return false;
            out_ += process_.readAllStandardOutput();
        }
        return started_;
    }

    // Milliseconds since the start.
    qint64 elapsed() const { return timer_.elapsed(); }

    // Kills it after killAfterMs more (at once for 0); a negative value lets it finish.
    HelperRun finish(int killAfterMs) {
        HelperRun run;
        if (!started_) {
            run.errors = process_.errorString();
            return run;
        }
        if (!process_.waitForFinished(killAfterMs < 0 ? -1 : killAfterMs)) {
            run.killed = process_.state() != QProcess::NotRunning;
            process_.kill();
            process_.waitForFinished(-1);
        }
        out_ += process_.readAllStandardOutput();
        run.lines = QString::fromUtf8(out_.left(out_.lastIndexOf('\n') + 1)).split('\n');
        run.lines.removeAll(QString());
        run.errors = QString::fromLocal8Bit(process_.readAllStandardError());
        if (!run.killed && (process_.exitStatus() != QProcess::NormalExit || process_.exitCode()))
            run.errors += QString(" (exit %1)").arg(process_.exitCode());
        return run;
    }

private:
    QProcess process_;
    QElapsedTimer timer_;
    QByteArray out_;
    bool started_ = false;
};

// Half the kills land in the helper's start-up, half in its work after "ready"; the spans
// come from an undisturbed run, so that the kills spread over the whole of each.
struct KillSpans {
    qint64 startup = 0;
    qint64 work = 0;
};

HelperRun KillSomewhere(const QStringList& args, const KillSpans& spans, QRandomGenerator& rng,
                        int round) {
    Helper helper(args);
    if (round % 2 == 0)
        return helper.finish(int(rng.bounded(quint32(spans.startup + 1))));
    if (!helper.waitForLine("ready"))
        return helper.finish(-1);
    return helper.finish(int(rng.bounded(quint32(spans.work + 1))));
}

QByteArray ReadIfExists(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void ExpectIntact(Connection& connection) {
    Statement s(connection, "PRAGMA integrity_check");
    QStringList result;
    while (s.step())
        result << s.text(0);
    EXPECT_EQ(result, QStringList{"ok"}) << connection.path().toStdString();
}

// "name: what=count, ..." for the line each test prints.
void Report(const char* name, const std::map<std::string, int>& tally, const QString& more = {}) {
    std::cout << "[  KILLS   ] " << name << ":";
    const char* sep = " ";
    for (const auto& [what, count] : tally) {
        std::cout << sep << what << " " << count;
        sep = ", ";
    }
    if (!more.isEmpty())
        std::cout << "; " << more.toStdString();
    std::cout << " (seed " << Seed() << ")\n";
}

// ---- ledger ----------------------------------------------------------------------------------

TEST(CrashTest, LedgerKeepsEveryCommittedTransactionWhole) {
    SCOPED_TRACE(testing::Message() << "TESSAREL_CRASH_SEED=" << Seed());
    QRandomGenerator rng(Seed());
    TempDataFolder folder;
    ScriptedPrompter prompter;
    { TDM().DataModuleCreate(); }

    // Kills in the transactions spread over the time of the first ten commits.
    KillSpans spans;
    {
        Helper first({"ledger"});
        ASSERT_TRUE(first.waitForLine("ready")) << first.finish(0).errors.toStdString();
        spans.startup = first.elapsed();
        ASSERT_TRUE(first.waitForLine("committed 10"));
        spans.work = first.elapsed() - spans.startup;
        first.finish(0);
    }

    int reported = 10;
    int found = 0;
    std::map<std::string, int> tally;
    for (int round = 0; round < kLedgerRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const HelperRun run = KillSomewhere({"ledger"}, spans, rng, round);
        ASSERT_TRUE(run.killed) << run.errors.toStdString();
        for (const QString& line : run.lines)
            if (line.startsWith("committed "))
                reported = std::max(reported, line.mid(10).toInt());
        ++tally[run.lines.contains("ready") ? "in transactions" : "in start-up"];

        TDM dm;
        ASSERT_NO_THROW(dm.DataModuleCreate());
        ExpectIntact(dm.Connection);
        ExpectIntact(dm.ConnectionLogos);
        const std::map<int, int> rows = CrashRows(dm.Connection);
        // Transactions run one after the other: what is there is 1..n, each whole.
        int expected = 1;
        for (const auto& [transaction, count] : rows) {
            EXPECT_EQ(transaction, expected++);
            EXPECT_EQ(count, kRowsPerCrashTransaction) << "transaction " << transaction;
        }
        ASSERT_GE(int(rows.size()), reported) << "a transaction reported as committed is gone";
        found = int(rows.size());
    }
    Report("ledger", tally,
           QString("%1 transactions reported committed, %2 found whole").arg(reported).arg(found));
}

// ---- scan-log cleaner ------------------------------------------------------------------------

// A scan log with repeats, blank lines, an umlaut and a line that is not UTF-8, large enough
// for some twenty blocks and several merge passes.
QByteArray ScanLogText() {
    QByteArray text;
    QRandomGenerator rng(7);
    for (int i = 0; i < 20000; ++i) {
        const quint32 n = rng.bounded(8000u);
        text += "90DE03325080001962" + QByteArray::number(n).rightJustified(7, '0') + "240ABC" +
                QByteArray::number(n % 97) + "\r\n";
        if (i % 1000 == 0)
            text += "\r\nPRÜFCODE-\xC3\xA4" + QByteArray::number(i) + "\r\n\xFF\xFE-kaputt\r\n";
    }
    return text;
}

class ScanLogCrash : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        original = ScanLogText();
        // The expected result comes from an undisturbed run in this process.
        WriteFile(log, original);
        ASSERT_TRUE(CleanScanLogFile(log, 1000).success);
        cleaned = ReadIfExists(log);
        ASSERT_NE(cleaned, original);
        WriteFile(log, original);
    }

    // What the kill left, named for the report; fails unless it is the full old or the
    // full new log (the old one possibly only as the safety copy).
    std::string CheckAfterKill() {
        const bool hasLog = QFileInfo::exists(log);
        const bool hasBackup = QFileInfo::exists(log + ".backup");
        const QByteArray now = ReadIfExists(log);
        const bool blocks = !QDir(dir.path()).entryList({"dmc.scan.tmp*"}).isEmpty();
        if (hasLog && now == cleaned) {
            if (hasBackup) {
                EXPECT_EQ(ReadIfExists(log + ".backup"), original);
            }
            return hasBackup ? "new log beside its safety copy" : "new log";
        }
        if (!hasLog && hasBackup) {
            EXPECT_EQ(ReadIfExists(log + ".backup"), original);
            return "old log as safety copy only";
        }
        EXPECT_TRUE(hasLog) << "no scan log left";
        EXPECT_TRUE(now == original)
            << "scan log is neither the old nor the new one (" << now.size() << " bytes)";
        if (QFileInfo::exists(log + ".new"))
            return "old log, result being written";
        return blocks ? "old log, blocks being sorted" : "old log untouched";
    }

    // The cleaner's next run, set up as the killed one, must finish the job from whatever
    // is left and leave no file of the killed run behind.
    void ExpectRecovered() {
        ScanLogCleanOptions options;
        options.mergeFanIn = 4;
        const ScanLogCleanResult r = CleanScanLogFile(log, 1000, options);
        EXPECT_TRUE(r.success) << r.message.toStdString();
        EXPECT_EQ(ReadIfExists(log), cleaned);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"dmc.scan"});
    }

    QTemporaryDir dir;
    QString log = dir.path() + "/dmc.scan";
    QByteArray original;
    QByteArray cleaned;
};

struct KillPoint {
    const char* name;
    const char* point; // as crash_helper takes it
    const char* left;  // what CheckAfterKill must find
};

void PrintTo(const KillPoint& k, std::ostream* os) {
    *os << k.name;
}

class ScanLogKillPoint : public ScanLogCrash, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(ScanLogKillPoint, LeavesOldOrNewLogAndRecovers) {
    const HelperRun run = Helper({"scanlog", log, GetParam().point}).finish(-1);
    ASSERT_FALSE(run.lines.contains("done")) << "the kill point was not reached";
    EXPECT_EQ(CheckAfterKill(), GetParam().left);
    ExpectRecovered();
}

INSTANTIATE_TEST_SUITE_P(CrashTest, ScanLogKillPoint,
                         ::testing::Values(KillPoint{"BeforeLogMovedAside", "before-rename-1",
                                                     "old log, result being written"},
                                           KillPoint{"BetweenTheRenames", "after-rename-1",
                                                     "old log as safety copy only"},
                                           KillPoint{"BeforeSafetyCopyRemoved", "after-rename-2",
                                                     "new log beside its safety copy"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanLogCrash, RandomKillsLeaveOldOrNewLog) {
    SCOPED_TRACE(testing::Message() << "TESSAREL_CRASH_SEED=" << Seed());
    QRandomGenerator rng(Seed());
    Helper undisturbed({"scanlog", log});
    const HelperRun full = undisturbed.finish(-1);
    const qint64 span = undisturbed.elapsed();
    ASSERT_TRUE(full.lines.contains("done")) << full.errors.toStdString();
    ASSERT_EQ(ReadIfExists(log), cleaned) << "merging a few blocks at a time changed the result";

    std::map<std::string, int> tally;
    for (int round = 0; round < kScanLogRounds; ++round) {
        WriteFile(log, original);
        const int delay = int(rng.bounded(quint32(span + 1)));
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ", killed after " << delay << " ms");
        Helper({"scanlog", log}).finish(delay);
        ++tally[CheckAfterKill()];
        ExpectRecovered();
        if (HasFatalFailure() || HasNonfatalFailure())
            break;
    }
    Report("scan log", tally);
}

// ---- backup ----------------------------------------------------------------------------------

// Reads every entry of the archive to its end, which checks each CRC; the entry names,
// or the error that made the archive unreadable.
QStringList ReadWholeArchive(const QString& path, QString& error, QByteArray* big = nullptr) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        error = QString("zip_open %1").arg(code);
        return {};
    }
    std::unique_ptr<zip_t, void (*)(zip_t*)> closer(za, zip_discard);
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf) {
            error = name + ": " + zip_strerror(za);
            return {};
        }
        QByteArray content;
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0)
            content.append(buffer, qsizetype(n));
        if (n < 0)
            error = name + ": " + zip_file_strerror(zf);
        zip_fclose(zf);
        if (n < 0)
            return {};
        if (big && name.endsWith("gross.bin"))
            *big = content;
        names << name;
    }
    return names;
}

TEST(CrashTest, BackupLeavesOldOrCompleteNewArchive) {
    SCOPED_TRACE(testing::Message() << "TESSAREL_CRASH_SEED=" << Seed());
    QRandomGenerator rng(Seed());
    TempDataFolder folder;
    ScriptedPrompter prompter;
    { TDM().DataModuleCreate(); }
    // Something that takes a moment to pack, so that kills land inside the packing too.
    QByteArray big(6 << 20, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    WriteFile(Paths().printsLagerDir + "/gross.bin", big);

    const QString targetDir = folder.root() + "/sicherung";
    QDir().mkpath(targetDir);
    const QString target = targetDir + "/Backup.zip";
    KillSpans spans;
    Helper undisturbed({"backup", target});
    ASSERT_TRUE(undisturbed.waitForLine("ready")) << undisturbed.finish(-1).errors.toStdString();
    spans.startup = undisturbed.elapsed();
    const HelperRun full = undisturbed.finish(-1);
    spans.work = undisturbed.elapsed() - spans.startup;
    ASSERT_TRUE(full.lines.contains("done")) << full.errors.toStdString();
    QString error;
    QByteArray packed;
    const QStringList names = ReadWholeArchive(target, error, &packed);
    ASSERT_TRUE(names.contains("data.db") && names.contains("logos.db")) << error.toStdString();
    ASSERT_EQ(packed, big);
    QByteArray old = ReadIfExists(target);

    std::map<std::string, int> tally;
    int strays = 0;
    for (int round = 0; round < kBackupRounds; ++round) {
        // Every third round is a first backup under that name.
        if (round % 3 == 2) {
            QFile::remove(target);
            old.clear();
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        const HelperRun run = KillSomewhere({"backup", target}, spans, rng, round);
        ASSERT_TRUE(run.killed || run.lines.contains("done")) << run.errors.toStdString();
        const std::string when = !run.lines.contains("ready") ? "in start-up: "
                                 : run.killed                 ? "while packing: "
                                                              : "after the end: ";

        const QByteArray now = ReadIfExists(target);
        if (!QFileInfo::exists(target)) {
            EXPECT_TRUE(old.isEmpty()) << "the earlier archive is gone";
            ++tally[when + "no archive yet"];
        } else if (!old.isEmpty() && now == old) {
            ++tally[when + "old archive kept"];
        } else {
            QByteArray content;
            EXPECT_EQ(ReadWholeArchive(target, error, &content), names)
                << "broken archive under the target name: " << error.toStdString();
            EXPECT_EQ(content, big);
            ++tally[when + "new archive complete"];
            old = now;
        }
        // Anything beside the archive is a temporary file the kill left behind.
        for (const QString& stray : QDir(targetDir).entryList(QDir::Files))
            if (stray != "Backup.zip") {
                ++strays;
                QFile::remove(targetDir + "/" + stray);
            }
    }
    Report("backup", tally, QString("%1 temporary files left beside the archive").arg(strays));
}

} // namespace
} // namespace tessarel::test
