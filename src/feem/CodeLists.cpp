/*
 * Reads lists of scanned codes from text files, .xlsx and .xls files, and picks the product codes
 * out of them. Text is decoded by its byte-order mark or a zero-byte guess and split into lines.
 * An .xlsx is opened as a zip with libzip and its XML parts are parsed with pugixml: first the
 * shared strings, then the first sheet found through workbook.xml and its relationships, reading
 * only column A. An .xls is passed to XlsColumnA. Every read is capped at kMaxCodeListBytes, and
 * every failure throws a TessarelError with the file name and a reason.
 */
#include "feem/CodeLists.h"

#include "base/Error.h"
#include "codes/ProductCode.h"
#include "feem/XlsWorkbook.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>

#include <pugixml.hpp>
#include <zip.h>

#include <map>
#include <memory>

namespace tessarel {

namespace {

// More entries than this is no workbook a person saved.
constexpr zip_int64_t kMaxXlsxEntries = 10000;

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// Builds the message from the file name, with the reason after a blank line when one is given,
// then throws.
[[noreturn]] void Unreadable(const QString& path, const QString& reason = {}) {
    QString text = QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(FileName(path));
    if (!reason.isEmpty())
        text += "\r\r" + reason;
    throw TessarelError(text);
}

[[noreturn]] void NoWorkbook(const QString& path) {
    Unreadable(path, QStringLiteral("Die Datei ist keine gültige Excel-Datei."));
}

[[noreturn]] void Encrypted(const QString& path) {
    Unreadable(path, QStringLiteral("Die Excel-Datei ist verschlüsselt."));
}

// A path that is not a regular file counts as not found; anything above 64 MiB is too large.
void CheckSize(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        Unreadable(path, QStringLiteral("Die Datei wurde nicht gefunden."));
    if (info.size() > kMaxCodeListBytes)
        Unreadable(path, QStringLiteral("Die Datei ist zu groß."));
}

QByteArray ReadAll(const QString& path) {
    CheckSize(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Unreadable(path, file.errorString());
    return file.readAll();
}

// UTF-16 without a mark: ASCII scans leave every other byte zero.
QStringConverter::Encoding GuessUtf16(const QByteArray& bytes) {
    // Only the first 4096 bytes are counted. Zeros only at odd positions, more than a quarter of
    // n, mean UTF-16LE ("A\0B\0"). The mirror case means UTF-16BE, and everything else, empty
    // input included, means UTF-8.
    qsizetype even = 0, odd = 0;
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4096);
    for (qsizetype i = 0; i < n; ++i)
        if (bytes[i] == 0)
            ++(i % 2 ? odd : even);
    if (odd > n / 4 && even == 0)
        return QStringConverter::Utf16LE;
    if (even > n / 4 && odd == 0)
        return QStringConverter::Utf16BE;
    return QStringConverter::Utf8;
}

// A password-protected workbook is saved as an OLE container holding the stream
// "EncryptionInfo" (its directory stores names in UTF-16LE) instead of a zip.
bool IsEncryptedPackage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Compares the first eight bytes with the container signature, then searches for the name as
    // its UTF-16 code units in memory byte order.
    const QByteArray bytes = file.read(kMaxCodeListBytes);
    if (!bytes.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")))
        return false;
    const QString name = QStringLiteral("EncryptionInfo");
    const QByteArray utf16(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    return bytes.contains(utf16);
}

// --- xlsx: a zip of XML parts ----------------------------------------------------------

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};

class Workbook {
public:
    // When the open fails, an encrypted package gets its own message; every other failure means no
    // workbook, and so does an archive with more than 10000 entries.
    explicit Workbook(const QString& path) : path_(path) {
        int code = 0;
        zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!za) {
            if (IsEncryptedPackage(path))
                Encrypted(path);
            NoWorkbook(path);
        }
        za_.reset(za);
        if (zip_get_num_entries(za, 0) > kMaxXlsxEntries)
            NoWorkbook(path);
    }

    bool has(const QString& name) const {
        // Part names are matched case-insensitively (ZIP_FL_NOCASE), here and in part().
        return zip_name_locate(za_.get(), name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    // One part, inflated under the size cap; a damaged entry is an error.
    QByteArray part(const QString& name) const {
        const zip_int64_t index =
            zip_name_locate(za_.get(), name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            NoWorkbook(path_);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za_.get(), zip_uint64_t(index), 0, &st) != 0)
            NoWorkbook(path_);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            Encrypted(path_);
        if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kMaxCodeListBytes))
            Unreadable(path_, QStringLiteral("Die Datei ist zu groß."));
        // The unique_ptr closes the entry on every throw below.
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
            zip_fopen_index(za_.get(), zip_uint64_t(index), 0), zip_fclose);
        if (!file)
            NoWorkbook(path_);
        QByteArray data;
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
            if (n < 0)
                Unreadable(path_, QString::fromLocal8Bit(zip_file_strerror(file.get())));
            if (n == 0)
                break;
            // Declared sizes can lie: stop inflating at the cap whatever the header says.
            if (data.size() + n > kMaxCodeListBytes)
                Unreadable(path_, QStringLiteral("Die Datei ist zu groß."));
            data.append(buffer, qsizetype(n));
        }
        return data;
    }

    void parse(const QString& name, pugi::xml_document& doc) const {
        const QByteArray bytes = part(name);
        // Parts are parsed as UTF-8; any parse error reports the file as no workbook.
        if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default,
                             pugi::encoding_utf8))
            NoWorkbook(path_);
    }

private:
    QString path_;
    std::unique_ptr<zip_t, ZipCloser> za_;
};

// Element names without a namespace prefix ("x:row" is a row too).
bool Named(const pugi::xml_node& node, const char* local) {
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

// Returns the first element child with that local name, or an empty node; empty nodes chain, so
// Child(Child(x, "a"), "b") stays empty.
pugi::xml_node Child(const pugi::xml_node& node, const char* local) {
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_element && Named(c, local))
            return c;
    return {};
}

// Matches attributes the same way, so "r:id" answers to "id".
pugi::xml_attribute AttributeNamed(const pugi::xml_node& node, const char* local) {
    for (pugi::xml_attribute a : node.attributes()) {
        const char* name = a.name();
        const char* colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return a;
    }
    return {};
}

// The text runs of a string item; phonetic hints (rPh) are not part of the value.
QString StringItemText(const pugi::xml_node& item) {
    QString text;
    for (pugi::xml_node c : item.children()) {
        if (c.type() != pugi::node_element)
            continue;
        if (Named(c, "t"))
            text += QString::fromUtf8(c.child_value());
        else if (Named(c, "r"))
            text += QString::fromUtf8(Child(c, "t").child_value());
    }
    return text;
}

// The path of the first worksheet as the workbook lists its sheets.
QString FirstSheetPart(const Workbook& book) {
    // Takes the id of the first sheet element and finds the relationship with the same Id. The
    // target is relative to xl/ unless it begins with "/": "worksheets/sheet2.xml" gives
    // "xl/worksheets/sheet2.xml", and "/xl/ws/a.xml" gives "xl/ws/a.xml". Without an id, a rels
    // part or a match, the result is sheet1.xml.
    pugi::xml_document wb;
    book.parse("xl/workbook.xml", wb);
    const pugi::xml_node sheet = Child(Child(Child(wb, "workbook"), "sheets"), "sheet");
    const QString rid = QString::fromUtf8(AttributeNamed(sheet, "id").value());
    if (!rid.isEmpty() && book.has("xl/_rels/workbook.xml.rels")) {
        pugi::xml_document rels;
        book.parse("xl/_rels/workbook.xml.rels", rels);
        for (pugi::xml_node rel : Child(rels, "Relationships").children()) {
            if (QString::fromUtf8(rel.attribute("Id").value()) != rid)
                continue;
            QString target = QString::fromUtf8(rel.attribute("Target").value());
            target = target.startsWith(u'/') ? target.mid(1) : "xl/" + target;
            return target;
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// Whether a cell reference ("A7", "$A$7") names column A.
bool InColumnA(const QString& ref) {
    // "A7" and "$A$7" count, and so does lower-case "a7"; "AB7" fails because its second character
    // is a letter, and a lone "A" is too short.
    QString r = ref;
    r.remove(u'$');
    return r.size() >= 2 && r[0].toUpper() == u'A' && r[1].isDigit();
}

// Inline strings come from is. For "s" cells the value indexes the shared table, and a non-number
// or an index outside the table gives an empty text. For any other type the v text is returned as
// stored, so numbers keep their written form.
QString CellText(const pugi::xml_node& cell, const std::vector<QString>& shared) {
    const QString type = QString::fromUtf8(cell.attribute("t").value());
    if (type == QLatin1String("inlineStr"))
        return StringItemText(Child(cell, "is"));
    const QString value = QString::fromUtf8(Child(cell, "v").child_value());
    if (type == QLatin1String("s")) {
        bool ok = false;
        const qsizetype i = value.trimmed().toLongLong(&ok);
        return ok && i >= 0 && size_t(i) < shared.size() ? shared[size_t(i)] : QString();
    }
    return value;
}

} // namespace

// Only the lower-cased last suffix counts: "List.TXT" is Txt, and a file without a known suffix is
// Unknown.
IssueFileKind IssueFileKindOf(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    static const std::map<QString, IssueFileKind> kinds = {
        {"xml", IssueFileKind::Xml},   {"zip", IssueFileKind::Zip}, {"txt", IssueFileKind::Txt},
        {"xlsx", IssueFileKind::Xlsx}, {"xls", IssueFileKind::Xls},
    };
    const auto it = kinds.find(ext);
    return it == kinds.end() ? IssueFileKind::Unknown : it->second;
}

QStringList ReadTextLines(const QString& path) {
    return TextLines(ReadAll(path));
}

QStringList TextLines(const QByteArray& bytes) {
    // A byte-order mark decides first; without one, GuessUtf16 does.
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (const auto bom = QStringConverter::encodingForData(bytes))
        encoding = *bom;
    else
        encoding = GuessUtf16(bytes);
    QStringDecoder decode(encoding, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    // A leading U+FEFF still present after decoding is dropped, so it cannot stick to the first
    // scan.
    if (!text.isEmpty() && text[0] == QChar(0xFEFF))
        text.remove(0, 1);
    // CRLF is replaced before lone CR, so "a\r\nb\rc" gives a, b, c rather than extra empty lines;
    // empty parts are kept, so a final newline yields a trailing empty string.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text.split(u'\n');
}

QStringList ReadXlsxColumnA(const QString& path) {
    CheckSize(path);
    const Workbook book(path);
    // Holds the shared strings in the order of their si elements, which is the index that "s"
    // cells refer to.
    std::vector<QString> shared;
    if (book.has("xl/sharedStrings.xml")) {
        pugi::xml_document sst;
        book.parse("xl/sharedStrings.xml", sst);
        for (pugi::xml_node si : Child(sst, "sst").children())
            if (si.type() == pugi::node_element && Named(si, "si"))
                shared.push_back(StringItemText(si));
    }
    pugi::xml_document sheet;
    book.parse(FirstSheetPart(book), sheet);
    const pugi::xml_node data = Child(Child(sheet, "worksheet"), "sheetData");
    // A sheet part with no sheetData is taken as no workbook.
    if (!data)
        NoWorkbook(path);
    QStringList texts;
    for (pugi::xml_node row : data.children()) {
        if (row.type() != pugi::node_element || !Named(row, "row"))
            continue;
        // A cell without a reference stands in the next column; the first is column A.
        bool first = true;
        // A cell with a reference ends the scan of its row, whether it is in column A or not, so a
        // row beginning at "B3" adds nothing. Cells without a reference are skipped after the
        // first one until a referenced cell appears.
        for (pugi::xml_node cell : row.children()) {
            if (cell.type() != pugi::node_element || !Named(cell, "c"))
                continue;
            const pugi::xml_attribute ref = cell.attribute("r");
            if (ref ? InColumnA(QString::fromUtf8(ref.value())) : first)
                texts << CellText(cell, shared);
            first = false;
            if (ref)
                break; // cells stand in column order: A, if present, comes first
        }
    }
    return texts;
}

QStringList ReadXlsColumnA(const QString& path) {
    // The whole file is read, with its size checked. An Encrypted outcome gets its own message,
    // and any other outcome except Read counts as no workbook.
    XlsColumn column = XlsColumnA(ReadAll(path));
    if (column.outcome == XlsOutcome::Encrypted)
        Encrypted(path);
    if (column.outcome != XlsOutcome::Read)
        NoWorkbook(path);
    return column.texts;
}

QStringList ReadCodeListTexts(const QString& path) {
    // Xml, Zip and Unknown all fall to the invalid-extension error.
    switch (IssueFileKindOf(path)) {
    case IssueFileKind::Txt:
        return ReadTextLines(path);
    case IssueFileKind::Xlsx:
        return ReadXlsxColumnA(path);
    case IssueFileKind::Xls:
        return ReadXlsColumnA(path);
    default:
        throw TessarelError(QString::fromUtf8(kInvalidFileText));
    }
}

// Each text is trimmed first. A text that isStored accepts is taken with no prefix or length rule;
// an empty isStored function is never called. Other texts must start with "90", pass
// NormalizeCode, and then be longer than 15 characters with no blank at either edge. Duplicates
// are kept, each time they appear.
QStringList CodesFromTexts(const QStringList& texts, int normalizeMode,
                           const std::function<bool(const QString&)>& isStored) {
    QStringList codes;
    for (const QString& text : texts) {
        QString s = text.trimmed();
        if (isStored && isStored(s)) {
            codes << s;
            continue;
        }
        if (!s.startsWith(QLatin1String("90")))
            continue;
        QString herstellercode;
        if (!NormalizeCode(s, herstellercode, normalizeMode, false, false))
            continue;
        // A blank (any Unicode space) inside the text can end up at the edge of what the
        // rules cut out: that is no product code, and trimming it would make a wrong one.
        if (s.size() > 15 && s == s.trimmed())
            codes << s;
    }
    return codes;
}

} // namespace tessarel
