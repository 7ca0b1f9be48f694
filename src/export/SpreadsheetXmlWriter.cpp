/*
 * Writes the single-file XML spreadsheet format as one streamed file. begin() writes the styles,
 * column widths and header row; row() appends one Row element per call; finish() closes the
 * elements and commits the file over the target. Number formats become styles n<index> in begin(),
 * and numberStyles_ maps each format index to the attribute row() puts on number cells, empty for
 * the general format.
 */
#include "export/SpreadsheetXmlWriter.h"

namespace tessarel {

// Builds the format code: decimals < 0 gives General, otherwise "0", a point and that many zeros,
// e.g. decimals 2 with unit kg gives 0.00" kg".
QString SpreadsheetNumberFormat(const NumberFormat& format) {
    if (format.decimals < 0)
        return QStringLiteral("General");
    QString code = QStringLiteral("0");
    if (format.decimals > 0)
        code += u'.' + QString(format.decimals, u'0');
    QString unit;
    // Quotes, backslashes and control characters are dropped, so the unit cannot end the quoted
    // literal early.
    for (const QChar c : format.unit)
        if (c != u'"' && c != u'\\' && c.unicode() >= 0x20)
            unit += c;
    if (!unit.isEmpty())
        code += QStringLiteral("\" %1\"").arg(unit);
    return code;
}

namespace {

void AppendCellText(QByteArray& out, const QString& text) {
    const QString clean = XmlCellText(text);
    qsizetype start = 0;
    // Runs one position past the end so the last line is flushed too; "a\nb" gives a&#10;b, and an
    // empty text writes nothing.
    for (qsizetype i = 0; i <= clean.size(); ++i) {
        if (i == clean.size() || clean[i] == u'\n') {
            AppendXmlEscaped(out, QStringView(clean).mid(start, i - start));
            if (i < clean.size())
                out.append("&#10;");
            start = i + 1;
        }
    }
}

} // namespace

void SpreadsheetXmlWriter::begin(const QString& sheetName, const std::vector<SheetColumn>& columns,
                                 const std::vector<NumberFormat>& formats) {
    QByteArray& b = out_.buffer();
    b.append(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        "<Styles>\n"
        "<Style ss:ID=\"Default\" ss:Name=\"Normal\"><Alignment ss:Vertical=\"Top\"/></Style>\n"
        "<Style ss:ID=\"h\"><Borders>"
        "<Border ss:Position=\"Bottom\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
        "<Border ss:Position=\"Left\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
        "<Border ss:Position=\"Right\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
        "<Border ss:Position=\"Top\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
        "</Borders><Interior ss:Color=\"#E3E3E3\" ss:Pattern=\"Solid\"/></Style>\n");
    // Rebuilt on every begin(); entry f is the style attribute for format index f.
    numberStyles_.clear();
    for (std::size_t f = 0; f < formats.size(); ++f) {
        if (formats[f].decimals < 0) {
            numberStyles_.push_back({});
            continue;
        }
        const QByteArray id = "n" + QByteArray::number(qulonglong(f));
        b.append("<Style ss:ID=\"" + id + "\"><NumberFormat ss:Format=\"");
        AppendXmlEscaped(b, SpreadsheetNumberFormat(formats[f]));
        b.append("\"/></Style>\n");
        numberStyles_.push_back(" ss:StyleID=\"" + id + "\"");
    }
    b.append("</Styles>\n<Worksheet ss:Name=\"");
    AppendXmlEscaped(b, XmlCellText(SafeSheetName(sheetName)));
    b.append("\">\n<Table>\n");
    // Uses the same width rule as the ODS writer, in points: 64 px gives 70.50.
    for (const SheetColumn& c : columns)
        b.append("<Column ss:Width=\"" + QByteArray::number((c.widthPx + 30) * 0.75, 'f', 2) +
                 "\"/>\n");
    b.append("<Row>");
    for (const SheetColumn& c : columns) {
        b.append("<Cell ss:StyleID=\"h\"><Data ss:Type=\"String\">");
        AppendCellText(b, c.title);
        b.append("</Data></Cell>");
    }
    b.append("</Row>\n");
}

void SpreadsheetXmlWriter::row(const std::vector<SheetCell>& cells) {
    QByteArray& b = out_.buffer();
    b.append("<Row>");
    // An empty cell is left out; the next one then names its column.
    bool skipped = false;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const SheetCell& cell = cells[c];
        if (cell.type == SheetCell::Empty) {
            skipped = true;
            continue;
        }
        b.append("<Cell");
        // ss:Index is 1-based, so cells Text, Empty, Number write two Cell elements, the second
        // with ss:Index="3".
        if (skipped)
            b.append(" ss:Index=\"" + QByteArray::number(qulonglong(c + 1)) + "\"");
        skipped = false;
        if (cell.type == SheetCell::Number) {
            // at() throws std::out_of_range for a format index that begin() was not given.
            b.append(numberStyles_.at(cell.format));
            b.append("><Data ss:Type=\"Number\">");
            AppendAmount(b, cell.amount, 0, '.');
        } else {
            b.append("><Data ss:Type=\"String\">");
            // The fast path needs only the absence of control characters, so no line break needs
            // the &#10; form; unlike the ODS writer, blank runs are not checked.
            if (!cell.utf8.empty() && XmlCleanBytes(cell.utf8))
                AppendXmlEscapedBytes(b, cell.utf8);
            else
                AppendCellText(b, CellText(cell));
        }
        b.append("</Data></Cell>");
    }
    b.append("</Row>\n");
    // Hands the buffer on once it reaches its block size, checked after each whole row.
    out_.maybeFlush();
}

void SpreadsheetXmlWriter::finish() {
    out_.buffer().append("</Table>\n</Worksheet>\n</Workbook>\n");
    // commit() writes the rest of the buffer and then commits the SafeFileWriter.
    out_.commit();
}

} // namespace tessarel
