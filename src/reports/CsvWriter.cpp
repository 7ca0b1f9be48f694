/*
 * Writes semicolon-separated rows with every field in double quotes and CRLF line ends, as UTF-8
 * with a BOM or as CP1252. Each value first passes CsvValueText, and numbers are formatted with
 * FormatAmount plus their format's unit. begin writes the header line and keeps the number
 * formats, row writes one line per call, and finish commits the output.
 */
#include "reports/CsvWriter.h"

#include "reports/Amount.h"
#include "reports/Cp1252.h"

namespace tessarel {

QString CsvValueText(const QString& value) {
    QString out;
    out.reserve(value.size() + 1);
    if (!value.isEmpty()) {
        const char16_t first = value[0].unicode();
        // A value starting with one of these characters gets a leading apostrophe so a spreadsheet
        // program shows it as text instead of evaluating it.
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
            first == u'\r')
            out += u'\'';
    }
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c == u'\r' || c == u'\n') {
            // A CRLF pair counts as one break; a lone CR or LF also becomes " | ".
            if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
            out += QStringLiteral(" | ");
        } else if (c < 0x20 || c == 0x7F) {
            out += u' ';
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QString CsvNumberText(qint64 amount, const NumberFormat& format) {
    // A negative decimals setting counts as 0; FormatAmount still adds the decimals a value needs.
    QString text = FormatAmount(amount, format.decimals < 0 ? 0 : format.decimals);
    if (!format.unit.isEmpty())
        text += u' ' + format.unit;
    return text;
}

CsvWriter::CsvWriter(const QString& target, CsvEncoding encoding)
    : out_(target), encoding_(encoding) {
    if (encoding_ == CsvEncoding::Utf8Bom)
        out_.buffer().append("\xEF\xBB\xBF");
}

void CsvWriter::appendText(QStringView text) {
    if (encoding_ == CsvEncoding::Utf8Bom)
        out_.buffer().append(text.toUtf8());
    else
        AppendCp1252(out_.buffer(), text);
}

void CsvWriter::appendField(const QString& value) {
    QString text = CsvValueText(value);
    // Quotes are doubled after cleaning, so a quoted field can hold quote characters.
    text.replace(u'"', QStringLiteral("\"\""));
    QByteArray& b = out_.buffer();
    b.append('"');
    appendText(text);
    b.append('"');
}

void CsvWriter::begin(const QString&, const std::vector<SheetColumn>& columns,
                      const std::vector<NumberFormat>& formats) {
    // The sheet name is ignored; the formats are kept for the Number cells of later rows.
    formats_ = formats;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            out_.buffer().append(';');
        appendField(columns[c].title);
    }
    out_.buffer().append("\r\n");
}

void CsvWriter::row(const std::vector<SheetCell>& cells) {
    QByteArray& b = out_.buffer();
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c > 0)
            b.append(';');
        const SheetCell& cell = cells[c];
        switch (cell.type) {
        case SheetCell::Empty:
            b.append("\"\"");
            break;
        case SheetCell::Text:
            appendField(cell.text);
            break;
        case SheetCell::Number:
            // at throws when a cell names a format that begin was not given.
            appendField(CsvNumberText(cell.amount, formats_.at(cell.format)));
            break;
        }
    }
    b.append("\r\n");
    out_.maybeFlush();
}

void CsvWriter::finish() {
    out_.commit();
}

} // namespace tessarel
