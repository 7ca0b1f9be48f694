/*
 * Implements the writer factory and the helpers the format writers share for cell text, exact
 * amounts and sheet names.
 */
#include "export/ExportWriter.h"

#include "export/CsvWriter.h"
#include "export/OdsWriter.h"
#include "export/SpreadsheetXmlWriter.h"
#include "export/XlsxWriter.h"

#include <algorithm>

namespace tessarel {

std::unique_ptr<SheetWriter> MakeSheetWriter(ExportFormat format, const QString& target,
                                             CsvEncoding encoding) {
    switch (format) {
    case ExportFormat::Xlsx:
        return std::make_unique<XlsxWriter>(target);
    case ExportFormat::Xml:
        return std::make_unique<SpreadsheetXmlWriter>(target);
    case ExportFormat::Ods:
        return std::make_unique<OdsWriter>(target);
    case ExportFormat::Csv:
        return std::make_unique<CsvWriter>(target, encoding);
    }
    // Reached only with a value outside the enum, in which case the caller gets no writer.
    return nullptr;
}

QString CellText(const SheetCell& cell) {
    return cell.utf8.empty() ? cell.text
                             : QString::fromUtf8(cell.utf8.data(), qsizetype(cell.utf8.size()));
}

void AppendAmount(QByteArray& out, qint64 amount, int minDecimals, char mark) {
    const bool negative = amount < 0;
    // Negates through amount + 1, so the lowest qint64 does not overflow.
    const quint64 a = negative ? quint64(-(amount + 1)) + 1 : quint64(amount);
    if (negative)
        out.append('-');
    out.append(QByteArray::number(a / 10000));
    int frac = int(a % 10000);
    int decimals = 4;
    // Trailing zero decimals are dropped down to the clamped minimum. With (25000, 3, ',') the
    // whole part is 2 and frac is 5000, which shrinks once to 500 with 3 decimals, giving "2,500".
    // With 125 and minimum 0, frac 125 ends in 5, so all 4 decimals stay: "0.0125".
    while (decimals > std::clamp(minDecimals, 0, 4) && frac % 10 == 0) {
        frac /= 10;
        --decimals;
    }
    if (decimals == 0)
        return;
    out.append(mark);
    char digits[4];
    // Fills the digits from the right so leading zeros stay, e.g. 10500 leaves frac 5 with 2
    // decimals and writes "1.05".
    for (int i = decimals - 1; i >= 0; --i) {
        digits[i] = char('0' + frac % 10);
        frac /= 10;
    }
    out.append(digits, decimals);
}

QString PlainAmountText(qint64 amount) {
    QByteArray text;
    AppendAmount(text, amount, 0, '.');
    return QString::fromLatin1(text);
}

QString XmlCellText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            out += u'\n';
            // A CR followed by LF consumes both, so CR LF yields a single LF.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c >= 0x20 || c == u'\n' || c == u'\t') {
            if (c != 0xFFFE && c != 0xFFFF)
                out += QChar(c);
        }
    }
    return out;
}

QString SafeSheetName(const QString& name) {
    QString out;
    for (const QChar c : name)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.unicode() >= 0x20)
            out += c;
    // Cut to 31 characters before trimming and apostrophe removal, so the result can be shorter
    // than 31.
    out = out.left(31).trimmed();
    // Excel refuses names that start or end with an apostrophe.
    while (out.startsWith(u'\''))
        out.remove(0, 1);
    while (out.endsWith(u'\''))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("Tabelle1") : out;
}

} // namespace tessarel
