/*
 * Reads, checks, edits and writes FEEM delivery files held as pugixml trees. LoadShipmentFromBytes
 * first converts the raw bytes to UTF-8 (ToUtf8), then scans them for control characters
 * (CheckControls) and for markup pugixml would accept (CheckLexically), parses them, and finally
 * checks the tree (CheckTree). Each check throws FeemFormatError, so a document is returned only
 * when all of them pass. The TXML views wrap a node and use a per-type element order to place
 * children they create. ShipmentText prunes the tree in place before writing it with CR LF line
 * ends, and the number helpers convert between file text and fixed-point amounts.
 */
#include "feem/FeemDocument.h"

#include "base/MessageDialog.h"
#include "base/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace tessarel {

namespace {

// ---- element order --------------------------------------------------------------------

std::vector<const char*> TheTwentySix() {
    // The element order shared by SummaryItem and Item, and embedded in the Unit order between
    // SSCC and Items.
    return {"ProducerProductCode",
            "ProducerProductName",
            "PurchaseOrderLineNumber",
            "DeliveryNoteLineNumber",
            "ItemQuantity",
            "CountOfTradeUnits",
            "CustomerProductCode",
            "CustomerProductName",
            "PackagingLevel",
            "BatchNumber",
            "ProductionDate",
            "NEW",
            "Length",
            "Width",
            "DepthThickness",
            "Area",
            "NetVolumeLitre",
            "NetVolumeCubic",
            "GrossWeight",
            "ItemComment",
            "UnitOfMeasure",
            "UNNumber",
            "TunnelCode",
            "RiskIdentification",
            "GTIN",
            "BoxNumber"};
}

// Linear search by string content, not pointer. Names not in the order give -1, which
// insertInOrder treats as "no place".
int OrderIndex(const std::vector<const char*>& order, const char* name) {
    for (size_t i = 0; i < order.size(); ++i)
        if (std::strcmp(order[i], name) == 0)
            return int(i);
    return -1;
}

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

QByteArray Utf8Bytes(const QString& text) {
    return text.toUtf8();
}

} // namespace

// A format refusal shows its box text, then a blank line ("\r\r"), then the detail; with an empty
// detail only the box text. Any other exception goes through ErrorMessageOf.
QString FeemErrorText(const std::exception& error) {
    if (const auto* format = dynamic_cast<const FeemFormatError*>(&error))
        return format->detail().isEmpty() ? format->message()
                                          : format->message() + "\r\r" + format->detail();
    return ErrorMessageOf(error);
}

// ---- typed views ---------------------------------------------------------------------

const std::vector<const char*>& TXMLElement::order() const {
    // The base view has no order, so every name gets -1 from OrderIndex and insertInOrder always
    // appends.
    static const std::vector<const char*> none;
    return none;
}

QString TXMLElement::attribute(const char* name) const {
    return Utf8(node_.attribute(name).value());
}

void TXMLElement::setAttribute(const char* name, const QString& value) {
    // An existing attribute is reused, so setting it twice never produces a repeated attribute,
    // which CheckTree would refuse on reload.
    pugi::xml_attribute a = node_.attribute(name);
    if (a.empty())
        a = node_.append_attribute(name);
    a.set_value(Utf8Bytes(value).constData());
}

QString ElementText(pugi::xml_node element) {
    // A missing element is an empty node whose first_child is also empty, which gives the empty
    // string.
    pugi::xml_node first = element.first_child();
    if (!first)
        return {};
    // Fast path: a single non-element child is returned as its value without joining.
    if (!first.next_sibling() && first.type() != pugi::node_element)
        return Utf8(first.value());
    QByteArray joined;
    // Text split by comments, CDATA sections or child elements: only pcdata and cdata parts are
    // concatenated as bytes, then decoded once.
    for (pugi::xml_node c = first; c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            joined += c.value();
    return QString::fromUtf8(joined);
}

QString TXMLElement::text(const char* name) const {
    return ElementText(node_.child(name));
}

bool TXMLElement::integer(const char* name, qint64& value) const {
    const pugi::xml_node c = node_.child(name);
    if (c.empty())
        return false;
    bool ok = false;
    // Surrounding whitespace is trimmed, so " 42 " reads as 42. On a failed conversion the
    // caller's value is left as it was.
    const qint64 v = ElementText(c).trimmed().toLongLong(&ok);
    if (ok)
        value = v;
    return ok;
}

pugi::xml_node TXMLElement::insertInOrder(const char* name) {
    const std::vector<const char*>& ord = order();
    // A name outside the order (own == -1) skips the search and is appended.
    const int own = OrderIndex(ord, name);
    if (own >= 0)
        for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            // The new element goes before the first element child that belongs later in the order;
            // children with unknown names (-1) are never "later". Example in an address holding
            // Code, Name, Country: inserting City (index 7) stops at Country (8) and lands before
            // it.
            if (OrderIndex(ord, c.name()) > own)
                return node_.insert_child_before(name, c);
        }
    return node_.append_child(name);
}

pugi::xml_node TXMLElement::child(const char* name) {
    pugi::xml_node c = node_.child(name);
    // Reuses the first existing child of that name, so only a missing one is created.
    return c ? c : insertInOrder(name);
}

void TXMLElement::setText(const char* name, const QString& value) {
    child(name).text().set(Utf8Bytes(value).constData());
}

void TXMLElement::appendText(const char* name, const QString& value) {
    // Always adds a new element, even when one with this name exists, so repeated elements are
    // possible here.
    node_.append_child(name).text().set(Utf8Bytes(value).constData());
}

void TXMLElement::remove(const char* name) {
    // pugixml removes only the first child with this name.
    node_.remove_child(name);
}

const std::vector<const char*>& TXMLAddressType::order() const {
    // Includes Name2, Address2, AddressCode and State so they are placed correctly while editing,
    // although Tidy drops them before writing.
    static const std::vector<const char*> o = {"Code",    "Name",     "Name2",   "AddressCode",
                                               "Address", "Address2", "Zipcode", "City",
                                               "Country", "State"};
    return o;
}

const std::vector<const char*>& TXMLSummaryItemType::order() const {
    // Built once, on the first call, from the shared list.
    static const std::vector<const char*> o = TheTwentySix();
    return o;
}

const std::vector<const char*>& TXMLUnitType::order() const {
    static const std::vector<const char*> o = [] {
        // SSCC comes first, the 26 shared elements follow, and the nested Items and Units come
        // last, so data elements always precede the children.
        std::vector<const char*> v = {"SSCC"};
        for (const char* n : TheTwentySix())
            v.push_back(n);
        v.push_back("Items");
        v.push_back("Units");
        return v;
    }();
    return o;
}

const std::vector<const char*>& TXMLShipmentType::order() const {
    static const std::vector<const char*> o = {"MessageID",
                                               "MessageTime",
                                               "MessageType",
                                               "ShipmentNumber",
                                               "DeliveryNoteNumber",
                                               "PurchaseOrderNumber",
                                               "ExpectedDeliveryDate",
                                               "Sender",
                                               "Shipper",
                                               "Receiver",
                                               "DeliveryComment",
                                               "SummaryItems",
                                               "Units",
                                               "Items"};
    return o;
}

// ---- document --------------------------------------------------------------------------

FeemDocument::FeemDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
FeemDocument::FeemDocument(FeemDocument&&) noexcept = default;
FeemDocument& FeemDocument::operator=(FeemDocument&&) noexcept = default;
FeemDocument::~FeemDocument() = default;

// Gives an empty view (exists() false) when the document has no Shipment root, e.g. a
// default-constructed FeemDocument.
TXMLShipmentType FeemDocument::Shipment() const {
    return TXMLShipmentType(doc_->child("Shipment"));
}

FeemDocument NewShipment() {
    FeemDocument doc;
    // The document lives on the heap behind the unique_ptr, so the node handles of the views stay
    // valid when the FeemDocument is moved out here.
    doc.xml().append_child("Shipment");
    return doc;
}

// ---- loading ---------------------------------------------------------------------------

namespace {

// windows-1252 and ISO-8859-15 differ from Latin-1 in a few places only.
char16_t Cp1252(unsigned char b) {
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Only 0x80 to 0x9F are looked up in the table; every other byte maps to the code point of the
    // same value.
    return b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b);
}

char16_t Latin9(unsigned char b) {
    // Eight byte values are remapped; all others keep their Latin-1 value.
    switch (b) {
    case 0xA4:
        return 0x20AC;
    case 0xA6:
        return 0x0160;
    case 0xA8:
        return 0x0161;
    case 0xB4:
        return 0x017D;
    case 0xB8:
        return 0x017E;
    case 0xBC:
        return 0x0152;
    case 0xBD:
        return 0x0153;
    case 0xBE:
        return 0x0178;
    default:
        return char16_t(b);
    }
}

enum class SingleByte { Latin1, Cp1252, Latin9 };

// Bytes 0x80 to 0x9F are control characters in ISO-8859-1 and -15, which no delivery file
// means: a file that holds them was written in windows-1252 and only labelled otherwise, so
// they are read as windows-1252 (the five bytes it leaves undefined stay control characters
// and are refused later).
QByteArray FromSingleByte(const QByteArray& raw, SingleByte kind) {
    // Every byte becomes exactly one UTF-16 unit, since all mapped values are below U+10000, so
    // the string can be sized to the byte count up front.
    QString text(raw.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        // The 0x80 to 0x9F range is read as windows-1252 for every kind, not only Cp1252.
        text[i] = QChar(kind == SingleByte::Cp1252 || (b >= 0x80 && b < 0xA0) ? Cp1252(b)
                        : kind == SingleByte::Latin9                          ? Latin9(b)
                                                                              : char16_t(b));
    }
    return text.toUtf8();
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n = 0;
        char32_t cp = 0;
        // Starting at 0xC2 rules out the overlong two-byte forms 0xC0 and 0xC1. Leads above 0xF4
        // would exceed U+10FFFF and are refused with the bare continuation bytes 0x80 to 0xBF.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence needs n continuation bytes after the lead, so n + 1 bytes must remain.
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong three- and four-byte forms show up as a decoded value below the smallest value
        // of that length. Surrogates and the two noncharacters are refused as well.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        p += n + 1;
    }
    return true;
}

// The encoding named in the declaration, lower case; empty when none is named.
QString DeclaredEncoding(const QByteArray& bytes) {
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    // Only a declaration closing within the first 1024 bytes is examined; a longer or unclosed one
    // counts as no declaration, and the file is treated as UTF-8.
    if (end < 0 || end > 1024)
        return {};
    static const QRegularExpression enc(QStringLiteral(R"(encoding\s*=\s*["']([^"']*)["'])"));
    // Latin-1 maps every byte, so this match works whatever the real encoding is.
    const auto m = enc.match(QString::fromLatin1(bytes.left(end)));
    return m.hasMatch() ? m.captured(1).trimmed().toLower() : QString();
}

// The file's text as UTF-8, decoded as its BOM or declaration says.
QByteArray ToUtf8(const QByteArray& raw) {
    // A BOM takes precedence over any declaration. The UTF-8 BOM is stripped before validation.
    if (raw.startsWith("\xEF\xBB\xBF")) {
        QByteArray text = raw.mid(3);
        if (!IsValidUtf8(text))
            throw FeemFormatError(QStringLiteral("Ungültige UTF-8-Zeichen in der Datei."));
        return text;
    }
    if (raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(raw.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        // Only the two BOM bytes are dropped; the rest is decoded in the order the BOM names.
        const QString text = decoder.decode(raw.mid(2));
        // The decoder passes U+FFFE and U+FFFF, which XML forbids as the UTF-8 check does:
        // a file passed on in UTF-8 would not be read again.
        QByteArray utf8 = text.toUtf8();
        if (decoder.hasError() || !IsValidUtf8(utf8))
            throw FeemFormatError(QStringLiteral("Ungültige UTF-16-Zeichen in der Datei."));
        return utf8;
    }
    const QString declared = DeclaredEncoding(raw);
    if (declared.isEmpty() || declared == "utf-8" || declared == "utf8") {
        if (!IsValidUtf8(raw))
            throw FeemFormatError(QStringLiteral("Ungültige UTF-8-Zeichen in der Datei."));
        // Returned unchanged, declaration included. The parser is later told the buffer is UTF-8
        // explicitly, so a declaration naming another encoding in converted text does not mislead
        // it.
        return raw;
    }
    if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1" ||
        declared == "iso_8859-1" || declared == "us-ascii")
        return FromSingleByte(raw, SingleByte::Latin1);
    if (declared == "windows-1252" || declared == "cp1252")
        return FromSingleByte(raw, SingleByte::Cp1252);
    if (declared == "iso-8859-15" || declared == "latin-9" || declared == "latin9" ||
        declared == "iso_8859-15")
        return FromSingleByte(raw, SingleByte::Latin9);
    // Any other name (UTF-16 without a BOM included) is refused, with the lower-cased declared
    // name in the detail.
    throw FeemFormatError(
        QStringLiteral("Der Zeichensatz \"%1\" wird nicht unterstützt.").arg(declared));
}

bool IsNameChar(char c) {
    // Bytes from 0x80 up are accepted so that non-ASCII UTF-8 names pass this first-character
    // test.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsXmlChar(qint64 cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

[[noreturn]] void Bad(const char* what) {
    throw FeemFormatError(QString::fromUtf8(what));
}

// A reference at p (pointing at '&'): one of the five predefined entities or a character
// reference to a character XML allows. Returns the position after the ';'.
const char* CheckReference(const char* p, const char* end) {
    const char* semi =
        static_cast<const char*>(std::memchr(p, ';', size_t(std::min<qint64>(end - p, 12))));
    if (!semi)
        Bad("Ein \"&\" steht ohne Entität im Text.");
    const QByteArray ref(p + 1, int(semi - p - 1));
    if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos")
        return semi + 1;
    if (ref.startsWith('#')) {
        bool ok = false;
        const qint64 cp =
            ref.startsWith("#x") ? ref.mid(2).toLongLong(&ok, 16) : ref.mid(1).toLongLong(&ok, 10);
        // Signs are refused because toLongLong would accept them, e.g. "&#+65;". DEL and U+0080 to
        // U+009F are refused here as CheckControls refuses them raw.
        if (ok && IsXmlChar(cp) && !(cp >= 0x7F && cp <= 0x9F) && !ref.contains('-') &&
            !ref.contains('+'))
            return semi + 1;
        Bad("Ein Zeichenverweis nennt ein Steuerzeichen oder ein in XML verbotenes Zeichen.");
    }
    Bad("Eine undefinierte Entität steht im Text.");
}

// Control characters: those XML forbids (below U+0020 but TAB, LF and CR) and those it only
// discourages (DEL and U+0080 to U+009F), which no name, code or number of a delivery holds
// and the parser would pass on. Refused with the line of the file they stand in.
void CheckControls(const QByteArray& text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.constData());
    const auto* end = begin + text.size();
    for (const unsigned char* p = begin; p < end; ++p) {
        const unsigned char c = *p;
        unsigned code = c;
        // C2 80 to C2 9F is the UTF-8 form of U+0080 to U+009F; the reported code is the second
        // byte.
        if (c == 0xC2 && p + 1 < end && p[1] >= 0x80 && p[1] < 0xA0)
            code = p[1];
        else if ((c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r')
            continue;
        // The line number counts the LF bytes before the offending byte, plus one.
        const qsizetype line = 1 + std::count(begin, p, '\n');
        throw FeemFormatError(
            QStringLiteral("Ein Steuerzeichen (U+%1) steht in Zeile %2 der Datei.")
                .arg(QStringLiteral("%1").arg(code, 4, 16, QChar(u'0')).toUpper())
                .arg(line));
    }
}

// What the XML parser lets pass although XML forbids it: a DOCTYPE,
// undefined entities and a raw "&", "<" inside attribute values, text or a second element
// outside the root, and element nesting beyond any delivery file.
void CheckLexically(const QByteArray& text) {
    // With kMaxUnitNesting 32 this allows 144 open elements. That is enough for Units/Unit pairs
    // at the package limit plus the outer levels, and it refuses absurd nesting before the parser
    // recurses.
    constexpr int kMaxDepth = 4 * kMaxUnitNesting + 16;
    const char* p = text.constData();
    const char* end = p + text.size();
    int depth = 0;
    int roots = 0;
    auto skipTo = [&](const char* from, const char* marker) {
        const char* found = std::search(from, end, marker, marker + std::strlen(marker));
        if (found == end)
            Bad("Die Datei endet mitten in einem Abschnitt.");
        return found + std::strlen(marker);
    };
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '&') {
            p = CheckReference(p, end);
            continue;
        }
        if (c != '<') {
            // Outside the root only whitespace is allowed between markup.
            if (depth == 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r')
                Bad("Text steht außerhalb des Wurzelelements.");
            ++p;
            continue;
        }
        // Markup.
        if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            // Comments and processing instructions are skipped wherever they stand, including
            // before and after the root.
            p = skipTo(p + 4, "-->");
            continue;
        }
        if (end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            if (depth == 0)
                Bad("Text steht außerhalb des Wurzelelements.");
            p = skipTo(p + 9, "]]>");
            continue;
        }
        if (end - p >= 2 && p[1] == '?') {
            p = skipTo(p + 2, "?>");
            continue;
        }
        // Any other "<!" construct (DOCTYPE, ENTITY and the like) is refused before pugixml could
        // expand or skip it.
        if (end - p >= 2 && p[1] == '!')
            Bad("Die Datei enthält eine DOCTYPE- oder andere Deklaration.");
        const bool closing = end - p >= 2 && p[1] == '/';
        const char* q = p + (closing ? 2 : 1);
        if (q >= end || !IsNameChar(*q))
            Bad("Ein \"<\" steht ohne Elementnamen in der Datei.");
        // Through the tag to its '>', attribute values included.
        bool selfClosing = false;
        for (;;) {
            if (q >= end)
                Bad("Die Datei endet mitten in einem Element.");
            const char b = *q;
            // Quoted attribute values are walked separately, so a '>' inside a value does not end
            // the tag, while a raw '<' and bad references in it are refused.
            if (b == '"' || b == '\'') {
                ++q;
                while (q < end && *q != b) {
                    const auto v = static_cast<unsigned char>(*q);
                    if (v == '<')
                        Bad("Ein \"<\" steht in einem Attributwert.");
                    if (v == '&') {
                        q = CheckReference(q, end);
                        continue;
                    }
                    ++q;
                }
                if (q >= end)
                    Bad("Die Datei endet mitten in einem Attributwert.");
                ++q;
                continue;
            }
            if (b == '<')
                Bad("Ein Element ist nicht geschlossen.");
            if (b == '>') {
                // A tag like "<a/>" neither opens a level nor counts toward the depth limit, but
                // at depth 0 it still counts as a root.
                selfClosing = q[-1] == '/';
                ++q;
                break;
            }
            ++q;
        }
        if (closing) {
            // The depth is not checked against its opening tag here; matching of tags is left to
            // the parser.
            --depth;
        } else {
            if (depth == 0 && ++roots > 1)
                Bad("Die Datei hat mehr als ein Wurzelelement.");
            if (!selfClosing && ++depth > kMaxDepth)
                Bad("Die Elemente sind zu tief geschachtelt.");
        }
        p = q;
    }
    if (roots == 0)
        Bad("Die Datei enthält kein Element.");
}

// After parsing: the root, namespaces, repeated attributes and the nesting of packages,
// walked with an explicit stack (the file decides the depth, never the call stack).
void CheckTree(const pugi::xml_document& doc) {
    pugi::xml_node root;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        // Only the top level is scanned for a second root or stray text; the lexical pass catches
        // the same cases, and this repeats the check on the parsed tree.
        if (n.type() == pugi::node_element) {
            if (root)
                Bad("Die Datei hat mehr als ein Wurzelelement.");
            root = n;
        } else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            Bad("Text steht außerhalb des Wurzelelements.");
        } else if (n.type() == pugi::node_doctype) {
            Bad("Die Datei enthält eine DOCTYPE-Deklaration.");
        }
    }
    if (!root || std::strcmp(root.name(), "Shipment") != 0)
        Bad("Das Wurzelelement ist nicht Shipment.");
    // Each stack entry carries the number of Unit ancestors of the node. A Unit adds one for
    // itself, so a Unit nested 33 deep is refused.
    std::vector<std::pair<pugi::xml_node, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [node, units] = stack.back();
        stack.pop_back();
        if (std::strchr(node.name(), ':'))
            Bad("Ein Element steht in einem Namensraum.");
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            // "xmlns:prefix" is always refused, and so is a default namespace with a value; an
            // empty xmlns="" is allowed.
            if (std::strncmp(name, "xmlns", 5) == 0 &&
                (name[5] == ':' || (name[5] == 0 && *a.value())))
                Bad("Ein Element steht in einem Namensraum.");
            // Every attribute is compared with all those after it, which is quadratic in the
            // attribute count of one element.
            for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
                if (std::strcmp(name, b.name()) == 0)
                    Bad("Ein Attribut steht zweimal an einem Element.");
        }
        const int depth = units + (std::strcmp(node.name(), "Unit") == 0 ? 1 : 0);
        if (depth > kMaxUnitNesting)
            Bad("Die Verpackungen sind zu tief geschachtelt.");
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back({c, depth});
    }
}

} // namespace

FeemDocument LoadShipmentFromBytes(const QByteArray& bytes) {
    // The order is needed: both text checks run on UTF-8 bytes, and the lexical check must come
    // before parsing, since the parser would pass what it refuses.
    QByteArray text = ToUtf8(bytes);
    CheckControls(text);
    CheckLexically(text);
    FeemDocument doc;
    // parse_doctype keeps a DOCTYPE as a node so CheckTree can see it; parse_declaration keeps the
    // declaration node, which ShipmentText never writes.
    const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype;
    const pugi::xml_parse_result result =
        doc.xml().load_buffer(text.constData(), size_t(text.size()), flags, pugi::encoding_utf8);
    if (!result)
        throw FeemFormatError(
            QStringLiteral("Die Datei ist kein wohlgeformtes XML (%1 bei Byte %2).")
                .arg(QString::fromUtf8(result.description()))
                .arg(result.offset));
    CheckTree(doc.xml());
    return doc;
}

FeemDocument LoadShipment(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TessarelError(QStringLiteral("Die Datei %1 kann nicht gelesen werden.\r%2")
                                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    // The size is checked before readAll, so an oversized file is never loaded into memory. The
    // limit is given in MB by integer division, 256 here.
    if (file.size() > kMaxFeemFileBytes)
        throw TessarelError(QStringLiteral("Datei zu groß\r\rDie Datei %1 ist größer als %2 MB; "
                                           "das ist keine Lieferdatei.")
                                .arg(QDir::toNativeSeparators(fileName))
                                .arg(kMaxFeemFileBytes / (1024 * 1024)));
    const QByteArray bytes = file.readAll();
    // readAll gives no separate failure result, so a short read is detected through the device
    // error.
    if (file.error() != QFileDevice::NoError)
        throw TessarelError(QStringLiteral("Die Datei %1 kann nicht gelesen werden.\r%2")
                                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return LoadShipmentFromBytes(bytes);
}

// ---- saving ----------------------------------------------------------------------------

namespace {

bool OneOf(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (std::strcmp(name, n) == 0)
            return true;
    return false;
}

bool HasElementChild(pugi::xml_node node) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return true;
    return false;
}

// Removes what a written file never holds, children visited from the last to the first.
void Tidy(pugi::xml_node root) {
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node node = stack.back();
        stack.pop_back();
        // Children are walked from last to first, and the previous sibling is taken before
        // remove_child, since the removed node cannot be stepped from.
        for (pugi::xml_node c = node.last_child(); c;) {
            pugi::xml_node previous = c.previous_sibling();
            if (c.type() == pugi::node_element) {
                const char* name = c.name();
                bool drop = false;
                // Elements with these names are dropped anywhere in the tree, whatever they hold.
                if (OneOf(name, {"Name2", "Address2", "AddressCode", "State"}))
                    drop = true;
                else if (OneOf(name, {"Length", "UnitOfMeasure", "ItemQuantity", "ProductionDate",
                                      "UNNumber", "RiskIdentification"}))
                    drop = *c.text().get() == 0 && !HasElementChild(c);
                else if (OneOf(name, {"Units", "Items"}))
                    drop = !HasElementChild(c) && !c.first_attribute();
                if (drop)
                    node.remove_child(c);
                else
                    stack.push_back(c);
            }
            c = previous;
        }
    }
}

// Collects what pugixml writes, each line ending in CR LF as the files always have.
struct CrLfWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        const char* const end = p + size;
        while (p < end) {
            // Every LF in the output becomes CR LF; a chunk without a newline is appended as it
            // is.
            const auto* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) {
                bytes.append(p, qsizetype(end - p));
                return;
            }
            bytes.append(p, qsizetype(nl - p));
            bytes.append("\r\n", 2);
            p = nl + 1;
        }
    }
};

} // namespace

QByteArray ShipmentText(FeemDocument& document) {
    pugi::xml_node root = document.Shipment().node();
    if (!root)
        throw TessarelError(QStringLiteral("Die Lieferdatei hat kein Element Shipment."));
    // Tidy changes the caller's document, so the removed elements are gone from it after this
    // call, not only from the text.
    Tidy(root);
    // The declaration of our own, then the root as it stands: what a document holding the
    // two would write, without copying a tree of a hundred thousand units into one.
    pugi::xml_document head;
    pugi::xml_node decl = head.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    CrLfWriter writer;
    // Only this first part writes the BOM and the declaration; the root is printed after it
    // without either, so the output has one BOM and one declaration.
    head.save(writer, "  ", pugi::format_indent | pugi::format_write_bom, pugi::encoding_utf8);
    // The Shipment subtree is printed from the live document, so any declaration node kept from
    // loading is not written.
    root.print(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    return writer.bytes;
}

void SaveShipment(FeemDocument& document, const QString& fileName) {
    ReplaceFileContent(fileName, ShipmentText(document));
}

// ---- numbers ---------------------------------------------------------------------------

FeemAmount ParseFeemAmount(const QString& text) {
    FeemAmount r;
    // Digits with at most one decimal mark, "," or "." alike. Anything else (letters, an
    // exponent, no digit, two marks, or "," beside ".") could be read more than one way, and
    // a mass read the wrong way is worse than a file refused.
    static const QRegularExpression number(QStringLiteral(R"(^([+-]?)([0-9]*)(?:[.,]([0-9]*))?$)"));
    const auto m = number.match(text.trimmed());
    // A lone sign or a lone mark, e.g. "-" or ",", matches the pattern but has no digits and is
    // not a number.
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return r;
    r.number = true;
    QString whole = m.captured(2);
    // Leading zeros are removed so they do not count toward the 12-digit limit; "000" becomes "0".
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    const QString fraction = m.captured(3);
    // More than 12 integer digits is refused before toLongLong, so the product with the scale
    // cannot overflow.
    if (whole.size() > 12) {
        r.tooLarge = true;
        return r;
    }
    Amount value = whole.isEmpty() ? 0 : whole.toLongLong() * kAmountScale;
    // The first four decimals are added as 1000, 100, 10, 1. Example "1,23456": 1 becomes 10000,
    // 2345 is added, and the fifth decimal 6 rounds up, giving 12346.
    for (int i = 0; i < 4; ++i)
        value += (i < fraction.size() ? fraction[i].digitValue() : 0) * Amount(std::pow(10, 3 - i));
    if (fraction.size() > 4 && fraction[4].digitValue() >= 5)
        ++value; // half away from zero on the magnitude
    const bool minus = m.captured(1) == "-";
    // "-0" or "-0.00" parse as zero and are not flagged negative.
    r.negative = minus && value != 0;
    r.value = minus ? -value : value;
    // The range test uses the magnitude, so a negative value beyond the maximum is flagged too.
    r.tooLarge = value > kMaxAmount;
    return r;
}

QString FeemAmountText(Amount amount) {
    const bool minus = amount < 0;
    const Amount a = minus ? -amount : amount;
    // Splitting the magnitude into integer and fraction avoids floating point. Example 12500 gives
    // "1", then fraction 2500, which is padded to "2500", trimmed to "25", and joined as "1.25".
    QString s = QString::number(a / kAmountScale);
    Amount frac = a % kAmountScale;
    if (frac) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QChar(u'0'));
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    return minus ? u'-' + s : s;
}

QString FeemNumberText(double value) {
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    // The number of integer digits: 1234.5 gives 4, 0.25 gives 0. The decimals are chosen so that
    // about 15 significant digits are printed.
    const int magnitude = int(std::floor(std::log10(std::fabs(value)))) + 1;
    // Example 1234.5: 11 decimals give "1234.50000000000", which is trimmed to "1234.5". From 15
    // integer digits upward there are no decimals at all.
    const int decimals = std::clamp(15 - magnitude, 0, 15);
    QString s = QString::number(value, 'f', decimals);
    // Zeros are trimmed only when a decimal point exists, so integer digits such as "1200" stay.
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    // A tiny negative value rounds to "-0" after trimming and is written as "0".
    return s == "-0" ? QStringLiteral("0") : s;
}

} // namespace tessarel
