#include "feem/FeemExport.h"

#include "base/Amount.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/MessageDialog.h"
#include "base/SafeFile.h"
#include "base/TextTools.h"
#include "base/Version.h"
#include "db/TDM.h"
#include "feem/ReceiptImport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessarel {

namespace {

const char* const kFileCreator = "Brivolan: Tessarel V" TESSAREL_VERSION;

QString TrimControls(const QString& text) {
    return TrimIf(text, [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; })
        .toString();
}

// The unit code an article without one is written with, by the unit of its category:
// detonators in pieces are C62, other pieces PCE.
QString UnitByCategory(const QString& einheit, const QString& kategorie) {
    const QString unit = einheit.trimmed().toLower();
    if (unit == QLatin1String("kg"))
        return QStringLiteral("KGM");
    if (unit == QLatin1String("m"))
        return QStringLiteral("MTR");
    if (unit == QLatin1String("stk"))
        return kategorie.startsWith(QStringLiteral("Zündmittel")) ? QStringLiteral("C62")
                                                                  : QStringLiteral("PCE");
    return QStringLiteral("KGM");
}

// Keys compare codes, names and dates ignoring case, as the lines always have.
QString Key(std::initializer_list<QString> parts) {
    QString key;
    for (const QString& p : parts)
        key += p + QChar(0x1F);
    return key.toCaseFolded();
}

struct FeedLine {
    QString psn, code, name, nem, unit, date, un, risk, length;
    QString sid;
    int count = 0;
};

// A package (or the loose units) of the file: its element, and the element whose text is
// the count of its units, written at the end.
struct FeedUnit {
    pugi::xml_node items, quantity;
    int count = 0;
};

// A text column of the current row as the statement holds it (UTF-8), without a copy.
std::string_view ColumnBytes(const Statement& s, int column) {
    sqlite3_stmt* h = s.handle();
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(h, column));
    return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(h, column)))
             : std::string_view();
}

bool IsAscii(std::string_view v) {
    for (const char c : v)
        if (static_cast<unsigned char>(c) & 0x80)
            return false;
    return true;
}

// An amount column in whole 1/10000 units, as AmountFromStored reads it, without a QVariant
// for the numbers the ledger holds.
std::optional<Amount> StoredAmount(const Statement& s, int column) {
    sqlite3_stmt* h = s.handle();
    switch (sqlite3_column_type(h, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(h, column) * kAmountScale;
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(h, column);
        if (!std::isfinite(d) || std::fabs(d) > 1e14)
            return std::nullopt;
        return Amount(std::llround(d * double(kAmountScale)));
    }
    default:
        return AmountFromStored(s.value(column));
    }
}

// A code folded as the lines and units compare codes: ASCII by bytes, anything else
// through Qt's case folding.
void FoldedInto(std::string_view code, std::string& out) {
    if (IsAscii(code)) {
        for (const char c : code)
            out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        return;
    }
    out += QString::fromUtf8(code.data(), qsizetype(code.size())).toCaseFolded().toStdString();
}

// The article of the rows, read once: the texts a line is written with, and its key part
// as bytes (the article's ID, so rows of one article compare without their texts).
struct FeedArticle {
    QString code, name, unit, un, risk, length;
    Amount nem = 0;
    std::string rawKey;
};

class FeedArticles {
public:
    explicit FeedArticles(TDM& dm)
        : read_(dm.Connection,
                "SELECT sm.HERSTELLERCODE, sm.ARTIKEL, sm.MASSEINHEIT, sm.UNNUMMER, "
                "sm.RISIKOIDENTIFIKATION, ka.KATEGORIE, ka.EINHEIT, sm.NEM, sm.MENGE FROM "
                "SPRENGMITTEL sm JOIN KATEGORIE ka ON ka.ID = sm.ID_KATEGORIE WHERE sm.ID = ?1") {}

    // Null for an ID without its article or category.
    const FeedArticle* find(qint64 id) {
        if (id == lastId_)
            return last_;
        auto it = known_.find(id);
        if (it == known_.end()) {
            std::optional<FeedArticle> a;
            read_.bind(1, id);
            if (read_.step()) {
                a.emplace();
                a->code = read_.text(0);
                a->name = read_.text(1);
                a->unit = TrimControls(read_.text(2));
                if (a->unit.isEmpty())
                    a->unit = UnitByCategory(read_.text(6), read_.text(5));
                a->un = read_.text(3);
                a->risk = read_.text(4);
                a->nem = StoredAmount(read_, 7).value_or(0);
                if (a->unit == QLatin1String("MTR"))
                    a->length = FeemAmountText(AmountFromStored(read_.value(8)).value_or(0));
                a->rawKey = std::to_string(id);
            }
            read_.reset();
            it = known_.emplace(id, std::move(a)).first;
        }
        lastId_ = id;
        last_ = it->second ? &*it->second : nullptr;
        return last_;
    }

private:
    Statement read_;
    std::unordered_map<qint64, std::optional<FeedArticle>> known_;
    qint64 lastId_ = std::numeric_limits<qint64>::min();
    const FeedArticle* last_ = nullptr;
};

// A set of byte strings sized for the rows of one file: the keys live in one buffer and the
// table holds their places, so a row costs no allocation of its own.
class SeenKeys {
public:
    explicit SeenKeys(size_t expected) {
        size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        slots_.assign(size, -1);
        keys_.reserve(expected);
        bytes_.reserve(expected * 24);
    }
    // False when the key was there already.
    bool insert(std::string_view key) {
        if ((keys_.size() + 1) * 2 > slots_.size())
            grow();
        const uint64_t h = Hash(key);
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const int64_t at = slots_[i];
            if (at < 0) {
                slots_[i] = int64_t(keys_.size());
                keys_.push_back({bytes_.size(), key.size(), h});
                bytes_.append(key);
                return true;
            }
            const Entry& e = keys_[size_t(at)];
            if (e.hash == h && std::string_view(bytes_).substr(e.offset, e.length) == key)
                return false;
        }
    }

private:
    struct Entry {
        size_t offset, length;
        uint64_t hash;
    };
    static uint64_t Hash(std::string_view key) {
        uint64_t h = 1469598103934665603ull; // FNV-1a
        for (const char c : key)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return h ^ (h >> 29);
    }
    void grow() {
        slots_.assign(slots_.size() * 2, -1);
        for (size_t k = 0; k < keys_.size(); ++k)
            for (size_t i = keys_[k].hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1))
                if (slots_[i] < 0) {
                    slots_[i] = int64_t(k);
                    break;
                }
    }

    std::vector<int64_t> slots_;
    std::vector<Entry> keys_;
    std::string bytes_;
};

std::string& AppendNumber(std::string& out, int n) {
    char digits[12];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, n);
    (void)error;
    return out.append(digits, end);
}

pugi::xml_node AppendText(pugi::xml_node parent, const char* name, const QString& value) {
    pugi::xml_node n = parent.append_child(name);
    n.text().set(value.toUtf8().constData());
    return n;
}

void SetAddress(TXMLAddressType address, const TAdressRec& rec) {
    const std::pair<const char*, QString> fields[] = {
        {"Code", rec.Code},   {"Name", rec.Name}, {"Address", rec.Strasse},
        {"Zipcode", rec.PLZ}, {"City", rec.Ort},  {"Country", rec.Land}};
    for (const auto& [name, value] : fields) {
        if (value.isEmpty())
            address.remove(name); // never an empty element a reader would take as given
        else
            address.setText(name, value);
    }
}

void AppendAddress(pugi::xml_node shipment, const char* name, const TAdressRec& rec) {
    pugi::xml_node a = shipment.append_child(name);
    const std::pair<const char*, QString> fields[] = {
        {"Code", rec.Code},   {"Name", rec.Name}, {"Address", rec.Strasse},
        {"Zipcode", rec.PLZ}, {"City", rec.Ort},  {"Country", rec.Land}};
    for (const auto& [field, value] : fields)
        if (!value.isEmpty())
            AppendText(a, field, value);
}

QString ExportRefusal(const QString& hint) {
    return QStringLiteral("XML-Export kann nicht erzeugt werden.\r\rHINWEIS:\r") + hint;
}

QString PartialText(const QString& code) {
    return ExportRefusal(QStringLiteral("%1 hat im Lagerausgang Teilmengen.").arg(code));
}

} // namespace

QString FeedTimeStamp(const QDateTime& at) {
    const int offset = at.offsetFromUtc();
    QString zone = QStringLiteral("Z");
    if (offset != 0) {
        const int minutes = std::abs(offset) / 60;
        zone = QStringLiteral("%1%2:%3")
                   .arg(QChar(offset < 0 ? u'-' : u'+'))
                   .arg(minutes / 60, 2, 10, QChar(u'0'))
                   .arg(minutes % 60, 2, 10, QChar(u'0'));
    }
    return at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + zone;
}

FeedHeader MakeFeedHeader(const TAdressRec& sender, const TAdressRec& receiver,
                          const QString& deliveryNote, const QDateTime& now) {
    FeedHeader h;
    h.date = now.toString(QStringLiteral("yyyy-MM-dd"));
    h.timeStamp = FeedTimeStamp(now);
    h.hash = QString::fromLatin1(
        QCryptographicHash::hash(h.timeStamp.toUtf8(), QCryptographicHash::Md5).toHex());
    h.deliveryNote = deliveryNote;
    h.id = QStringLiteral("%1_%2_%3_%4")
               .arg(sender.Code, h.date, deliveryNote, receiver.Name.toUpper().replace(u' ', u'_'));
    return h;
}

QString DeliveryNoteProblem(const QString& note) {
    // Every printable character is a note number's own ("LS 2026/0815"): only the proposed
    // file name is made safe.
    for (const QChar c : note)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("Die Lieferschein-Nr. darf keine Steuerzeichen enthalten.");
    return {};
}

QString ProposedFeedName(const FeedHeader& header, bool passOn) {
    if (!passOn)
        return MakeFileNameSafe(header.id, false, u'_') + QStringLiteral(".xml");
    // Replaced by a control character first, which is then dropped with the others.
    QString name = MakeFileNameSafe(header.id, false, QChar(1));
    name.remove(QChar(1));
    return name + QStringLiteral(".xml");
}

FeedParties PrepareIssueFeed(TDM& dm, const std::vector<int>& ausgangIds) {
    if (ausgangIds.empty())
        throw TessarelError(QStringLiteral("Keine Lagerausgänge markiert."));
    FeedParties p;
    // Marked rows mostly come in runs of consecutive IDs: every check and the file's rows
    // are range queries on the primary key, one per run.
    std::vector<int> sorted(ausgangIds);
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] <= sorted[j] + 1)
            ++j;
        p.runs.emplace_back(sorted[i], sorted[j]);
        i = j + 1;
    }
    Statement run(dm.Connection, "SELECT COUNT(*), MIN(ID_AUSGEBER), MAX(ID_AUSGEBER), "
                                 "MIN(ID_EMPFAENGER), MAX(ID_EMPFAENGER) FROM AUSGANG WHERE ID "
                                 "BETWEEN ?1 AND ?2");
    qint64 issuer = -1, recipient = -1;
    for (const auto& [from, to] : p.runs) {
        run.bind(1, from).bind(2, to);
        run.step();
        if (run.int64(0) != qint64(to) - from + 1) {
            // The first ID of the run that has no row.
            Statement ids(dm.Connection, "SELECT ID FROM AUSGANG WHERE ID BETWEEN ?1 AND ?2 "
                                         "ORDER BY ID");
            ids.bind(1, from).bind(2, to);
            qint64 expected = from;
            while (ids.step() && ids.int64(0) == expected)
                ++expected;
            throw TessarelError(
                QStringLiteral("Der Lagerausgang %1 wurde nicht gefunden.").arg(expected));
        }
        if (issuer < 0) {
            issuer = run.int64(1);
            recipient = run.int64(3);
        }
        if (run.int64(1) != issuer || run.int64(2) != issuer || run.int64(3) != recipient ||
            run.int64(4) != recipient)
            throw TessarelError(QStringLiteral(
                "Die markierten Datensätze sind nicht konform. Ausgeber und/oder Empfänger "
                "enthalten unterschiedliche Daten.\r\rÜberprüfen Sie die markierten Datensätze."));
        run.reset();
    }
    FillRecByID(dm, tdsLagerverwalter, int(issuer), p.sender);
    FillRecByID(dm, tdsEmpfaenger, int(recipient), p.receiver);
    return p;
}

bool CheckFeedCodes(TDM& dm, TAdressRec& sender, TAdressRec& receiver, FeedQuestions& questions) {
    for (;;) {
        const bool senderMissing = TrimControls(sender.Code).isEmpty();
        if (!senderMissing && !TrimControls(receiver.Code).isEmpty())
            return true;
        const tDatasetType kind = senderMissing ? tdsLagerverwalter : tdsEmpfaenger;
        TAdressRec& rec = senderMissing ? sender : receiver;
        const QString problem =
            QStringLiteral("Kennung des %1 nicht angegeben. Diese wird für den XML-Export "
                           "benötigt.")
                .arg(senderMissing ? QStringLiteral("Warenausgebers")
                                   : QStringLiteral("Empfängers"));
        if (!AskYesNo(QStringLiteral("Bestätigung"),
                      QStringLiteral("XML-Export\r\r") + problem +
                          QStringLiteral("\r\rDirekt bearbeiten?"),
                      0, mtWarning))
            return false;
        if (rec.ID < 0 || !questions.EditAddress(kind, rec.ID))
            return false;
        const int id = rec.ID;
        FillRecByID(dm, kind, id, rec);
        if (rec.ID < 0)
            return false;
    }
}

FeemDocument SelectedRowsToXMLFeed(TDM& dm, const FeedParties& parties, const FeedHeader& header) {
    FeemDocument doc = NewShipment();
    pugi::xml_node s = doc.Shipment().node();
    s.append_attribute("FileVersion") = "1.0";
    s.append_attribute("FileType") = "FEEM-Std";
    s.append_attribute("FileCreator") = kFileCreator;
    s.append_attribute("Hash") = header.hash.toUtf8().constData();
    AppendText(s, "MessageID", header.id);
    AppendText(s, "MessageTime", header.timeStamp);
    AppendText(s, "MessageType", QStringLiteral("Shipment"));
    AppendText(s, "DeliveryNoteNumber", header.deliveryNote);
    AppendText(s, "ExpectedDeliveryDate", header.date);
    AppendAddress(s, "Sender", parties.sender);
    AppendAddress(s, "Receiver", parties.receiver);
    // The lines are written once all rows are counted; the packages and their units go into
    // the tree as the rows come.
    pugi::xml_node summary = s.append_child("SummaryItems");
    pugi::xml_node packages = s.append_child("Units");

    std::vector<FeedLine> lines;
    std::vector<std::string> sids; // each line's SID as the attribute takes it
    QHash<QString, int> lineIndex;
    std::vector<FeedUnit> units;
    QHash<QString, int> unitIndex;
    qint64 rowCount = 0;
    for (const auto& [from, to] : parties.runs)
        rowCount += qint64(to) - from + 1;
    // Codes already in a package, folded, after the package's index: a unit issued twice
    // (or under codes differing in case) is written once.
    SeenKeys written{size_t(rowCount)};
    // The rows name their article and package by ID; a file holds a few articles and
    // packages of a hundred units, so their texts are read once each instead of joined into
    // every row.
    Statement rows(dm.Connection,
                   "SELECT we.PRODUKTCODE, we.ID_SPRENGMITTEL, we.PRODUKTIONS_DATUM, "
                   "we.ID_VERPACKUNG, wa.AUSGANG_NEM FROM AUSGANG wa JOIN LAGER we ON we.ID = "
                   "wa.ID_LAGEREINGANG WHERE wa.ID BETWEEN ?1 AND ?2 ORDER BY wa.ID ASC");
    FeedArticles articles(dm);
    Statement packageCode(dm.Connection, "SELECT VERPACKUNGSCODE FROM VERPACKUNG WHERE ID=?1");
    // Consecutive rows mostly share their line and package: their stored values are
    // compared first, and only a change is looked up ignoring case.
    std::string lastLineBytes, lineBytes, itemKey;
    int lastLine = -1, lastUnit = -1;
    qint64 lastPackageId = -1;
    for (const auto& [from, to] : parties.runs) {
        rows.bind(1, from).bind(2, to);
        while (rows.step()) {
            const FeedArticle* article = articles.find(rows.int64(1));
            if (!article)
                continue; // as a join would: a row without its article or category is no unit
            const std::string_view code = ColumnBytes(rows, 0);
            // Compared in whole 1/10000 units: a part of a unit cannot be written.
            const Amount nem = article->nem;
            if (StoredAmount(rows, 4).value_or(-1) != nem)
                throw TessarelError(PartialText(rows.text(0)));
            // A file names a unit by the five characters of its site and the UID after them;
            // a code stored shorter (some scans normalise to the site alone) has no UID, and
            // no reader takes such a file back. Five characters are at most 20 bytes.
            if (code.size() <= 20 && rows.text(0).size() <= 5)
                throw TessarelError(ExportRefusal(
                    QStringLiteral("%1 ist kein vollständiger Produktcode (5 Zeichen Standort "
                                   "und die UID) und kann nicht in eine Lieferdatei.")
                        .arg(rows.text(0))));
            // PSN and NEM belong to the key: a reader ties each unit to its line by PSN and
            // SID, and books the line's NEW for every unit.
            const bool asciiCode = IsAscii(code);
            lineBytes.assign(asciiCode ? code.substr(0, 5) : code);
            (lineBytes += '\x1f') += article->rawKey;
            (lineBytes += '\x1f') += ColumnBytes(rows, 2);
            if (lastLine < 0 || lineBytes != lastLineBytes) {
                const QString text = rows.text(0);
                const QString rawKey = Key({text.left(5), article->code, article->name,
                                            QString::number(nem), rows.text(2)});
                auto li = lineIndex.constFind(rawKey);
                if (li == lineIndex.constEnd()) {
                    lines.push_back(
                        {text.left(5), article->code, article->name, FeemAmountText(nem),
                         article->unit, rows.text(2), article->un, article->risk, article->length,
                         QStringLiteral("S%1").arg(lines.size() + 1, 5, 10, QChar(u'0')), 0});
                    sids.push_back(lines.back().sid.toStdString());
                    li = lineIndex.insert(rawKey, int(lines.size() - 1));
                }
                lastLine = *li;
                lastLineBytes.swap(lineBytes);
            }
            FeedLine& l = lines[size_t(lastLine)];
            ++l.count;

            const qint64 packageId =
                sqlite3_column_type(rows.handle(), 3) == SQLITE_NULL ? 0 : rows.int64(3);
            if (lastUnit < 0 || packageId != lastPackageId) {
                QString stored;
                packageCode.bind(1, packageId);
                if (packageCode.step())
                    stored = packageCode.text(0);
                packageCode.reset();
                const QString pack = TrimControls(stored);
                const QString unitKey = pack.toCaseFolded();
                auto ui = unitIndex.constFind(unitKey);
                if (ui == unitIndex.constEnd()) {
                    const bool loose = pack.isEmpty();
                    pugi::xml_node unit = packages.append_child("Unit");
                    unit.append_attribute("PSN") = loose ? "XX" : pack.left(5).toUtf8().constData();
                    unit.append_attribute("UID") =
                        loose ? "" : pack.mid(5, 255).toUtf8().constData();
                    FeedUnit u;
                    u.quantity = unit.append_child("ItemQuantity");
                    u.items = unit.append_child("Items");
                    ui = unitIndex.insert(unitKey, int(units.size()));
                    units.push_back(u);
                }
                lastUnit = *ui;
                lastPackageId = packageId;
            }
            FeedUnit& u = units[size_t(lastUnit)];
            itemKey.clear();
            AppendNumber(itemKey, lastUnit) += '\x1f';
            FoldedInto(code, itemKey);
            if (!written.insert(itemKey))
                continue;
            ++u.count;
            pugi::xml_node item = u.items.append_child("Item");
            if (asciiCode) {
                const std::size_t psn = std::min<std::size_t>(5, code.size());
                item.append_attribute("PSN").set_value(code.data(), psn);
                item.append_attribute("UID").set_value(code.data() + psn, code.size() - psn);
            } else {
                const QString text = rows.text(0);
                item.append_attribute("PSN") = text.left(5).toUtf8().constData();
                item.append_attribute("UID") = text.mid(5).toUtf8().constData();
            }
            const std::string& sid = sids[size_t(lastLine)];
            item.append_attribute("SID").set_value(sid.data(), sid.size());
        }
        rows.reset();
    }

    for (const FeedLine& l : lines) {
        pugi::xml_node item = summary.append_child("SummaryItem");
        item.append_attribute("PSN") = l.psn.toUtf8().constData();
        item.append_attribute("SID") = l.sid.toUtf8().constData();
        AppendText(item, "ProducerProductCode", l.code);
        AppendText(item, "ProducerProductName", l.name);
        AppendText(item, "ItemQuantity", QString::number(l.count));
        AppendText(item, "NEW", l.nem);
        if (!l.length.isEmpty())
            AppendText(item, "Length", l.length);
        AppendText(item, "UnitOfMeasure", l.unit);
        AppendText(item, "ProductionDate", l.date);
        AppendText(item, "UNNumber", l.un);
        AppendText(item, "RiskIdentification", l.risk);
    }
    for (const FeedUnit& u : units)
        u.quantity.text().set(u.count);
    return doc;
}

void PassOnShipment(FeemDocument& document, const TAdressRec& sender, const TAdressRec& receiver,
                    const FeedHeader& header) {
    TXMLShipmentType s = document.Shipment();
    s.setText("MessageID", header.id);
    s.setText("MessageTime", header.timeStamp);
    s.setText("MessageType", QStringLiteral("Shipment"));
    s.setText("DeliveryNoteNumber", header.deliveryNote);
    s.setText("ExpectedDeliveryDate", header.date);
    s.setAttribute("Hash", header.hash);
    while (s.has("Shipper"))
        s.remove("Shipper");
    SetAddress(s.EditSender(), sender);
    SetAddress(s.EditReceiver(), receiver);
}

QString SaveFeed(FeemDocument& document, const QString& path) {
    SaveShipment(document, path);
    return CloneXMLFile(Paths().exportsDir, path);
}

} // namespace tessarel
