#pragma once
// Rewrites the scan log so that every scanned line occurs once, sorted, without ever
// holding the whole log in memory (external merge sort in blocks of bounded size).

#include <QString>
#include <functional>
#include <string_view>

namespace tessarel {

struct ScanLogCleanResult {
    bool success = false;
    QString caption; // caption of the box that reports the run
    QString message; // its text: the outcome, or the error that stopped the run
    int type = 0;    // its MsgType
    qint64 duplicates = 0;
    qint64 linesWritten = 0;
};

struct ScanLogCleanOptions {
    // Most block files merged at once; more blocks are merged in several passes so that
    // a huge log cannot run out of file handles.
    int mergeFanIn = 256;
    // Renames a file (false with a reason when it fails); replaceable to test the
    // recovery when the log cannot be replaced.
    std::function<bool(const QString& from, const QString& to, QString& error)> rename;
};

// The whole run without any box: the log is replaced by its sorted distinct non-empty
// lines (UTF-8 with BOM, CR LF). Lines that are not valid UTF-8 are kept byte for byte.
ScanLogCleanResult CleanScanLogFile(const QString& logFile, int blockSize,
                                    const ScanLogCleanOptions& options = {});

// As CleanScanLogFile, and reports the outcome by ShowMessageBox / ShowErrorMessage.
ScanLogCleanResult CleanScanLog(const QString& logFile, int blockSize);

// The line order of the cleaned log: ordinal by UTF-16 code units for valid UTF-8, and a
// fixed byte order for anything else, so that equal lines always meet. Negative, 0 or
// positive like memcmp.
int CompareScanLines(std::string_view a, std::string_view b);

} // namespace tessarel
