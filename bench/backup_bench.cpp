// The backup of a data folder holding a large ledger, with and without reading the archive
// back, next to `zip -r -6` of the same folder; the restore next to `unzip` plus the
// integrity check of the databases. Medians of K rounds, each round running all five.
//
//   backup_bench --folder DIR [--prints N] [--runs K]
//
// DIR is the folder that dataset_open_bench fills (XDG_DATA_HOME of a ledger with
// 1,000,000 receipts); N print copies of about 50 kB (default 3000) are added to its print
// folder once, so that the data folder holds about 300 MB. Archives and unpacked copies
// go to DIR-out on the same disk.

#include "app/Backup.h"
#include "app/Restore.h"
#include "app/Startup.h"
#include "base/AppPaths.h"
#include "base/FileTools.h"
#include "db/TDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tessarel;

namespace {

// A print copy: some page text that compresses well, then picture data that does not.
QByteArray PrintCopy(int n) {
    QByteArray text;
    while (text.size() < 20000)
        text += QString("BT /F1 10 Tf 72 %1 Td (Lagerbestand Seite %2 Zeile) Tj ET\n")
                    .arg(text.size() % 700)
                    .arg(n)
                    .toUtf8();
    QByteArray picture(30000, '\0');
    quint32 x = quint32(n) * 2654435761u + 1;
    for (char& c : picture)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    return "%PDF-1.4\n" + text + "stream\n" + picture + "\nendstream\n%%EOF\n";
}

void AddPrints(int count) {
    const QString dir = Paths().printsLagerDir;
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        const QString path = QString("%1/Lagerbestand_%2.pdf").arg(dir).arg(i, 5, 10, QChar('0'));
        if (QFileInfo::exists(path))
            continue;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(PrintCopy(i));
    }
}

qint64 FolderBytes(const QStringList& files) {
    qint64 total = 0;
    for (const QString& f : files)
        total += QFileInfo(f).size();
    return total;
}

double CpuSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total +=
            u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// Wall time and processor time (this process and its finished children) of one step; the
// machine is shared, so the processor time is the steadier figure.
struct Timing {
    double wall;
    double cpu;
};

Timing Seconds(const std::function<void()>& work) {
    const double cpu = CpuSeconds();
    QElapsedTimer t;
    t.start();
    work();
    return {t.nsecsElapsed() / 1e9, CpuSeconds() - cpu};
}

bool Run(const QString& program, const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

Timing Median(std::vector<Timing> v) {
    std::vector<double> wall, cpu;
    for (const Timing& t : v) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

void Report(const char* what, Timing t, const Timing* base, const char* goal) {
    std::printf("%-30s wall %7.2f s  cpu %7.2f s", what, t.wall, t.cpu);
    if (base)
        std::printf("  ratio wall %.2f, cpu %.2f (goal <= %s)", t.wall / base->wall,
                    t.cpu / base->cpu, goal);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString folder;
    int prints = 3000, runs = 3;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--folder")
            folder = args[i + 1];
        else if (args[i] == "--prints")
            prints = args[i + 1].toInt();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "backup_bench --folder DIR [--prints N] [--runs K]\n");
        return 2;
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    SetProcessFormats();
    if (!InitFolders())
        return 1;
    AddPrints(prints);
    const QString dataDir = Paths().dataDir;
    const QString out = QDir::cleanPath(folder) + "-out";
    QDir(out).removeRecursively();
    QDir().mkpath(out);

    QStringList files;
    FindFiles(dataDir, "*.*", true, {}, files);
    std::printf("data folder: %lld files, %.1f MiB\n", static_cast<long long>(files.size()),
                FolderBytes(files) / 1048576.0);

    std::vector<Timing> zipTimes, packTimes, backupTimes, unzipTimes, restoreTimes;
    for (int r = 0; r < runs; ++r) {
        QFile::remove(out + "/zip.zip");
        zipTimes.push_back(Seconds([&] {
            if (!Run("zip", {"-r", "-6", "-q", out + "/zip.zip", "."}, dataDir))
                std::fprintf(stderr, "zip failed\n");
        }));
        packTimes.push_back(
            Seconds([&] { ZipFiles(out + "/ohne.zip", files, dataDir, nullptr, false); }));
        backupTimes.push_back(
            Seconds([&] { ZipFiles(out + "/backup.zip", files, dataDir, nullptr, true); }));
        QDir(out + "/unzip").removeRecursively();
        unzipTimes.push_back(Seconds([&] {
            if (!Run("unzip", {"-q", out + "/backup.zip", "-d", out + "/unzip"}, out))
                std::fprintf(stderr, "unzip failed\n");
            CheckRestoredDatabases(out + "/unzip");
        }));
        QString kept;
        restoreTimes.push_back(Seconds([&] {
            TDM lock;
            lock.LockDataFolder();
            kept = RestoreDataFolder(out + "/backup.zip").keptFolder;
        }));
        QDir(kept).removeRecursively(); // the same content as the restored folder
        std::printf("round %d (wall/cpu s): zip %.2f/%.2f, pack %.2f/%.2f, backup %.2f/%.2f, "
                    "unzip+check %.2f/%.2f, restore %.2f/%.2f\n",
                    r + 1, zipTimes.back().wall, zipTimes.back().cpu, packTimes.back().wall,
                    packTimes.back().cpu, backupTimes.back().wall, backupTimes.back().cpu,
                    unzipTimes.back().wall, unzipTimes.back().cpu, restoreTimes.back().wall,
                    restoreTimes.back().cpu);
        std::fflush(stdout);
    }
    const Timing zip = Median(zipTimes), pack = Median(packTimes), backup = Median(backupTimes),
                 unzip = Median(unzipTimes), restore = Median(restoreTimes);
    std::printf("archive: %.1f MiB (zip: %.1f MiB)\n",
                QFileInfo(out + "/backup.zip").size() / 1048576.0,
                QFileInfo(out + "/zip.zip").size() / 1048576.0);
    Report("zip -r -6", zip, nullptr, nullptr);
    Report("backup without read-back", pack, &zip, "1.1");
    Report("backup with read-back", backup, &zip, "1.3");
    Report("unzip + integrity check", unzip, nullptr, nullptr);
    Report("restore", restore, &unzip, "1.2");
    QDir(out).removeRecursively();
    return 0;
}
