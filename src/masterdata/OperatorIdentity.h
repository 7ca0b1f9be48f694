#pragma once
// The keeper of the ledger as printed on every document: name, address and the explosives
// permit. Kept in the one-row table BETREIBER, edited in the options, read by the reports
// and the delivery-file export.

#include <QDate>
#include <QString>

namespace tessarel {

class Connection;

struct OperatorIdentity {
    QString name;
    QString strasse;
    QString plz;
    QString ort;
    QString land;
    QString erlaubnis;
    QDate erlaubnisDatum; // null when not given
    QString erlaubnisAussteller;

    bool operator==(const OperatorIdentity&) const = default;

    // Name, street, postal code and town, country; one per line ("\r").
    QString addressBlock() const;
    // With a permit number: name, street, postal code and town, the permit and its
    // authority; without one the address block.
    QString permitBlock() const;
};

// The stored identity; empty fields when the row is missing.
OperatorIdentity LoadOperatorIdentity(Connection& connection);
// Writes the one row (inside the caller's transaction, if any). Texts are trimmed.
void SaveOperatorIdentity(Connection& connection, const OperatorIdentity& identity);

} // namespace tessarel
