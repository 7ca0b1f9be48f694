// Opens the views of the stock listing on a data folder holding many receipts and issues,
// each through the Dataset and through a bare prepared statement that only reads every
// column, side by side in one round, and reports both times, their ratio and the memory
// held. Times are wall time and the CPU time of the thread (the machine is shared; others'
// work only ever adds wall time).
//
//   dataset_open_bench [--rows N] [--folder DIR] [--runs K] [--ledger stocked|realistic]
//                      [--only dataset|bare]
//
// The folder (default: a temporary one) is filled on first use, in the ledger profile given
// (LedgerGenerator.h), and reused afterwards; `--only` runs the receipt view through one
// path only (for a profiler).

#include "BenchFolder.h"
#include "BenchTimer.h"
#include "LedgerGenerator.h"
#include "app/Startup.h"
#include "base/AppPaths.h"
#include "db/TDM.h"
#include "stock/LagerViews.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>

using namespace tessarel;

namespace {

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads every column of every row, as a lower bound for any dataset; returns the bytes of
// the values (8 per number, the text bytes) as the measure of the raw data.
std::size_t BareRead(Connection& connection, const QString& sql, int& rows) {
    Statement s(connection, sql);
    sqlite3_stmt* h = s.handle();
    std::size_t bytes = 0;
    rows = 0;
    const int n = s.columnCount();
    while (s.step()) {
        ++rows;
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(h, c)) {
            case SQLITE_INTEGER:
                bytes += sizeof(sqlite3_column_int64(h, c));
                break;
            case SQLITE_FLOAT:
                bytes += sizeof(sqlite3_column_double(h, c));
                break;
            case SQLITE_TEXT:
                sqlite3_column_text(h, c);
                bytes += sqlite3_column_bytes(h, c);
                break;
            default:
                break;
            }
        }
    }
    return bytes;
}

struct View {
    const char* name;
    Dataset* dataset;
    const char* where;
    const char* groupBy = "";
    bench::Best bare{}, open{};
    int rows = 0;
    std::size_t raw = 0, held = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString only;
    if (const int at = int(args.indexOf("--only")); at >= 0 && at + 1 < args.size()) {
        only = args[at + 1];
        args.remove(at, 2);
    }
    const bench::BenchOptions options = bench::ParseBenchOptions(args);
    const int rows = options.rows, runs = options.runs;
    QTemporaryDir temp;
    if (!bench::UseBenchFolder(options, temp))
        return 1;
    TDM dm;
    dm.DataModuleCreate();
    bench::EnsureLedger(dm, rows, bench::ProfileOf(args));
    if (runs <= 0)
        return 0;

    if (!only.isEmpty()) {
        Dataset& ds = dm.dsLagereingang;
        for (int r = 0; r < runs; ++r) {
            bench::CpuTimer cpu;
            int n = 0;
            if (only == "bare") {
                ds.setMacro("WHERE", "WHERE LAGER_NEM>0");
                BareRead(dm.Connection, ds.expandedSQL(), n);
            } else {
                ds.setMacro("WHERE", "WHERE LAGER_NEM>0");
                ds.open();
                n = ds.rowCount();
                ds.close();
            }
            std::printf("%s: %d rows, %.3f s cpu\n", qPrintable(only), n, cpu.seconds());
        }
        return 0;
    }

    // The views a storekeeper switches between; each open is a switch from the previous.
    std::vector<View> views = {
        {"receipts in stock", &dm.dsLagereingang, "WHERE LAGER_NEM>0"},
        {"receipts fully issued", &dm.dsLagereingang, "WHERE LAGER_NEM=0"},
        {"all receipts", &dm.dsLagereingang, ""},
        {"open issues", &dm.dsLagerausgang, "WHERE GEBUCHT=0"},
        {"all issues", &dm.dsLagerausgang, ""},
        {"stock totals", &dm.dsLager, "", ""},
    };
    // The stock totals as the listing opens them ("Alle Lager").
    const LagerView totals = LagerViewOf(tdsLager, kViewFirst);
    const QByteArray totalsWhere = totals.where.toLatin1(), totalsGroup = totals.groupBy.toLatin1();
    views.back().where = totalsWhere.constData();
    views.back().groupBy = totalsGroup.constData();
    const long rssBefore = PeakRssKiB();
    for (int r = 0; r < runs; ++r) {
        for (View& v : views) {
            // Bare first in even rounds, dataset first in odd ones: whatever the page cache
            // or the machine does in between falls on both alike.
            auto bare = [&] {
                v.dataset->setMacro("WHERE", v.where);
                v.dataset->setMacro("GROUPBY", v.groupBy);
                const QString sql = v.dataset->expandedSQL();
                bench::Sample s;
                v.raw = BareRead(dm.Connection, sql, v.rows);
                v.bare.add(s);
            };
            auto open = [&] {
                v.dataset->setMacro("WHERE", v.where);
                v.dataset->setMacro("GROUPBY", v.groupBy);
                bench::Sample s;
                v.dataset->open();
                v.open.add(s);
                v.held = v.dataset->memoryUsage();
                if (v.dataset->rowCount() != v.rows && v.rows)
                    std::printf("%s: row count differs: %d vs %d\n", v.name, v.dataset->rowCount(),
                                v.rows);
                v.dataset->close();
            };
            if (r % 2 == 0) {
                bare();
                open();
            } else {
                open();
                bare();
            }
        }
    }
    std::printf("%-22s %9s %17s %17s %13s %9s %9s %6s\n", "view", "rows", "bare wall/cpu s",
                "dataset wall/cpu s", "ratio w/cpu", "raw MiB", "held MiB", "x raw");
    for (const View& v : views)
        std::printf("%-22s %9d %8.3f/%8.3f %8.3f/%8.3f %6.2f/%6.2f %9.1f %9.1f %6.2f\n", v.name,
                    v.rows, v.bare.wall, v.bare.cpu, v.open.wall, v.open.cpu,
                    v.open.wall / v.bare.wall, v.open.cpu / v.bare.cpu, v.raw / 1048576.0,
                    v.held / 1048576.0, double(v.held) / double(v.raw));

    // A title click in the receipt listing: client-side sort of all rows.
    Dataset& ds = dm.dsLagereingang;
    ds.setMacro("WHERE", "WHERE LAGER_NEM>0");
    ds.open();
    bench::Best sort, sortCis;
    for (int r = 0; r < runs; ++r) {
        bench::Sample s;
        ds.setIndexFieldNames("ARTIKEL;PRODUKTCODE DESC");
        sort.add(s);
        bench::Sample c;
        ds.setIndexFieldNames("LIEFERANT CIS;ID");
        sortCis.add(c);
        ds.setIndexFieldNames(QString());
    }
    ds.close();
    std::printf("sort ARTIKEL;PRODUKTCODE DESC: %.3f s wall, %.3f s cpu\n", sort.wall, sort.cpu);
    std::printf("sort LIEFERANT CIS;ID:         %.3f s wall, %.3f s cpu\n", sortCis.wall,
                sortCis.cpu);
    std::printf("peak RSS:             %.1f MiB (before runs %.1f MiB)\n", PeakRssKiB() / 1024.0,
                rssBefore / 1024.0);
    return 0;
}
