/*
 * Turns an exported spreadsheet file back into rows of cell texts, so tests can compare exports
 * without a spreadsheet program. ReadSheet picks the reader for the format: xlsx and ODS take one
 * XML entry out of the zip via ZipEntry, the XML spreadsheet is parsed directly, and CSV is
 * decoded by CsvText and split by ParseCsv. PutCell pads rows so cells land at their column even
 * when earlier cells are absent. Every reader returns an empty list when the file or its XML
 * cannot be read.
 */
#pragma once
// Reads an exported file back into rows of cell texts, each format the way a spreadsheet
// program would: xlsx and ODS unzipped and parsed, the XML spreadsheet parsed, CSV split by
// RFC 4180 after its encoding (UTF-8 with BOM, else Windows-1252). Numbers come back as
// their stored value ("2.5"); missing cells as empty texts.

#include "export/Cp1252.h"
#include "export/ExportWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>
#include <vector>
#include <zip.h>

namespace tessarel::test {

using SheetRows = std::vector<QStringList>;

// An unreadable file yields an empty byte array, which the CSV reader then parses as no rows.
inline QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One entry of a zip archive; empty when missing.
inline QByteArray ZipEntry(const QString& path, const char* name) {
    // The archive is opened read-only and closed before returning, whatever was found.
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    // An archive that cannot be opened counts the same as a missing entry.
    if (!za)
        return {};
    QByteArray data;
    zip_stat_t st;
    // zip_stat gives the entry's uncompressed size, so the buffer can be sized before reading.
    if (zip_stat(za, name, 0, &st) == 0) {
        zip_file_t* f = zip_fopen(za, name, 0);
        data.resize(qsizetype(st.size));
        // A short read discards everything rather than returning part of the entry.
        if (f && zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
            data.clear();
        if (f)
            zip_fclose(f);
    }
    zip_close(za);
    return data;
}

// Pads the row with empty texts up to the column, then sets it; for example column 3 in an empty
// row gives "", "", "", text.
inline void PutCell(QStringList& row, int column, const QString& text) {
    while (row.size() <= column)
        row << QString();
    row[column] = text;
}

// Only the first worksheet is read; each row element becomes one row, so empty rows that were not
// written do not appear.
inline SheetRows ReadXlsx(const QString& path) {
    const QByteArray xml = ZipEntry(path, "xl/worksheets/sheet1.xml");
    pugi::xml_document doc;
    SheetRows rows;
    // A missing entry gives an empty buffer, which fails to load and gives no rows.
    if (!doc.load_buffer(xml.constData(), std::size_t(xml.size())))
        return rows;
    for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row")) {
        QStringList cells;
        for (pugi::xml_node c : row.children("c")) {
            const QString ref = QString::fromUtf8(c.attribute("r").value());
            // The letters of the cell reference give a 1-based column in base 26: "C5" gives 3,
            // "AB3" gives 1*26+2 = 28.
            int column = 0;
            for (const QChar ch : ref) {
                if (!ch.isLetter())
                    break;
                column = column * 26 + (ch.unicode() - u'A' + 1);
            }
            const QString type = QString::fromUtf8(c.attribute("t").value());
            QString text;
            // Inline strings sit in is/t; every other type is read from v as stored, which is how
            // numbers come back as "2.5".
            if (type == QLatin1String("inlineStr"))
                text = QString::fromUtf8(c.child("is").child("t").text().get());
            else
                text = QString::fromUtf8(c.child("v").text().get());
            // Converts the 1-based column to the row's 0-based index.
            PutCell(cells, column - 1, text);
        }
        rows.push_back(cells);
    }
    return rows;
}

// Collects a paragraph's text, turning ODF space, line-break and tab elements back into characters
// and descending into any other element such as spans.
inline QString OdfParagraph(pugi::xml_node p) {
    QString text;
    for (pugi::xml_node n : p.children()) {
        const QString name = QString::fromUtf8(n.name());
        // text:s stands for text:c blanks, one when the count is missing.
        if (n.type() == pugi::node_pcdata)
            text += QString::fromUtf8(n.value());
        else if (name == QLatin1String("text:s"))
            text += QString(n.attribute("text:c").as_int(1), u' ');
        else if (name == QLatin1String("text:line-break"))
            text += u'\n';
        else if (name == QLatin1String("text:tab"))
            text += u'\t';
        else
            text += OdfParagraph(n);
    }
    return text;
}

inline SheetRows ReadOds(const QString& path) {
    const QByteArray xml = ZipEntry(path, "content.xml");
    pugi::xml_document doc;
    SheetRows rows;
    // parse_ws_pcdata keeps text nodes made only of blanks, which would otherwise be dropped from
    // cell texts.
    if (!doc.load_buffer(xml.constData(), std::size_t(xml.size()),
                         pugi::parse_default | pugi::parse_ws_pcdata))
        return rows;
    pugi::xml_node table = doc.child("office:document-content")
                               .child("office:body")
                               .child("office:spreadsheet")
                               .child("table:table");
    // Each table-row element yields one row; a row repeat count is not read.
    for (pugi::xml_node row : table.children("table:table-row")) {
        QStringList cells;
        for (pugi::xml_node c : row.children("table:table-cell")) {
            // ODS writes runs of equal cells once with a repeat count; a missing count means 1.
            const int repeat = c.attribute("table:number-columns-repeated").as_int(1);
            QString text;
            // Float cells are read from office:value, the stored number; others join their
            // paragraphs with line breaks.
            if (QByteArray(c.attribute("office:value-type").value()) == "float")
                text = QString::fromUtf8(c.attribute("office:value").value());
            else
                for (pugi::xml_node p : c.children("text:p"))
                    text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + OdfParagraph(p);
            // Repeats are capped at 64 so a very long run of filler cells cannot blow up the row.
            for (int i = 0; i < std::min(repeat, 64); ++i)
                cells << text;
        }
        rows.push_back(cells);
    }
    return rows;
}

// Reads the first worksheet of an XML spreadsheet file, one row per Row element.
inline SheetRows ReadSpreadsheetXml(const QString& path) {
    pugi::xml_document doc;
    SheetRows rows;
    // parse_ws_pcdata keeps Data texts made only of blanks.
    if (!doc.load_file(QFile::encodeName(path).constData(),
                       pugi::parse_default | pugi::parse_ws_pcdata))
        return rows;
    for (pugi::xml_node row :
         doc.child("Workbook").child("Worksheet").child("Table").children("Row")) {
        QStringList cells;
        int column = 0;
        for (pugi::xml_node c : row.children("Cell")) {
            // ss:Index is a 1-based column that skips ahead; without it the cell takes the next
            // column, so cells "a", then Index 4 "d", give "a", "", "", "d".
            column = c.attribute("ss:Index").as_int(column + 1);
            PutCell(cells, column - 1, QString::fromUtf8(c.child("Data").text().get()));
        }
        rows.push_back(cells);
    }
    return rows;
}

// RFC 4180: fields in double quotes may hold ";", quotes doubled, line breaks.
inline SheetRows ParseCsv(const QString& text) {
    // Splits on ';' and line ends outside quotes, with a state machine over the characters.
    SheetRows rows;
    QStringList row;
    QString field;
    // True between an opening quote and its closing quote, where ';' and line breaks are part of
    // the field.
    bool quoted = false;
    // Marks that the current line has characters, so a last line without a line break still
    // becomes a row while a trailing line break adds no empty row.
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        any = true;
        if (quoted) {
            // Two quotes inside a quoted field are one literal quote: "a;""b""" reads as a;"b".
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            // A quote also opens quoted mode in the middle of a field.
            quoted = true;
        } else if (c == u';') {
            row << field;
            field.clear();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF counts as one line end; a lone CR or LF also ends the row.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            row << field;
            field.clear();
            rows.push_back(row);
            row.clear();
            any = false;
        } else {
            field += c;
        }
    }
    // Empty text gives no rows at all.
    if (any) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

// The text of a CSV file and whether it was UTF-8 (with BOM).
inline QString CsvText(const QString& path, bool* utf8 = nullptr) {
    // A file that cannot be read gives empty text and so no rows.
    const QByteArray bytes = ReadFileBytes(path);
    // The three-byte UTF-8 byte order mark decides the encoding; there is no other detection.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (utf8)
        *utf8 = bom;
    // With a BOM the mark is cut off before decoding; without one the bytes are read as
    // Windows-1252.
    return bom ? QString::fromUtf8(bytes.mid(3)) : FromCp1252(bytes);
}

// CSV is read without asking for its encoding; tests that need it call CsvText themselves.
inline SheetRows ReadSheet(const QString& path, ExportFormat format) {
    switch (format) {
    case ExportFormat::Xlsx:
        return ReadXlsx(path);
    case ExportFormat::Ods:
        return ReadOds(path);
    case ExportFormat::Xml:
        return ReadSpreadsheetXml(path);
    case ExportFormat::Csv:
        return ParseCsv(CsvText(path));
    }
    // Reached only for a value outside the listed formats, which gives no rows.
    return {};
}

} // namespace tessarel::test
