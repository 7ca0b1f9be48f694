/*
 * Writes a dataset's visible rows through a SheetWriter, and holds the export's file-name, format
 * and date-filter helpers. WriteExport first rejects row counts the format cannot hold, then picks
 * the columns and classifies each one once by CellRule. It builds the number formats: four fixed
 * ones plus one per distinct unit in the EINHEIT column. For CSV it scans titles, units and text
 * cells to choose Windows-1252 or UTF-8 with BOM. Each row then fills one reused SheetCell vector,
 * with quick UTF-8 views for texts and rearranged dates, before writer->row. finish follows the
 * last row.
 */
#include "export/Export.h"

#include "base/Error.h"
#include "db/Dataset.h"
#include "export/Cp1252.h"
#include "grid/DisplayTexts.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>

namespace tessarel {

namespace {

// Maps each format to its name and extension text. ParseExportFormat compares case-insensitively,
// so "CSV" and "csv" both give Csv.
constexpr std::array<std::pair<ExportFormat, const char*>, 4> kFormats{{
    {ExportFormat::Xlsx, "xlsx"},
    {ExportFormat::Xml, "xml"},
    {ExportFormat::Ods, "ods"},
    {ExportFormat::Csv, "csv"},
}};

// How a column's cells are written, chosen once by field name and declared type.
enum class CellRule { Key, Quantity, Mass, Count, Date, Other };

// Field names win over the declared type: an ID, quantity, mass or count column keeps its rule
// whatever its display rule says. Only the remaining columns can become dates.
CellRule CellRuleFor(const Dataset& dataset, int column) {
    static const QStringList kQuantities{"MENGE", "LAGER_MENGE", "AUSGANG_MENGE", "GESAMT_MENGE",
                                         "INHALT_MENGE"};
    static const QStringList kMasses{"NEM", "LAGER_NEM", "AUSGANG_NEM", "GESAMT_NEM", "INHALT_NEM"};
    static const QStringList kCounts{"INHALT", "BESTAND", "LOSE"};
    const QString name = dataset.fieldName(column).toUpper();
    if (name == QLatin1String("ID"))
        return CellRule::Key;
    if (kQuantities.contains(name))
        return CellRule::Quantity;
    if (kMasses.contains(name))
        return CellRule::Mass;
    if (kCounts.contains(name))
        return CellRule::Count;
    const DisplayRule display = DisplayRuleFor(dataset, column);
    if (display == DisplayRule::Date || display == DisplayRule::DateTime)
        return CellRule::Date;
    return CellRule::Other;
}

// Fixed places in the sheet's number formats; units of quantities follow.
enum : int { kGeneral = 0, kWhole = 1, kMassFormat = 2, kQuantityNoUnit = 3, kFirstUnit = 4 };

bool NeedsUtf8(QStringView text) {
    return !FitsCp1252(text);
}

// Pure ASCII needs no decoding. At the first byte of 0x80 or more, the whole text is decoded from
// UTF-8 once and checked.
bool BytesFitCp1252(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return FitsCp1252(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    return true;
}

// Callers keep from + count within s; QuickDateText checks the length before any call.
bool Digits(std::string_view s, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

int Number(std::string_view s, std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i)
        n = n * 10 + (s[i] - '0');
    return n;
}

// The shown text of a stored "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss" written into `text` by
// rearranging its digits (a million date cells through the time-zone rules of a date-time
// parser take minutes); its length, or 0 for any other form, which then takes the grid's
// own way.
std::size_t QuickDateText(std::string_view s, bool withTime, char (&text)[19]) {
    // Only lengths 10 and 19 are accepted. QDate::isValid rejects days a month lacks, such as day
    // 31 in a 30-day month.
    const bool dateOnly = s.size() == 10;
    if (!(dateOnly || s.size() == 19) || !Digits(s, 0, 4) || s[4] != '-' || !Digits(s, 5, 2) ||
        s[7] != '-' || !Digits(s, 8, 2) ||
        !QDate::isValid(Number(s, 0, 4), Number(s, 5, 2), Number(s, 8, 2)))
        return 0;
    // An hour above 23, or minutes or seconds above 59, sends the value to the grid's way.
    if (!dateOnly && (s[10] != ' ' || !Digits(s, 11, 2) || s[13] != ':' || !Digits(s, 14, 2) ||
                      s[16] != ':' || !Digits(s, 17, 2) || Number(s, 11, 2) > 23 ||
                      Number(s, 14, 2) > 59 || Number(s, 17, 2) > 59))
        return 0;
    // Reorders yyyy-mm-dd into dd.mm.yyyy. text is not terminated, so only the returned length
    // counts.
    const char date[10] = {s[8], s[9], '.', s[5], s[6], '.', s[0], s[1], s[2], s[3]};
    std::copy(date, date + 10, text);
    if (!withTime || dateOnly)
        return 10;
    text[10] = ' ';
    // Copies hh:nn:ss unchanged after the blank, giving dd.mm.yyyy hh:nn:ss in 19 characters.
    std::copy(s.begin() + 11, s.begin() + 19, text + 11);
    return 19;
}

} // namespace

QString ExportFormatName(ExportFormat format) {
    for (const auto& [f, name] : kFormats)
        if (f == format)
            return QString::fromLatin1(name);
    // An ExportFormat value not listed in kFormats gives an empty name.
    return {};
}

QString ExportExtension(ExportFormat format) {
    return u'.' + ExportFormatName(format);
}

std::optional<ExportFormat> ParseExportFormat(const QString& name) {
    for (const auto& [f, text] : kFormats)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

std::optional<ExportFormat> ExportFormatOfFile(const QString& fileName) {
    // Only the file name counts, so a dot in a directory name is no extension. dot <= 0 also
    // rejects a name like ".csv", which is nothing but an extension.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return std::nullopt;
    return ParseExportFormat(name.mid(dot + 1));
}

QString ExportTargetFor(const QString& chosen, ExportFormat selected, ExportFormat& format) {
    // A recognised extension overrides the selected format, and the caller learns the choice
    // through format.
    if (const auto own = ExportFormatOfFile(chosen)) {
        format = *own;
        return chosen;
    }
    format = selected;
    return chosen + ExportExtension(selected);
}

tDatasetType ExportKindOf(tDatasetType listed) {
    // Only these three kinds have a date filter; packages share the receipts' EINGANG field below.
    switch (listed) {
    case tdsLagereingang:
    case tdsLagerausgang:
    case tdsVerpackung:
        return listed;
    default:
        return tdsNone;
    }
}

QString ExportFilterField(tDatasetType exportKind) {
    switch (exportKind) {
    case tdsLagereingang:
    case tdsVerpackung:
        return QStringLiteral("EINGANG");
    case tdsLagerausgang:
        return QStringLiteral("AUSGANG");
    default:
        return {};
    }
}

QString ProposedExportName(tDatasetType listed, int view, const QDateTime& now) {
    QString pattern = QStringLiteral("Export_%1_%2.xlsx");
    if (listed == tdsLagereingang || listed == tdsLagerausgang) {
        static const char* const receipts[] = {"Im_Lager", "Komplett_Entnommen", "Alle"};
        static const char* const issues[] = {"Offen", "Gebucht", "Alle"};
        // Out-of-range views are clamped, so -1 takes the first name and 5 takes "Alle".
        const int v = std::clamp(view, 0, 2);
        pattern = QStringLiteral("Export_%1_") +
                  QLatin1String(listed == tdsLagereingang ? receipts[v] : issues[v]) +
                  QStringLiteral("_%2.xlsx");
    }
    // Both placeholders are filled in one arg call; the time stamp has the form yyyyMMdd-HHmmss.
    return pattern.arg(GetNamePath(listed, false), now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString DateRangeSuffix(const DateRange& range) {
    return range.from.toString(QStringLiteral("dd.MM.yyyy")) + u'-' +
           range.to.toString(QStringLiteral("dd.MM.yyyy"));
}

QString NameWithSuffix(const QString& name, const QString& suffix) {
    const QFileInfo info(name);
    // The extension is what follows the last dot: "a.b.xlsx" with suffix "S" gives "a.b_S.xlsx". A
    // name without a dot gets no extension back.
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = name.left(name.size() - ext.size());
    return QStringLiteral("%1_%2%3").arg(stem, suffix, ext);
}

bool StoredDateInRange(std::string_view stored, const DateRange& range) {
    // Only the first ten characters are parsed, so a time part or fractional seconds do not
    // matter.
    if (stored.size() < 10)
        return false;
    const QDate date = QDate::fromString(QLatin1String(stored.data(), 10), u"yyyy-MM-dd");
    return date.isValid() && date >= range.from && date <= range.to;
}

void SetExportDateFilter(Dataset& dataset, const QString& field, const DateRange& range) {
    // An empty or unknown field removes any filter rather than hiding every row.
    const int column = field.isEmpty() ? -1 : dataset.fieldIndex(field);
    if (column < 0) {
        dataset.setRowFilter({});
        return;
    }
    // The lambda captures column and range by value, so it stays usable after this call returns.
    dataset.setRowFilter([column, range](const Dataset& ds, int storeRow) {
        const QVariant v = ds.storeValue(storeRow, column);
        if (v.isNull())
            return false;
        // A stored date is only digits and separators; any other text fails the parse below.
        const QByteArray text = v.toString().toLatin1();
        return StoredDateInRange(std::string_view(text.constData(), std::size_t(text.size())),
                                 range);
    });
}

QString RowLimitProblem(int rows, ExportFormat format, int maxRows) {
    // CSV has no row limit. With the default limit, 1048575 rows pass and 1048576 get the message.
    // The counts are formatted with German digit grouping.
    if (format == ExportFormat::Csv || rows <= maxRows)
        return {};
    return QStringLiteral("Datenexport\r\rDer Datenexport enthält %1 Zeilen; das Format %2 fasst "
                          "höchstens %3 Datenzeilen.\r\rBitte CSV wählen oder den Zeitraum "
                          "eingrenzen.")
        .arg(QLocale(QLocale::German).toString(rows), ExportFormatName(format),
             QLocale(QLocale::German).toString(maxRows));
}

GridColumns ExportColumns(const Dataset& dataset, const GridColumns& columns) {
    GridColumns out;
    // The first column of a field wins; a later one differing only in letter case is skipped.
    for (const GridColumn& c : columns)
        if (c.visible && dataset.hasField(c.field) &&
            std::none_of(out.begin(), out.end(), [&](const GridColumn& o) {
                return o.field.compare(c.field, Qt::CaseInsensitive) == 0;
            }))
            out.push_back(c);
    // With no usable column left, every dataset field is written, titled with its own name, at
    // width 64.
    if (out.empty())
        for (const QString& field : dataset.fieldNames())
            out.push_back(GridColumn{field, field, 64, true});
    return out;
}

ExportResult WriteExport(const Dataset& dataset, const ExportRequest& request,
                         ExportProgress* progress) {
    const int rows = dataset.rowCount();
    // Checked before any writer exists, so a too-large export throws before the target is touched.
    if (const QString problem = RowLimitProblem(rows, request.format, request.maxRows);
        !problem.isEmpty())
        throw TessarelError(problem);

    const GridColumns columns = ExportColumns(dataset, request.columns);
    std::vector<int> index;
    std::vector<CellRule> rules;
    std::vector<bool> withTime;
    std::vector<SheetColumn> sheetColumns;
    bool anyQuantity = false;
    // index, rules, withTime and sheetColumns run in parallel: entry c describes the c-th written
    // column.
    for (const GridColumn& c : columns) {
        index.push_back(dataset.fieldIndex(c.field));
        rules.push_back(CellRuleFor(dataset, index.back()));
        // True for every display rule except Date, so only date-time columns keep their time in
        // QuickDateText.
        withTime.push_back(DisplayRuleFor(dataset, index.back()) != DisplayRule::Date);
        anyQuantity = anyQuantity || rules.back() == CellRule::Quantity;
        sheetColumns.push_back({c.title.isEmpty() ? c.field : c.title, c.width});
    }
    DisplayTexts texts;
    texts.build(dataset, request.decimalsMenge, request.decimalsNem);
    // Number formats allow 0 to 4 places; a request of 7 gives 4.
    const int decimalsMenge = std::clamp(request.decimalsMenge, 0, 4);
    const int decimalsNem = std::clamp(request.decimalsNem, 0, 4);

    // The first four entries sit at kGeneral, kWhole, kMassFormat and kQuantityNoUnit, in that
    // order.
    std::vector<NumberFormat> formats{
        {-1, {}}, {0, {}}, {decimalsNem, QStringLiteral("kg")}, {decimalsMenge, {}}};
    // A quantity carries its row's unit (a row without a unit, or a list without the unit
    // column, shows the number alone rather than a wrong "kg").
    const int unitColumn = anyQuantity ? dataset.fieldIndex(QStringLiteral("EINHEIT")) : -1;
    QHash<QString, int> unitFormat;
    std::vector<int> rowUnit(unitColumn >= 0 ? std::size_t(rows) : 0, kQuantityNoUnit);
    for (int r = 0; unitColumn >= 0 && r < rows; ++r) {
        const QString unit = dataset.valueText(r, unitColumn).trimmed();
        if (unit.isEmpty())
            continue;
        // Each distinct trimmed unit gets one format on its first row. Units kg, Stk, kg in three
        // rows give formats 4, 5, 4.
        auto it = unitFormat.find(unit);
        if (it == unitFormat.end()) {
            it = unitFormat.insert(unit, int(formats.size()));
            formats.push_back({decimalsMenge, unit});
        }
        rowUnit[std::size_t(r)] = *it;
    }

    ExportResult result;
    if (request.format == ExportFormat::Csv) {
        // One character outside Windows-1252 in a title, a unit or any Text cell switches the
        // whole file to UTF-8 with BOM. Each scan stops at the first hit, and only cells of type
        // Text are checked.
        bool utf8 = std::any_of(sheetColumns.begin(), sheetColumns.end(),
                                [](const SheetColumn& c) { return NeedsUtf8(c.title); });
        for (const NumberFormat& f : formats)
            utf8 = utf8 || NeedsUtf8(f.unit);
        for (int r = 0; !utf8 && r < rows; ++r)
            for (std::size_t c = 0; !utf8 && c < index.size(); ++c)
                if (dataset.cellType(r, index[c]) == CellType::Text)
                    utf8 = !BytesFitCp1252(dataset.textBytes(r, index[c]));
        result.encoding = utf8 ? CsvEncoding::Utf8Bom : CsvEncoding::Windows1252;
    }

    // For the other formats, result.encoding keeps its Windows1252 default.
    std::unique_ptr<SheetWriter> writer =
        MakeSheetWriter(request.format, request.target, result.encoding);
    writer->begin(request.sheetName, sheetColumns, formats);
    // cells is reused for every row; each cell is reset below before it is filled.
    std::vector<SheetCell> cells(index.size());
    // A quick date is a view into one of these buffers, so the buffer must outlive writer->row.
    // One buffer per column keeps the dates of a row apart.
    std::vector<char[19]> dateTexts(index.size()); // the shown dates of the row being written
    for (int r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < index.size(); ++c) {
            SheetCell& cell = cells[c];
            const int col = index[c];
            const CellType type = dataset.cellType(r, col);
            const bool number = type == CellType::Integer || type == CellType::Real;
            cell.type = SheetCell::Empty;
            if (type == CellType::Null)
                continue;
            // A number in a date column is not written as a number; it falls through to the grid's
            // shown text.
            if (number && rules[c] != CellRule::Date) {
                cell.type = SheetCell::Number;
                cell.amount = dataset.amountValue(r, col);
                switch (rules[c]) {
                case CellRule::Quantity:
                    // rowUnit has entries only when the unit column exists.
                    cell.format = unitColumn >= 0 ? rowUnit[std::size_t(r)] : kQuantityNoUnit;
                    break;
                case CellRule::Mass:
                    cell.format = kMassFormat;
                    break;
                case CellRule::Key:
                case CellRule::Count:
                    cell.format = kWhole;
                    break;
                default:
                    // Other integers are written as whole numbers; reals use the general format.
                    cell.format = type == CellType::Integer ? kWhole : kGeneral;
                }
                continue;
            }
            cell.type = SheetCell::Text;
            // Clears the view left over from an earlier row, since the CSV writer tries utf8 first
            // whenever it is non-empty.
            cell.utf8 = {};
            if (rules[c] != CellRule::Date) {
                // Text with bytes is passed on as UTF-8 bytes; empty text and other types use
                // valueText.
                if (type == CellType::Text && !dataset.textBytes(r, col).empty())
                    cell.utf8 = dataset.textBytes(r, col);
                else
                    cell.text = dataset.valueText(r, col);
                continue;
            }
            char(&buffer)[19] = dateTexts[c];
            const std::size_t size =
                type == CellType::Text
                    ? QuickDateText(dataset.textBytes(r, col), withTime[c], buffer)
                    : 0;
            // A size of 0 means the value is not text or the quick way refused it; DisplayTexts
            // then gives the shown date.
            if (size > 0)
                cell.utf8 = std::string_view(buffer, size);
            else
                cell.text = texts.text(dataset, r, col);
        }
        writer->row(cells);
        // Progress is reported every 1000 rows and on the last one, so 2500 rows report at 1000,
        // 2000 and 2500.
        if (progress && ((r + 1) % 1000 == 0 || r + 1 == rows) &&
            !progress->rowsWritten(r + 1, rows)) {
            result.cancelled = true;
            // A cancelled run returns before finish is called, with rows still 0.
            return result;
        }
    }
    if (progress)
        progress->writingFile();
    // finish runs only after every row has been written.
    writer->finish();
    // rows is set only when the export completes.
    result.rows = rows;
    return result;
}

} // namespace tessarel
