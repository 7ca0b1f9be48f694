#include "feem/FeemExport.h"

#include "app/AppPaths.h"
#include "app/Error.h"
#include "app/MessageDialog.h"
#include "app/SafeFile.h"
#include "app/TextTools.h"
#include "db/TDM.h"
#include "feem/ReceiptImport.h"
#include "masterdata/Amount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace tessarel {

namespace {

const char* const kFileCreator = "Brivolan: Tessarel V4.26.534";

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
        key += p.toCaseFolded() + QChar(0x1F);
    return key;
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

QString PartialText(const QString& code) {
    return QStringLiteral("XML-Export kann nicht erzeugt werden.\r\rHINWEIS:\r%1 hat im "
                          "Lagerausgang Teilmengen.")
        .arg(code);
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
    for (const QChar c : note)
        if (c == u'/' || c == u':' || c == u'\\' || c.unicode() < 32)
            return QStringLiteral("Die Lieferschein-Nr. darf die Zeichen / : \\ und "
                                  "Steuerzeichen nicht enthalten.");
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
    // The marked IDs go into a temporary table: the checks and the file's rows are then set
    // queries, and a file written from the ledger writes nothing into it.
    Transaction t(dm.Connection);
    dm.Connection.exec("CREATE TEMP TABLE IF NOT EXISTS FEEM_FEED_IDS (ID INTEGER PRIMARY KEY);"
                       "DELETE FROM temp.FEEM_FEED_IDS;");
    {
        Statement mark(dm.Connection, "INSERT OR IGNORE INTO temp.FEEM_FEED_IDS (ID) VALUES (?1)");
        for (const int id : ausgangIds) {
            mark.bind(1, id);
            mark.exec();
            mark.reset();
        }
    }
    t.commit();
    Statement missing(dm.Connection, "SELECT f.ID FROM temp.FEEM_FEED_IDS f LEFT JOIN AUSGANG wa "
                                     "ON wa.ID=f.ID WHERE wa.ID IS NULL ORDER BY f.ID LIMIT 1");
    if (missing.step())
        throw TessarelError(
            QStringLiteral("Der Lagerausgang %1 wurde nicht gefunden.").arg(missing.int64(0)));
    Statement parties(dm.Connection,
                      "SELECT MIN(wa.ID_AUSGEBER), MIN(wa.ID_EMPFAENGER), COUNT(DISTINCT "
                      "wa.ID_AUSGEBER), COUNT(DISTINCT wa.ID_EMPFAENGER) FROM temp.FEEM_FEED_IDS "
                      "f JOIN AUSGANG wa ON wa.ID=f.ID");
    parties.step();
    if (parties.int64(2) > 1 || parties.int64(3) > 1)
        throw TessarelError(QStringLiteral(
            "Die markierten Datensätze sind nicht konform. Ausgeber und/oder Empfänger "
            "enthalten unterschiedliche Daten.\r\rÜberprüfen Sie die markierten Datensätze."));
    FeedParties p;
    FillRecByID(dm, tdsLagerverwalter, int(parties.int64(0)), p.sender);
    FillRecByID(dm, tdsEmpfaenger, int(parties.int64(1)), p.receiver);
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

FeemDocument SelectedRowsToXMLFeed(TDM& dm, const TAdressRec& sender, const TAdressRec& receiver,
                                   const FeedHeader& header) {
    std::vector<FeedLine> lines;
    QHash<QString, int> lineIndex;
    std::vector<FeedUnit> units;
    QHash<QString, int> unitIndex;
    Statement rows(dm.Connection,
                   "SELECT we.PRODUKTCODE, sm.HERSTELLERCODE, sm.ARTIKEL, sm.MASSEINHEIT, "
                   "we.PRODUKTIONS_DATUM, sm.UNNUMMER, sm.RISIKOIDENTIFIKATION, "
                   "vp.VERPACKUNGSCODE, ka.KATEGORIE, ka.EINHEIT, sm.NEM, wa.AUSGANG_NEM, "
                   "sm.MENGE FROM temp.FEEM_FEED_IDS f JOIN AUSGANG wa ON wa.ID = f.ID "
                   "JOIN LAGER we ON we.ID = wa.ID_LAGEREINGANG "
                   "JOIN SPRENGMITTEL sm ON sm.ID = we.ID_SPRENGMITTEL JOIN KATEGORIE ka ON "
                   "ka.ID = sm.ID_KATEGORIE LEFT JOIN VERPACKUNG vp ON vp.ID = we.ID_VERPACKUNG "
                   "ORDER BY wa.ID ASC");
    while (rows.step()) {
        const QString code = rows.text(0);
        // Compared in whole 1/10000 units: a part of a unit cannot be written.
        const Amount nem = AmountFromStored(rows.value(10)).value_or(0);
        if (AmountFromStored(rows.value(11)).value_or(-1) != nem)
            throw TessarelError(PartialText(code));
        QString unit = TrimControls(rows.text(3));
        if (unit.isEmpty())
            unit = UnitByCategory(rows.text(9), rows.text(8));
        FeedLine line{code.left(5),
                      rows.text(1),
                      rows.text(2),
                      FeemAmountText(nem),
                      unit,
                      rows.text(4),
                      rows.text(5),
                      rows.text(6),
                      unit == QLatin1String("MTR")
                          ? FeemAmountText(AmountFromStored(rows.value(12)).value_or(0))
                          : QString(),
                      {},
                      0};
        // PSN and NEM belong to the key: a reader ties each unit to its line by PSN and
        // SID, and books the line's NEW for every unit.
        const QString lineKey = Key({line.psn, line.code, line.name, line.nem, line.date});
        auto li = lineIndex.constFind(lineKey);
        if (li == lineIndex.constEnd()) {
            line.sid = QStringLiteral("S%1").arg(lines.size() + 1, 5, 10, QChar(u'0'));
            li = lineIndex.insert(lineKey, int(lines.size()));
            lines.push_back(line);
        }
        FeedLine& l = lines[size_t(*li)];
        ++l.count;

        const QString pack = TrimControls(rows.text(7));
        const QString unitKey = pack.isEmpty() ? QString() : Key({pack.left(5), pack.mid(5, 255)});
        auto ui = unitIndex.constFind(unitKey);
        if (ui == unitIndex.constEnd()) {
            FeedUnit u;
            u.loose = pack.isEmpty();
            u.psn = u.loose ? QStringLiteral("XX") : pack.left(5);
            u.uid = u.loose ? QString() : pack.mid(5, 255);
            ui = unitIndex.insert(unitKey, int(units.size()));
            units.push_back(std::move(u));
        }
        FeedUnit& u = units[size_t(*ui)];
        const QString itemKey = Key({code.left(5), code.mid(5)});
        if (!u.itemKeys.contains(itemKey)) {
            u.itemKeys.insert(itemKey);
            u.items.emplace_back(code, l.sid);
        }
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
