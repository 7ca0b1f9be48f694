/*
 * Writes an export sheet as an .xlsx workbook through libxlsxwriter into a temporary file, which
 * finish() then puts in place of the target. The constructor opens the workbook in constant-memory
 * mode. begin() adds the one worksheet, the title format and a number format per NumberFormat, and
 * writes the titles into row 0. Each row() call writes the next data row and moves row_ on.
 * begin() must come before row(), because row() uses sheet_ and formats_. Every library return
 * code goes through check(), which throws TessarelError naming the target.
 */
#include "export/XlsxWriter.h"

#include "base/AppPaths.h"
#include "base/Error.h"
#include "export/SpreadsheetXmlWriter.h"

#include <QDir>
#include <QFileInfo>

namespace tessarel {

XlsxWriter::XlsxWriter(const QString& target) : temp_(target) {
    // The library's row files go to the program's temporary folder, else beside the target.
    const QString tmp =
        QFileInfo(Paths().tempDir).isDir() ? Paths().tempDir : QFileInfo(target).absolutePath();
    // Kept in a member so that the bytes options.tmpdir points to outlive this constructor.
    tempDir_ = QFile::encodeName(tmp);
    lxw_workbook_options options{};
    // In constant-memory mode a row is flushed once a later row is written, so rows must come in
    // ascending order; row_ only ever grows.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempDir_.data();
    workbook_ = workbook_new_opt(QFile::encodeName(temp_.path()).constData(), &options);
    if (!workbook_)
        throw TessarelError(QStringLiteral("Die Datei %1 konnte nicht angelegt werden.")
                                .arg(QDir::toNativeSeparators(target)));
}

// When finish() was never reached, for example after an exception, the workbook is freed without
// being written and the temporary file is never placed.
XlsxWriter::~XlsxWriter() {
    if (workbook_)
        lxw_workbook_free(workbook_);
}

void XlsxWriter::check(lxw_error error) const {
    if (error != LXW_NO_ERROR)
        throw TessarelError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.\r%2")
                                .arg(QDir::toNativeSeparators(temp_.target()),
                                     QString::fromUtf8(lxw_strerror(error))));
}

// Returns normally only when every cell is accepted; the first refused write ends the export with
// the error text from lxw_strerror.
void XlsxWriter::begin(const QString& sheetName, const std::vector<SheetColumn>& columns,
                       const std::vector<NumberFormat>& formats) {
    // A refused sheet name gives no sheet at all; SafeSheetName keeps to what is allowed.
    sheet_ = workbook_add_worksheet(workbook_, SafeSheetName(sheetName).toUtf8().constData());
    // A null sheet is turned into an error code so that check() throws instead of later calls
    // getting a null worksheet.
    if (!sheet_)
        check(LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED);
    lxw_format* title = workbook_add_format(workbook_);
    format_set_bg_color(title, 0xE3E3E3);
    format_set_pattern(title, LXW_PATTERN_SOLID);
    format_set_border(title, LXW_BORDER_THIN);
    formats_.clear();
    // formats_ keeps one entry per NumberFormat, in the same order, so a cell's format index
    // selects its entry; negative decimals give null, and such cells get no number format.
    for (const NumberFormat& f : formats) {
        if (f.decimals < 0) {
            formats_.push_back(nullptr);
            continue;
        }
        lxw_format* number = workbook_add_format(workbook_);
        format_set_num_format(number, SpreadsheetNumberFormat(f).toUtf8().constData());
        formats_.push_back(number);
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Pixel widths become character units: 110 px gives (110 + 30) / 7 = 20.
        check(worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c),
                                   (columns[c].widthPx + 30) / 7.0, nullptr));
        check(worksheet_write_string(sheet_, 0, lxw_col_t(c),
                                     XmlCellText(columns[c].title).toUtf8().constData(), title));
    }
    // Data rows start directly under the title row.
    row_ = 1;
}

void XlsxWriter::row(const std::vector<SheetCell>& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const SheetCell& cell = cells[c];
        switch (cell.type) {
        case SheetCell::Empty:
            break;
        case SheetCell::Text: {
            // Non-empty bytes that XmlCleanBytes accepts go out as they stand, copied into bytes_
            // for a zero-terminated buffer; other text is rebuilt through CellText and
            // XmlCellText, and an empty result leaves the cell blank.
            if (!cell.utf8.empty() && XmlCleanBytes(cell.utf8)) {
                bytes_.assign(cell.utf8);
                check(worksheet_write_string(sheet_, row_, lxw_col_t(c), bytes_.c_str(), nullptr));
                break;
            }
            const QByteArray text = XmlCellText(CellText(cell)).toUtf8();
            if (!text.isEmpty())
                check(
                    worksheet_write_string(sheet_, row_, lxw_col_t(c), text.constData(), nullptr));
            break;
        }
        case SheetCell::Number:
            // Amounts are held in ten-thousandths: 12345 is written as 1.2345; formats_.at throws
            // for a format index outside the list.
            check(worksheet_write_number(sheet_, row_, lxw_col_t(c), double(cell.amount) / 10000.0,
                                         formats_.at(cell.format)));
            break;
        }
    }
    ++row_;
}

void XlsxWriter::finish() {
    // workbook_ is cleared before closing, so a throwing check() cannot let the destructor free
    // the workbook a second time; the file is placed only after a successful close.
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr; // closed (and freed) whatever the result
    check(workbook_close(workbook));
    temp_.place();
}

} // namespace tessarel
