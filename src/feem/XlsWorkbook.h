#pragma once

#include <QByteArrayView>
#include <QStringList>

namespace tessarel {

// What reading an .xls file (Excel 5 to 2003) can come to.
enum class XlsOutcome { Read, NotAWorkbook, Encrypted };

struct XlsColumn {
    XlsOutcome outcome = XlsOutcome::NotAWorkbook;
    // Column A of the first worksheet, top to bottom; a row without a cell there is left out.
    // Texts as they stand, numbers as written by hand (integers without a decimal mark).
    QStringList texts;
};

// Reads column A of the first worksheet straight from the file's bytes: the compound file's
// sector chains and the sheet's records are checked against the bytes at hand, so a damaged
// file is refused and never read beyond its end.
XlsColumn XlsColumnA(QByteArrayView file);

} // namespace tessarel
