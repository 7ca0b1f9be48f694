// Stock movements on a large ledger: receipt scans and issues one code at a time (each with
// its own transaction and the commit's fsync), an issue of a 100-unit package, and the bulk
// operations on marked rows (booking, returning, deleting receipts with the issue guard).
//
//   stock_movements_bench [--rows N] [--issues M] [--folder DIR]
//
// The folder (default: a temporary one) is filled on first use and reused afterwards.

#include "app/AppPaths.h"
#include "app/Startup.h"
#include "db/TDM.h"
#include "stock/Issue.h"
#include "stock/Receipt.h"
#include "stock/Transfers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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

struct Figures {
    double median = 0, p95 = 0, total = 0;
};

Figures Measure(int n, const std::function<void(int)>& action) {
    std::vector<double> ms;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        action(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    Figures f;
    f.total = all.nsecsElapsed() / 1e9;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    return f;
}

double Seconds(const std::function<void()>& action) {
    QElapsedTimer t;
    t.start();
    action();
    return t.nsecsElapsed() / 1e9;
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
            std::printf("filling %d receipts and %d issues ...\n", rows, issues);
            std::fflush(stdout);
            Fill(filler, rows, issues);
        }
    }
    // Started again, as the program would: counters and indexes as at every start.
    TDM dm;
    dm.DataModuleCreate();
    std::printf("ledger: %d receipts, %d issues\n", rows, issues);

    // Fresh codes above every stored one, so that runs on a reused folder do not collide.
    const qint64 base = qint64(QDateTime::currentSecsSinceEpoch()) * 1000;
    const int scans = 500;
    std::vector<QString> codes;
    const Figures receipt = Measure(scans, [&](int i) {
        const QString raw =
            "90DE033250" + QString("%1").arg(base + i, 16, 10, QChar('0')) + "240ABC1234567810L123";
        QString code;
        NormalizeScannedCode(raw, code);
        ReceiveCode(dm, {1, 1, 1 + i % 200, code});
        codes.push_back(code);
    });
    std::printf("receipt scan: median %.1f ms, p95 %.1f ms, %.1f scans/s\n", receipt.median,
                receipt.p95, scans / receipt.total);

    StockQuestions none;
    const Figures issue = Measure(scans, [&](int i) {
        IssueRequest r;
        r.issuer = 1;
        r.recipient = 1;
        r.code = codes[std::size_t(i)];
        IssueCode(dm, r, none);
    });
    std::printf("issue of one unit: median %.1f ms, p95 %.1f ms\n", issue.median, issue.p95);

    // Five packages of 100 units each, taken from the receipts still in stock.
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
        IssueCode(dm, r, yes);
    });
    std::printf("issue of a 100-unit package: median %.1f ms\n", package.median);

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
    const std::vector<int> receipts =
        ids("SELECT ID FROM LAGER WHERE ID_VERPACKUNG=0 AND ID NOT IN (SELECT ID_LAGEREINGANG "
            "FROM AUSGANG) ORDER BY ID DESC LIMIT 10000");
    std::printf("deleting %zu receipts with the issue guard: %.2f s\n", receipts.size(),
                Seconds([&] { DeleteReceipts(dm, receipts); }));
    return 0;
}
