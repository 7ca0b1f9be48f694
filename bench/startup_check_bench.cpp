// What reading every page costs at start and in `check`: fills a data folder with many
// receipts and issues, then times the whole start-up (which reads every page before it
// writes), the page read alone, and the folder check (full integrity check, read-only).
//
//   startup_check_bench [--rows N] [--folder DIR] [--runs K]
//
// The folder (default: a temporary one) is filled on first use and reused afterwards.

#include "BenchFolder.h"
#include "app/Startup.h"
#include "base/AppPaths.h"
#include "db/DatabaseCheck.h"
#include "db/TDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tessarel;

namespace {

// Receipts and issues written by SQL alone: the point is the file's size, not its content.
void Fill(TDM& dm, int rows) {
    Transaction t(dm.Connection);
    dm.Connection.exec(
        QString("INSERT INTO LIEFERANT VALUES (1, 'Werk', 'Str 1', '12345', 'Ort', 'Deutschland', "
                "'');"
                "INSERT INTO LAGERVERWALTER VALUES (1, 'Lager', 'Weg 1', '1', 'O', 'Deutschland', "
                "'', 1);"
                "INSERT INTO EMPFAENGER (ID, NAME, STRASSE, PLZ, ORT) VALUES (1, 'Bau', 'S', '2', "
                "'O');"
                "INSERT INTO SPRENGMITTEL VALUES (1, 1, 'HC-1', 'Gel', 1, 2.5, 'KGM', '0081', "
                "'1.1D');"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < " +
                QString::number(rows) +
                ") "
                "INSERT INTO LAGER SELECT i, '2026-03-01 08:00:00', printf('DE0338000%012d', i), "
                "1, 1, CASE WHEN i % 10 = 0 THEN 0 ELSE 2.5 END, 1, 1, 0, '' FROM n;"
                "INSERT INTO AUSGANG SELECT ID, '2026-04-01 08:00:00', 1, 2.5, ID, 1, 1, 1, '' "
                "FROM LAGER WHERE LAGER_NEM = 0;"));
    t.commit();
}

double BestOf(int runs, const std::function<void()>& work) {
    double best = 1e99;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bench::BenchOptions options = bench::ParseBenchOptions(app.arguments().mid(1));
    const int rows = options.rows, runs = options.runs;
    QTemporaryDir temp;
    if (!bench::UseBenchFolder(options, temp))
        return 1;
    if (!QFileInfo::exists(Paths().databaseFile())) {
        TDM dm;
        dm.DataModuleCreate();
        Fill(dm, rows);
    }
    const double start = BestOf(runs, [] {
        TDM dm;
        dm.DataModuleCreate();
    });
    TDM dm;
    dm.DataModuleCreate();
    const double pages = BestOf(runs, [&] { ReadAllPages(dm.Connection, true); });
    dm.CloseConnections();
    const double check = BestOf(runs, [] {
        if (!CheckDatabaseFolder(Paths().dataDir, DatabaseKey()).isEmpty())
            std::printf("check found problems\n");
    });
    std::printf("data.db: %.1f MiB, %d receipts\n",
                QFileInfo(Paths().databaseFile()).size() / 1048576.0, rows);
    std::printf("whole start-up:            %.3f s\n", start);
    std::printf("page read at start (quick): %.3f s\n", pages);
    std::printf("folder check (full):        %.3f s\n", check);
    return 0;
}
