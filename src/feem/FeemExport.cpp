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
#include <QSet>

#include <algorithm>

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

struct FeedUnit {
    QString psn, uid;
    bool loose = false;
    std::vector<std::pair<QString, QString>> items; // code, SID
    QSet<QString> itemKeys;
};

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
    const TAdressRec& sender = parties.sender;
    const TAdressRec& receiver = parties.receiver;
    std::vector<FeedLine> lines;
    QHash<QString, int> lineIndex;
    std::vector<FeedUnit> units;
    QHash<QString, int> unitIndex;
    Statement rows(dm.Connection,
                   "SELECT we.PRODUKTCODE, sm.HERSTELLERCODE, sm.ARTIKEL, sm.MASSEINHEIT, "
                   "we.PRODUKTIONS_DATUM, sm.UNNUMMER, sm.RISIKOIDENTIFIKATION, "
                   "vp.VERPACKUNGSCODE, ka.KATEGORIE, ka.EINHEIT, sm.NEM, wa.AUSGANG_NEM, "
                   "sm.MENGE FROM AUSGANG wa "
                   "JOIN LAGER we ON we.ID = wa.ID_LAGEREINGANG "
                   "JOIN SPRENGMITTEL sm ON sm.ID = we.ID_SPRENGMITTEL JOIN KATEGORIE ka ON "
                   "ka.ID = sm.ID_KATEGORIE LEFT JOIN VERPACKUNG vp ON vp.ID = we.ID_VERPACKUNG "
                   "WHERE wa.ID BETWEEN ?1 AND ?2 ORDER BY wa.ID ASC");
    QString lastLineKey, lastPack;
    int lastLine = -1, lastUnit = -1;
    for (const auto& [from, to] : parties.runs) {
        rows.bind(1, from).bind(2, to);
        while (rows.step()) {
            const QString code = rows.text(0);
            // Compared in whole 1/10000 units: a part of a unit cannot be written.
            const Amount nem = AmountFromStored(rows.value(10)).value_or(0);
            if (AmountFromStored(rows.value(11)).value_or(-1) != nem)
                throw TessarelError(PartialText(code));
            // A file names a unit by the five characters of its site and the UID after them;
            // a code stored shorter (some scans normalise to the site alone) has no UID, and
            // no reader takes such a file back.
            if (code.size() <= 5)
                throw TessarelError(ExportRefusal(
                    QStringLiteral("%1 ist kein vollständiger Produktcode (5 Zeichen Standort "
                                   "und die UID) und kann nicht in eine Lieferdatei.")
                        .arg(code)));
            // PSN and NEM belong to the key: a reader ties each unit to its line by PSN and
            // SID, and books the line's NEW for every unit.
            const QString rawKey =
                Key({code.left(5), rows.text(1), rows.text(2), QString::number(nem), rows.text(4)});
            if (rawKey != lastLineKey) { // issues of one line mostly follow each other
                auto li = lineIndex.constFind(rawKey);
                if (li == lineIndex.constEnd()) {
                    QString unit = TrimControls(rows.text(3));
                    if (unit.isEmpty())
                        unit = UnitByCategory(rows.text(9), rows.text(8));
                    const QString length =
                        unit == QLatin1String("MTR")
                            ? FeemAmountText(AmountFromStored(rows.value(12)).value_or(0))
                            : QString();
                    lines.push_back(
                        {code.left(5), rows.text(1), rows.text(2), FeemAmountText(nem), unit,
                         rows.text(4), rows.text(5), rows.text(6), length,
                         QStringLiteral("S%1").arg(lines.size() + 1, 5, 10, QChar(u'0')), 0});
                    li = lineIndex.insert(rawKey, int(lines.size() - 1));
                }
                lastLine = *li;
                lastLineKey = rawKey;
            }
            FeedLine& l = lines[size_t(lastLine)];
            ++l.count;

            const QString pack = TrimControls(rows.text(7));
            if (lastUnit < 0 || pack != lastPack) {
                const QString unitKey = pack.toCaseFolded();
                auto ui = unitIndex.constFind(unitKey);
                if (ui == unitIndex.constEnd()) {
                    FeedUnit u;
                    u.loose = pack.isEmpty();
                    u.psn = u.loose ? QStringLiteral("XX") : pack.left(5);
                    u.uid = u.loose ? QString() : pack.mid(5, 255);
                    ui = unitIndex.insert(unitKey, int(units.size()));
                    units.push_back(std::move(u));
                }
                lastUnit = *ui;
                lastPack = pack;
            }
            FeedUnit& u = units[size_t(lastUnit)];
            const QString itemKey = code.toCaseFolded();
            if (!u.itemKeys.contains(itemKey)) {
                u.itemKeys.insert(itemKey);
                u.items.emplace_back(code, l.sid);
            }
        }
        rows.reset();
    }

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
    AppendAddress(s, "Sender", sender);
    AppendAddress(s, "Receiver", receiver);
    pugi::xml_node summary = s.append_child("SummaryItems");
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
    pugi::xml_node packages = s.append_child("Units");
    for (const FeedUnit& u : units) {
        pugi::xml_node unit = packages.append_child("Unit");
        unit.append_attribute("PSN") = u.psn.toUtf8().constData();
        unit.append_attribute("UID") = u.uid.toUtf8().constData();
        AppendText(unit, "ItemQuantity", QString::number(u.items.size()));
        pugi::xml_node items = unit.append_child("Items");
        for (const auto& [code, sid] : u.items) {
            pugi::xml_node item = items.append_child("Item");
            item.append_attribute("PSN") = code.left(5).toUtf8().constData();
            item.append_attribute("UID") = code.mid(5).toUtf8().constData();
            item.append_attribute("SID") = sid.toUtf8().constData();
        }
    }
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
