/*
 * Creates the sheet writer for an export format and provides helpers the writers can share.
 * PlainAmountText prints an amount in 1/10000 units as plain decimal text. XmlCellText reduces
 * cell text to characters XML 1.0 allows. SafeSheetName turns any name into one a spreadsheet
 * program accepts.
 */
#include "reports/ExportWriter.h"

#include "reports/CsvWriter.h"
#include "reports/OdsWriter.h"
#include "reports/SpreadsheetXmlWriter.h"
#include "reports/XlsxWriter.h"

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
        // Only the CSV writer takes the text encoding.
        return std::make_unique<CsvWriter>(target, encoding);
    }
    // This is reached only for a value outside the listed formats, and the caller then gets
    // nullptr.
    return nullptr;
}

QString PlainAmountText(qint64 amount) {
    const bool negative = amount < 0;
    // Negating amount + 1 and then adding 1 keeps the smallest qint64 from overflowing when its
    // sign is dropped.
    const quint64 a = negative ? quint64(-(amount + 1)) + 1 : quint64(amount);
    QString text = QString::number(a / 10000);
    quint64 frac = a % 10000;
    if (frac != 0) {
        // The fraction is padded to 4 digits, and its trailing zeros are then cut. For example,
        // 10050 gives "1", then frac 50 becomes "0050" and then "005", giving "1.005". An amount
        // of -12345 gives "-1.2345".
        QString digits = QString::number(frac).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return negative ? u'-' + text : text;
}

QString XmlCellText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // CR and CRLF both become a single LF. Any other control character below 0x20, and the
        // non-characters U+FFFE and U+FFFF, are dropped.
        if (c == u'\r') {
            out += u'\n';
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
    // The name is cut to Excel's 31-character limit before it is trimmed and its apostrophes
    // removed, so the result can end up shorter than 31.
    out = out.left(31).trimmed();
    // Excel refuses names that start or end with an apostrophe.
    while (out.startsWith(u'\''))
        out.remove(0, 1);
    while (out.endsWith(u'\''))
        out.chop(1);
    // A name with nothing left after filtering gets a fixed default name.
    return out.isEmpty() ? QStringLiteral("Tabelle1") : out;
}

} // namespace tessarel
