/*
 * Reads a FEEM shipment file into a TSummaryDataList and then ties it to the ledger. ReadXMLFile
 * calls ReadDelivery, which loads the document and lets the policy decline an unrecognised format
 * before anything else happens. ReadDeliveryContent then reads the header and addresses, reads the
 * summary lines into Lines (keyed by PSN and SID), and reads the packages and units through a
 * Collector that rejects duplicate codes and links each unit to its line. ResolveDelivery then
 * matches the parties and looks up each line's article, asking the policy to pick or create rows
 * where needed. FeemDeclined means the file was declined and ends the read silently, while any
 * other std::exception is shown in a message box.
 */
#include "feem/FeemReader.h"

#include "base/Amount.h"
#include "base/CountryList.h"
#include "base/MessageDialog.h"
#include "db/TDM.h"

#include <QSet>

#include <cstring>
#include <map>
#include <tuple>

namespace tessarel {

namespace {

// The limit applies to the combined PSN+UID code that CodeProblem checks.
constexpr int kMaxCodeLength = 80; // LAGER.PRODUKTCODE, VERPACKUNG.VERPACKUNGSCODE
// Upper bound for ItemQuantity, checked before the value is narrowed to int.
constexpr qint64 kMaxQuantity = 10000000;

QString Attr(pugi::xml_node node, const char* name) {
    return QString::fromUtf8(node.attribute(name).value());
}

QString Text(pugi::xml_node node, const char* name) {
    return ElementText(node.child(name));
}

// Blanks and control characters around a text, as the party and variant rules trim.
QString TrimControls(const QString& text) {
    // Every character up to U+0020 counts as trimmable, and characters inside the text are kept,
    // so " A\tB\n" becomes "A\tB".
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= 0x20)
        ++from;
    while (to > from && text[to - 1].unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

QString LineKey(const QString& psn, const QString& sid) {
    // Both parts are upper-cased so the key is case-insensitive, and U+001F separates them so that
    // ("ABCDE","1") and ("ABCDE1","") give different keys.
    return psn.toUpper() + QChar(0x1F) + sid.toUpper();
}

// a / q in whole 1/10000 units, rounded half away from zero, exactly (a >= 0, q > 0).
Amount Divide(Amount a, qint64 q) {
    // Integer arithmetic: a=25, q=10 gives (50+10)/20 = 3, so the half rounds up; a=24 gives 58/20
    // = 2.
    return (2 * a + q) / (2 * q);
}

// A number of a line that must be one (NEW always, Length when given): refused naming the
// line and its code rather than read as 0 or as a thousandth of what was meant.
FeemAmount LineNumber(pugi::xml_node s, const char* element, const TSummaryDataItem& line,
                      bool required) {
    const QString text = Text(s, element);
    const FeemAmount a = ParseFeemAmount(text);
    // A non-number is refused when the element is required, or when it is optional but not blank,
    // so a missing Length passes while a Length of "abc" fails.
    if (!a.number && (required || !text.trimmed().isEmpty()))
        throw TessarelError(
            QStringLiteral("Keine gültige Zahl\r\rArtikelzeile PSN \"%1\" SID \"%2\" "
                           "(Produktcode \"%3\"): %4 \"%5\" ist keine Zahl.")
                .arg(line.PSN, line.SID, line.ProductCode, QString::fromUtf8(element), text));
    // A negative or oversized value counts as a format error, not as a bad number.
    if (a.negative || a.tooLarge)
        throw FeemFormatError(QStringLiteral("%1 \"%2\" der Zeile SID \"%3\" ist ungültig.")
                                  .arg(QString::fromUtf8(element), text, line.SID));
    return a;
}

// The checks run in a fixed order and only the first problem found is reported; an empty string
// means the code is acceptable.
QString CodeProblem(const QString& psn, const QString& uid) {
    const QString code = psn + uid;
    if (uid.isEmpty())
        return QStringLiteral("Produktcode \"%1\" ist ungültig: die UID ist leer.").arg(code);
    if (psn.size() != 5)
        return QStringLiteral("Produktcode \"%1\" ist ungültig: die PSN hat nicht 5 Zeichen.")
            .arg(code);
    if (code.size() > kMaxCodeLength)
        return QStringLiteral("Produktcode \"%1\" ist ungültig: länger als %2 Zeichen.")
            .arg(code)
            .arg(kMaxCodeLength);
    // Rejects ASCII controls, space and DEL, and beyond ASCII any whitespace or control character.
    for (QChar c : code)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F ||
            (c.unicode() > 0x7F && (c.isSpace() || c.category() == QChar::Other_Control)))
            return QStringLiteral(
                       "Produktcode \"%1\" ist ungültig: er enthält Leer- oder Steuerzeichen.")
                .arg(code);
    return {};
}

[[noreturn]] void Duplicate(const QString& code) {
    throw TessarelError(
        QStringLiteral("Produktcode %1 ist in der Datei mehrfach enthalten.").arg(code));
}

FeemAddress ReadAddress(pugi::xml_node node) {
    FeemAddress a;
    // For a missing element, present is false and every text is read from the empty node.
    a.present = !node.empty();
    a.Code = Text(node, "Code");
    a.Name = Text(node, "Name");
    a.Address = Text(node, "Address");
    a.Zipcode = Text(node, "Zipcode");
    a.City = Text(node, "City");
    a.Country = Text(node, "Country");
    return a;
}

// Only looks for a second element of that name, so an absent or single child passes.
void NoRepeat(pugi::xml_node node, const char* name) {
    pugi::xml_node first = node.child(name);
    if (first && first.next_sibling(name))
        throw FeemFormatError(QStringLiteral("Das Element %1 steht mehrfach in %2.")
                                  .arg(QString::fromUtf8(name), QString::fromUtf8(node.name())));
}

// State shared by ReadUnits and the loose items. codes holds package and unit codes in a single
// set, so a package whose code equals a unit's code is also reported as a duplicate.
struct Collector {
    TSummaryDataList& list;
    QSet<QString> codes;
    QString lastPsn, lastSid;
    int lastLine = -1;
    // The texts of the previous unit, shared by the next one while they repeat, so that
    // 200,000 units do not hold 400,000 copies of a few PSN and SID texts.
    std::string rawPsn, rawSid;
    QString psn, sid;

    // The raw bytes are compared first, and only a change triggers a new conversion and trim;
    // otherwise the previous QString is returned and shares its data.
    static QString Shared(const char* raw, std::string& lastRaw, QString& last) {
        if (lastRaw != raw) {
            lastRaw = raw;
            last = QString::fromUtf8(raw).trimmed();
        }
        return last;
    }

    // A unit of the file: its line is resolved and its code checked now.
    TUnitDataItem unit(pugi::xml_node item) {
        TUnitDataItem u;
        u.PSN = Shared(item.attribute("PSN").value(), rawPsn, psn);
        // Unlike PSN and SID, the UID is not trimmed.
        u.UID = Attr(item, "UID");
        u.SID = Shared(item.attribute("SID").value(), rawSid, sid);
        if (const QString problem = CodeProblem(u.PSN, u.UID); !problem.isEmpty())
            throw TessarelError(problem);
        const QString code = u.Code();
        if (codes.contains(code))
            Duplicate(code);
        codes.insert(code);
        // Units of one line come in runs: the hash look-up only when the line changes.
        if (u.PSN != lastPsn || u.SID != lastSid) {
            lastPsn = u.PSN;
            lastSid = u.SID;
            lastLine = list.IndexOf(u.PSN, u.SID);
        }
        const int line = lastLine;
        // A unit whose line is missing fails the whole file, and that includes lines ReadLines
        // skipped.
        if (line < 0)
            throw TessarelError(
                QStringLiteral("Produktcode %1: keine Artikelzeile PSN \"%2\" SID \"%3\" in der "
                               "Datei.")
                    .arg(code, u.PSN, u.SID));
        u.Line = line;
        // ItemsRead is compared with the line's Quantity at the end of ReadDeliveryContent.
        ++list.Lines[size_t(line)].ItemsRead;
        return u;
    }

    void package(TUnitDataItem& entry) {
        // A loose package has no UID, so it is neither checked nor registered as a code.
        if (entry.IsLoose)
            return;
        if (const QString problem = CodeProblem(entry.PSN, entry.UID); !problem.isEmpty())
            throw TessarelError(problem);
        const QString code = entry.Code();
        if (codes.contains(code))
            Duplicate(code);
        codes.insert(code);
    }
};

bool HasChild(pugi::xml_node node, const char* list, const char* item) {
    return !node.child(list).child(item).empty();
}

// Packages at any depth become entries of UnitsData in pre-order. A package that holds
// only packages is no entry; its nested result stands for it. A later list result replaces
// an earlier one, so a nest of only "LOCAL" packages after a real package fails the file.
bool ReadUnits(pugi::xml_node units, Collector& collector) {
    // An explicit stack instead of recursion. next is the list's cursor, result says whether this
    // list produced an entry, propagate says whether that result is handed to the parent frame,
    // and depth is the nesting level.
    struct Frame {
        pugi::xml_node next;
        bool result;
        bool propagate;
        int depth;
    };
    // The top-level Units list starts at depth 1 and is not propagated; its result becomes the
    // return value.
    std::vector<Frame> stack{{units.child("Unit"), false, false, 1}};
    bool top = false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        // When a list is exhausted its frame is popped. The result of a package-only list
        // overwrites its parent's result; the outermost result becomes top.
        if (!f.next) {
            const bool r = f.result, propagate = f.propagate;
            stack.pop_back();
            if (stack.empty())
                top = r;
            else if (propagate)
                stack.back().result = r;
            continue;
        }
        const pugi::xml_node u = f.next;
        // The frame is advanced before any push_back, because pushing can reallocate the vector
        // and leave f dangling.
        f.next = u.next_sibling("Unit");
        const int depth = f.depth;
        NoRepeat(u, "Items");
        NoRepeat(u, "Units");
        const bool hasItems = HasChild(u, "Items", "Item");
        const bool hasNested = HasChild(u, "Units", "Unit");
        // The depth limit is enforced only when a package at the limit would open a deeper level.
        if (depth >= kMaxUnitNesting && hasNested)
            throw FeemFormatError(QStringLiteral("Die Verpackungen sind zu tief geschachtelt."));
        // A package-only package becomes no entry and pushes its children with propagate set.
        if (hasNested && !hasItems) {
            stack.push_back({u.child("Units").child("Unit"), false, true, depth + 1});
            continue;
        }
        const QString psn = Attr(u, "PSN").trimmed();
        // A package counts as real if at least one of its items is not LOCAL.
        bool real = false;
        for (pugi::xml_node i = u.child("Items").child("Item"); i && !real;
             i = i.next_sibling("Item"))
            real = Attr(i, "PSN").trimmed() != u"LOCAL";
        // A LOCAL package, or one with only LOCAL items or no items at all, is skipped together
        // with any packages nested in it.
        if (psn == u"LOCAL" || !real)
            continue;
        TUnitDataItem entry;
        entry.PSN = psn;
        entry.UID = Attr(u, "UID");
        entry.SID = Attr(u, "SID").trimmed();
        // Our own files carry the loose units in a package "XX" without UID.
        entry.IsLoose = entry.PSN == u"XX" && entry.UID.isEmpty();
        // The package's own code is checked before its units, so a clash with one of its units is
        // reported on the unit.
        collector.package(entry);
        for (pugi::xml_node i = u.child("Items").child("Item"); i; i = i.next_sibling("Item"))
            if (Attr(i, "PSN").trimmed() != u"LOCAL")
                entry.UnitItems.push_back(collector.unit(i));
        collector.list.UnitsData.push_back(std::move(entry));
        // Marks the current list as having produced an entry.
        f.result = true;
        // Packages nested under a real package are read without propagate, so their outcome cannot
        // change this list's result.
        if (hasNested)
            stack.push_back({u.child("Units").child("Unit"), false, false, depth + 1});
    }
    return top;
}

void ReadLines(pugi::xml_node shipment, TSummaryDataList& list, QHash<QString, int>& index) {
    NoRepeat(shipment, "SummaryItems");
    for (pugi::xml_node s = shipment.child("SummaryItems").child("SummaryItem"); s;
         s = s.next_sibling("SummaryItem")) {
        TSummaryDataItem line;
        line.PSN = Attr(s, "PSN").trimmed();
        line.SID = Attr(s, "SID").trimmed();
        // LOCAL lines go to Skipped and into no index; units that refer to them later fail in
        // Collector::unit.
        if (line.PSN == u"LOCAL") {
            list.Skipped.push_back({line.PSN, line.SID, QStringLiteral("LOCAL")});
            continue;
        }
        line.ProductCode = Text(s, "ProducerProductCode").trimmed();
        QString name = Text(s, "ProducerProductName");
        // Manufacturers put the packing after a ";"; files of this program carry the
        // article's name whole, and only that name finds the article again.
        if (const qsizetype semi = name.indexOf(u';'); semi >= 0 && !list.OwnFormat)
            name.truncate(semi);
        line.ProductName = name.trimmed();
        line.UnitOfMeasure = Text(s, "UnitOfMeasure").trimmed();
        // A line without UnitOfMeasure is treated as KGM.
        if (line.UnitOfMeasure.isEmpty())
            line.UnitOfMeasure = QStringLiteral("KGM");
        qint64 qty = 1;
        // A missing or unreadable ItemQuantity falls back to 1.
        if (!TXMLElement(s).integer("ItemQuantity", qty))
            qty = 1;
        if (qty < 0 || qty > kMaxQuantity)
            throw FeemFormatError(
                QStringLiteral("ItemQuantity %1 der Zeile SID \"%2\" ist ungültig.")
                    .arg(qty)
                    .arg(line.SID));
        // The narrowing is exact because qty was bounded above.
        line.Quantity = int(qty);
        // A line missing both its code and its name is reported as NOCODE.
        if (line.ProductCode.isEmpty() || line.ProductName.isEmpty()) {
            list.Skipped.push_back(
                {line.PSN, line.SID,
                 line.ProductCode.isEmpty() ? QStringLiteral("NOCODE") : QStringLiteral("NONAME")});
            continue;
        }
        line.ProductionDate = Text(s, "ProductionDate");
        line.UNNumber = Text(s, "UNNumber");
        line.RiskIdentifikation = Text(s, "RiskIdentification");
        // Only lines kept past this point have their Length and NEW validated.
        if (line.SID.isEmpty()) {
            list.Skipped.push_back({line.PSN, line.SID, QStringLiteral("NOSID")});
            continue;
        }
        // The ledger holds NEM and lengths to 1/10000, and so do the files this program
        // writes: they are read to 1/10000 too.
        line.Length = LineNumber(s, "Length", line, false).value;
        const FeemAmount nw = LineNumber(s, "NEW", line, true);
        // In total-NEW variants NEW is the line's total and the unit NEM is derived from it: NEW
        // 25000 with qty 4 gives (50000+4)/8 = 6250. In the other variants, Total is qty times
        // NEW, which is 0 when qty is 0.
        if (list.TotalNew) {
            if (qty == 0)
                throw FeemFormatError(
                    QStringLiteral("ItemQuantity 0 der Zeile SID \"%1\": NEW ist die Summe der "
                                   "Zeile und kann nicht geteilt werden.")
                        .arg(line.SID));
            line.Total = nw.value;
            line.FileNEM = Divide(nw.value, qty);
        } else {
            line.FileNEM = nw.value;
            line.Total = qty * nw.value;
        }
        // More than one unit means a package, anything else (including 0) a piece.
        line.VPE = qty > 1 ? QStringLiteral("Verp") : QStringLiteral("Stk");
        const QString key = LineKey(line.PSN, line.SID);
        // Because LineKey upper-cases both parts, lines differing only in case are duplicates too.
        if (index.contains(key))
            throw TessarelError(QStringLiteral("Artikelzeile PSN \"%1\" SID \"%2\" ist in der "
                                               "Datei mehrfach enthalten.")
                                    .arg(line.PSN, line.SID));
        // The stored index is the position the line is about to take in Lines.
        index.insert(key, int(list.Lines.size()));
        list.Lines.push_back(std::move(line));
    }
}

} // namespace

// ---- list ------------------------------------------------------------------------------

void TSummaryDataList::clear() {
    *this = TSummaryDataList();
}

// Returns -1 for an unknown PSN/SID pair.
int TSummaryDataList::IndexOf(const QString& PSN, const QString& SID) const {
    return lineIndex_.value(LineKey(PSN, SID), -1);
}

// The pointer points into Lines and is valid only while Lines is not changed.
const TSummaryDataItem* TSummaryDataList::GetItem(const QString& PSN, const QString& SID) const {
    const int i = IndexOf(PSN, SID);
    return i < 0 ? nullptr : &Lines[size_t(i)];
}

bool TSummaryDataList::FindCode(const QString& aCode, const TUnitDataItem*& aPackageItem,
                                const TUnitDataItem*& aUnitItem,
                                const TSummaryDataItem*& aSummaryItem) const {
    aPackageItem = nullptr;
    aUnitItem = nullptr;
    aSummaryItem = nullptr;
    // Lengths are compared first, then the PSN prefix and the UID rest, both case-insensitively,
    // so "abcde123" matches PSN "ABCDE" with UID "123".
    auto same = [&](const TUnitDataItem& u) {
        return aCode.size() == u.PSN.size() + u.UID.size() &&
               QStringView(aCode).left(u.PSN.size()).compare(u.PSN, Qt::CaseInsensitive) == 0 &&
               QStringView(aCode).mid(u.PSN.size()).compare(u.UID, Qt::CaseInsensitive) == 0;
    };
    for (const TUnitDataItem& p : UnitsData) {
        // Packages are searched in file order, each before its own units, and loose packages match
        // only through their units. A package's line comes from its own PSN and SID and may be
        // null.
        if (!p.IsLoose && same(p)) {
            aPackageItem = &p;
            aSummaryItem = GetItem(p.PSN, p.SID);
            return true;
        }
        for (const TUnitDataItem& u : p.UnitItems)
            if (same(u)) {
                aPackageItem = &p;
                aUnitItem = &u;
                aSummaryItem = u.Line >= 0 ? &Lines[size_t(u.Line)] : nullptr;
                return true;
            }
    }
    return false;
}

QString TreeAmount(Amount amount) {
    return FormatAmount(amount, 0);
}

// Lines are listed first, then one node per package with its units as children. Menge, Einheit and
// NEM are the values ResolveDelivery filled in.
std::vector<FeemTreeNode> TSummaryDataList::TreeTexts() const {
    std::vector<FeemTreeNode> nodes;
    nodes.reserve(Lines.size() + UnitsData.size());
    for (const TSummaryDataItem& l : Lines)
        nodes.push_back(
            {QStringLiteral("SummaryItem PSN=\"%1\" SID=\"%2\"").arg(l.PSN, l.SID),
             {l.ProductCode, l.ProductName,
              QStringLiteral("Inhalt: %1 %2").arg(l.Quantity).arg(QStringLiteral("Stk")),
              QStringLiteral("Menge: %1 %2 (%3)")
                  .arg(TreeAmount(l.Menge), l.Einheit, l.UnitOfMeasure),
              QStringLiteral("NEM: %1 kg").arg(TreeAmount(l.NEM)),
              QStringLiteral("Ebene: %1").arg(l.VPE)}});
    for (const TUnitDataItem& p : UnitsData) {
        // Loose packages are always shown as "XX".
        const QString psn = p.IsLoose ? QStringLiteral("XX") : p.PSN;
        FeemTreeNode node{
            p.SID.isEmpty()
                ? QStringLiteral("Unit PSN=\"%1\" UID=\"%2\"").arg(psn, p.UID)
                : QStringLiteral("Unit PSN=\"%1\" UID=\"%2\" SID=\"%3\"").arg(psn, p.UID, p.SID),
            {}};
        node.children.reserve(qsizetype(p.UnitItems.size()));
        for (const TUnitDataItem& u : p.UnitItems)
            node.children.append(
                QStringLiteral("Item PSN=\"%1\" UID=\"%2\" SID=\"%3\"").arg(u.PSN, u.UID, u.SID));
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// Counts units across all packages; packages themselves are not counted.
int TSummaryDataList::UnitCount() const {
    int n = 0;
    for (const TUnitDataItem& p : UnitsData)
        n += int(p.UnitItems.size());
    return n;
}

// ---- content ---------------------------------------------------------------------------

FeemVariant RecogniseVariant(const QString& fileCreator, const QString& fileType) {
    // The comparison is made after trimming and upper-casing. Anything other than FEEM-STD is
    // unknown, and so is a FEEM-STD file from a creator not listed here; ONTARIS needs an exact
    // match, TTE needs both texts, and the other creators are matched by prefix.
    const QString creator = TrimControls(fileCreator).toUpper();
    const QString type = TrimControls(fileType).toUpper();
    if (type != u"FEEM-STD")
        return {};
    if (creator.startsWith(u"MAXAM:"))
        return {true, true};
    if (creator.startsWith(u"BRIVOLAN"))
        return {true, false, true};
    if (creator == u"ONTARIS.EXPLODERSTOCKBOOK" || creator.startsWith(u"EXPEDO"))
        return {true, false};
    if (creator.startsWith(u"TTE-EUROPE") && creator.contains(u"RELEASE-TTE-ENTERPRISE"))
        return {true, true};
    return {};
}

void ReadDeliveryContent(const FeemDocument& document, TSummaryDataList& list) {
    // clear() would erase Filename, so it is saved and put back.
    const QString fileName = list.Filename;
    list.clear();
    list.Filename = fileName;
    const pugi::xml_node s = document.Shipment().node();
    // A null Shipment node means the root element is something else.
    if (!s)
        throw FeemFormatError(QStringLiteral("Das Wurzelelement ist nicht Shipment."));
    list.FileVersion = Attr(s, "FileVersion");
    list.FileType = Attr(s, "FileType");
    list.FileCreator = Attr(s, "FileCreator");
    list.Hash = Attr(s, "Hash");
    list.MessageID = Text(s, "MessageID");
    list.MessageTime = Text(s, "MessageTime");
    list.MessageType = Text(s, "MessageType");
    list.ShipmentNumber = Text(s, "ShipmentNumber");
    list.DeliveryNoteNumber = Text(s, "DeliveryNoteNumber");
    list.ExpectedDeliveryDate = Text(s, "ExpectedDeliveryDate");
    const FeemVariant variant = RecogniseVariant(list.FileCreator, list.FileType);
    list.KnownFormat = variant.known;
    list.TotalNew = variant.totalNew;
    list.OwnFormat = variant.own;
    NoRepeat(s, "Sender");
    NoRepeat(s, "Receiver");
    list.Sender = ReadAddress(s.child("Sender"));
    list.Receiver = ReadAddress(s.child("Receiver"));

    // Lines must be read first, because units are resolved against the line index.
    ReadLines(s, list, list.lineIndex_);

    Collector collector{list, {}, {}, {}, -1, {}, {}, {}, {}};
    // Reserves room for 65536 codes up front, before the units are read.
    collector.codes.reserve(1 << 16);
    NoRepeat(s, "Units");
    NoRepeat(s, "Items");
    // Checked before the loose items are read, so loose items alone cannot make a file usable.
    if (!ReadUnits(s.child("Units"), collector))
        throw FeemFormatError(QStringLiteral("Die Datei enthält keine verwertbare Verpackung."));
    // Units lying in no package: one entry, marked as such, after the packages.
    if (const pugi::xml_node loose = s.child("Items").child("Item")) {
        // An "XX" package already read from the packages receives the loose items; otherwise a new
        // loose entry is appended at the end.
        auto it = std::find_if(list.UnitsData.begin(), list.UnitsData.end(),
                               [](const TUnitDataItem& p) { return p.IsLoose; });
        if (it == list.UnitsData.end()) {
            TUnitDataItem entry;
            entry.PSN = QStringLiteral("XX");
            entry.IsLoose = true;
            list.UnitsData.push_back(std::move(entry));
            it = list.UnitsData.end() - 1;
        }
        for (pugi::xml_node i = loose; i; i = i.next_sibling("Item"))
            if (Attr(i, "PSN").trimmed() != u"LOCAL")
                it->UnitItems.push_back(collector.unit(i));
    }
    // A count mismatch only adds a warning and does not stop the read.
    for (const TSummaryDataItem& l : list.Lines)
        if (l.ItemsRead != l.Quantity)
            list.QuantityWarnings.append(
                QStringLiteral("Achtung: Zeile SID %1 erwartet %2 Artikel, gefunden %3.")
                    .arg(l.SID)
                    .arg(l.Quantity)
                    .arg(l.ItemsRead));
}

// ---- database --------------------------------------------------------------------------

bool FeemReadPolicy::continueUnknownFormat() {
    // The default policy asks the user, with a warning, whether to go on.
    return AskYesNo(QStringLiteral("Warnung"),
                    QString::fromUtf8(kFeemFormatUnknownText) +
                        QStringLiteral("\r\rTrotzdem fortfahren?"),
                    0, mtWarning);
}

int FeemReadPolicy::pickParty(FeemRole, const std::vector<int>& ids) {
    // MatchParty collects IDs in ascending order, so this picks the lowest.
    return ids.front();
}

// Turns a line into editor input for a new article, choosing category and amount from
// UnitOfMeasure; an unknown unit throws.
ArticleInput PrefilledArticle(const TSummaryDataItem& line, bool ownFormat) {
    ArticleInput a;
    a.herstellercode = line.ProductCode;
    a.artikel = line.ProductName;
    a.nem = line.FileNEM;
    a.masseinheit = line.UnitOfMeasure;
    a.unnummer = line.UNNumber;
    a.risikoidentifikation = line.RiskIdentifikation;
    a.importMode = true;
    const QString& unit = line.UnitOfMeasure;
    if (unit == u"KGM") {
        a.categoryId = kCategorySprengstoffKg;
        a.menge = line.FileNEM;
    } else if (unit == u"MTR") {
        a.categoryId = kCategorySprengstoffM;
        // A meter article without Length falls back to kAmountScale.
        a.menge = line.Length == 0 ? kAmountScale : line.Length;
    } else if (unit == u"C62" || unit == u"PCE") {
        // A piece article with a Length is booked by meter instead.
        if (line.Length > 0) {
            a.categoryId = kCategorySprengstoffM;
            a.menge = line.Length;
        } else {
            // This program writes detonators as C62 and other pieces as PCE: its own files
            // come back into the category they left. Other writers use both codes for
            // pieces, so there the NEM decides.
            const bool detonator =
                !(ownFormat && unit == u"PCE") && line.FileNEM <= kDetonatorNemLimit;
            a.categoryId = detonator ? kCategoryZuendmittel : kCategorySprengstoffStk;
            a.menge = kAmountScale;
        }
    } else {
        // Any other unit code stops the read with the unknown-format text appended.
        throw TessarelError(QStringLiteral("UnitOfMeasure \"%1\" unbekannt\r\r").arg(unit) +
                            QString::fromUtf8(kFeemFormatUnknownText));
    }
    return a;
}

namespace {

tDatasetType KindOf(FeemRole role) {
    return role == FeemRole::Receiver ? tdsLagerverwalter : tdsLieferant;
}

void MatchParty(TDM& dm, TSummaryDataList& list, FeemReadPolicy& policy, FeemRole role) {
    const FeemAddress& a = role == FeemRole::Receiver ? list.Receiver : list.Sender;
    // Only name, street and postcode decide a match; city, country and code are used only when a
    // new party is created.
    const QString name = TrimControls(a.Name), street = TrimControls(a.Address),
                  zip = TrimControls(a.Zipcode);
    // Parties are few; comparing here folds umlauts too, which SQL's NOCASE does not.
    Statement rows(dm.Connection,
                   Fmt("SELECT ID, NAME, STRASSE, PLZ FROM %s ORDER BY ID",
                       {role == FeemRole::Receiver ? "LAGERVERWALTER" : "LIEFERANT"}));
    std::vector<int> ids;
    auto same = [](const QString& x, const QString& y) {
        return TrimControls(x).compare(y, Qt::CaseInsensitive) == 0;
    };
    // Every row is scanned, and all matches are kept in ascending ID order.
    while (rows.step())
        if (same(rows.text(1), name) && same(rows.text(2), street) && same(rows.text(3), zip))
            ids.push_back(int(rows.int64(0)));
    int id = 0;
    if (!ids.empty()) {
        id = policy.pickParty(role, ids);
    } else {
        AddressInput in;
        in.kind = KindOf(role);
        in.name = a.Name;
        in.strasse = a.Address;
        in.plz = a.Zipcode;
        in.ort = a.City;
        // The country is normalised through its code before the party is created.
        in.land = CodeToCountry(CountryToCode(a.Country));
        in.kennung = a.Code;
        id = policy.createParty(role, in);
        // A non-positive ID means the party was declined: selected is told 0 before FeemDeclined
        // ends the read.
        if (id <= 0) {
            policy.selected(role, 0);
            throw FeemDeclined();
        }
    }
    (role == FeemRole::Receiver ? list.ReceiverID : list.SenderID) = id;
    policy.selected(role, id);
}

struct ArticleRow {
    int id = 0;
    Amount menge = 0, nem = 0;
    QString einheit;
};

// The LEFT JOIN keeps articles without a matching category, and a stored amount that cannot be
// converted becomes 0.
bool ArticleById(TDM& dm, int id, ArticleRow& row) {
    Statement s(dm.Connection, "SELECT sm.ID, sm.MENGE, sm.NEM, ka.EINHEIT FROM SPRENGMITTEL sm "
                               "LEFT JOIN KATEGORIE ka ON ka.ID = sm.ID_KATEGORIE WHERE sm.ID=?1");
    s.bind(1, id);
    if (!s.step())
        return false;
    row = {int(s.int64(0)), AmountFromStored(s.value(1)).value_or(0),
           AmountFromStored(s.value(2)).value_or(0), s.text(3)};
    return true;
}

} // namespace

void ResolveDelivery(TDM& dm, TSummaryDataList& list, FeemReadPolicy& policy, FeemAction action) {
    // The storekeeper is matched for every action, the supplier only on receipt.
    if (policy.fromFile(FeemRole::Receiver))
        MatchParty(dm, list, policy, FeemRole::Receiver);
    if (action == FeemAction::Receipt && policy.fromFile(FeemRole::Sender))
        MatchParty(dm, list, policy, FeemRole::Sender);

    // NEM is compared as an integer in 1/10000 units rather than as a floating-point value; LIMIT
    // 1 with ORDER BY ID picks the lowest matching ID.
    Statement find(dm.Connection,
                   "SELECT ID FROM SPRENGMITTEL WHERE HERSTELLERCODE=?1 AND ARTIKEL=?2 AND "
                   "CAST(ROUND(NEM*10000) AS INTEGER)=?3 ORDER BY ID LIMIT 1");
    // The same article on two lines is looked up (and created) once.
    std::map<std::tuple<QString, QString, Amount>, ArticleRow> known;
    for (TSummaryDataItem& line : list.Lines) {
        const auto key = std::make_tuple(line.ProductCode, line.ProductName, line.FileNEM);
        ArticleRow row;
        if (auto it = known.find(key); it != known.end()) {
            row = it->second;
        } else {
            // reset() lets the prepared statement be stepped again with new bindings.
            find.reset();
            find.bind(1, line.ProductCode).bind(2, line.ProductName).bind(3, line.FileNEM);
            int id = find.step() ? int(find.int64(0)) : 0;
            if (id == 0) {
                // An issue never creates articles: an unknown one is an error.
                if (action == FeemAction::Issue)
                    throw TessarelError(
                        QStringLiteral("Sprengmittel unbekannt\r\rSprengmittel mit Produktcode "
                                       "\"%1\" im Datenbestand nicht gefunden.")
                            .arg(line.ProductCode));
                ArticleInput prefill = PrefilledArticle(line, list.OwnFormat);
                prefill.einheit = CategoryUnit(dm, prefill.categoryId);
                id = policy.createArticle(prefill);
                if (id <= 0)
                    throw FeemDeclined();
            }
            // Even a row created a moment ago is read back, so the line carries the values as they
            // were stored.
            if (!ArticleById(dm, id, row))
                throw TessarelError(
                    QStringLiteral("Das Sprengmittel %1 wurde nicht gefunden.").arg(id));
            known[key] = row;
        }
        line.ProductID = row.id;
        line.Menge = row.menge;
        line.Einheit = row.einheit;
        line.UnitNEM = row.nem;
        // The line shows the total of the total-NEW variants; each unit is booked with its own.
        line.NEM = line.Quantity > 1 && list.TotalNew ? line.Total : row.nem;
    }
}

void ReadDelivery(TDM& dm, const QString& fileName, FeemReadPolicy& policy, FeemAction action,
                  TSummaryDataList& list) {
    list.clear();
    list.Filename = fileName;
    const FeemDocument document = LoadShipment(fileName);
    // Before anything is created for it: a file the user declines leaves nothing behind.
    const TXMLShipmentType shipment = document.Shipment();
    // If the policy refuses an unrecognised format, FeemDeclined is thrown before any content is
    // read.
    if (!RecogniseVariant(shipment.attribute("FileCreator"), shipment.attribute("FileType"))
             .known &&
        !policy.continueUnknownFormat())
        throw FeemDeclined();
    ReadDeliveryContent(document, list);
    // Parties and articles may be created only in this step, after the whole file has been read.
    ResolveDelivery(dm, list, policy, action);
}

bool ReadXMLFile(TDM& dm, const QString& fileName, FeemReadPolicy& policy, FeemAction action,
                 TSummaryDataList& list) {
    // Returns true only when everything succeeded. Exceptions that do not derive from
    // std::exception are not caught here.
    try {
        ReadDelivery(dm, fileName, policy, action, list);
        return true;
    } catch (const FeemDeclined&) {
        return false;
    } catch (const std::exception& e) {
        ShowMessageBox(QStringLiteral("Fehler"), FeemErrorText(e), 0, mtError);
        return false;
    }
}

} // namespace tessarel
