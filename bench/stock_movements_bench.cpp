// Stock movements on a large ledger: receipt scans and issues one code at a time (each with
// its own transaction and the commit's fsync, the stored rows then shown in the open
// listings as the scanner dialog shows them), an issue of a 100-unit package, and the bulk
// operations on marked rows (booking, returning, deleting receipts with the issue guard).
//
//   stock_movements_bench [--rows N] [--issues M] [--folder DIR] [--ledger realistic]
//                         [--scans-only] [--without-journal]
//
// The folder (default: a temporary one) is filled on first use and reused afterwards: with
// `rows` receipts of 25 kg of which the first `issues` are issued, or with `--ledger
// realistic` the decade of LedgerGenerator.h (95 % issued and booked, a few thousand in
// stock). Next to every movement it measures the commit's own work: the same rows written
// by bare prepared statements in a transaction of their own, committed with the fsync.
// --without-journal takes the journal's recording off the connection after the start, to
// tell what the journal costs a movement.

#include "app/Startup.h"
#include "base/AppPaths.h"
#include "db/Dataset.h"
#include "db/Journal.h"
#include "db/TDM.h"
#include "stock/Issue.h"
#include "stock/Receipt.h"
#include "stock/Transfers.h"

#include "LedgerGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace tessarel;

namespace {

// rows receipts of 25 kg; the first `issues` of them fully issued to recipient 1.
void Fill(TDM& dm, int rows, int issues) {
    Connection& c = dm.Connection;
    Transaction t(c);
    c.exec("INSERT INTO LAGERVERWALTER VALUES (1, 'Lager Nord', 'Weg 1', '12345', 'Nordstadt', "
           "'Deutschland', 'DE-LV-1', 1);"
           "INSERT INTO LIEFERANT VALUES (1, 'Sprengstoffwerk', 'Str. 1', '54321', 'Werkstadt', "
           "'Deutschland', 'DE-LI-1');"
           "INSERT INTO EMPFAENGER (ID, NAME, STRASSE, PLZ, ORT, LAND, ERLAUBNIS_SPRENGG) VALUES "
           "(1, 'Sprengmeister', 'Baustraße 1', '12345', 'Baustadt', 'Deutschland', 1);");
    for (int i = 1; i <= 200; ++i) {
        Statement s(c, "INSERT INTO SPRENGMITTEL VALUES (?1, 1, ?2, 'Emulsion', 25, 25, 'KGM', "
                       "'0081', '1.1D')");
        s.bind(1, i).bind(2, QString("HC-%1").arg(i)).exec();
    }
    Statement in(c, "INSERT INTO LAGER VALUES (?1, '2026-01-15 08:00:00', ?2, ?3, ?4, ?4, 1, 1, "
                    "0, NULL)");
    Statement out(c, "INSERT INTO AUSGANG VALUES (?1, '2026-02-01 09:00:00', 25, 25, ?1, 1, 1, "
                     "0, 'Baustelle')");
    for (int i = 1; i <= rows; ++i) {
        in.bind(1, i)
            .bind(2, QString("DE0338%1").arg(i, 15, 10, QChar('0')))
            .bind(3, i % 200 + 1)
            .bind(4, i <= issues ? 0.0 : 25.0);
        in.exec();
        in.reset();
        if (i <= issues) {
            out.bind(1, i);
            out.exec();
            out.reset();
        }
    }
    t.commit();
}

// Processor time of this thread in milliseconds: what a scan costs whatever else the
// shared machine runs meanwhile.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Figures {
    double median = 0, p95 = 0, total = 0, cpuMedian = 0;
    int count = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Figures Measure(int n, const std::function<void(int)>& action) {
    std::vector<double> ms, cpu;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        const double c = CpuMs();
        action(i);
        cpu.push_back(CpuMs() - c);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    Figures f;
    f.count = n;
    f.total = all.nsecsElapsed() / 1e9;
    f.cpuMedian = Median(cpu);
    f.median = Median(ms);
    std::sort(ms.begin(), ms.end());
    f.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    return f;
}

double Seconds(const std::function<void()>& action) {
    QElapsedTimer t;
    t.start();
    action();
    return t.nsecsElapsed() / 1e9;
}

// What the scanner dialog does after a stored scan: the rows read again into the open
// listing by their IDs, then the listing moved to the last of them. The processor time of
// both steps is noted apart, to tell the listing's share of a scan.
struct ListingShare {
    std::vector<double> refresh, position;
    // Medians per scan, each scan's entries summed over the listings it shows rows in.
    std::pair<double, double> take(int perScan) {
        auto sums = [perScan](const std::vector<double>& v) {
            std::vector<double> out;
            for (std::size_t i = 0; i + std::size_t(perScan) <= v.size();
                 i += std::size_t(perScan)) {
                double sum = 0;
                for (int k = 0; k < perScan; ++k)
                    sum += v[i + std::size_t(k)];
                out.push_back(sum);
            }
            return Median(out);
        };
        const std::pair<double, double> result{sums(refresh), sums(position)};
        refresh.clear();
        position.clear();
        return result;
    }
} listingShare;

// As the dialog does it: a new row of an unsorted listing is looked for last first.
void ShowRows(Dataset& ds, const std::vector<qint64>& ids, bool moveTo = true) {
    const double c = CpuMs();
    ds.refreshRows(ids);
    const double r = CpuMs();
    if (moveTo) {
        const int last = ds.rowCount() - 1;
        ds.setCurrentRow(last >= 0 && ds.keyOfRow(last) == ids.back() ? last
                                                                      : ds.rowOfKey(ids.back()));
    }
    listingShare.refresh.push_back(r - c);
    listingShare.position.push_back(CpuMs() - r);
}

void Report(const char* what, const Figures& f, int perScan, const Figures& commit) {
    const auto [refresh, position] = listingShare.take(perScan);
    std::printf("%s: median %.1f ms, p95 %.1f ms, %.1f per s; cpu median %.2f ms, of it listing "
                "refresh %.2f ms and positioning %.2f ms\n"
                "  the commit's own work (bare statements, commit): median %.1f ms wall, %.2f ms "
                "cpu; beyond it: %.2f ms cpu\n",
                what, f.median, f.p95, f.count / f.total, f.cpuMedian, refresh, position,
                commit.median, commit.cpuMedian, f.cpuMedian - commit.cpuMedian);
}

// The least a movement costs: its rows written by bare prepared statements in one
// transaction, committed with the fsync (units: LAGER rows to reduce; 0 writes a receipt).
struct BareMovement {
    explicit BareMovement(Connection& c)
        : c_(c), receipt_(c, "INSERT INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, "
                             "LAGER_MENGE, LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, "
                             "ID_VERPACKUNG) VALUES (?1, '2026-12-13 10:00:00', ?2, 1, 25, "
                             "25, 1, 1, 0)"),
          issue_(c, "INSERT INTO AUSGANG (ID, AUSGANG, AUSGANG_MENGE, AUSGANG_NEM, "
                    "ID_LAGEREINGANG, ID_EMPFAENGER, ID_AUSGEBER, GEBUCHT) VALUES (?1, "
                    "'2026-12-13 10:00:00', 25, 25, ?2, 1, 1, 0)"),
          reduce_(c, "UPDATE LAGER SET LAGER_MENGE=0, LAGER_NEM=0 WHERE ID=?1") {}
    void receive(qint64 id, const QString& code) {
        c_.exec("BEGIN IMMEDIATE;");
        receipt_.bind(1, id).bind(2, code).exec();
        receipt_.reset();
        c_.exec("COMMIT;");
    }
    void issue(const std::vector<qint64>& lagerIds, qint64 firstAusgang) {
        c_.exec("BEGIN IMMEDIATE;");
        for (const qint64 id : lagerIds) {
            issue_.bind(1, firstAusgang++).bind(2, id).exec();
            issue_.reset();
            reduce_.bind(1, id).exec();
            reduce_.reset();
        }
        c_.exec("COMMIT;");
    }

private:
    Connection& c_;
    Statement receipt_, issue_, reduce_;
};

qint64 MaxId(Connection& c, const char* table) {
    Statement s(c, QString("SELECT IFNULL(MAX(ID), 0) FROM %1").arg(table));
    s.step();
    return s.int64(0);
}

// A bare 4 KiB write and fsync in the data folder: what one sync costs on this disk now.
double FsyncMs(const QString& folder) {
    QFile f(folder + "/fsync-probe");
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'x'));
    f.flush();
    QElapsedTimer t;
    t.start();
    fsync(f.handle());
    const double ms = t.nsecsElapsed() / 1e6;
    f.close();
    f.remove();
    return ms;
}

struct YesToPackages : StockQuestions {
    bool ConfirmPackage(const QString&, int) override { return true; }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int rows = 1000000, issues = 200000;
    QString folder;
    const bool withoutJournal = args.removeAll("--without-journal") > 0;
    const bench::LedgerProfile profile = bench::ProfileOf(args);
    const bool realistic = profile == bench::LedgerProfile::Realistic;
    const bool scansOnly = args.removeAll("--scans-only") > 0;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rows")
            rows = args[i + 1].toInt();
        else if (args[i] == "--issues")
            issues = args[i + 1].toInt();
        else if (args[i] == "--folder")
            folder = args[i + 1];
    }
    QTemporaryDir temp;
    if (folder.isEmpty())
        folder = temp.path();
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    SetProcessFormats();
    if (!InitFolders())
        return 1;
    {
        TDM filler;
        filler.DataModuleCreate();
        Statement count(filler.Connection, "SELECT COUNT(*) FROM LAGER");
        if (count.step() && count.int64(0) == 0) {
            count.reset();
            std::printf("filling %d receipts (%s) ...\n", rows, bench::ProfileName(profile));
            std::fflush(stdout);
            if (realistic)
                bench::FillLedger(filler, rows, profile);
            else
                Fill(filler, rows, issues);
        }
    }
    // Started again, as the program would: counters and indexes as at every start.
    TDM dm;
    dm.DataModuleCreate();
    if (withoutJournal) {
        for (const QString& table : JournaledTables())
            for (const char* kind : {"insert", "update", "delete"})
                dm.Connection.exec(
                    QString("DROP TRIGGER IF EXISTS temp.journal_%1_%2;").arg(table, kind));
    }
    std::printf("ledger: %lld receipts, %lld issues, journal %s\n", MaxId(dm.Connection, "LAGER"),
                MaxId(dm.Connection, "AUSGANG"), withoutJournal ? "off" : "on");

    // The listings as they stand open behind the scanner dialog: receipts in stock, open
    // issues.
    Dataset& receipts = dm.dsLagereingang;
    Dataset& openIssues = dm.dsLagerausgang;
    const double openingCpu = CpuMs();
    const double opening = Seconds([&] {
        receipts.setMacro("WHERE", "WHERE LAGER_NEM>0");
        receipts.open();
        openIssues.setMacro("WHERE", "WHERE GEBUCHT=0");
        openIssues.open();
    });
    std::printf("listings opened: %d receipts, %d open issues in %.1f s (cpu %.1f s)\n",
                receipts.rowCount(), openIssues.rowCount(), opening, (CpuMs() - openingCpu) / 1e3);

    // Fresh codes above every stored one, so that runs on a reused folder do not collide.
    const qint64 base = qint64(QDateTime::currentSecsSinceEpoch()) * 1000;
    const int scans = 500;
    std::vector<QString> codes;
    const Figures receipt = Measure(scans, [&](int i) {
        const QString raw =
            "90DE033250" + QString("%1").arg(base + i, 16, 10, QChar('0')) + "240ABC1234567810L123";
        QString code;
        NormalizeScannedCode(raw, code);
        const int id = ReceiveCode(dm, {1, 1, 1 + i % 200, code});
        ShowRows(receipts, {id});
        codes.push_back(code);
    });
    BareMovement bare(dm.Connection);
    const Figures bareReceipt = Measure(scans, [&](int i) {
        const qint64 id = MaxId(dm.Connection, "LAGER") + 1;
        bare.receive(id, "BARE" + QString("%1").arg(base + i, 16, 10, QChar('0')));
    });
    Report("receipt scan", receipt, 1, bareReceipt);

    StockQuestions none;
    const Figures issue = Measure(scans, [&](int i) {
        IssueRequest r;
        r.issuer = 1;
        r.recipient = 1;
        r.code = codes[std::size_t(i)];
        const IssueResult result = IssueCode(dm, r, none);
        ShowRows(receipts, {result.rows.back().lagerId}, false);
        ShowRows(openIssues, {result.rows.back().ausgangId});
    });
    std::vector<qint64> bareUnits;
    {
        Statement s(dm.Connection, "SELECT ID FROM (SELECT ID FROM LAGER WHERE PRODUKTCODE LIKE "
                                   "'BARE%' ORDER BY ID DESC LIMIT 500) ORDER BY ID");
        while (s.step())
            bareUnits.push_back(s.int64(0));
    }
    const Figures bareIssue = Measure(int(bareUnits.size()), [&](int i) {
        bare.issue({bareUnits[std::size_t(i)]}, MaxId(dm.Connection, "AUSGANG") + 1);
    });
    Report("issue of one unit", issue, 2, bareIssue);
    // The bare rows took numbers past the program's counters: the program goes on after them.
    dm.SetLastNumber("LAGER");
    dm.SetLastNumber("AUSGANG");

    // Five packages of 100 units each, taken from the receipts still in stock. A ledger that
    // turns its stock over (the realistic profile) has hardly a loose unit left: 500 are
    // received for the packages first.
    {
        Statement loose(dm.Connection,
                        "SELECT COUNT(*) FROM LAGER WHERE LAGER_MENGE>0 AND ID_VERPACKUNG=0");
        loose.step();
        for (qint64 i = loose.int64(0); i < 1000; ++i)
            bare.receive(MaxId(dm.Connection, "LAGER") + 1,
                         "LOSE" + QString("%1").arg(base + i, 16, 10, QChar('0')));
        dm.SetLastNumber("LAGER");
    }
    YesToPackages yes;
    for (int p = 0; p < 5; ++p) {
        const int package = int(base % 1000000) + p;
        Statement v(dm.Connection, "INSERT INTO VERPACKUNG VALUES (?1, '2026-03-01', ?2)");
        v.bind(1, package).bind(2, QString("PKG%1").arg(package)).exec();
        Statement u(dm.Connection,
                    "UPDATE LAGER SET ID_VERPACKUNG=?1 WHERE ID IN (SELECT ID FROM LAGER WHERE "
                    "LAGER_MENGE>0 AND ID_VERPACKUNG=0 ORDER BY ID LIMIT 100)");
        u.bind(1, package).exec();
    }
    const Figures package = Measure(5, [&](int p) {
        IssueRequest r;
        r.issuer = 1;
        r.recipient = 1;
        r.code = QString("PKG%1").arg(int(base % 1000000) + p);
        const IssueResult result = IssueCode(dm, r, yes);
        std::vector<qint64> units, issued;
        for (const IssuedRow& row : result.rows) {
            units.push_back(row.lagerId);
            issued.push_back(row.ausgangId);
        }
        ShowRows(receipts, units, false);
        ShowRows(openIssues, issued);
    });
    // The bare rows' units are picked before the clock runs: finding 100 units in stock
    // past the issued ones is a scan the program never makes (it goes by the package).
    std::vector<std::vector<qint64>> packageUnits(5);
    {
        Statement s(dm.Connection, "SELECT ID FROM LAGER WHERE LAGER_MENGE>0 AND ID_VERPACKUNG=0 "
                                   "ORDER BY ID LIMIT 500");
        for (int i = 0; s.step(); ++i)
            packageUnits[std::size_t(i / 100)].push_back(s.int64(0));
    }
    const Figures barePackage = Measure(5, [&](int p) {
        bare.issue(packageUnits[std::size_t(p)], MaxId(dm.Connection, "AUSGANG") + 1);
    });
    Report("issue of a 100-unit package", package, 2, barePackage);
    std::vector<double> syncs;
    for (int i = 0; i < 20; ++i)
        syncs.push_back(FsyncMs(Paths().dataDir));
    std::printf("one 4 KiB write + fsync in the data folder: median %.1f ms\n", Median(syncs));
    if (scansOnly)
        return 0;

    // Marks as a listing passes them: IDs in row order, picked from what a reused folder
    // still holds.
    auto ids = [&](const char* sql) {
        std::vector<int> v;
        Statement s(dm.Connection, sql);
        while (s.step())
            v.push_back(int(s.int64(0)));
        return v;
    };
    const std::vector<int> book = ids("SELECT ID FROM AUSGANG ORDER BY ID LIMIT 100000");
    std::printf("booking %zu issues: %.2f s\n", book.size(),
                Seconds([&] { BookSelectedRows(dm, book); }));
    std::printf("unbooking %zu issues: %.2f s\n", book.size(),
                Seconds([&] { UnBookSelectedRows(dm, book); }));
    std::vector<int> back(book.begin(), book.begin() + std::min<std::size_t>(10000, book.size()));
    std::printf("returning %zu issues: %.2f s\n", back.size(),
                Seconds([&] { ToWESelectedRows(dm, back, none); }));
    const std::vector<int> unissued =
        ids("SELECT ID FROM LAGER WHERE ID_VERPACKUNG=0 AND ID NOT IN (SELECT ID_LAGEREINGANG "
            "FROM AUSGANG) ORDER BY ID DESC LIMIT 10000");
    std::printf("deleting %zu receipts with the issue guard: %.2f s\n", unissued.size(),
                Seconds([&] { DeleteReceipts(dm, unissued); }));
    return 0;
}
