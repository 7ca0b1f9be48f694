/*
 * Reads an XML report template into a ReportTemplate. ParseReportTemplate checks the size and the
 * XML, requires the root <tessarel-report>, and then lets a Parser walk the page, font and band
 * elements, building each band's text, picture, line and rect items with positions converted from
 * millimetres to points. Any rule broken inside the tree throws a ParseFailure carrying the source
 * line; it is caught once at the top and turned into a TemplateProblem, so the Parser keeps no
 * error state beyond the content it counts lines in. LoadReportTemplateFile reads a file and turns
 * a problem into a TessarelError, and the ReportTemplate members find bands and items and replace
 * an item's text after loading.
 */
#include "reports/ReportTemplate.h"

#include "base/Error.h"
#include "base/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <cstring>
#include <functional>
#include <set>

namespace tessarel::report {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

// Thrown only by Parser::fail and caught only in ParseReportTemplate; a line of 0 means no
// position was known.
struct ParseFailure {
    int line;
    QString reason;
};

// Holds a reference to the raw content so that pugixml's byte offsets can be turned into line
// numbers; it must not outlive the QByteArray it was built on.
class Parser {
public:
    explicit Parser(const QByteArray& content) : content_(content) {}

    int lineOf(const pugi::xml_node& node) const {
        const ptrdiff_t offset = node.offset_debug();
        return offset < 0 ? 0 : lineAt(offset);
    }
    int lineAt(ptrdiff_t offset) const {
        offset = std::min<ptrdiff_t>(offset, content_.size());
        return 1 + int(std::count(content_.constData(), content_.constData() + offset, '\n'));
    }

    // Every check below reports through here, and the exception unwinds the whole parse, so the
    // first problem found is the only one reported.
    [[noreturn]] void fail(const pugi::xml_node& node, const QString& reason) const {
        throw ParseFailure{lineOf(node), reason};
    }

    // Every attribute of the element must be one of `allowed`.
    void checkAttributes(const pugi::xml_node& node, std::initializer_list<const char*> allowed) {
        // Names are compared exactly and case-sensitively, so "Name" is refused where only "name"
        // is allowed.
        for (const pugi::xml_attribute& a : node.attributes()) {
            bool known = false;
            for (const char* name : allowed)
                known = known || std::strcmp(a.name(), name) == 0;
            if (!known)
                fail(node, QString("unbekanntes Attribut \"%1\" an <%2>")
                               .arg(QString::fromUtf8(a.name()), QString::fromUtf8(node.name())));
        }
    }

    // The child elements; text between them is a mistake (it would never be printed).
    std::vector<pugi::xml_node> elements(const pugi::xml_node& node) const {
        std::vector<pugi::xml_node> found;
        // Comments and processing instructions are skipped, and whitespace-only text between
        // elements is accepted.
        for (const pugi::xml_node& child : node.children()) {
            if (child.type() == pugi::node_element)
                found.push_back(child);
            else if (child.type() == pugi::node_pcdata &&
                     !QString::fromUtf8(child.value()).trimmed().isEmpty())
                fail(child, "Text außerhalb eines <text>-Elements");
        }
        return found;
    }

    static QString text(const pugi::xml_attribute& a) { return QString::fromUtf8(a.value()); }

    // Accepts a comma as decimal point ("12,5" gives 12.5) and limits the value to ±10000 before
    // scaling. A missing attribute returns the fallback unscaled, which is why the millimetre
    // callers pass 0 as fallback.
    double number(const pugi::xml_node& node, const char* name, double fallback,
                  double scale = 1.0) const {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a)
            return fallback;
        bool ok = false;
        const double v = text(a).trimmed().replace(u',', u'.').toDouble(&ok);
        if (!ok || v < -10000 || v > 10000)
            fail(node, QString("ungültige Zahl in %1=\"%2\"").arg(name, text(a)));
        return v * scale;
    }

    // Case-insensitive; "true", "1" and "ja" mean true, "false", "0" and "nein" mean false, and
    // anything else, even an empty value, fails.
    bool flag(const pugi::xml_node& node, const char* name, bool fallback) const {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a)
            return fallback;
        const QString v = text(a).trimmed().toLower();
        if (v == "true" || v == "1" || v == "ja")
            return true;
        if (v == "false" || v == "0" || v == "nein")
            return false;
        fail(node, QString("ungültiger Wert in %1=\"%2\"").arg(name, text(a)));
    }

    QColor color(const pugi::xml_node& node, const char* name, QColor fallback) const {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a)
            return fallback;
        // Whatever QColor::fromString cannot parse fails; a missing attribute keeps the fallback,
        // and for fill that is an invalid QColor.
        const QColor c = QColor::fromString(text(a).trimmed());
        if (!c.isValid())
            fail(node, QString("ungültige Farbe in %1=\"%2\"").arg(name, text(a)));
        return c;
    }

    // The sides are combined as bits: "left top" sets two, "all" sets four, and "none" adds
    // nothing, so "none left" still yields the left side.
    unsigned frame(const pugi::xml_node& node) const {
        const pugi::xml_attribute a = node.attribute("frame");
        if (!a)
            return FrameNone;
        unsigned f = FrameNone;
        for (const QString& part : text(a).toLower().split(u' ', Qt::SkipEmptyParts)) {
            if (part == "all")
                f |= FrameLeft | FrameTop | FrameRight | FrameBottom;
            else if (part == "left")
                f |= FrameLeft;
            else if (part == "top")
                f |= FrameTop;
            else if (part == "right")
                f |= FrameRight;
            else if (part == "bottom")
                f |= FrameBottom;
            else if (part != "none")
                fail(node, QString("ungültiger Rahmen \"%1\"").arg(part));
        }
        return f;
    }

    // The horizontal and vertical parts are set independently, and a later word overrides an
    // earlier one on the same axis. A missing attribute has an empty value, so the result is
    // left|top.
    Qt::Alignment align(const pugi::xml_node& node) const {
        Qt::Alignment h = Qt::AlignLeft;
        Qt::Alignment v = Qt::AlignTop;
        const pugi::xml_attribute a = node.attribute("align");
        for (const QString& part : text(a).toLower().split(u' ', Qt::SkipEmptyParts)) {
            if (part == "left")
                h = Qt::AlignLeft;
            else if (part == "center")
                h = Qt::AlignHCenter;
            else if (part == "right")
                h = Qt::AlignRight;
            else if (part == "top")
                v = Qt::AlignTop;
            else if (part == "middle")
                v = Qt::AlignVCenter;
            else if (part == "bottom")
                v = Qt::AlignBottom;
            else
                fail(node, QString("ungültige Ausrichtung \"%1\"").arg(part));
        }
        return h | v;
    }

    // Parses visible-if as a bracketed field, an operator and a literal. The alternation tries
    // "<>" before "<", so "[A] <> 'x'" becomes NotEqual with the literal x. The lazy capture
    // together with \s*$ trims trailing spaces.
    Condition condition(const pugi::xml_node& node) const {
        Condition c;
        const pugi::xml_attribute a = node.attribute("visible-if");
        if (!a)
            return c;
        static const QRegularExpression re(
            QStringLiteral("^\\s*(\\[[^\\]]+\\])\\s*(=|<>|<|>)\\s*(.*?)\\s*$"));
        const QRegularExpressionMatch m = re.match(text(a));
        if (!m.hasMatch())
            fail(node, QString("ungültige Bedingung \"%1\"").arg(text(a)));
        c.value = Expression::compile(m.captured(1));
        const QString op = m.captured(2);
        c.op = op == "="    ? Condition::Equal
               : op == "<>" ? Condition::NotEqual
               : op == "<"  ? Condition::Less
                            : Condition::Greater;
        c.literal = m.captured(3);
        // The quotes are removed only when both ends are single quotes and there are at least two
        // characters, so a lone "'" stays as it is.
        if (c.literal.size() >= 2 && c.literal.startsWith(u'\'') && c.literal.endsWith(u'\''))
            c.literal = c.literal.mid(1, c.literal.size() - 2);
        return c;
    }

    // The shared attributes are read for every kind before that kind's attribute check, so a
    // malformed value (say size="x" on a line) is reported before the attribute is refused as not
    // allowed there.
    ReportItem item(const pugi::xml_node& node, const ReportTemplate& t) {
        ReportItem item;
        item.line = lineOf(node);
        item.name = text(node.attribute("name"));
        item.fontFamily = node.attribute("font") ? text(node.attribute("font")) : t.fontFamily;
        item.fontSize = number(node, "size", t.fontSize);
        // The size is checked against 2..200 whether it came from the attribute or from the
        // template's default.
        if (item.fontSize < 2 || item.fontSize > 200)
            fail(node, "Schriftgröße außerhalb von 2 bis 200");
        // min-size defaults to 6 points but never exceeds the item's size: with size 5 the minimum
        // becomes 5.
        item.minFontSize = std::min(number(node, "min-size", 6), item.fontSize);
        item.bold = flag(node, "bold", false);
        item.italic = flag(node, "italic", false);
        item.color = color(node, "color", Qt::black);
        item.fill = color(node, "fill", QColor());
        item.frame = frame(node);
        item.lineWidth = number(node, "width", 0.5);
        item.visibleIf = condition(node);
        const std::string kind = node.name();
        if (kind == "line") {
            checkAttributes(node, {"name", "x1", "y1", "x2", "y2", "width", "color", "visible-if"});
            item.kind = ItemKind::Line;
            // A line keeps its two end points, and its rect is their normalized bounding box:
            // x1=50 and x2=10 span 10..50 mm, converted to points.
            item.p1 =
                QPointF(number(node, "x1", 0, kPointsPerMm), number(node, "y1", 0, kPointsPerMm));
            item.p2 =
                QPointF(number(node, "x2", 0, kPointsPerMm), number(node, "y2", 0, kPointsPerMm));
            item.rect = QRectF(item.p1, item.p2).normalized();
            return item;
        }
        item.rect = QRectF(number(node, "x", 0, kPointsPerMm), number(node, "y", 0, kPointsPerMm),
                           number(node, "w", 0, kPointsPerMm), number(node, "h", 0, kPointsPerMm));
        // This applies to rects, pictures and text alike; a zero width or height passes.
        if (item.rect.width() < 0 || item.rect.height() < 0)
            fail(node, "negative Breite oder Höhe");
        if (kind == "rect") {
            checkAttributes(node, {"name", "x", "y", "w", "h", "width", "color", "fill", "frame",
                                   "visible-if"});
            item.kind = ItemKind::Rect;
            // Without a frame attribute a rect gets all four sides; an explicit frame="none" keeps
            // it frameless because the attribute exists.
            if (!node.attribute("frame"))
                item.frame = FrameLeft | FrameTop | FrameRight | FrameBottom;
            return item;
        }
        if (kind == "picture") {
            checkAttributes(
                node, {"name", "x", "y", "w", "h", "tag", "fit", "frame", "fill", "visible-if"});
            item.kind = ItemKind::Picture;
            // The tag goes through number() and is truncated, so tag="3,7" gives 3.
            item.pictureTag = int(number(node, "tag", 0));
            const QString fit = text(node.attribute("fit")).toLower();
            if (!fit.isEmpty() && fit != "contain" && fit != "fill")
                fail(node, QString("ungültiger Wert in fit=\"%1\"").arg(fit));
            // An empty fit or "contain" keeps the aspect ratio; only "fill" stretches.
            item.keepAspect = fit != "fill";
            return item;
        }
        // Only text elements reach this point, because band() admits just text, picture, line and
        // rect and the other three returned above.
        checkAttributes(node,
                        {"name", "x",          "y",          "w",        "h",      "font",
                         "size", "min-size",   "bold",       "italic",   "align",  "color",
                         "fill", "frame",      "width",      "overflow", "format", "date-format",
                         "map",  "visible-if", "empty-lines"});
        item.kind = ItemKind::Text;
        item.align = align(node);
        const QString overflow = text(node.attribute("overflow")).toLower();
        if (overflow == "shrink")
            item.overflow = Overflow::Shrink;
        else if (overflow == "wrap")
            item.overflow = Overflow::Wrap;
        else if (overflow.isEmpty() || overflow == "clip")
            item.overflow = Overflow::Clip;
        else
            fail(node, QString("ungültiger Wert in overflow=\"%1\"").arg(overflow));
        if (node.attribute("format") && !item.format.setNumber(text(node.attribute("format"))))
            fail(node,
                 QString("ungültiges Zahlenformat \"%1\"").arg(text(node.attribute("format"))));
        // The quantity and mass objects always follow the decimals of the options.
        static const QRegularExpression menge(QStringLiteral("^Menge[1-5]$"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression nem(QStringLiteral("^NEM[1-5]$"),
                                            QRegularExpression::CaseInsensitiveOption);
        // These name rules run after any format attribute has been applied, so they override a
        // format given on Menge1..Menge5 or NEM1..NEM5.
        if (menge.match(item.name).hasMatch())
            item.format.number = ValueFormat::Menge;
        else if (nem.match(item.name).hasMatch())
            item.format.number = ValueFormat::Nem;
        item.format.dateFormat = text(node.attribute("date-format"));
        const QString emptyLines = text(node.attribute("empty-lines")).toLower();
        // An empty value counts as keep.
        if (emptyLines != "drop" && emptyLines != "keep" && !emptyLines.isEmpty())
            fail(node, QString("ungültiger Wert in empty-lines=\"%1\"").arg(emptyLines));
        item.format.dropEmptyLines = emptyLines == "drop";
        if (node.attribute("map") && !item.format.setMap(text(node.attribute("map"))))
            fail(node, QString("ungültige Zuordnung \"%1\"").arg(text(node.attribute("map"))));
        QString content;
        // Text and CDATA children are joined in document order before compiling; a child element
        // is refused and comments are skipped.
        for (const pugi::xml_node& child : node.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                content += QString::fromUtf8(child.value());
            else if (child.type() == pugi::node_element)
                fail(child,
                     QString("unbekanntes Element <%1>").arg(QString::fromUtf8(child.name())));
        }
        item.text = Expression::compile(content);
        return item;
    }

    ReportBand band(const pugi::xml_node& node, const ReportTemplate& t) {
        // group is allowed in the attribute list for every band, but the check below accepts it
        // only on a group header.
        checkAttributes(
            node, {"kind", "name", "height", "fill", "frame", "group", "dataset", "keep-together"});
        static const std::pair<const char*, BandKind> kinds[] = {
            {"page-header", BandKind::PageHeader},
            {"title", BandKind::Title},
            {"column-header", BandKind::ColumnHeader},
            {"group-header", BandKind::GroupHeader},
            {"data", BandKind::Data},
            {"group-footer", BandKind::GroupFooter},
            {"summary", BandKind::Summary},
            {"page-footer", BandKind::PageFooter}};
        ReportBand band;
        band.line = lineOf(node);
        // A missing kind gives an empty string, which no table entry matches, so it is refused as
        // an unknown band kind.
        const std::string kind = node.attribute("kind").value();
        bool known = false;
        for (const auto& [name, k] : kinds) {
            if (kind == name) {
                band.kind = k;
                known = true;
            }
        }
        if (!known)
            fail(node, QString("unbekannte Bandart \"%1\"").arg(QString::fromStdString(kind)));
        band.name = text(node.attribute("name"));
        // The height is given in mm; a missing height falls back to 0 and fails just like an
        // explicit 0 or a negative value.
        band.height = number(node, "height", 0, kPointsPerMm);
        if (band.height <= 0)
            fail(node, "Band ohne Höhe");
        band.fill = color(node, "fill", QColor());
        band.frame = frame(node);
        // The only data source a band may name is ReportDataset (in any case); leaving the
        // attribute out is the same.
        if (node.attribute("dataset") &&
            text(node.attribute("dataset")).compare("ReportDataset", Qt::CaseInsensitive) != 0)
            fail(node,
                 QString("unbekannter Datensatz \"%1\"").arg(text(node.attribute("dataset"))));
        // A group header needs a field such as ReportDataset."LAGER", brackets optional. The name
        // is trimmed and upper-cased: [reportdataset."lager "] gives LAGER.
        if (band.kind == BandKind::GroupHeader) {
            static const QRegularExpression field(
                QStringLiteral("^\\[?ReportDataset\\.\"([^\"]+)\"\\]?$"),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = field.match(text(node.attribute("group")).trimmed());
            if (!m.hasMatch())
                fail(node, "Gruppenkopf ohne Feld in group");
            band.groupField = m.captured(1).trimmed().toUpper();
        } else if (node.attribute("group")) {
            fail(node, "group ist nur am Gruppenkopf erlaubt");
        }
        // The items keep document order within the band.
        for (const pugi::xml_node& child : elements(node)) {
            const std::string name = child.name();
            if (name != "text" && name != "picture" && name != "line" && name != "rect")
                fail(child, QString("unbekanntes Element <%1>").arg(QString::fromStdString(name)));
            // The item takes its font defaults from t as it stands now, so a <font> element
            // affects only the bands that come after it.
            band.items.push_back(item(child, t));
        }
        return band;
    }

    ReportTemplate document(const pugi::xml_node& root) {
        ReportTemplate t;
        checkAttributes(root, {"version", "title"});
        // A missing version is accepted; any version other than exactly "1" is refused.
        if (root.attribute("version") && std::strcmp(root.attribute("version").value(), "1") != 0)
            fail(root, QString("unbekannte Version \"%1\"").arg(text(root.attribute("version"))));
        t.title = text(root.attribute("title"));
        // At most one band of each kind is allowed, so a template has at most one group level and
        // one data band.
        std::set<BandKind> seen;
        for (const pugi::xml_node& child : elements(root)) {
            const std::string name = child.name();
            // page and font may appear more than once; each later one overrides the values the
            // earlier set.
            if (name == "page") {
                checkAttributes(child, {"size", "orientation", "margins"});
                page(child, t);
            } else if (name == "font") {
                checkAttributes(child, {"family", "size"});
                if (child.attribute("family"))
                    t.fontFamily = text(child.attribute("family"));
                t.fontSize = number(child, "size", t.fontSize);
                if (t.fontSize < 2 || t.fontSize > 200)
                    fail(child, "Schriftgröße außerhalb von 2 bis 200");
            } else if (name == "band") {
                ReportBand b = band(child, t);
                if (!seen.insert(b.kind).second)
                    fail(child, "Band dieser Art ist schon vorhanden");
                t.bands.push_back(std::move(b));
            } else {
                fail(child, QString("unbekanntes Element <%1>").arg(QString::fromStdString(name)));
            }
        }
        // These cross-band rules run after all the children have been read, so the order of bands
        // in the file does not matter to them.
        if ((seen.count(BandKind::GroupHeader) || seen.count(BandKind::GroupFooter)) &&
            !seen.count(BandKind::Data))
            fail(root, "Gruppenband ohne Datenband");
        if (seen.count(BandKind::GroupFooter) && !seen.count(BandKind::GroupHeader))
            fail(root, "Gruppenfuß ohne Gruppenkopf");
        return t;
    }

    // The default is A4 portrait, 210 × 297 mm; landscape swaps the sides, so A5 landscape is 210
    // × 148 mm.
    void page(const pugi::xml_node& node, ReportTemplate& t) {
        const QString size = text(node.attribute("size")).trimmed().toUpper();
        QSizeF mm(210, 297);
        if (size == "A5")
            mm = QSizeF(148, 210);
        else if (size == "A3")
            mm = QSizeF(297, 420);
        else if (!size.isEmpty() && size != "A4")
            fail(node, QString("unbekanntes Papierformat \"%1\"").arg(size));
        const QString orientation = text(node.attribute("orientation")).trimmed().toLower();
        if (orientation == "landscape")
            mm.transpose();
        else if (!orientation.isEmpty() && orientation != "portrait")
            fail(node, QString("ungültige Ausrichtung \"%1\"").arg(orientation));
        t.pageSize = mm * kPointsPerMm;
        // Four numbers in mm: left, top, right, bottom. Each pair of opposite margins must leave
        // more than 20 mm: on A4 portrait left+right must stay below 190 and top+bottom below 277.
        // Unlike number(), a comma is not accepted here.
        if (node.attribute("margins")) {
            const QStringList parts =
                text(node.attribute("margins")).split(u' ', Qt::SkipEmptyParts);
            double m[4] = {};
            bool ok = parts.size() == 4;
            for (int i = 0; ok && i < 4; ++i)
                m[i] = parts[i].toDouble(&ok);
            if (!ok || m[0] < 0 || m[1] < 0 || m[2] < 0 || m[3] < 0 ||
                m[0] + m[2] >= mm.width() - 20 || m[1] + m[3] >= mm.height() - 20)
                fail(node, "ungültige Ränder (links oben rechts unten in mm)");
            t.margins = QMarginsF(m[0], m[1], m[2], m[3]) * kPointsPerMm;
        }
    }

private:
    // A reference only; ParseReportTemplate keeps the content alive for the whole parse.
    const QByteArray& content_;
};

} // namespace

// Returns the first band of that kind; after parsing there is at most one.
const ReportBand* ReportTemplate::band(BandKind kind) const {
    for (const ReportBand& b : bands) {
        if (b.kind == kind)
            return &b;
    }
    return nullptr;
}

// Compares names case-insensitively and returns the first match, band by band in file order; an
// empty name matches the first unnamed item.
ReportItem* ReportTemplate::findItem(const QString& name) {
    for (ReportBand& b : bands) {
        for (ReportItem& i : b.items) {
            if (i.name.compare(name, Qt::CaseInsensitive) == 0)
                return &i;
        }
    }
    return nullptr;
}

// Reuses the non-const search, which only reads.
const ReportItem* ReportTemplate::findItem(const QString& name) const {
    return const_cast<ReportTemplate*>(this)->findItem(name);
}

// Fails for a missing item and for any item that is not text. The new text is compiled like text
// content read from a template and replaces the old expression.
bool ReportTemplate::setItemText(const QString& name, const QString& text) {
    ReportItem* item = findItem(name);
    if (!item || item->kind != ItemKind::Text)
        return false;
    item->text = Expression::compile(text);
    return true;
}

// problem is reset first; every failure returns a default ReportTemplate with problem set, so
// callers must check problem.kind rather than the result.
ReportTemplate ParseReportTemplate(const QByteArray& content, TemplateProblem& problem) {
    problem = {};
    // The size is checked before any parsing, so an oversized buffer is never handed to pugixml.
    if (content.size() > kMaxTemplateBytes) {
        problem = {TemplateProblem::Broken, 0, "Die Datei ist größer als 2 MB"};
        return {};
    }
    pugi::xml_document doc;
    // parse_cdata keeps CDATA sections as nodes, which item() adds to the text; the encoding is
    // forced to UTF-8.
    const pugi::xml_parse_result result =
        doc.load_buffer(content.constData(), size_t(content.size()),
                        pugi::parse_default | pugi::parse_cdata, pugi::encoding_utf8);
    Parser parser(content);
    if (!result) {
        // result.offset is the byte position of the XML error, turned into a line the same way as
        // node offsets.
        problem = {TemplateProblem::Broken, parser.lineAt(result.offset),
                   QString("kein gültiges XML (%1)").arg(QString::fromUtf8(result.description()))};
        return {};
    }
    const pugi::xml_node root = doc.document_element();
    // Well-formed XML with another root element is reported as Foreign, not Broken.
    if (std::strcmp(root.name(), "tessarel-report") != 0) {
        problem = {TemplateProblem::Foreign, parser.lineOf(root),
                   QString("fremdes Format <%1>").arg(QString::fromUtf8(root.name()))};
        return {};
    }
    // Only ParseFailure is caught here; any other exception passes through to the caller.
    try {
        return parser.document(root);
    } catch (const ParseFailure& f) {
        problem = {TemplateProblem::Broken, f.line, f.reason};
        return {};
    }
}

QString TemplateProblemText(const QString& fileName, const TemplateProblem& problem) {
    const QString where = problem.line > 0
                              ? QString("Zeile %1: %2").arg(problem.line).arg(problem.reason)
                              : problem.reason;
    return QString("Berichtsvorlage %1 ist fehlerhaft (%2).").arg(fileName, where);
}

// A read error names the full path, while template problems name only the file name.
ReportTemplate LoadReportTemplateFile(const QString& path) {
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly))
        throw TessarelError(QString("Berichtsvorlage %1 kann nicht gelesen werden: %2")
                                .arg(path, FileErrorReason(errno)));
    // The size is checked on the open file before readAll, so an oversized file is never read into
    // memory; ParseReportTemplate repeats the check for callers that pass a buffer directly.
    if (file.size() > kMaxTemplateBytes)
        throw TessarelError(TemplateProblemText(
            name, {TemplateProblem::Broken, 0, "Die Datei ist größer als 2 MB"}));
    TemplateProblem problem;
    ReportTemplate t = ParseReportTemplate(file.readAll(), problem);
    if (problem.kind != TemplateProblem::None)
        throw TessarelError(TemplateProblemText(name, problem));
    return t;
}

} // namespace tessarel::report
