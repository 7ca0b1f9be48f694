/*
 * Builds delivery-file XML for tests by formatting strings. Party, Line, Item, Items and Unit each
 * return the text of one element. DeliveryText holds one piece per part of a shipment, each with a
 * default, and text() joins them in a fixed element order. A test overwrites only the members it
 * varies, then calls text() or bytes(). Values go in through QString::arg without escaping, so
 * callers pass text that is already valid XML content.
 */
#pragma once
// Delivery files for tests, built from small pieces: the envelope with both parties, the
// article lines and the packages, so each test shows only what it varies.

#include <QByteArray>
#include <QString>

namespace tessarel::test {

// The element name is used for both the opening and the closing tag, so one helper serves Sender
// and Receiver. Country defaults to DE.
inline QString Party(const char* element, const QString& code, const QString& name,
                     const QString& street, const QString& zip, const QString& city,
                     const QString& country = QStringLiteral("DE")) {
    return QStringLiteral("<%1><Code>%2</Code><Name>%3</Name><Address>%4</Address>"
                          "<Zipcode>%5</Zipcode><City>%6</City><Country>%7</Country></%1>")
        .arg(QString::fromUtf8(element), code, name, street, zip, city, country);
}

// One SummaryItem; extra holds further elements (Length, ProductionDate, ...).
inline QString Line(const QString& psn, const QString& sid, const QString& code,
                    const QString& name, const QString& qty, const QString& nw,
                    const QString& unit = QStringLiteral("KGM"), const QString& extra = {}) {
    QString s = QStringLiteral("<SummaryItem PSN=\"%1\" SID=\"%2\">").arg(psn, sid);
    s += QStringLiteral("<ProducerProductCode>%1</ProducerProductCode>"
                        "<ProducerProductName>%2</ProducerProductName>")
             .arg(code, name);
    // A null qty omits ItemQuantity, while an empty but non-null one writes an empty element. This
    // lets tests tell a missing quantity from a blank one.
    if (!qty.isNull())
        s += QStringLiteral("<ItemQuantity>%1</ItemQuantity>").arg(qty);
    // NEW is always written, even when nw is empty.
    s += QStringLiteral("<NEW>%1</NEW>").arg(nw);
    // An empty unit leaves UnitOfMeasure out. It defaults to KGM.
    if (!unit.isEmpty())
        s += QStringLiteral("<UnitOfMeasure>%1</UnitOfMeasure>").arg(unit);
    return s + extra + QStringLiteral("</SummaryItem>");
}

inline QString Item(const QString& psn, const QString& uid, const QString& sid) {
    return QStringLiteral("<Item PSN=\"%1\" UID=\"%2\" SID=\"%3\"/>").arg(psn, uid, sid);
}

// count items DE033 <prefix><n> (n from first, 4 digits) of line sid.
inline QString Items(const QString& prefix, int first, int count,
                     const QString& sid = QStringLiteral("S00001"),
                     const QString& psn = QStringLiteral("DE033")) {
    // The number is zero-padded to at least four digits and appended to prefix. For example
    // Items("800019620700", 1, 2) gives the UIDs 8000196207000001 and 8000196207000002. Numbers
    // from 10000 on come out longer.
    QString s;
    for (int i = first; i < first + count; ++i)
        s += Item(psn, prefix + QStringLiteral("%1").arg(i, 4, 10, QChar(u'0')), sid);
    return s;
}

inline QString Unit(const QString& psn, const QString& uid, const QString& items,
                    const QString& nested = {}, const QString& sid = {}) {
    // SID is written only when sid is given. Items and Units wrappers are added only when
    // non-empty, so a unit with neither is just its open and close tags.
    QString s = sid.isEmpty()
                    ? QStringLiteral("<Unit PSN=\"%1\" UID=\"%2\">").arg(psn, uid)
                    : QStringLiteral("<Unit PSN=\"%1\" UID=\"%2\" SID=\"%3\">").arg(psn, uid, sid);
    if (!items.isEmpty())
        s += QStringLiteral("<Items>%1</Items>").arg(items);
    if (!nested.isEmpty())
        s += QStringLiteral("<Units>%1</Units>").arg(nested);
    return s + QStringLiteral("</Unit>");
}

// The defaults describe one article line S00001 and one package holding two items of that line.
struct DeliveryText {
    QString creator = QStringLiteral("Brivolan: Tessarel V4.26.534");
    QString type = QStringLiteral("FEEM-Std");
    QString sender = Party("Sender", "DE-SP-0815", "Sprengmittellager Muster", "Am Steinbruch 4",
                           "12345", "Musterhausen");
    QString receiver = Party("Receiver", "DE-BN-4711", "Baustelle Nord GmbH", "Ringstraße 9",
                             "54321", "Beispielstadt");
    QString lines = Line("DE033", "S00001", "EMU-25-500", "Emulsion 25x500", "2", "0.25");
    QString units = Unit("DE033", "9000000000000001", Items("800019620700", 1, 2));
    QString loose; // top-level Items, none when empty

    // SummaryItems and Units are always written, even when empty. Only the top-level Items depend
    // on loose. The declaration and the closing tag end in CRLF.
    QString text() const {
        QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                   "<Shipment FileVersion=\"1.0\" FileType=\"%1\" "
                                   "FileCreator=\"%2\">")
                        .arg(type, creator);
        s += QStringLiteral(
            "<MessageID>M1</MessageID><DeliveryNoteNumber>LS-1</DeliveryNoteNumber>");
        s += sender + receiver;
        s += QStringLiteral("<SummaryItems>%1</SummaryItems>").arg(lines);
        s += QStringLiteral("<Units>%1</Units>").arg(units);
        if (!loose.isEmpty())
            s += QStringLiteral("<Items>%1</Items>").arg(loose);
        return s + QStringLiteral("</Shipment>\r\n");
    }
    // UTF-8 without a byte-order mark, matching the encoding named in the declaration.
    QByteArray bytes() const { return text().toUtf8(); }
};

} // namespace tessarel::test
