// Receipt import of large delivery files on a large ledger, next to its anchor measured in
// the same run: the anchor parses the file with pugixml, walks its packages and units and
// writes the same package and stock rows with bare prepared inserts in one transaction.
// The import reads, checks and resolves the file (all parties and articles known) and
// books it through the core.
//
//   feem_import_bench [--rows N] [--runs K] [--folder DIR]
//
// Two generated files: 2,000 packages of 100 units, and one package of 200,000 units. The
// ledger holds N receipts (default 1,000,000); the folder is filled on first use.

#include "BenchFolder.h"
#include "base/AppPaths.h"
#include "db/TDM.h"
#include "feem/FeemPolicy.h"
#include "feem/ReceiptImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <pugixml.hpp>
#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessarel;

namespace {

// Number of articles FillLedger seeds (SPRENGMITTEL IDs 1 to 5) and of summary items Generate
// writes. Item lines refer to the summary items round robin, so the two counts must agree.
constexpr int kLines = 5;

// Declared here because Import calls it before its definition further down.
double CpuSeconds();

// Seeds one LAGERVERWALTER, one LIEFERANT, kLines articles and `rows` LAGER rows with IDs 1..rows,
// all in one transaction. The party codes and the article codes and names are the ones Generate
// writes into its files, so the import finds every party and article. main calls this only while
// LAGER is empty.
void FillLedger(TDM& dm, int rows) {
    Connection& c = dm.Connection;
    // One transaction for the whole fill; without it SQLite would commit each of the up to a
    // million inserts on its own.
    Transaction t(c);
    c.exec("INSERT INTO LAGERVERWALTER VALUES (1, 'Baustelle Nord GmbH', 'Ringstraße 9', '54321', "
           "'Beispielstadt', 'Deutschland', 'DE-BN-4711', 1);"
           "INSERT INTO LIEFERANT VALUES (1, 'Sprengmittellager Muster', 'Am Steinbruch 4', "
           "'12345', 'Musterhausen', 'Deutschland', 'DE-SP-0815');");
    // Article i gets code EMU-i and name Emulsion i, as in Generate's summary items. Parameter 4
    // fills two columns with 0.25 * i, e.g. 1.25 for i = 5.
    for (int i = 1; i <= kLines; ++i) {
        Statement s(c, "INSERT INTO SPRENGMITTEL VALUES (?1, 1, ?2, ?3, ?4, ?4, 'KGM', '0241', "
                       "'1.5D')");
        s.bind(1, i).bind(2, QString("EMU-%1").arg(i)).bind(3, QString("Emulsion %1").arg(i));
        s.bind(4, 0.25 * i).exec();
    }
    // Prepared once and reused, with reset() after each row.
    Statement in(c, "INSERT INTO LAGER VALUES (?1, '2026-01-15 08:00:00', ?2, 1, 25, 25, 1, 1, 0, "
                    "NULL)");
    for (int i = 1; i <= rows; ++i) {
        // The code is the fixed prefix followed by i zero-padded to 15 digits, e.g. i = 42 gives
        // thirteen zeros then 42. These codes start differently from the PSN plus UID codes the
        // generated files carry, so imported units never match a ledger row.
        in.bind(1, i).bind(2, QString("DE0347%1").arg(i, 15, 10, QChar('0')));
        in.exec();
        in.reset();
    }
    // SetLastNumber runs after the commit for each table written here; Reset does the same for the
    // tables it trims.
    t.commit();
    dm.SetLastNumber("LAGER");
    dm.SetLastNumber("SPRENGMITTEL");
    dm.SetLastNumber("LAGERVERWALTER");
    dm.SetLastNumber("LIEFERANT");
}

// Builds the file in memory: a header whose sender and receiver match the LIEFERANT and
// LAGERVERWALTER rows, kLines summary items, then `packages` Unit elements of `unitsPerPackage`
// Item elements each.
QByteArray Generate(int packages, int unitsPerPackage) {
    QByteArray x;
    // Reserves about 70 bytes per item line plus 4 KiB for header and summary. The qsizetype cast
    // keeps the product from being computed in int.
    x.reserve(qsizetype(packages) * unitsPerPackage * 70 + 4096);
    // Starts with a UTF-8 byte order mark and uses CRLF line ends throughout.
    x +=
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<Shipment FileVersion=\"1.0\" FileType=\"FEEM-Std\" FileCreator=\"Brivolan: Tessarel "
        "V4.26.534\">\r\n  <MessageID>BENCH</MessageID>\r\n"
        "  <Sender>\r\n    <Code>DE-SP-0815</Code>\r\n    <Name>Sprengmittellager Muster</Name>\r\n"
        "    <Address>Am Steinbruch 4</Address>\r\n    <Zipcode>12345</Zipcode>\r\n"
        "    <City>Musterhausen</City>\r\n    <Country>DE</Country>\r\n  </Sender>\r\n"
        "  <Receiver>\r\n    <Code>DE-BN-4711</Code>\r\n    <Name>Baustelle Nord GmbH</Name>\r\n"
        "    <Address>Ringstraße 9</Address>\r\n    <Zipcode>54321</Zipcode>\r\n"
        "    <City>Beispielstadt</City>\r\n    <Country>DE</Country>\r\n  </Receiver>\r\n"
        "  <SummaryItems>\r\n";
    // 64-bit, so the quantity arithmetic below cannot overflow.
    const qint64 total = qint64(packages) * unitsPerPackage;
    for (int l = 1; l <= kLines; ++l) {
        // Splits the total over the summary items, giving the remainder to the first ones. 200,000
        // gives 40,000 each; 7 units would give items 1 and 2 two each and items 3 to 5 one each.
        const qint64 qty = total / kLines + (l <= total % kLines ? 1 : 0);
        // SID is S plus l padded to five digits (S00001..S00005), the form the item lines use.
        // ItemQuantity is the share from above, and NEW is FeemAmountText of 2500 * l.
        x += QStringLiteral("    <SummaryItem PSN=\"DE033\" SID=\"S%1\">\r\n"
                            "      <ProducerProductCode>EMU-%2</ProducerProductCode>\r\n"
                            "      <ProducerProductName>Emulsion %2</ProducerProductName>\r\n"
                            "      <ItemQuantity>%3</ItemQuantity>\r\n      <NEW>%4</NEW>\r\n"
                            "      <UnitOfMeasure>KGM</UnitOfMeasure>\r\n    </SummaryItem>\r\n")
                 .arg(l, 5, 10, QChar('0'))
                 .arg(l)
                 .arg(qty)
                 .arg(FeemAmountText(2500 * l))
                 .toUtf8();
    }
    x += "  </SummaryItems>\r\n  <Units>\r\n";
    // Counts units across all packages, so item UIDs run 1..total without repeats.
    qint64 unit = 0;
    // Large enough for the longest package or item line written below.
    char buf[160];
    for (int p = 1; p <= packages; ++p) {
        // Package UID is 9 followed by the package number padded to 15 digits.
        std::snprintf(buf, sizeof buf,
                      "    <Unit PSN=\"DE033\" UID=\"9%015d\">\r\n      <Items>\r\n", p);
        x += buf;
        for (int i = 0; i < unitsPerPackage; ++i, ++unit) {
            // Item UID is 8 followed by the running number padded to 15 digits. unit % kLines
            // deals items to S00001..S00005 in turn: for 7 units, units 0 to 6 go to S1, S2, S3,
            // S4, S5, S1, S2. That matches the quantities computed above.
            std::snprintf(buf, sizeof buf,
                          "        <Item PSN=\"DE033\" UID=\"8%015lld\" SID=\"S%05d\" />\r\n",
                          static_cast<long long>(unit + 1), int(unit % kLines) + 1);
            x += buf;
        }
        x += "      </Items>\r\n    </Unit>\r\n";
    }
    x += "  </Units>\r\n</Shipment>\r\n";
    return x;
}

// The anchor: parse, walk, bare prepared inserts in one transaction, commit.
int Anchor(TDM& dm, const QString& file) {
    // If the file cannot be parsed, this returns -1; main then reports the row counts as different
    // and exits.
    pugi::xml_document doc;
    if (!doc.load_file(QFile::encodeName(file).constData()))
        return -1;
    std::vector<std::pair<std::string, int>> units;
    std::vector<std::string> packages;
    // Collects each package code as PSN plus UID. Each item is stored with its code and the
    // 1-based index of its package, which is packages.size() right after the push.
    for (pugi::xml_node u : doc.child("Shipment").child("Units").children("Unit")) {
        packages.push_back(std::string(u.attribute("PSN").value()) + u.attribute("UID").value());
        for (pugi::xml_node i : u.child("Items").children("Item"))
            units.emplace_back(std::string(i.attribute("PSN").value()) + i.attribute("UID").value(),
                               int(packages.size()));
    }
    // Uses the raw SQLite handle, so only bare prepared inserts are measured.
    sqlite3* db = dm.Connection.handle();
    // BEGIN IMMEDIATE takes the write lock before the first insert.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* vp = nullptr;
    sqlite3_stmt* we = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO VERPACKUNG (ID, EINGANG, VERPACKUNGSCODE) VALUES (?1, "
                       "'2026-12-13 10:00:00', ?2)",
                       -1, &vp, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, "
                       "LAGER_MENGE, LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, ID_VERPACKUNG, "
                       "PRODUKTIONS_DATUM) VALUES (?1, '2026-12-13 10:00:00', ?2, 1, 0.25, "
                       "0.25, 1, 1, ?3, NULL)",
                       -1, &we, nullptr);
    // Package IDs start at 1,000,000 and unit IDs at 20,000,001. With the default ledger of
    // 1,000,000 LAGER rows, the unit IDs lie above the filled range that Reset keeps.
    const int firstPackage = 1000000;
    for (size_t p = 0; p < packages.size(); ++p) {
        sqlite3_bind_int(vp, 1, firstPackage + int(p));
        // SQLITE_STATIC is used because the string in packages stays alive until the statement is
        // reset.
        sqlite3_bind_text(vp, 2, packages[p].c_str(), int(packages[p].size()), SQLITE_STATIC);
        sqlite3_step(vp);
        sqlite3_reset(vp);
    }
    int id = 20000000;
    for (const auto& [code, package] : units) {
        sqlite3_bind_int(we, 1, ++id);
        sqlite3_bind_text(we, 2, code.c_str(), int(code.size()), SQLITE_STATIC);
        // The stored index is 1-based, so package 1 maps to ID 1,000,000, the ID its VERPACKUNG
        // row got above.
        sqlite3_bind_int(we, 3, firstPackage + package - 1);
        // If a unit insert does not end in SQLITE_DONE, the anchor reports -1 instead of a count.
        if (sqlite3_step(we) != SQLITE_DONE)
            return -1;
        sqlite3_reset(we);
    }
    sqlite3_finalize(vp);
    sqlite3_finalize(we);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // main compares the count of unit rows written with the import's count and with packages *
    // units.
    return int(units.size());
}

// The steps of the import one after the other, as ReadDelivery and the window run them.
struct Steps {
    // Process CPU seconds taken from CpuSeconds differences, not wall time. main keeps the Steps
    // of the fastest wall-clock import run.
    double load = 0, content = 0, resolve = 0, book = 0; // processor seconds
};

// Runs four steps in a fixed order, each using the result of the one before. LoadShipment reads
// the file into a document. ReadDeliveryContent fills list. ResolveDelivery works on list with the
// policy, which takes sender and receiver from the file. ImportReceipt books list, passing its
// ReceiverID and SenderID, and its `units` is returned.
int Import(TDM& dm, const QString& file, Steps& steps) {
    FeemPolicyOptions o;
    o.receiverFromFile = o.senderFromFile = true;
    FeemCreatingPolicy policy(dm, o);
    TSummaryDataList list;
    double t = CpuSeconds();
    // Returns the CPU seconds since the last lap (or since t was set) and moves the mark forward,
    // so each step gets only its own share.
    auto lap = [&t] {
        const double now = CpuSeconds(), d = now - t;
        t = now;
        return d;
    };
    const FeemDocument document = LoadShipment(file);
    steps.load = lap();
    ReadDeliveryContent(document, list);
    steps.content = lap();
    ResolveDelivery(dm, list, policy, FeemAction::Receipt);
    steps.resolve = lap();
    const int units = ImportReceipt(dm, list, list.ReceiverID, list.SenderID).units;
    steps.book = lap();
    return units;
}

// Back to the ledger as filled (not timed).
void Reset(TDM& dm, int rows) {
    // Deletes the LAGER rows above the filled ID range, that is, those a run added. It also
    // deletes every VERPACKUNG row; FillLedger writes none, so that table is empty again.
    Statement del(dm.Connection, "DELETE FROM LAGER WHERE ID > ?1");
    del.bind(1, rows).exec();
    dm.Connection.exec("DELETE FROM VERPACKUNG;");
    dm.SetLastNumber("LAGER");
    dm.SetLastNumber("VERPACKUNG");
}

// CPU time of all threads of the process, so time spent waiting on the disk does not count. For
// example, 2 s and 500,000,000 ns give 2.5.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Bytes the process has had written and read by the system so far (/proc/self/io).
std::pair<double, double> IoMiB() {
    QFile f(QStringLiteral("/proc/self/io"));
    double written = 0, read = 0;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n')) {
            // wchar and rchar count bytes passed through read and write system calls, including
            // those served by the page cache. mid(7) skips the label. If the file cannot be
            // opened, both values stay 0.
            if (line.startsWith("wchar: "))
                written = line.mid(7).toDouble() / (1024 * 1024);
            else if (line.startsWith("rchar: "))
                read = line.mid(7).toDouble() / (1024 * 1024);
        }
    return {written, read};
}

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
double PeakRssMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bench::BenchOptions o = bench::ParseBenchOptions(app.arguments().mid(1));
    QTemporaryDir temp;
    // Picks the temporary or the given folder; if that fails, the benchmark ends with exit code 1.
    if (!bench::UseBenchFolder(o, temp))
        return 1;
    TDM dm;
    dm.DataModuleCreate();
    {
        // Fills only an empty ledger, so a folder given again keeps its ledger from an earlier
        // run.
        Statement n(dm.Connection, "SELECT COUNT(*) FROM LAGER");
        n.step();
        if (n.int64(0) == 0) {
            QElapsedTimer t;
            t.start();
            FillLedger(dm, o.rows);
            std::printf("filled %d receipts in %.1f s\n", o.rows, t.elapsed() / 1000.0);
        }
    }
    // Takes the reset limit from MAX(ID) rather than from the option, so a reused ledger of
    // another size is still trimmed back correctly.
    Statement n(dm.Connection, "SELECT MAX(ID) FROM LAGER");
    n.step();
    const int rows = int(n.int64(0));
    n.reset();
    struct Shape {
        const char* name;
        int packages, units;
    };
    // Both shapes hold 200,000 units, so they differ only in how the units are packed.
    for (const Shape& s : {Shape{"2,000 packages x 100 units", 2000, 100},
                           Shape{"1 package x 200,000 units", 1, 200000}}) {
        // The package count goes into the name: lieferung_2000.xml and lieferung_1.xml.
        const QString file = temp.filePath(QStringLiteral("lieferung_%1.xml").arg(s.packages));
        {
            QFile f(file);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(Generate(s.packages, s.units));
        }
        // Once before measuring, so that both start from a ledger that has taken and given
        // back the rows of such a delivery (its free pages), not the first from a fresh one.
        Anchor(dm, file);
        Reset(dm, rows);
        // Minimums over the runs, kept separately for wall and CPU time. They start at 1e9, so the
        // first run always sets them.
        double bestAnchor = 1e9, bestImport = 1e9, cpuAnchor = 1e9, cpuImport = 1e9;
        Steps best;
        for (int run = 0; run < o.runs; ++run) {
            QElapsedTimer t;
            t.start();
            double cpu = CpuSeconds();
            auto io = IoMiB();
            // The I/O counters are read around the anchor alone.
            const int a = Anchor(dm, file);
            const auto ioA = IoMiB();
            std::printf("  run %d: anchor wrote %.0f MiB, read %.0f MiB", run, ioA.first - io.first,
                        ioA.second - io.second);
            bestAnchor = std::min(bestAnchor, t.elapsed() / 1000.0);
            cpuAnchor = std::min(cpuAnchor, CpuSeconds() - cpu);
            // The Reset falls before t.restart, so the import's time does not include it.
            Reset(dm, rows);
            t.restart();
            cpu = CpuSeconds();
            Steps steps;
            io = IoMiB();
            const int b = Import(dm, file, steps);
            const auto ioB = IoMiB();
            std::printf("; import wrote %.0f MiB, read %.0f MiB\n", ioB.first - io.first,
                        ioB.second - io.second);
            cpuImport = std::min(cpuImport, CpuSeconds() - cpu);
            // Keeps the step times of the fastest wall-clock import, so the breakdown belongs to
            // one run. The CPU minimum is tracked on its own and can come from another run.
            if (t.elapsed() / 1000.0 < bestImport) {
                bestImport = t.elapsed() / 1000.0;
                best = steps;
            }
            Reset(dm, rows);
            // Both sides must have written exactly packages * units unit rows. Any difference,
            // including -1 from a failed anchor, stops with exit code 1.
            if (a != b || a != s.packages * s.units) {
                std::printf("rows differ: anchor %d, import %d\n", a, b);
                return 1;
            }
        }
        // The ratio is import over anchor, so 1.50 means the import took half as long again.
        std::printf("%s (%.1f MB), ledger %d receipts: anchor %.3f s, import %.3f s, ratio %.2f\n",
                    s.name, QFileInfo(file).size() / 1e6, rows, bestAnchor, bestImport,
                    bestImport / bestAnchor);
        std::printf("  processor time: anchor %.3f s, import %.3f s, ratio %.2f\n", cpuAnchor,
                    cpuImport, cpuImport / cpuAnchor);
        std::printf("  import steps (processor): load and check %.3f s, content %.3f s, parties "
                    "and articles "
                    "%.3f s, booking %.3f s\n",
                    best.load, best.content, best.resolve, best.book);
    }
    std::printf("peak RSS %.1f MiB\n", PeakRssMiB());
    return 0;
}
