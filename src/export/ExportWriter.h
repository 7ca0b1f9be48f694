#pragma once
// One streaming interface behind the four export formats: a sheet is begun with its column
// titles and the number formats its cells use, rows follow one by one, and finish() puts
// the complete file in place of the target. Nothing is kept per row, so memory stays flat
// for a million rows; a writer destroyed without finish() leaves no file and the old target
// untouched.

#include <QString>

#include <QByteArray>

#include <memory>
#include <string_view>
#include <vector>

namespace tessarel {

enum class ExportFormat { Xlsx, Xml, Ods, Csv };

// A number shown with `decimals` decimals and a unit after it ("kg"); decimals < 0 is the
// spreadsheet's general format.
struct NumberFormat {
    int decimals = -1;
    QString unit;
    bool operator==(const NumberFormat&) const = default;
};

struct SheetColumn {
    QString title;
    int widthPx = 64; // the grid's width
};

struct SheetCell {
    enum Type { Empty, Text, Number };
    Type type = Empty;
    QString text;      // Text: the value; line breaks as stored
    qint64 amount = 0; // Number: whole 1/10000 units (the stored value, exact)
    int format = 0;    // Number: index into the sheet's formats
    // Text: the value as UTF-8 in place of `text`; valid while row() runs.
    std::string_view utf8 = {};
};

enum class CsvEncoding { Windows1252, Utf8Bom };

class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    virtual void begin(const QString& sheetName, const std::vector<SheetColumn>& columns,
                       const std::vector<NumberFormat>& formats) = 0;
    virtual void row(const std::vector<SheetCell>& cells) = 0;
    // Completes the file beside the target and renames it over the target.
    virtual void finish() = 0;
};

// A writer for `target`; scratch files go beside the target. Failures throw TessarelError
// with the reason.
std::unique_ptr<SheetWriter> MakeSheetWriter(ExportFormat format, const QString& target,
                                             CsvEncoding encoding = CsvEncoding::Windows1252);

// A text cell's value as text.
QString CellText(const SheetCell& cell);

// "2.5", "12345", "0.0125": the exact stored value with "." and no grouping.
QString PlainAmountText(qint64 amount);
// Appends an amount with `mark` as decimal mark, at least minDecimals (0..4) decimals and more
// when the amount has them, no grouping: (25000, 3, ',') "2,500".
void AppendAmount(QByteArray& out, qint64 amount, int minDecimals, char mark);
// A text as XML-based formats take it: CR LF and CR become LF; characters XML 1.0 forbids
// (other control characters) are dropped.
QString XmlCellText(const QString& text);
// A sheet name a spreadsheet accepts: at most 31 characters, none of []:*?/\; "Tabelle1"
// when nothing is left.
QString SafeSheetName(const QString& name);

} // namespace tessarel
