// Cleans a copy of a scan log and, on the same file in the same run, lets
// `LC_ALL=C sort -u --parallel=1` do the same job under the memory the cleaner needed.
// Reports wall times, their ratio and the peak memory (maximum resident set) of each.
// Usage: scanlog_clean_bench LOG [BLOCK_SIZE=500000] [RUNS=3]

#include "app/ScanLogCleaner.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    int status = 0;
};

// Runs `work` in a child process so that its peak memory is its own.
template <class Work> Run Measure(Work work) {
    std::fflush(nullptr); // or the child would print the parent's pending output again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKiB = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool Copy(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LOG [BLOCK_SIZE] [RUNS]\n", argv[0]);
        return 2;
    }
    const QString log = QString::fromLocal8Bit(argv[1]);
    const int blockSize = argc > 2 ? std::atoi(argv[2]) : 500000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const QString work = log + ".bench";
    const QString sorted = log + ".sorted";

    std::vector<double> cleanTimes, sortTimes;
    long cleanPeak = 0, sortPeak = 0;
    for (int i = 0; i < runs; ++i) {
        if (!Copy(log, work)) {
            std::fprintf(stderr, "cannot copy %s\n", argv[1]);
            return 1;
        }
        const Run clean = Measure([&] {
            const auto r = tessarel::CleanScanLogFile(work, blockSize);
            if (!r.success)
                std::fprintf(stderr, "%s\n", r.message.toLocal8Bit().constData());
            else if (i == 0)
                std::printf("cleaner: %s (%lld lines written)\n",
                            r.message.toLocal8Bit().constData(), (long long)r.linesWritten);
            std::fflush(stdout);
            return r.success ? 0 : 1;
        });
        if (clean.status != 0)
            return 1;
        cleanTimes.push_back(clean.seconds);
        cleanPeak = std::max(cleanPeak, clean.peakKiB);

        // Same memory for sort's buffer as the cleaner's whole process needed.
        const std::string limit = std::to_string(clean.peakKiB) + "K";
        const QByteArray in = QFile::encodeName(log), out = QFile::encodeName(sorted);
        const Run sort = Measure([&] {
            setenv("LC_ALL", "C", 1);
            execlp("sort", "sort", "-u", "--parallel=1", "-S", limit.c_str(), "-o", out.constData(),
                   in.constData(), (char*)nullptr);
            return 127;
        });
        if (sort.status != 0)
            return 1;
        sortTimes.push_back(sort.seconds);
        sortPeak = std::max(sortPeak, sort.peakKiB);
        if (i == 0)
            std::printf("sort -u -S %s\n", limit.c_str());
    }
    QFile::remove(work);
    QFile::remove(sorted);

    const double c = Median(cleanTimes), s = Median(sortTimes);
    std::printf("runs: %d, block size %d\n", runs, blockSize);
    std::printf("CleanScanLog     median %.2f s  (min %.2f)  peak %ld MiB\n", c,
                *std::min_element(cleanTimes.begin(), cleanTimes.end()), cleanPeak / 1024);
    std::printf("sort -u          median %.2f s  (min %.2f)  peak %ld MiB\n", s,
                *std::min_element(sortTimes.begin(), sortTimes.end()), sortPeak / 1024);
    std::printf("ratio cleaner/sort: %.2f\n", c / s);
    return 0;
}
