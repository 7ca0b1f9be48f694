// Issues from a delivery file and delivery files from issues on a large ledger:
//  - the issue import of a file of `units` units (packages of 100) on a ledger of `rows`
//    receipts of which `issues` are issued already, against the anchor measured in the same
//    run: pugixml parse and walk, the codes into a temporary table, one set-based look-up,
//    the AUSGANG inserts and LAGER updates and the commit;
//  - the export of `export` marked issues to a delivery file, against the anchor: one
//    select of the same rows, the same tree built with pugixml and saved by pugixml.
//
//   feem_issue_bench [--rows N] [--issues M] [--units U] [--export E] [--runs K] [--folder DIR]

#include "app/Startup.h"
#include "base/AppPaths.h"
#include "db/TDM.h"
#include "feem/FeemExport.h"
#include "feem/IssueFile.h"
#include "feem/IssueImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tessarel;

namespace {

// By default: 1,000,000 receipts, 200,000 of them issued, a file of 200,000 units, 100,000
// exported and 3 runs. An empty folder means the temporary directory is used.
struct Options {
    int rows = 1000000, issues = 200000, units = 200000, exported = 100000, runs = 3;
    QString folder;
};

// Reads arguments in flag and value pairs. A trailing flag without a value is ignored, unknown
// flags are skipped, and a value that is not a number becomes 0. For example, "--rows 500 --runs"
// sets rows to 500 and leaves runs at 3.
Options Parse(const QStringList& args) {
    Options o;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const int v = args[i + 1].toInt();
        if (args[i] == "--rows")
            o.rows = v;
        else if (args[i] == "--issues")
            o.issues = v;
        else if (args[i] == "--units")
            o.units = v;
        else if (args[i] == "--export")
            o.exported = v;
        else if (args[i] == "--runs")
            o.runs = v;
        else if (args[i] == "--folder")
            o.folder = args[i + 1];
    }
    return o;
}

// Receipt i's product code, e.g. Code(7) is the prefix, fourteen zeros, then 7. WriteDelivery's
// item PSN "DE033" joined with UID "8" plus the same 15 digits gives exactly this string, so the
// anchor's PSN plus UID codes find these receipts.
QString Code(int i) {
    return QStringLiteral("DE0338%1").arg(i, 15, 10, QChar('0'));
}

// rows receipts of one 25 kg article in packages of 100; the first `issues` issued whole.
void Fill(TDM& dm, const Options& o) {
    // Every receipt is of article 1. The party rows match the sender and receiver codes
    // WriteDelivery writes.
    Connection& c = dm.Connection;
    Transaction t(c);
    c.exec("INSERT INTO LAGERVERWALTER VALUES (1, 'Lager Nord', 'Weg 1', '12345', 'Nordstadt', "
           "'Deutschland', 'DE-LV-1', 1);"
           "INSERT INTO LIEFERANT VALUES (1, 'Sprengstoffwerk', 'Str. 1', '54321', 'Werkstadt', "
           "'Deutschland', 'DE-LI-1');"
           "INSERT INTO EMPFAENGER (ID, NAME, STRASSE, PLZ, ORT, LAND, KENNUNG, "
           "ERLAUBNIS_SPRENGG) VALUES (1, 'Sprengmeister', 'Baustraße 1', '12345', 'Baustadt', "
           "'Deutschland', 'DE-EM-1', 1);"
           "INSERT INTO SPRENGMITTEL VALUES (1, 1, 'HC-1', 'Emulsion', 25, 25, 'KGM', '0081', "
           "'1.1D');");
    // Receipts 1..100 fall in package 1, 101..200 in package 2, and so on. A VERPACKUNG row is
    // written at the first receipt of each package, and its code is "DE033" joined with the "9"
    // UID form WriteDelivery uses.
    Statement pkg(c, "INSERT INTO VERPACKUNG VALUES (?1, '2026-01-15 08:00:00', ?2)");
    Statement in(c, "INSERT INTO LAGER VALUES (?1, '2026-01-15 08:00:00', ?2, 1, ?3, ?3, 1, 1, "
                    "?4, '2026-01-01')");
    // ?1 fills both the issue ID and the receipt it points at, so issue i issues receipt i whole
    // (25 and 25). Restore depends on issues 1..issues being exactly the filled ones.
    Statement out(c, "INSERT INTO AUSGANG VALUES (?1, '2026-02-01 09:00:00', 25, 25, ?1, 1, 1, "
                     "0, NULL)");
    for (int i = 1; i <= o.rows; ++i) {
        const int package = (i - 1) / 100 + 1;
        if ((i - 1) % 100 == 0) {
            pkg.bind(1, package)
                .bind(2, QStringLiteral("DE0339%1").arg(package, 15, 10, QChar('0')));
            pkg.exec();
            pkg.reset();
        }
        // Issued receipts are stored with nothing left, the rest with 25.
        in.bind(1, i).bind(2, Code(i)).bind(3, i <= o.issues ? 0.0 : 25.0).bind(4, package);
        in.exec();
        in.reset();
        if (i <= o.issues) {
            out.bind(1, i);
            out.exec();
            out.reset();
        }
    }
    t.commit();
    // SetLastNumber runs after the commit, for the two tables that got generated IDs.
    dm.SetLastNumber("AUSGANG");
    dm.SetLastNumber("LAGER");
}

// The delivery file naming the units issues+1 .. issues+units, 100 to a package.
void WriteDelivery(const QString& path, const Options& o) {
    // Units issues+1 onward are the receipts not issued yet, so every code in the file finds a
    // receipt it can take.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Shipment FileVersion=\"1.0\" "
            "FileType=\"FEEM-Std\" FileCreator=\"Brivolan: Tessarel V4.26.534\">\r\n"
            "<Sender><Code>DE-LI-1</Code><Name>Sprengstoffwerk</Name></Sender>\r\n"
            "<Receiver><Code>DE-LV-1</Code><Name>Lager Nord</Name></Receiver>\r\n"
            "<SummaryItems><SummaryItem PSN=\"DE033\" SID=\"S00001\"><ProducerProductCode>HC-1"
            "</ProducerProductCode><ProducerProductName>Emulsion</ProducerProductName><NEW>25"
            "</NEW><UnitOfMeasure>KGM</UnitOfMeasure></SummaryItem></SummaryItems>\r\n<Units>\r\n");
    // The whole unit list is built in memory and written with one call.
    QByteArray chunk;
    for (int i = o.issues + 1; i <= o.issues + o.units; ++i) {
        // Package numbers come from the same formula Fill uses, so each Unit UID names the
        // ledger's package of those receipts.
        const int package = (i - 1) / 100 + 1;
        if ((i - 1) % 100 == 0)
            chunk += QStringLiteral("<Unit PSN=\"DE033\" UID=\"9%1\"><Items>\r\n")
                         .arg(package, 15, 10, QChar('0'))
                         .toUtf8();
        chunk += QStringLiteral("<Item PSN=\"DE033\" UID=\"8%1\" SID=\"S00001\"/>\r\n")
                     .arg(i, 15, 10, QChar('0'))
                     .toUtf8();
        // Closes a Unit after its 100th item or after the last unit of the file.
        if (i % 100 == 0 || i == o.issues + o.units)
            chunk += "</Items></Unit>\r\n";
    }
    f.write(chunk);
    f.write("</Units>\r\n</Shipment>\r\n");
}

// Puts the ledger back as Fill left it.
void Restore(TDM& dm, const Options& o) {
    // Deletes every issue above the filled ones and sets every receipt above them back to 25, in
    // one transaction, so each run starts from the same ledger.
    Transaction t(dm.Connection);
    Statement del(dm.Connection, "DELETE FROM AUSGANG WHERE ID > ?1");
    del.bind(1, o.issues).exec();
    Statement upd(dm.Connection, "UPDATE LAGER SET LAGER_MENGE=25, LAGER_NEM=25 WHERE ID > ?1");
    upd.bind(1, o.issues).exec();
    t.commit();
    dm.SetLastNumber("AUSGANG");
}

// The anchor of the import: what any import of the file has to do at least.
void ImportAnchor(TDM& dm, const QString& path) {
    pugi::xml_document doc;
    // Codes are collected in file order, as PSN plus UID.
    doc.load_file(QFile::encodeName(path).constData());
    std::vector<std::string> codes;
    for (pugi::xml_node u : doc.child("Shipment").child("Units").children("Unit"))
        for (pugi::xml_node i : u.child("Items").children("Item"))
            codes.push_back(std::string(i.attribute("PSN").value()) + i.attribute("UID").value());
    Connection& c = dm.Connection;
    // BEGIN IMMEDIATE takes the write lock first. The temporary table is created once per
    // connection and emptied on each call, so later runs reuse it.
    c.exec("BEGIN IMMEDIATE;");
    c.exec("CREATE TEMP TABLE IF NOT EXISTS A_CODES (ORD INTEGER PRIMARY KEY, CODE TEXT);"
           "DELETE FROM temp.A_CODES;");
    {
        // ORD keeps the file order; the look-up sorts by it, so new issues get their IDs in that
        // order.
        Statement ins(c, "INSERT INTO temp.A_CODES VALUES (?1, ?2)");
        for (size_t k = 0; k < codes.size(); ++k) {
            ins.bind(1, qint64(k)).bind(2, QString::fromStdString(codes[k]));
            ins.exec();
            ins.reset();
        }
        // Joins the codes to LAGER by product code and skips receipts that already have an AUSGANG
        // row, so a repeated code is issued only once per look-up. Each issue takes the receipt's
        // remaining quantities.
        Statement find(c, "SELECT we.ID, we.LAGER_MENGE, we.LAGER_NEM FROM temp.A_CODES a JOIN "
                          "LAGER we ON we.PRODUKTCODE=a.CODE WHERE NOT EXISTS (SELECT 1 FROM "
                          "AUSGANG wa WHERE wa.ID_LAGEREINGANG=we.ID) ORDER BY a.ORD");
        Statement out(c, "INSERT INTO AUSGANG (ID, AUSGANG, AUSGANG_MENGE, AUSGANG_NEM, "
                         "ID_LAGEREINGANG, ID_EMPFAENGER, ID_AUSGEBER, GEBUCHT) VALUES (?1, "
                         "'2026-12-13 10:00:00', ?2, ?3, ?4, 1, 1, 0)");
        // Rounding to 4 decimals keeps subtraction residue out of the stock, e.g. 0.3 - 0.1 gives
        // 0.19999999999999998 before rounding and 0.2 after.
        Statement upd(c, "UPDATE LAGER SET LAGER_MENGE=ROUND(LAGER_MENGE-?1,4), "
                         "LAGER_NEM=ROUND(LAGER_NEM-?2,4) WHERE ID=?3");
        // New issue IDs continue from the highest one, which is `issues` after Restore.
        Statement last(c, "SELECT MAX(ID) FROM AUSGANG");
        last.step();
        qint64 id = last.int64(0);
        while (find.step()) {
            out.bind(1, ++id).bind(2, find.real(1)).bind(3, find.real(2)).bind(4, find.int64(0));
            out.exec();
            out.reset();
            upd.bind(1, find.real(1)).bind(2, find.real(2)).bind(3, find.int64(0));
            upd.exec();
            upd.reset();
        }
    }
    c.exec("COMMIT;");
}

// The anchor of the export: the same rows in one select, the same tree, pugixml's save.
void ExportAnchor(TDM& dm, int n, const QString& path, double& saveOnly) {
    // n is the highest issue ID exported. saveOnly receives the wall time of the pugixml save
    // alone.
    pugi::xml_document doc;
    pugi::xml_node s = doc.append_child("Shipment");
    pugi::xml_node lines = s.append_child("SummaryItems");
    pugi::xml_node units = s.append_child("Units");
    // ORDER BY wa.ID keeps each package's issues together, because issue i points at receipt i and
    // a package holds consecutive receipts. A new Unit is opened whenever the package code
    // changes.
    Statement rows(dm.Connection,
                   "SELECT we.PRODUKTCODE, sm.HERSTELLERCODE, sm.ARTIKEL, sm.NEM, "
                   "vp.VERPACKUNGSCODE FROM AUSGANG wa JOIN LAGER we ON we.ID=wa.ID_LAGEREINGANG "
                   "JOIN SPRENGMITTEL sm ON sm.ID=we.ID_SPRENGMITTEL LEFT JOIN VERPACKUNG vp ON "
                   "vp.ID=we.ID_VERPACKUNG WHERE wa.ID <= ?1 ORDER BY wa.ID");
    rows.bind(1, n);
    QString lastPack;
    pugi::xml_node items;
    int count = 0;
    while (rows.step()) {
        // The one summary item is written from the first row, because every receipt Fill writes is
        // of the same article.
        if (count++ == 0) {
            pugi::xml_node l = lines.append_child("SummaryItem");
            l.append_attribute("PSN") = "DE033";
            l.append_attribute("SID") = "S00001";
            l.append_child("ProducerProductCode").text() = rows.text(1).toUtf8().constData();
            l.append_child("ProducerProductName").text() = rows.text(2).toUtf8().constData();
            l.append_child("NEW").text() = rows.text(3).toUtf8().constData();
        }
        const QString pack = rows.text(4);
        if (pack != lastPack) {
            pugi::xml_node u = units.append_child("Unit");
            // Splits each code after five characters into PSN and UID, the reverse of the joining
            // the import anchor does.
            u.append_attribute("PSN") = pack.left(5).toUtf8().constData();
            u.append_attribute("UID") = pack.mid(5).toUtf8().constData();
            items = u.append_child("Items");
            lastPack = pack;
        }
        const QString code = rows.text(0);
        pugi::xml_node i = items.append_child("Item");
        i.append_attribute("PSN") = code.left(5).toUtf8().constData();
        i.append_attribute("UID") = code.mid(5).toUtf8().constData();
        i.append_attribute("SID") = "S00001";
    }
    // ItemQuantity is appended after the walk because the count is known only then.
    lines.first_child().append_child("ItemQuantity").text() = count;
    QElapsedTimer t;
    t.start();
    // Saved with two-space indentation, a byte order mark and UTF-8 encoding.
    doc.save_file(QFile::encodeName(path).constData(), "  ",
                  pugi::format_indent | pugi::format_write_bom, pugi::encoding_utf8);
    saveOnly = t.nsecsElapsed() / 1e9;
}

// Wall time of f in seconds, with nanosecond resolution.
double Seconds(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

// VmHWM in /proc/self/status is the peak resident set size in kB. For the line "VmHWM:   123456
// kB" this returns 123456; it returns 0 if the line is absent.
long PeakRssKiB() {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options o = Parse(app.arguments().mid(1));
    QTemporaryDir temp;
    // The data folder is handed over through XDG_DATA_HOME. It is the temporary directory unless
    // --folder was given, and it is set before InitFolders and the data module run.
    qputenv("XDG_DATA_HOME", QFile::encodeName(o.folder.isEmpty() ? temp.path() : o.folder));
    SetProcessFormats();
    if (!InitFolders())
        return 1;
    TDM dm;
    dm.DataModuleCreate();
    {
        Statement n(dm.Connection, "SELECT COUNT(*) FROM LAGER");
        n.step();
        // Fills only an empty ledger, so a folder given again keeps its filled ledger.
        if (n.int64(0) == 0) {
            std::printf("filling %d receipts, %d issued ...\n", o.rows, o.issues);
            std::fflush(stdout);
            Fill(dm, o);
        }
    }
    // Also runs after a fresh fill, and clears issues left behind in a reused folder.
    Restore(dm, o);
    const QString file = temp.filePath("lieferung.xml");
    WriteDelivery(file, o);
    std::printf("delivery file: %lld bytes, %d units\n", QFile(file).size(), o.units);

    std::vector<double> ours, anchor;
    // With units = 0 no import run happens. bestAnchor then defaults to 1 and bestOurs to 0, so
    // the ratio prints 0 instead of dividing by zero.
    for (int run = 0; run < o.runs && o.units > 0; ++run) {
        // Order per run: anchor, Restore, ours, Restore, so both sides start from the ledger as
        // filled.
        anchor.push_back(Seconds([&] { ImportAnchor(dm, file); }));
        Restore(dm, o);
        ours.push_back(Seconds([&] {
            IssueReadPolicy policy;
            // Reading the file and booking the issues are timed together as one figure.
            const IssueFile read = ReadIssueFile(dm, file, policy, temp.path());
            ImportIssue(dm, read.codes, 1, 1);
        }));
        Restore(dm, o);
    }
    const double bestOurs = ours.empty() ? 0 : *std::min_element(ours.begin(), ours.end());
    const double bestAnchor = anchor.empty() ? 1 : *std::min_element(anchor.begin(), anchor.end());
    std::printf("issue import  anchor %.3f s  ours %.3f s  ratio %.2f (goal <= 1.5)\n", bestAnchor,
                bestOurs, bestOurs / bestAnchor);
    std::fflush(stdout);

    // IDs 1..exported are issues Fill wrote, the same rows ExportAnchor selects with ID <= n.
    std::vector<int> ids;
    for (int i = 1; i <= o.exported; ++i)
        ids.push_back(i);
    std::vector<double> exp, expAnchor, saveOnly;
    for (int run = 0; run < o.runs; ++run) {
        double save = 0;
        expAnchor.push_back(
            Seconds([&] { ExportAnchor(dm, o.exported, temp.filePath("a.xml"), save); }));
        saveOnly.push_back(save);
        double mark = 0, build = 0;
        exp.push_back(Seconds([&] {
            FeedParties p;
            // mark and build are timed inside the outer measure; the save time is printed as what
            // remains of it.
            mark = Seconds([&] { p = PrepareIssueFeed(dm, ids); });
            FeemDocument doc;
            build = Seconds([&] {
                doc = SelectedRowsToXMLFeed(
                    dm, p,
                    MakeFeedHeader(p.sender, p.receiver, "LS-1", QDateTime::currentDateTime()));
            });
            SaveShipment(doc, temp.filePath("ours.xml"));
        }));
        std::printf("  export run %d: mark %.3f s, rows and tree %.3f s, save %.3f s\n", run + 1,
                    mark, build, exp.back() - mark - build);
        std::fflush(stdout);
    }
    // Each side takes its best run. The save-only figure is its own minimum and need not come from
    // the fastest anchor run.
    const double bestExp = *std::min_element(exp.begin(), exp.end());
    const double bestExpAnchor = *std::min_element(expAnchor.begin(), expAnchor.end());
    std::printf("export %d     anchor %.3f s (of it pugixml save %.3f s)  ours %.3f s  ratio %.2f "
                "(goal <= 1.5)\n",
                o.exported, bestExpAnchor, *std::min_element(saveOnly.begin(), saveOnly.end()),
                bestExp, bestExp / bestExpAnchor);
    // KiB divided by 1024 gives MiB.
    std::printf("peak RSS %.1f MiB\n", PeakRssKiB() / 1024.0);
    return 0;
}
