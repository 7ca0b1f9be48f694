#pragma once
// What the ledger benchmarks share: their options (--rows N --folder DIR --runs K) and a
// data folder set up as a start would, kept between runs when it is named.

#include "app/Startup.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace tessarel::bench {

struct BenchOptions {
    int rows = 1000000;
    int runs = 3;
    QString folder; // empty: a temporary folder, removed at the end
};

inline BenchOptions ParseBenchOptions(const QStringList& args) {
    BenchOptions o;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rows")
            o.rows = args[i + 1].toInt();
        else if (args[i] == "--folder")
            o.folder = args[i + 1];
        else if (args[i] == "--runs")
            o.runs = args[i + 1].toInt();
    }
    return o;
}

// Formats and folder values for the benchmark's data folder; false when that fails.
inline bool UseBenchFolder(const BenchOptions& o, const QTemporaryDir& temp) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(o.folder.isEmpty() ? temp.path() : o.folder));
    SetProcessFormats();
    return InitFolders();
}

} // namespace tessarel::bench
