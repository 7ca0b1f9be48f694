// Opens the receipt listing (the LAGER view with "WHERE LAGER_NEM>0") of a data folder
// holding many receipts, through the Dataset and through a bare prepared statement that
// only reads every column, and reports both times, their ratio and the memory held.
//
//   dataset_open_bench [--rows N] [--folder DIR] [--runs K]
//
// The folder (default: a temporary one) is filled on first use and reused afterwards.

#include "BenchFolder.h"
#include "app/AppPaths.h"
#include "app/Startup.h"
#include "db/TDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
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

void Fill(TDM& dm, int rows) {
    Connection& c = dm.Connection;
    Transaction t(c);
    QRandomGenerator rng(4711);
    for (int i = 1; i <= 20; ++i) {
        Statement s(c, "INSERT INTO LAGERVERWALTER VALUES (?1, ?2, 'Hauptstraße ' || ?1, '8'||?1, "
                       "'Steinbruch Nord', 'Deutschland', 'DE-LV-' || ?1, ?1 % 4 + 1)");
        s.bind(1, i).bind(2, QString("Lagerverwalter %1").arg(i)).exec();
        Statement l(c, "INSERT INTO LIEFERANT VALUES (?1, ?2, 'Industriestraße ' || ?1, '5'||?1, "
                       "'Werkstadt', 'Deutschland', 'DE-LI-' || ?1)");
        l.bind(1, i).bind(2, QString("Sprengstoffwerk %1 GmbH").arg(i)).exec();
        Statement e(c, "INSERT INTO EMPFAENGER (ID, NAME, STRASSE, PLZ, ORT, LAND) VALUES (?1, ?2, "
                       "'Baustraße 1', '12345', 'Baustadt', 'Deutschland')");
        e.bind(1, i).bind(2, QString("Sprengmeister %1").arg(i)).exec();
    }
    for (int i = 1; i <= 200; ++i) {
        Statement s(c, "INSERT INTO SPRENGMITTEL VALUES (?1, ?2, ?3, ?4, 1, ?5, 'KGM', '0081', "
                       "'1.1D')");
        s.bind(1, i)
            .bind(2, i % 4 + 1)
            .bind(3, QString("HC-%1").arg(i, 5, 10, QChar('0')))
            .bind(4, QString("Gelatinöser Sprengstoff Typ %1").arg(i))
            .bind(5, 0.125 * (i % 40 + 1))
            .exec();
    }
    for (int p = 1; p <= rows / 50; ++p) {
        Statement s(c, "INSERT INTO VERPACKUNG VALUES (?1, '2026-03-01 08:00:00', ?2)");
        s.bind(1, p).bind(2, QString("DE033PKG%1").arg(p, 12, 10, QChar('0'))).exec();
    }
    Statement in(c, "INSERT INTO LAGER VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7, ?8, '2026-01-15')");
    for (int i = 1; i <= rows; ++i) {
        const int article = int(rng.bounded(200)) + 1;
        const double nem = 0.125 * (article % 40 + 1);
        const bool issued = rng.bounded(10) == 0;
        in.bind(1, i)
            .bind(2, QString("2026-%1-%2 %3:15:00")
                         .arg(i % 12 + 1, 2, 10, QChar('0'))
                         .arg(i % 28 + 1, 2, 10, QChar('0'))
                         .arg(i % 10 + 8, 2, 10, QChar('0')))
            .bind(3, QString("DE0338%1").arg(i, 15, 10, QChar('0')))
            .bind(4, article)
            .bind(5, issued ? 0.0 : nem)
            .bind(6, int(rng.bounded(20)) + 1)
            .bind(7, int(rng.bounded(20)) + 1)
            .bind(8, i % 3 == 0 ? 0 : i / 50 + 1);
        in.exec();
        in.reset();
    }
    t.commit();
}

// Reads every column of every row, as a lower bound for any dataset; returns the bytes of
// the values (8 per number, the text bytes) as the measure of the raw data.
std::size_t BareRead(TDM& dm, const QString& sql, int& rows) {
    Statement s(dm.Connection, sql);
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bench::BenchOptions options = bench::ParseBenchOptions(app.arguments().mid(1));
    const int rows = options.rows, runs = options.runs;
    QTemporaryDir temp;
    if (!bench::UseBenchFolder(options, temp))
        return 1;
    TDM dm;
    dm.DataModuleCreate();
    Statement count(dm.Connection, "SELECT COUNT(*) FROM LAGER");
    if (count.step() && count.int64(0) == 0) {
        QElapsedTimer fill;
        fill.start();
        Fill(dm, rows);
        std::printf("filled %d receipts in %.1f s\n", rows, fill.elapsed() / 1000.0);
    }
    Dataset& ds = dm.dsLagereingang;
    ds.setMacro("WHERE", "WHERE LAGER_NEM>0");
    const QString sql = ds.expandedSQL();

    double bestBare = 1e18, bestDataset = 1e18, bestSort = 1e18, bestSortCis = 1e18;
    int bareRows = 0;
    std::size_t raw = 0, held = 0;
    const long rssBefore = PeakRssKiB();
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        raw = BareRead(dm, sql, bareRows);
        bestBare = std::min(bestBare, t.nsecsElapsed() / 1e9);

        ds.setMacro("WHERE", "WHERE LAGER_NEM>0");
        t.restart();
        ds.open();
        bestDataset = std::min(bestDataset, t.nsecsElapsed() / 1e9);
        held = ds.memoryUsage();
        if (ds.rowCount() != bareRows)
            std::printf("row count differs: %d vs %d\n", ds.rowCount(), bareRows);
        // A title click in the listing: client-side sort of all rows.
        t.restart();
        ds.setIndexFieldNames("ARTIKEL;PRODUKTCODE DESC");
        bestSort = std::min(bestSort, t.nsecsElapsed() / 1e9);
        t.restart();
        ds.setIndexFieldNames("LIEFERANT CIS;ID");
        bestSortCis = std::min(bestSortCis, t.nsecsElapsed() / 1e9);
        ds.setIndexFieldNames(QString());
        ds.close();
    }
    std::printf("rows read:            %d\n", bareRows);
    std::printf("bare statement:       %.3f s\n", bestBare);
    std::printf("dataset open:         %.3f s\n", bestDataset);
    std::printf("ratio:                %.2f\n", bestDataset / bestBare);
    std::printf("sort ARTIKEL;PRODUKTCODE DESC: %.3f s\n", bestSort);
    std::printf("sort LIEFERANT CIS;ID:         %.3f s\n", bestSortCis);
    std::printf("raw data:             %.1f MiB\n", raw / 1048576.0);
    std::printf("dataset holds:        %.1f MiB (%.2f x raw)\n", held / 1048576.0,
                double(held) / double(raw));
    std::printf("peak RSS:             %.1f MiB (before runs %.1f MiB)\n", PeakRssKiB() / 1024.0,
                rssBefore / 1024.0);
    return 0;
}
