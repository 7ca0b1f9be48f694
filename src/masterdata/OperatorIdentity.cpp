/*
 * Reads, writes and formats the single operator row in BETREIBER. LoadOperatorIdentity takes the
 * row with the lowest ID, while SaveOperatorIdentity always writes ID 1 with INSERT OR REPLACE, so
 * each save overwrites that row. The two block methods join their lines with "\r".
 */
#include "masterdata/OperatorIdentity.h"

#include "db/Connection.h"

namespace tessarel {

namespace {
// Puts a space between postal code and town only when both are present. A lone postal code gives
// just that code, with no trailing space, and two empty values give an empty line.
QString PlzOrt(const OperatorIdentity& o) {
    if (o.plz.isEmpty() || o.ort.isEmpty())
        return o.plz + o.ort;
    return o.plz + u' ' + o.ort;
}

// Yields the trimmed text, or SQL NULL when only whitespace remains, so blank fields are stored as
// NULL rather than as an empty string.
QVariant TextOrNull(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}
} // namespace

QString OperatorIdentity::addressBlock() const {
    return name + u'\r' + strasse + u'\r' + PlzOrt(*this) + u'\r' + land;
}

QString OperatorIdentity::permitBlock() const {
    if (erlaubnis.isEmpty())
        return addressBlock();
    // Unlike the address block, this one leaves out the country line and does not print the permit
    // date.
    return name + u'\r' + strasse + u'\r' + PlzOrt(*this) + QStringLiteral("\rErlaubnis ") +
           erlaubnis + QStringLiteral("\rAussteller: ") + erlaubnisAussteller;
}

OperatorIdentity LoadOperatorIdentity(Connection& connection) {
    OperatorIdentity o;
    Statement s(connection, "SELECT NAME,STRASSE,PLZ,ORT,LAND,ERLAUBNIS,ERLAUBNIS_DATUM,"
                            "ERLAUBNIS_AUSSTELLER FROM BETREIBER ORDER BY ID LIMIT 1");
    // With no row in the table, every text stays empty and the date stays null.
    if (!s.step())
        return o;
    o.name = s.text(0);
    o.strasse = s.text(1);
    o.plz = s.text(2);
    o.ort = s.text(3);
    o.land = s.text(4);
    o.erlaubnis = s.text(5);
    // Only the first ten characters are parsed, so a stored value with a time part after its
    // yyyy-MM-dd part still gives the date. Unreadable text gives an invalid QDate.
    o.erlaubnisDatum = QDate::fromString(s.text(6).left(10), Qt::ISODate);
    o.erlaubnisAussteller = s.text(7);
    return o;
}

void SaveOperatorIdentity(Connection& connection, const OperatorIdentity& o) {
    Statement s(connection,
                "INSERT OR REPLACE INTO BETREIBER (ID,NAME,STRASSE,PLZ,ORT,LAND,ERLAUBNIS,"
                "ERLAUBNIS_DATUM,ERLAUBNIS_AUSSTELLER) VALUES (1,:NAME,:STRASSE,:PLZ,:ORT,:LAND,"
                ":ERLAUBNIS,:DATUM,:AUSSTELLER)");
    s.bind(":NAME", TextOrNull(o.name));
    s.bind(":STRASSE", TextOrNull(o.strasse));
    s.bind(":PLZ", TextOrNull(o.plz));
    s.bind(":ORT", TextOrNull(o.ort));
    s.bind(":LAND", TextOrNull(o.land));
    s.bind(":ERLAUBNIS", TextOrNull(o.erlaubnis));
    // An invalid date is stored as NULL. A valid one is stored as yyyy-MM-dd, which is the form
    // LoadOperatorIdentity parses back.
    s.bind(":DATUM", o.erlaubnisDatum.isValid() ? QVariant(o.erlaubnisDatum.toString(Qt::ISODate))
                                                : QVariant());
    s.bind(":AUSSTELLER", TextOrNull(o.erlaubnisAussteller));
    s.exec();
}

} // namespace tessarel
