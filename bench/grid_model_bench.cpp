// The receipt listing's grid over the receipt dataset of a data folder filled by
// dataset_open_bench: first paint, scrolling to the end, title-click sorts, a search for a
// code near the end and marking every row, each next to the bare dataset operation it
// stands on; then the same with a small part of the rows, to show which costs depend on
// the row count. Runs offscreen.
//
//   grid_model_bench --folder DIR [--runs K] [--small N] [--shot FILE.png]

#include "app/Startup.h"
#include "base/AppPaths.h"
#include "db/TDM.h"
#include "grid/GridSearch.h"
#include "widgets/DBGrid.h"
#include "widgets/DatasetModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

using namespace tessarel;

namespace {

// Reads the resident set size in KiB from the VmRSS line of /proc/self/status; stol skips the
// spaces after the six-character prefix and stops at the " kB" unit. Returns 0 when no such line
// is found, which turns any growth figure taken from it into 0.
long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// CPU time of this thread: the machine is shared, and others' work must not count.
class CpuTimer {
public:
    // Records the thread's CPU clock; restart does the same, so one timer can time several steps
    // one after another.
    void start() { clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at_); }
    void restart() { start(); }
    double ms() const {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        // Seconds and nanoseconds are subtracted separately, and a negative nanosecond part is
        // made up by the seconds term: from 1 s 900000000 ns to 2 s 100000000 ns gives 1000 − 800
        // = 200 ms.
        return (now.tv_sec - at_.tv_sec) * 1e3 + (now.tv_nsec - at_.tv_nsec) / 1e6;
    }

private:
    // Zero until start(), so ms() on a timer that was never started gives the thread's whole CPU
    // time.
    timespec at_{};
};

double Ms(const CpuTimer& t) {
    return t.ms();
}

// The cheapest of several paints of the whole grid (others' work on the machine only ever
// adds time).
double Paint(DBGrid& grid, int times = 10) {
    // 1e18 is the starting value for the minimum; with times <= 0 it is returned unchanged.
    double best = 1e18;
    for (int i = 0; i < times; ++i) {
        CpuTimer t;
        t.start();
        // grab() renders the widget into a pixmap, which forces a full paint even with no screen.
        grid.grab();
        best = std::min(best, Ms(t));
    }
    return best;
}

// Every timing field keeps the minimum over the runs, so each starts at 1e18 and the first
// std::min takes the measured value. Index 0 of sortBare and sortGrid is ARTIKEL and index 1 is
// PRODUKTCODE, matching the fields arrays in Measure and Print.
struct Figures {
    int rows = 0;
    double open = 0, firstPaint = 1e18, scrollEnd = 1e18, repaint = 1e18, repaintEnd = 1e18;
    double sortBare[2] = {1e18, 1e18}, sortGrid[2] = {1e18, 1e18};
    double findBare = 1e18, findGrid = 1e18, findAllBare = 1e18, findAllGrid = 1e18;
    double sortPaint = 1e18, findPaint = 1e18, markPaint = 1e18;
    double markAll = 1e18, markedCount = 1e18, markedIds = 1e18, keysBare = 1e18;
    std::size_t modelBytes = 0, modelBytesMarked = 0;
    long gridRssKiB = 0;
};

// The ten columns are set again each time the dataset is reattached to the grid, including after
// every dataset-only sort.
const GridColumns kReceiptColumns{{"ID", "ID", 50, true},
                                  {"EINGANG", "EINGANG", 112, true},
                                  {"PRODUKTCODE", "PRODUKTCODE", 140, true},
                                  {"KATEGORIE", "KATEGORIE", 90, true},
                                  {"HERSTELLERCODE", "HERSTELLERCODE", 100, true},
                                  {"ARTIKEL", "ARTIKEL", 160, true},
                                  {"LAGER_MENGE", "LAGER_MENGE", 76, true},
                                  {"LAGER_NEM", "LAGER_NEM", 64, true},
                                  {"MENGE", "MENGE", 64, true},
                                  {"NEM", "NEM", 64, true}};

// Empty means no picture is saved.
QString gShot; // --shot FILE: the grid at the end, every row marked but one

// Opens the dataset once with the given filter, so the row count differs per call. Only the open
// is timed once; each run builds a fresh grid and every other figure is the best over the runs.
// The dataset needs at least ten rows, or the code read near the end comes from a negative row.
Figures Measure(Dataset& ds, const QString& where, int runs) {
    Figures f;
    ds.close();
    // The macro is set while the dataset is closed, so the following open uses the new filter.
    ds.setMacro("WHERE", where);
    CpuTimer t;
    t.start();
    ds.open();
    f.open = Ms(t);
    f.rows = ds.rowCount();
    const int codeColumn = ds.fieldIndex("PRODUKTCODE");
    // The code of the tenth row from the end. The check after the searches expects findRow to land
    // on rowCount() − 10.
    const QString nearEnd = ds.valueText(ds.rowCount() - 10, codeColumn);
    // Only the last nine characters, so this search has to find a part of a value and cannot match
    // a whole one.
    const QString tail = nearEnd.right(9); // a part of the code, for the full-text search

    for (int r = 0; r < runs; ++r) {
        // Clears whatever sort the previous run left, so each first paint sees the rows in stored
        // order.
        ds.setIndexFieldNames(QString());
        ds.first();
        // Taken before the grid exists; only the first run's growth is kept.
        const long rssBefore = RssKiB();
        auto grid = std::make_unique<DBGrid>();
        grid->resize(1200, 800);
        t.restart();
        // The timed span covers attaching the model, setting the columns, showing the grid and its
        // first paint.
        grid->setDataset(&ds);
        grid->setColumns(kReceiptColumns);
        grid->show();
        grid->grab();
        f.firstPaint = std::min(f.firstPaint, Ms(t));
        DatasetModel& model = *grid->datasetModel();
        // Read right after the first paint, before any row is marked.
        f.modelBytes = model.memoryUsage();

        f.repaint = std::min(f.repaint, Paint(*grid));
        t.restart();
        // Moves the dataset's current row to the last row; the grab that follows times the grid's
        // paint after that move.
        ds.last();
        grid->grab();
        f.scrollEnd = std::min(f.scrollEnd, Ms(t));
        f.repaintEnd = std::min(f.repaintEnd, Paint(*grid));

        // Title clicks against the dataset's own sort of its stored rows.
        const char* fields[2] = {"ARTIKEL", "PRODUKTCODE"};
        // Each pair in both orders, so neither side gets the warmer caches.
        for (int i = 0; i < 4; ++i) {
            // i / 2 gives 0, 0, 1, 1, so each field is sorted twice. i % 2 decides whether the
            // dataset-only sort runs before or after the grid's sort.
            const int field = i / 2;
            auto bare = [&] {
                // The grid is detached during the dataset's own sort, so no grid work falls inside
                // that timed call. The index is cleared again and the dataset reattached with its
                // columns before the grid sorts.
                grid->setDataset(nullptr);
                ds.setIndexFieldNames(QString());
                t.restart();
                ds.setIndexFieldNames(fields[field]);
                f.sortBare[field] = std::min(f.sortBare[field], Ms(t));
                ds.setIndexFieldNames(QString());
                grid->setDataset(&ds);
                grid->setColumns(kReceiptColumns);
            };
            if (i % 2 == 0)
                bare();
            // This call lies outside the timed span, so only the title click on the field itself
            // is counted.
            grid->sortBy("*");
            t.restart();
            grid->sortBy(fields[field]);
            f.sortGrid[field] = std::min(f.sortGrid[field], Ms(t));
            t.restart();
            grid->grab();
            f.sortPaint = std::min(f.sortPaint, Ms(t));
            if (i % 2 == 1)
                bare();
        }
        // Looked up again after the detaching and reattaching in the loop above, rather than using
        // the earlier reference.
        DatasetModel& model2 = *grid->datasetModel();

        // A code near the end: the search window's step against the bare store scan.
        bool first = true;
        // Each search starts with the current row on the first row and with first set to true, so
        // the two searches start alike.
        ds.first();
        t.restart();
        // The last argument is false for the whole code here and true below for the nine-character
        // part, as is findRow's third argument in each pair.
        SearchInDataset(ds, "PRODUKTCODE", nearEnd, first, false);
        f.findGrid = std::min(f.findGrid, Ms(t));
        t.restart();
        grid->grab();
        f.findPaint = std::min(f.findPaint, Ms(t));
        t.restart();
        const int foundBare = ds.findRow(codeColumn, nearEnd, false, 0);
        f.findBare = std::min(f.findBare, Ms(t));
        first = true;
        ds.first();
        t.restart();
        SearchInDataset(ds, "PRODUKTCODE", tail, first, true);
        f.findAllGrid = std::min(f.findAllGrid, Ms(t));
        t.restart();
        ds.findRow(codeColumn, tail, true, 0);
        f.findAllBare = std::min(f.findAllBare, Ms(t));
        // A wrong row is only printed; the run and its timings go on.
        if (foundBare != ds.rowCount() - 10)
            std::printf("search found row %d, expected %d\n", foundBare, ds.rowCount() - 10);

        // Marking every row; the marked IDs in row order stand on reading every key.
        t.restart();
        // Timed alone; the paint with every row marked is measured right after.
        model2.markAll();
        f.markAll = std::min(f.markAll, Ms(t));
        f.markPaint = std::min(f.markPaint, Paint(*grid));
        // Unmarking row 5 makes the expected count rowCount() − 1, which the check below relies
        // on; the dataset needs more than five rows.
        model2.setMarked(5, false);
        t.restart();
        const int count = model2.markedCount();
        f.markedCount = std::min(f.markedCount, Ms(t));
        t.restart();
        const std::size_t ids = model2.markedIds().size();
        f.markedIds = std::min(f.markedIds, Ms(t));
        t.restart();
        qint64 sum = 0;
        // Reading every row's key is the baseline for markedIds. The sum is kept and must not be
        // 0, so the loop's result is used.
        for (int row = 0; row < ds.rowCount(); ++row)
            sum += ds.keyOfRow(row);
        f.keysBare = std::min(f.keysBare, Ms(t));
        // The marked count must be one below the row count and match the number of IDs.
        if (count != ds.rowCount() - 1 || int(ids) != count || sum == 0)
            std::printf("marks differ: %d %zu\n", count, ids);
        f.modelBytesMarked = model2.memoryUsage();
        // Only on the first run. The current row goes near the end and one more row is unmarked;
        // ".png" in the file name gets the row count before it, e.g. shot.png with 10000 rows
        // becomes shot-10000.png.
        if (!gShot.isEmpty() && r == 0) {
            ds.setCurrentRow(ds.rowCount() - 3);
            model2.setMarked(ds.rowCount() - 6, false);
            grid->grab().save(QString(gShot).replace(".png", QString("-%1.png").arg(f.rows)));
        }
        if (r == 0)
            f.gridRssKiB = RssKiB() - rssBefore;
        // Destroyed at the end of each run, so the next run measures a new grid and model.
        grid.reset();
    }
    return f;
}

// Each ratio is grid time over dataset time, so a value above 1 means the grid adds work on top of
// the dataset.
void Print(const Figures& f) {
    std::printf("rows                               %d\n", f.rows);
    std::printf("dataset open                       %.0f ms\n", f.open);
    std::printf("first paint (model, grid, layout)  %.2f ms\n", f.firstPaint);
    std::printf("scroll to the end and paint        %.2f ms\n", f.scrollEnd);
    std::printf("repaint at the top                 %.2f ms\n", f.repaint);
    std::printf("repaint at the end                 %.2f ms\n", f.repaintEnd);
    std::printf("paint after sort / search          %.2f / %.2f ms\n", f.sortPaint, f.findPaint);
    const char* fields[2] = {"ARTIKEL", "PRODUKTCODE"};
    for (int i = 0; i < 2; ++i)
        std::printf("sort %-12s grid %.1f ms, dataset %.1f ms, ratio %.3f\n", fields[i],
                    f.sortGrid[i], f.sortBare[i], f.sortGrid[i] / f.sortBare[i]);
    std::printf("search code near end: grid %.2f ms, dataset %.2f ms, ratio %.3f\n", f.findGrid,
                f.findBare, f.findGrid / f.findBare);
    std::printf("full-text search part of it: grid %.2f ms, dataset %.2f ms, ratio %.3f\n",
                f.findAllGrid, f.findAllBare, f.findAllGrid / f.findAllBare);
    std::printf("mark all / paint with all marked   %.3f / %.2f ms\n", f.markAll, f.markPaint);
    std::printf("marked count (one exception)       %.3f ms\n", f.markedCount);
    std::printf("marked IDs in row order            %.1f ms (reading every key: %.1f ms)\n",
                f.markedIds, f.keysBare);
    std::printf("model holds                        %zu bytes (%zu with all marked)\n",
                f.modelBytes, f.modelBytesMarked);
    std::printf("RSS growth with grid and model     %ld KiB (first run)\n", f.gridRssKiB);
}

} // namespace

// Options are read in pairs; an unknown option's pair is skipped, and a final option with no value
// is ignored. toInt on text that is not a number gives 0, and --runs 0 leaves every timing at
// 1e18.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 3, small = 10000;
    QString folder;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--folder")
            folder = args[i + 1];
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
        else if (args[i] == "--small")
            small = args[i + 1].toInt();
        else if (args[i] == "--shot")
            gShot = args[i + 1];
    }
    if (folder.isEmpty()) {
        std::printf(
            "usage: grid_model_bench --folder DIR [--runs K] [--small N] [--shot FILE.png]\n"
            "(fill DIR first with dataset_open_bench --folder DIR)\n");
        return 2;
    }
    // Set before InitFolders runs, so that anything derived from XDG_DATA_HOME points into DIR.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    SetProcessFormats();
    if (!InitFolders())
        return 1;
    TDM dm;
    dm.DataModuleCreate();
    // An empty receipt table ends the program with code 1 and a hint to fill the folder first.
    Statement count(dm.Connection, "SELECT COUNT(*) FROM LAGER");
    if (!count.step() || count.int64(0) == 0) {
        std::printf("no receipts in %s: fill it with dataset_open_bench first\n",
                    qPrintable(folder));
        return 1;
    }
    Dataset& ds = dm.dsLagereingang;
    std::printf("== all receipts in stock ==\n");
    // Both calls use the same dataset; Measure closes and reopens it with each filter.
    Print(Measure(ds, "WHERE LAGER_NEM>0", runs));
    std::printf("\n== receipts with ID <= %d ==\n", small);
    Print(Measure(ds, QString("WHERE LAGER_NEM>0 AND we.ID<=%1").arg(small), runs));
    ds.close();
    return 0;
}
