// Exports 100,000 receipts from the open receipt dataset to each of the four formats and,
// in the same run, writes the same cells as pre-made strings through the bare library loop
// (libxlsxwriter in constant-memory mode, a plain CSV loop, a plain XML loop, content.xml
// packed by libzip). Reports the medians, their ratios and the memory the export needs on
// top of the open dataset.
//
//   export_bench [--rows N] [--folder DIR] [--runs K] [--only xlsx|ods|csv|xml]
//
// Times are wall time and the process's processor time (user + system); on a loaded machine
// the processor times compare fairer.

#include "BenchFolder.h"
#include "base/AppPaths.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/TDM.h"
#include "export/Cp1252.h"
#include "export/Export.h"
#include "grid/DisplayTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <time.h>
#include <vector>

using namespace tessarel;

namespace {

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const char* key) {
    // Reads the whole status file and takes the first line that starts with `key`. It skips the
    // key and its colon, trims, and keeps the first word. For example, "VmRSS:   123456 kB" gives
    // 123456. It returns -1 when the file can't be opened or no line matches.
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts a new peak: the high-water mark drops to what the process holds now.
void ResetPeakRss() {
    // Writing "5" to clear_refs is the Linux way to reset the peak resident set size. If the file
    // can't be opened, nothing happens, and VmHWM keeps any earlier, higher peak.
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Master rows and receipts made by SQLite itself from a counter.
void FillReceipts(TDM& dm, int rows) {
    // All master rows and receipts go in as one transaction, generated by recursive counters
    // inside SQLite rather than row by row from C++.
    Transaction t(dm.Connection);
    dm.Connection.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20) "
        "INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAND,LAGER) SELECT i, "
        "'Lagerverwalter '||i, 'Hauptstraße '||i, '8'||i, 'Steinbruch Nord', 'Deutschland', "
        "i%4+1 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20) "
        "INSERT INTO LIEFERANT (ID,NAME,STRASSE,PLZ,ORT,LAND) SELECT i, 'Sprengstoffwerk '||i||"
        "' GmbH', 'Industriestraße '||i, '5'||i, 'Werkstadt', 'Deutschland' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200) "
        "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM) SELECT i, "
        "i%4+1, printf('HC-%05d',i), 'Gelatinöser Sprengstoff Typ '||i, 1, 0.125*(i%40+1) "
        "FROM n;");
    // The receipt for counter i takes its fields from i. For i=1: article 2, NEM
    // 0.125*(2%40+1)=0.375, date 2026-02-02 09:15:00, supplier (1*7)%20+1=8, quantity 1 and
    // package 0.
    Statement s(dm.Connection,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?1) "
                "INSERT INTO LAGER (ID,EINGANG,PRODUKTCODE,ID_SPRENGMITTEL,LAGER_MENGE,"
                "LAGER_NEM,ID_LAGERVERWALTER,ID_LIEFERANT,ID_VERPACKUNG,PRODUKTIONS_DATUM) "
                "SELECT i, printf('2026-%02d-%02d %02d:15:00', i%12+1, i%28+1, i%10+8), "
                "printf('DE0338%015d', i), i%200+1, 1, 0.125*((i%200+1)%40+1), i%20+1, "
                "(i*7)%20+1, 0, '2026-01-15' FROM n");
    // ?1 is the last counter value. The counter's seed row 1 is always produced, so even rows of 0
    // or less still insert one receipt.
    s.bind(1, rows).exec();
    t.commit();
}

// Takes a copy and sorts it. With an even count it picks the upper of the two middle values: for
// four values, index 2.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time of the whole process, all threads, user plus system.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

// The CPU time is read just before the wall timer starts. Wall time comes from elapsed() and so
// has millisecond resolution.
Timing Measure(const std::function<void()>& job) {
    QElapsedTimer t;
    const double cpu = CpuSeconds();
    t.start();
    job();
    return {t.elapsed() / 1000.0, CpuSeconds() - cpu};
}

// `part` selects which field of each Timing (wall or cpu) goes into the median.
double MedianOf(const std::vector<Timing>& v, double Timing::*part) {
    std::vector<double> x;
    for (const Timing& t : v)
        x.push_back(t.*part);
    return Median(x);
}

using Rows = std::vector<std::vector<QByteArray>>;

// Only &, < and > are escaped. Cells are written as element content, where quotes need no
// escaping.
void AppendEscaped(QByteArray& out, const QByteArray& text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

// In constant-memory mode each row is written out once the next one begins, so the loop has to go
// strictly row by row, column by column, as it does.
void RawXlsx(const Rows& rows, const QString& path) {
    lxw_workbook_options o{};
    o.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Liste");
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), rows[r][c].constData(), nullptr);
    workbook_close(wb);
}

// Each cell is wrapped in quotes, cells are separated by semicolons and rows end with CRLF. The
// buffer is flushed to the file each time it passes 256 KiB.
void RawCsv(const Rows& rows, const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray b;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c)
                b += ';';
            b += '"';
            b += row[c];
            b += '"';
        }
        b += "\r\n";
        if (b.size() > 256 * 1024) {
            f.write(b);
            b.clear();
        }
    }
    f.write(b);
}

// The row loop shared by the XML and ODS raw writers. The caller writes the document head and tail
// around it. The buffer is flushed at 256 KiB, like the CSV loop.
void XmlRows(const Rows& rows, QFile& f, const char* rowOpen, const char* rowClose,
             const char* cellOpen, const char* cellClose) {
    QByteArray b;
    for (const auto& row : rows) {
        b += rowOpen;
        for (const QByteArray& cell : row) {
            b += cellOpen;
            AppendEscaped(b, cell);
            b += cellClose;
        }
        b += rowClose;
        if (b.size() > 256 * 1024) {
            f.write(b);
            b.clear();
        }
    }
    f.write(b);
}

void RawXml(const Rows& rows, const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:"
            "spreadsheet\" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
            "<Worksheet ss:Name=\"Liste\"><Table>\n");
    XmlRows(rows, f, "<Row>", "</Row>\n", "<Cell><Data ss:Type=\"String\">", "</Data></Cell>");
    f.write("</Table></Worksheet></Workbook>\n");
}

// Writes content.xml to a side file first, then packs it. libzip reads added sources only when
// zip_close runs, so the side file is removed after the close, not before.
void RawOds(const Rows& rows, const QString& path) {
    const QString content = path + ".content.xml";
    {
        QFile f(content);
        f.open(QIODevice::WriteOnly);
        f.write("<?xml version=\"1.0\"?>\n<office:document-content xmlns:office=\"urn:oasis:names:"
                "tc:opendocument:xmlns:office:1.0\" xmlns:table=\"urn:oasis:names:tc:opendocument:"
                "xmlns:table:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
                "<office:body><office:spreadsheet><table:table table:name=\"Liste\">\n");
        XmlRows(rows, f, "<table:table-row>", "</table:table-row>\n",
                "<table:table-cell office:value-type=\"string\"><text:p>",
                "</text:p></table:table-cell>");
        f.write("</table:table></office:spreadsheet></office:body></office:document-content>\n");
    }
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static const char mime[] = "application/vnd.oasis.opendocument.spreadsheet";
    // sizeof mime - 1 leaves out the terminating NUL. The mimetype entry is added first and stored
    // uncompressed, as the ODF packaging requires.
    zip_int64_t i = zip_file_add(z, "mimetype", zip_source_buffer(z, mime, sizeof mime - 1, 0), 0);
    zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
    i = zip_file_add(z, "content.xml",
                     zip_source_file(z, QFile::encodeName(content).constData(), 0, -1), 0);
    zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 1);
    zip_close(z);
    QFile::remove(content);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::BenchOptions options = bench::ParseBenchOptions(app.arguments().mid(1));
    // ParseBenchOptions defaults to a million rows, so the smaller default is set here unless
    // --rows appears among the arguments.
    if (!app.arguments().contains("--rows"))
        options.rows = 100000;
    QTemporaryDir temp;
    if (!bench::UseBenchFolder(options, temp))
        return 1;
    TDM dm;
    dm.DataModuleCreate();
    Statement count(dm.Connection, "SELECT COUNT(*) FROM LAGER");
    // Fills only an empty ledger. A reused folder keeps its earlier receipts, whatever --rows now
    // says.
    if (count.step() && count.int64(0) == 0)
        FillReceipts(dm, options.rows);

    Dataset& ds = dm.dsLagereingang;
    // The dataset stays open for every export run and for building the raw cells, so its memory is
    // part of the baseline.
    ds.open();
    const GridColumns columns{
        {"ID", "ID", 50, true},
        {"EINGANG", "Eingang", 112, true},
        {"PRODUKTCODE", "Produktcode", 160, true},
        {"HERSTELLERCODE", "Herstellercode", 100, true},
        {"ARTIKEL", "Artikel", 160, true},
        {"KATEGORIE", "Kategorie", 90, true},
        {"LAGER_MENGE", "Menge", 64, true},
        {"LAGER_NEM", "NEM", 64, true},
        {"LAGERVERWALTER", "Lagerverwalter", 120, true},
        {"LIEFERANT", "Lieferant", 120, true},
    };
    const QString out = temp.path() + "/out";
    QDir().mkpath(out);
    // The peak is reset after the dataset is open, so VmHWM later shows only what the exports add
    // on top of it.
    ResetPeakRss();
    const long beforeExport = StatusKiB("VmRSS");

    const ExportFormat formats[] = {ExportFormat::Xlsx, ExportFormat::Ods, ExportFormat::Csv,
                                    ExportFormat::Xml};
    // --only FORMAT: that format alone (-1: all four).
    int onlyIndex = -1;
    // Index 0 is the program name, hence at > 0. An unknown or missing format name leaves
    // onlyIndex at -1, and all four formats run.
    if (const int at = int(app.arguments().indexOf("--only")); at > 0)
        for (int f = 0; f < 4; ++f)
            if (ExportFormatName(formats[f]) == app.arguments().value(at + 1))
                onlyIndex = f;
    auto skip = [&](int f) { return onlyIndex >= 0 && onlyIndex != f; };
    std::vector<std::vector<Timing>> ours(4);
    for (int run = 0; run < options.runs; ++run)
        for (int f = 0; f < 4; ++f) {
            if (skip(f))
                continue;
            // Every run of a format writes to the same target file, replacing the previous one.
            ExportRequest r;
            r.target = out + "/ours" + ExportExtension(formats[f]);
            r.format = formats[f];
            r.sheetName = "Lagereingänge";
            r.columns = columns;
            ours[f].push_back(Measure([&] { WriteExport(ds, r); }));
        }
    // The peak is read before the display texts and raw rows are built, so their memory is not
    // counted against the exports.
    const long peakExport = StatusKiB("VmHWM");

    // The same cells as the grid shows them, made once before the raw loops run.
    DisplayTexts texts;
    texts.build(ds, 3, 3);
    Rows rows;
    rows.reserve(std::size_t(ds.rowCount()));
    for (int r = 0; r < ds.rowCount(); ++r) {
        std::vector<QByteArray> row;
        for (const GridColumn& c : columns)
            row.push_back(texts.text(ds, r, ds.fieldIndex(c.field)).toUtf8());
        rows.push_back(std::move(row));
    }
    // Same order as `formats`, so index f pairs each export with its raw loop.
    const std::function<void(const Rows&, const QString&)> raw[] = {RawXlsx, RawOds, RawCsv,
                                                                    RawXml};
    std::vector<std::vector<Timing>> bare(4);
    for (int run = 0; run < options.runs; ++run)
        for (int f = 0; f < 4; ++f)
            if (!skip(f))
                bare[f].push_back(
                    Measure([&] { raw[f](rows, out + "/raw" + ExportExtension(formats[f])); }));

    std::printf("rows: %d, columns: %zu, runs: %d (medians)\n", ds.rowCount(), columns.size(),
                options.runs);
    std::printf("%-6s %22s %22s %15s %10s\n", "format", "export wall / cpu", "raw loop wall / cpu",
                "ratio wall/cpu", "file/raw");
    for (int f = 0; f < 4; ++f) {
        if (skip(f))
            continue;
        const QString ext = ExportExtension(formats[f]);
        // Medians per format, over the runs of this invocation. The ratios below divide the
        // export's time by the raw loop's time.
        const double ow = MedianOf(ours[f], &Timing::wall), oc = MedianOf(ours[f], &Timing::cpu);
        const double bw = MedianOf(bare[f], &Timing::wall), bc = MedianOf(bare[f], &Timing::cpu);
        std::printf("%-6s %9.3fs / %7.3fs %9.3fs / %7.3fs %6.2f / %5.2f %4.1fM/%4.1fM\n",
                    ExportFormatName(formats[f]).toLatin1().constData(), ow, oc, bw, bc, ow / bw,
                    oc / bc, QFileInfo(out + "/ours" + ext).size() / 1048576.0,
                    QFileInfo(out + "/raw" + ext).size() / 1048576.0);
    }
    // The growth figure is the export-time peak minus the resident size right after the reset,
    // with the dataset open.
    std::printf("dataset: %.1f MiB held; RSS with the dataset open %.1f MiB, peak during the "
                "exports %.1f MiB (+%.1f MiB)\n",
                ds.memoryUsage() / 1048576.0, beforeExport / 1024.0, peakExport / 1024.0,
                (peakExport - beforeExport) / 1024.0);
    return 0;
}
