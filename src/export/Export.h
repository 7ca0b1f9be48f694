#pragma once
// Writing the rows a listing shows to a spreadsheet file: the columns the grid shows, in its
// order and with its titles; quantities and masses as numbers with their unit in the number
// format, IDs and counts as whole numbers, dates and texts as text. Also the file names the
// listings propose and the date filter of receipts, packages and issues.

#include "db/DatasetKind.h"
#include "export/ExportWriter.h"
#include "grid/GridLayout.h"

#include <QDate>
#include <QDateTime>

#include <optional>
#include <string_view>

namespace tessarel {

class Dataset;

// The most data rows below the title row that xlsx, ODS and the XML spreadsheet hold.
inline constexpr int kMaxSheetRows = 1048575;

QString ExportFormatName(ExportFormat format); // "xlsx", "xml", "ods", "csv"
QString ExportExtension(ExportFormat format);  // ".xlsx", ...
std::optional<ExportFormat> ParseExportFormat(const QString& name);
// The format of a file name's extension; none for any other extension or none at all.
std::optional<ExportFormat> ExportFormatOfFile(const QString& fileName);
// The file that is written for a chosen name: its own format when its extension is one of
// the four, else the name with the extension of `selected` appended ("…05.03.2024" becomes
// "…05.03.2024.xlsx", never a file without a writer).
QString ExportTargetFor(const QString& chosen, ExportFormat selected, ExportFormat& format);

// The kind whose date filter applies to an export of a listed kind: receipts, packages and
// issues; every other kind has none (tdsNone).
tDatasetType ExportKindOf(tDatasetType listed);
// The column the date filter reads: EINGANG or AUSGANG; empty for kinds without a filter.
QString ExportFilterField(tDatasetType exportKind);
// "Export_Lagereingänge_Im_Lager_20240305-140709.xlsx" for a listed kind and its view
// (receipts and issues 0..2, others ignore it).
QString ProposedExportName(tDatasetType listed, int view, const QDateTime& now);

struct DateRange {
    QDate from;
    QDate to;
    bool valid() const { return from.isValid() && to.isValid() && from <= to; }
};
// "01.01.2024-05.03.2024".
QString DateRangeSuffix(const DateRange& range);
// "Export_X_20240305-140709.xlsx" + suffix: "Export_X_20240305-140709_01.01.2024-05.03.2024.xlsx".
QString NameWithSuffix(const QString& name, const QString& suffix);
// True when the stored date or date-time falls on a day of the range (both ends included).
// Compares the date part, so a value without time or with fractional seconds counts on its
// day; NULL and text that is no date are outside.
bool StoredDateInRange(std::string_view stored, const DateRange& range);
// Narrows the dataset's visible rows to the range; an empty field clears the filter.
void SetExportDateFilter(Dataset& dataset, const QString& field, const DateRange& range);

// The message when the format cannot hold the rows; empty when it can (CSV always can).
QString RowLimitProblem(int rows, ExportFormat format, int maxRows = kMaxSheetRows);

struct ExportRequest {
    QString target;
    ExportFormat format = ExportFormat::Xlsx;
    QString sheetName;
    GridColumns columns; // the grid's columns; hidden ones and unknown fields are left out
    int decimalsMenge = 3;
    int decimalsNem = 3;
    int maxRows = kMaxSheetRows;
};

// Told of the run's progress; rowsWritten returning false cancels the export.
class ExportProgress {
public:
    virtual ~ExportProgress() = default;
    virtual bool rowsWritten(int done, int total) = 0;
    // All rows are out; the file is being completed ("Datei wird geschrieben").
    virtual void writingFile() {}
    // The run is over, written or not: a progress window closes before the outcome is told,
    // so it never stands over the question that follows.
    virtual void finished() {}
};

struct ExportResult {
    int rows = 0;
    bool cancelled = false;
    CsvEncoding encoding = CsvEncoding::Windows1252; // CSV only
};

// Writes the dataset's visible rows. Throws TessarelError (nothing written, the old target
// untouched) when the format cannot hold them or the file cannot be written; a cancelled
// run leaves no file either.
ExportResult WriteExport(const Dataset& dataset, const ExportRequest& request,
                         ExportProgress* progress = nullptr);

// The columns written for a grid's columns: the visible ones the dataset has; every field of
// the dataset when none is left.
GridColumns ExportColumns(const Dataset& dataset, const GridColumns& columns);

} // namespace tessarel
