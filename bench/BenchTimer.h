#pragma once
// Timers of the ledger benchmarks: wall time and the CPU time of the calling thread (on a
// shared machine others' work only ever adds wall time, so both are reported), and the
// best of several samples.

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>

namespace tessarel::bench {

class CpuTimer {
public:
    CpuTimer() { clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at_); }
    double seconds() const {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec - at_.tv_sec) + double(now.tv_nsec - at_.tv_nsec) / 1e9;
    }

private:
    timespec at_{};
};

class WallTimer {
public:
    WallTimer() { t_.start(); }
    double seconds() const { return double(t_.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer t_;
};

// Wall and CPU time from construction on.
struct Sample {
    WallTimer wall;
    CpuTimer cpu;
};

// The least wall and the least CPU time seen.
struct Best {
    double wall = 1e18, cpu = 1e18;
    void add(const Sample& s) {
        wall = std::min(wall, s.wall.seconds());
        cpu = std::min(cpu, s.cpu.seconds());
    }
};

} // namespace tessarel::bench
