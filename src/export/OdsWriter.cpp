/*
 * Writes an OpenDocument spreadsheet. begin() and row() stream content.xml into a scratch file
 * beside the target. finish() packs that file, together with the fixed mimetype, manifest, styles
 * and meta entries, into a zip at a temporary name, which is then renamed over the target. Number
 * formats become automatic styles once in begin(), and numberStyles_ keeps the style attribute
 * row() puts on each number cell by format index. A failure while packing throws TessarelError,
 * and the TempFileBeside then removes the partial zip.
 */
#include "export/OdsWriter.h"

#include "base/Error.h"
#include "base/Version.h"

#include <QDir>
#include <QFile>

#include <zip.h>

namespace tessarel {

namespace {

// Shared by content.xml, styles.xml and meta.xml, so all three declare the same prefixes.
const char* const kNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"1.2\"";

// Added first and uncompressed in finish(), as ODF requires of the mimetype entry.
const QByteArray kMimetype = "application/vnd.oasis.opendocument.spreadsheet";

// Lists the root document and the three XML parts that finish() adds beside it.
QByteArray Manifest() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<manifest:manifest "
           "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
           "manifest:version=\"1.2\">\n"
           " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
           "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
           " <manifest:file-entry manifest:full-path=\"content.xml\" "
           "manifest:media-type=\"text/xml\"/>\n"
           " <manifest:file-entry manifest:full-path=\"styles.xml\" "
           "manifest:media-type=\"text/xml\"/>\n"
           " <manifest:file-entry manifest:full-path=\"meta.xml\" "
           "manifest:media-type=\"text/xml\"/>\n"
           "</manifest:manifest>\n";
}

QByteArray Styles() {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles ") +
           kNamespaces +
           "><office:styles><style:default-style style:family=\"table-cell\">"
           "<style:text-properties fo:language=\"de\" fo:country=\"DE\"/>"
           "</style:default-style></office:styles></office:document-styles>\n";
}

QByteArray Meta() {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta ") +
           kNamespaces + "><office:meta><meta:generator>" + QByteArray(kProductName) +
           "</meta:generator></office:meta></office:document-meta>\n";
}

} // namespace

// Always produces at least one paragraph: an empty text gives a single empty <text:p>.
void AppendOdfText(QByteArray& out, const QString& text) {
    const QString clean = XmlCellText(text);
    out.append("<text:p>");
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        if (end > start)
            AppendXmlEscaped(out, QStringView(clean).mid(start, end - start));
    };
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean[i];
        if (c == u'\n') {
            // Each line its own paragraph: spreadsheet programs read a line break element
            // inside a cell's paragraph as nothing.
            flush(i);
            out.append("</text:p><text:p>");
            start = i + 1;
        } else if (c == u'\t') {
            flush(i);
            out.append("<text:tab/>");
            start = i + 1;
        } else if (c == u' ' && (i == 0 || (i + 1 < clean.size() && clean[i + 1] == u' ') ||
                                 i + 1 == clean.size())) {
            // ODF collapses white space: a leading, trailing or repeated blank is counted.
            flush(i);
            // n counts the whole run of blanks, e.g. "a  b" writes "a", then <text:s text:c="2"/>,
            // then "b"; a single blank between words stays literal.
            qsizetype n = 1;
            while (i + n < clean.size() && clean[i + n] == u' ')
                ++n;
            out.append("<text:s text:c=\"" + QByteArray::number(n) + "\"/>");
            // Skips the rest of the run, and start then points past it.
            i += n - 1;
            start = i + 1;
        }
    }
    flush(clean.size());
    out.append("</text:p>");
}

// The scratch file for content.xml is named after the target with ".content" appended.
OdsWriter::OdsWriter(const QString& target)
    : target_(target), content_(target + QStringLiteral(".content")) {}

void OdsWriter::begin(const QString& sheetName, const std::vector<SheetColumn>& columns,
                      const std::vector<NumberFormat>& formats) {
    QByteArray& b = content_.buffer();
    b.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ");
    b.append(kNamespaces);
    b.append(">\n<office:automatic-styles>\n");
    // Width in points is pixels plus 30 padding, times 0.75, e.g. 64 px gives (64 + 30) * 0.75 =
    // 70.50pt.
    for (std::size_t c = 0; c < columns.size(); ++c)
        b.append("<style:style style:name=\"co" + QByteArray::number(qulonglong(c)) +
                 "\" style:family=\"table-column\"><style:table-column-properties "
                 "style:column-width=\"" +
                 QByteArray::number((columns[c].widthPx + 30) * 0.75, 'f', 2) +
                 "pt\"/></style:style>\n");
    b.append("<style:style style:name=\"ceH\" style:family=\"table-cell\">"
             "<style:table-cell-properties fo:background-color=\"#e3e3e3\" "
             "fo:border=\"0.5pt solid #000000\"/></style:style>\n");
    // Rebuilt on every begin(); entry f belongs to the format index f that number cells refer to.
    numberStyles_.clear();
    for (std::size_t f = 0; f < formats.size(); ++f) {
        if (formats[f].decimals < 0) {
            // The general format gets an empty attribute, so such cells carry no data style.
            numberStyles_.push_back({});
            continue;
        }
        const QByteArray n = QByteArray::number(qulonglong(f));
        b.append("<number:number-style style:name=\"N" + n +
                 "\"><number:number number:decimal-places=\"" +
                 QByteArray::number(formats[f].decimals) + "\" number:min-integer-digits=\"1\"/>");
        if (!formats[f].unit.isEmpty()) {
            // The unit follows the number after a blank, so decimals 2 with unit kg shows a value
            // like 1.50 kg.
            b.append("<number:text> ");
            AppendXmlEscaped(b, XmlCellText(formats[f].unit));
            b.append("</number:text>");
        }
        b.append("</number:number-style>\n<style:style style:name=\"ceN" + n +
                 "\" style:family=\"table-cell\" style:data-style-name=\"N" + n + "\"/>\n");
        numberStyles_.push_back(" table:style-name=\"ceN" + n + "\"");
    }
    b.append("</office:automatic-styles>\n<office:body><office:spreadsheet>\n<table:table "
             "table:name=\"");
    AppendXmlEscaped(b, XmlCellText(SafeSheetName(sheetName)));
    b.append("\">\n");
    for (std::size_t c = 0; c < columns.size(); ++c)
        b.append("<table:table-column table:style-name=\"co" + QByteArray::number(qulonglong(c)) +
                 "\"/>\n");
    b.append("<table:table-row>");
    for (const SheetColumn& c : columns) {
        b.append("<table:table-cell table:style-name=\"ceH\" office:value-type=\"string\">");
        AppendOdfText(b, c.title);
        b.append("</table:table-cell>");
    }
    b.append("</table:table-row>\n");
}

void OdsWriter::row(const std::vector<SheetCell>& cells) {
    QByteArray& b = content_.buffer();
    b.append("<table:table-row>");
    for (const SheetCell& cell : cells) {
        switch (cell.type) {
        case SheetCell::Empty:
            b.append("<table:table-cell/>");
            break;
        case SheetCell::Text:
            b.append("<table:table-cell office:value-type=\"string\">");
            // Fast path: bytes with no control character and no blank that ODF would collapse go
            // into one paragraph unchanged; anything else is cleaned and split by AppendOdfText.
            if (!cell.utf8.empty() && XmlCleanBytes(cell.utf8, true)) {
                b.append("<text:p>");
                AppendXmlEscapedBytes(b, cell.utf8);
                b.append("</text:p>");
            } else {
                AppendOdfText(b, CellText(cell));
            }
            b.append("</table:table-cell>");
            break;
        case SheetCell::Number:
            b.append("<table:table-cell");
            // at() throws std::out_of_range for a format index that begin() was not given.
            b.append(numberStyles_.at(cell.format));
            b.append(" office:value-type=\"float\" office:value=\"");
            // office:value holds the exact value with '.' and only the decimals it needs; the
            // number style decides how many decimals are shown.
            AppendAmount(b, cell.amount, 0, '.');
            b.append("\"/>");
            break;
        }
    }
    b.append("</table:table-row>\n");
    // Writes to the scratch file once the buffer reaches its block size; the check runs only after
    // a whole row.
    content_.maybeFlush();
}

void OdsWriter::finish() {
    content_.buffer().append(
        "</table:table>\n</office:spreadsheet></office:body></office:document-content>\n");
    // Flushed but not committed, because zip_source_file reads content.xml from this scratch file
    // during zip_close.
    content_.flush();

    // Created only after content.xml is complete; if anything below throws, its destructor removes
    // the partial zip.
    TempFileBeside temp(target_);
    int code = 0;
    zip_t* zip =
        zip_open(QFile::encodeName(temp.path()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // Discards the open archive before throwing, so libzip writes nothing more to the temporary
    // file.
    auto fail = [&](const QString& reason) {
        if (zip)
            zip_discard(zip);
        throw TessarelError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.\r%2")
                                .arg(QDir::toNativeSeparators(target_), reason));
    };
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        fail(reason);
    }
    const QByteArray manifest = Manifest(), styles = Styles(), meta = Meta();
    auto add = [&](const char* name, zip_source_t* source, zip_int32_t method, int level) {
        if (!source)
            fail(QString::fromUtf8(zip_strerror(zip)));
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // libzip takes over the source only when zip_file_add succeeds, so the source is freed
            // here on failure.
            zip_source_free(source);
            fail(QString::fromUtf8(zip_strerror(zip)));
        }
        if (zip_set_file_compression(zip, zip_uint64_t(index), method, zip_uint32_t(level)) != 0)
            fail(QString::fromUtf8(zip_strerror(zip)));
    };
    auto buffer = [&](const QByteArray& data) {
        // With freep 0, libzip does not free the data and reads it at zip_close, so each
        // QByteArray passed here must outlive that call; this is why manifest, styles and meta are
        // locals declared above.
        return zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
    };
    add("mimetype", buffer(kMimetype), ZIP_CM_STORE, 0);
    add("META-INF/manifest.xml", buffer(manifest), ZIP_CM_DEFLATE, 6);
    add("styles.xml", buffer(styles), ZIP_CM_DEFLATE, 6);
    add("meta.xml", buffer(meta), ZIP_CM_DEFLATE, 6);
    // Level 1 packs a large sheet in a third of the time at a slightly larger file.
    add("content.xml",
        zip_source_file(zip, QFile::encodeName(content_.tempPath()).constData(), 0, -1),
        ZIP_CM_DEFLATE, 1);
    if (zip_close(zip) != 0)
        fail(QString::fromUtf8(zip_strerror(zip)));
    // Cleared because zip_close has already freed the archive.
    zip = nullptr;
    // Renames the packed file over the target and syncs the target's folder.
    temp.place();
}

} // namespace tessarel
