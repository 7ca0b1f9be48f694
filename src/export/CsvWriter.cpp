/*
 * Writes a sheet as semicolon-separated CSV into a BufferedFileOut. The constructor puts the UTF-8
 * BOM first when that encoding is chosen. begin stores the number formats, pre-encodes each unit
 * suffix and writes the title record. row writes one record per call and may flush, and finish
 * commits the file. A text cell first tries appendPlainField, which copies UTF-8 bytes straight
 * into the buffer. If that refuses, appendField cleans the text with CsvValueText and encodes it.
 */
#include "export/CsvWriter.h"

#include "base/Amount.h"
#include "export/Cp1252.h"

namespace tessarel {

QString CsvValueText(const QString& value) {
    QString out;
    out.reserve(value.size() + 1);
    if (!value.isEmpty()) {
        const char16_t first = value[0].unicode();
        // These leading characters make a spreadsheet start a formula; the apostrophe keeps the
        // value as text, so "-5" becomes "'-5".
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
            first == u'\r')
            out += u'\'';
    }
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c == u'\r' || c == u'\n') {
            // A CR LF pair counts as one break, so "a\r\nb" becomes "a | b" rather than getting
            // two separators.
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
    // Decimals of -1 (the general format) are written as 0.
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
    // Doubling keeps the value inside one pair of quotes: a"b becomes a""b.
    text.replace(u'"', QStringLiteral("\"\""));
    QByteArray& b = out_.buffer();
    b.append('"');
    appendText(text);
    b.append('"');
}

bool CsvWriter::appendPlainField(std::string_view v) {
    // Callers pass a non-empty view (row checks this first). A leading tab or CR is not tested
    // here; as a control byte it ends in the fallback below.
    const auto first = static_cast<unsigned char>(v[0]);
    if (first == '=' || first == '+' || first == '-' || first == '@')
        return false;
    QByteArray& b = out_.buffer();
    // Everything from mark on is dropped again when the text needs the general way, so a false
    // return leaves the buffer as it was.
    const qsizetype mark = b.size();
    b.append('"');
    const std::size_t n = v.size();
    std::size_t run = 0; // start of the plain bytes not yet appended
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(v[i]);
        if (c >= 0x20 && c < 0x7F) {
            if (c == '"') {
                // Appends up to and including the quote, then restarts the pending run at that
                // same quote so it is written twice: a"b becomes a""b.
                b.append(v.data() + run, qsizetype(i + 1 - run));
                run = i; // the quote again: doubled
            }
            continue;
        }
        b.append(v.data() + run, qsizetype(i - run));
        // Two- and three-byte sequences (Latin letters, "€", typographic quotes) map straight to
        // their Windows-1252 byte; everything else takes the general way.
        int code = -1;
        std::size_t length = 0;
        // Lead bytes C2..DF decode to U+0080..U+07FF and E1..EC to U+1000..U+CFFF; continuation
        // bytes must match 10xxxxxx. For example, "ü" as C3 BC decodes to 0xFC, which is also its
        // byte.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (v[i + 1] & 0xC0) == 0x80) {
            code = ((c & 0x1F) << 6) | (v[i + 1] & 0x3F);
            length = 2;
        } else if (c >= 0xE1 && c <= 0xEC && i + 2 < n && (v[i + 1] & 0xC0) == 0x80 &&
                   (v[i + 2] & 0xC0) == 0x80) {
            code = ((c & 0x0F) << 12) | ((v[i + 1] & 0x3F) << 6) | (v[i + 2] & 0x3F);
            length = 3;
        }
        const int byte = code >= 0 ? Cp1252Byte(char16_t(code)) : -1;
        // A result below 0x80 is always -1 here: a control byte, an undecoded sequence or a
        // character Windows-1252 lacks. The general way handles these, also when writing a UTF-8
        // file.
        if (byte < 0x80) {
            b.truncate(mark);
            return false;
        }
        if (encoding_ == CsvEncoding::Utf8Bom)
            b.append(v.data() + i, qsizetype(length));
        else
            b.append(char(byte));
        // Skips the continuation bytes; the loop's own increment moves past the last one.
        i += length - 1;
        run = i + 1;
    }
    b.append(v.data() + run, qsizetype(n - run));
    b.append('"');
    return true;
}

void CsvWriter::begin(const QString&, const std::vector<SheetColumn>& columns,
                      const std::vector<NumberFormat>& formats) {
    formats_ = formats;
    units_.clear();
    for (const NumberFormat& f : formats) {
        QByteArray unit;
        if (!f.unit.isEmpty()) {
            // Each unit is encoded once here rather than once per cell. units_ gets one entry per
            // format, empty when a format has no unit, so row can index it exactly like formats_.
            const QString text = u' ' + CsvValueText(f.unit).replace(u'"', QStringLiteral("\"\""));
            if (encoding_ == CsvEncoding::Utf8Bom)
                unit = text.toUtf8();
            else
                AppendCp1252(unit, text);
        }
        units_.push_back(unit);
    }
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
            // CellText gives the text for cells without UTF-8 bytes, or whose bytes the quick way
            // refuses.
            if (cell.utf8.empty() || !appendPlainField(cell.utf8))
                appendField(CellText(cell));
            break;
        case SheetCell::Number: {
            // A number is never a formula: "-2,5" stays a negative number for the
            // spreadsheet, only texts get the guard.
            const NumberFormat& f = formats_.at(cell.format);
            b.append('"');
            AppendAmount(b, cell.amount, f.decimals < 0 ? 0 : f.decimals, ',');
            b.append(units_.at(std::size_t(cell.format)));
            b.append('"');
            break;
        }
        }
    }
    b.append("\r\n");
    // Gives the output a chance to flush after every record.
    out_.maybeFlush();
}

void CsvWriter::finish() {
    out_.commit();
}

} // namespace tessarel
