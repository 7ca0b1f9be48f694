// The stock totals per article (the listing's "Alle Lager" view and one store) through the
// data module's stock dataset, next to a bare grouped SUM over the receipts they stand for;
// `tessarel-cli list lagerbestand` against `tessarel-cli init` (the command's own start-up)
// as child processes; what the totals' triggers cost a bulk insert; then what encryption
// costs: the totals and the receipt listing on copies of the ledger encrypted with 1,024-byte
// and 4,096-byte cipher pages and on a plain copy, side by side in each round. Times are wall
// time and the CPU time of the thread (of the child for the command line), the best of the
// rounds.
//
//   stock_totals_bench [--rows N] [--folder DIR] [--runs K] [--ledger stocked|realistic]
//                      [--skip-encryption]
//
// The folder is the one dataset_open_bench fills (filled here when empty); the copies are
// made beside data.db on first use and kept.

#include "BenchFolder.h"
#include "BenchTimer.h"
#include "LedgerGenerator.h"
#include "app/Startup.h"
#include "base/AppPaths.h"
#include "db/TDM.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "stock/LagerViews.h"
#include <cstdio>

#include <functional>

using namespace tessarel;

namespace {

// The listing's own view of the stock totals; store 0 is "Alle Lager".
void SetTotalsView(Dataset& ds, int store) {
    ApplyLagerView(ds, LagerViewOf(tdsLager, kViewFirst, store));
}

// The least a totals view can cost: one grouped pass summing the same rows, in the
// table's order ("+" keeps SQLite from walking IDX_LAGER_SPRENGMITTEL and looking every
// row up in the table, which costs five times as much and decrypts a page per row).
int BareTotals(Connection& c, int store) {
    Statement s(c, QString("SELECT we.ID_SPRENGMITTEL, SUM(we.LAGER_MENGE), SUM(we.LAGER_NEM) "
                           "FROM LAGER we LEFT JOIN LAGERVERWALTER lv ON lv.ID = "
                           "we.ID_LAGERVERWALTER WHERE we.LAGER_NEM>0 %1 GROUP BY "
                           "+we.ID_SPRENGMITTEL")
                       .arg(store ? QString("AND lv.LAGER=%1").arg(store) : QString()));
    int rows = 0;
    while (s.step()) {
        ++rows;
        for (int c = 0; c < 3; ++c)
            sqlite3_column_double(s.handle(), c);
    }
    return rows;
}

int OpenTotals(TDM& dm, int store) {
    SetTotalsView(dm.dsLager, store);
    dm.dsLager.open();
    const int rows = dm.dsLager.rowCount();
    dm.dsLager.close();
    return rows;
}

int OpenReceipts(TDM& dm) {
    dm.dsLagereingang.setMacro("WHERE", "WHERE LAGER_NEM>0");
    dm.dsLagereingang.open();
    const int rows = dm.dsLagereingang.rowCount();
    dm.dsLagereingang.close();
    return rows;
}

// A copy of the open ledger: plain (pageSize 0) or encrypted under the program's key.
void MakeCopy(Connection& from, const QString& path, int pageSize) {
    if (QFile::exists(path))
        return;
    Statement attach(from, "ATTACH DATABASE ?1 AS copy KEY ?2;");
    attach.bind(1, path).bind(2, pageSize ? DatabaseKey() : QByteArray("")).exec();
    if (pageSize)
        from.exec(QString("PRAGMA copy.cipher_page_size = %1;"
                          "PRAGMA copy.kdf_iter = 64000;"
                          "PRAGMA copy.cipher_use_hmac = ON;")
                      .arg(pageSize));
    from.exec("SELECT sqlcipher_export('copy');");
    from.exec("DETACH DATABASE copy;");
}

// Runs the command line with `args` on the benchmark's folder and returns its processor time
// (user and system) in seconds, its output dropped; negative when it failed.
double CliSeconds(const QString& cli, const QStringList& args) {
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<QByteArray> bytes{QFile::encodeName(cli)};
        for (const QString& a : args)
            bytes.push_back(a.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor time of inserting `rows` receipts with bare prepared statements in one
// transaction into the (empty) ledger of dm, with the totals' triggers or without them.
double InsertSeconds(TDM& dm, int rows, int first) {
    Connection& c = dm.Connection;
    bench::CpuTimer cpu;
    Transaction t(c);
    Statement in(c, "INSERT INTO LAGER VALUES (?1, '2026-01-15 08:00:00', ?2, ?3, 1, 0.5, ?4, 1, "
                    "0, NULL)");
    for (int i = first; i < first + rows; ++i) {
        in.bind(1, i)
            .bind(2, QString("DE0338%1").arg(i, 15, 10, QChar('0')))
            .bind(3, i % 200 + 1)
            .bind(4, i % 20 + 1);
        in.exec();
        in.reset();
    }
    t.commit();
    return cpu.seconds();
}

struct File {
    const char* name;
    QString path;
    bool encrypted;
    bench::Best totals, storeTotals, receipts;
    int pageSize = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bench::BenchOptions options = bench::ParseBenchOptions(app.arguments().mid(1));
    const int runs = options.runs;
    QTemporaryDir temp;
    if (!bench::UseBenchFolder(options, temp))
        return 1;
    TDM dm;
    dm.DataModuleCreate();
    bench::EnsureLedger(dm, options.rows, bench::ProfileOf(app.arguments()));
    std::printf("data.db: cipher pages of %d bytes\n", dm.Connection.settings().cipherPageSize);

    // Totals through the dataset and the bare grouped SUM, all stores and store 2.
    for (const int store : {0, 2}) {
        bench::Best bare, dataset;
        int bareRows = 0, datasetRows = 0;
        for (int r = 0; r < runs; ++r) {
            auto runBare = [&] {
                bench::Sample s;
                bareRows = BareTotals(dm.Connection, store);
                bare.add(s);
            };
            auto runDataset = [&] {
                bench::Sample s;
                datasetRows = OpenTotals(dm, store);
                dataset.add(s);
            };
            if (r % 2 == 0) {
                runBare();
                runDataset();
            } else {
                runDataset();
                runBare();
            }
        }
        std::printf("totals %-10s bare %d rows %.3f s wall %.3f s cpu | dataset %d rows %.3f s "
                    "wall %.3f s cpu | ratio %.2f wall %.2f cpu\n",
                    store ? "store 2" : "all stores", bareRows, bare.wall, bare.cpu, datasetRows,
                    dataset.wall, dataset.cpu, dataset.wall / bare.wall, dataset.cpu / bare.cpu);
        std::fflush(stdout);
    }

    // The command line: the stock totals against the start-up alone, as separate processes
    // on the same folder (the benchmark lets go of it meanwhile).
    const QString cli = QCoreApplication::applicationDirPath() + "/../src/tessarel-cli";
    if (QFile::exists(cli)) {
        bench::Best bare;
        for (int r = 0; r < runs; ++r) {
            bench::Sample s;
            BareTotals(dm.Connection, 0);
            bare.add(s);
        }
        dm.CloseConnections();
        double list = 1e18, init = 1e18;
        for (int r = 0; r < runs; ++r) {
            init = std::min(init, CliSeconds(cli, {"init"}));
            list = std::min(list, CliSeconds(cli, {"list", "lagerbestand"}));
        }
        std::printf("command line: list lagerbestand %.3f s cpu, init %.3f s cpu, difference "
                    "%.3f s = %.2f of the bare grouped SUM (%.3f s cpu)\n",
                    list, init, list - init, (list - init) / bare.cpu, bare.cpu);
        std::fflush(stdout);
        dm.DataModuleCreate();
    }

    // What the triggers add to a bulk insert: 100,000 receipts into an empty ledger with them
    // and without them, in a folder of its own.
    {
        QTemporaryDir scratch;
        const QByteArray home = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path()));
        InitFolders();
        {
            TDM fresh;
            fresh.DataModuleCreate();
            bench::FillLedger(fresh, 0);
            double with = 1e18, without = 1e18;
            for (int r = 0; r < runs; ++r) {
                fresh.Connection.exec("DELETE FROM LAGER;");
                with = std::min(with, InsertSeconds(fresh, 100000, 1));
            }
            QStringList drop;
            {
                Statement names(fresh.Connection, "SELECT name FROM sqlite_master WHERE "
                                                  "type='trigger' AND name LIKE "
                                                  "'TRG_LAGERSUMME_LAGER%'");
                while (names.step())
                    drop << "DROP TRIGGER " + names.text(0) + ";";
            }
            fresh.Connection.exec(drop.join(""));
            for (int r = 0; r < runs; ++r) {
                fresh.Connection.exec("DELETE FROM LAGER;");
                without = std::min(without, InsertSeconds(fresh, 100000, 1));
            }
            std::printf("bulk insert of 100,000 receipts: %.3f s cpu with the triggers, %.3f s "
                        "without (%.1f us per receipt)\n",
                        with, without, (with - without) * 1e6 / 100000);
        }
        qputenv("XDG_DATA_HOME", home);
        InitFolders();
    }
    if (app.arguments().contains("--skip-encryption"))
        return 0;

    // The same ledger encrypted with either page size and plain.
    const QString base = Paths().dataDir + "/encryption-bench-";
    std::vector<File> files = {{"encrypted 1,024", base + "1024.db", true, {}, {}, {}},
                               {"encrypted 4,096", base + "4096.db", true, {}, {}, {}},
                               {"plain", base + "plain.db", false, {}, {}, {}}};
    const QString ledger = dm.Connection.path();
    MakeCopy(dm.Connection, files[0].path, 1024);
    MakeCopy(dm.Connection, files[1].path, 4096);
    MakeCopy(dm.Connection, files[2].path, 0);
    for (int r = 0; r < runs; ++r) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            File& f = files[(i + std::size_t(r)) % files.size()];
            dm.Connection.close();
            dm.Connection.open(f.path, f.encrypted ? DatabaseKey() : QByteArray(), true);
            f.pageSize = f.encrypted ? dm.Connection.settings().cipherPageSize : 0;
            {
                bench::Sample s;
                OpenTotals(dm, 0);
                f.totals.add(s);
            }
            {
                bench::Sample s;
                OpenTotals(dm, 2);
                f.storeTotals.add(s);
            }
            {
                bench::Sample s;
                OpenReceipts(dm);
                f.receipts.add(s);
            }
        }
    }
    dm.Connection.close();
    dm.Connection.open(ledger, DatabaseKey(), true);
    const File& plain = files.back();
    std::printf("%-16s %6s %21s %21s %21s\n", "file", "pages", "totals wall/cpu s",
                "store 2 wall/cpu s", "receipts wall/cpu s");
    for (const File& f : files)
        std::printf("%-16s %6d %10.3f/%10.3f %10.3f/%10.3f %10.3f/%10.3f\n", f.name, f.pageSize,
                    f.totals.wall, f.totals.cpu, f.storeTotals.wall, f.storeTotals.cpu,
                    f.receipts.wall, f.receipts.cpu);
    for (const File& f : files)
        if (f.encrypted)
            std::printf("%s / plain: totals %.2f wall %.2f cpu, store 2 %.2f wall %.2f cpu, "
                        "receipts %.2f wall %.2f cpu\n",
                        f.name, f.totals.wall / plain.totals.wall, f.totals.cpu / plain.totals.cpu,
                        f.storeTotals.wall / plain.storeTotals.wall,
                        f.storeTotals.cpu / plain.storeTotals.cpu,
                        f.receipts.wall / plain.receipts.wall, f.receipts.cpu / plain.receipts.cpu);
    return 0;
}
