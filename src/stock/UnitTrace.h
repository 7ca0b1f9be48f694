#pragma once
// The life of one unit, told from the journal: where it came from (supplier, package,
// delivery file), every issue, return, booking and change, and where it went, in time
// order. The command line prints it, the stock listing shows it ("Verlauf").

#include "base/Amount.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tessarel {

class TDM;

struct UnitEvent {
    QString time;     // as stored, "yyyy-mm-dd hh:nn:ss"
    QString action;   // ANFANGSBESTAND, EINGANG, AUSGANG, RUECKGABE, BUCHUNG, ...
    Amount menge = 0; // what the event moved (received, issued, returned, booked)
    Amount nem = 0;
    QString store;    // "Lager1" ... "Lager4", the store of the unit's storekeeper
    QString person;   // supplier on receipt, recipient on issues, else who changed the row
    QString document; // delivery file, delivery note, package, import file
};

struct UnitTrace {
    QString code;                  // the stored code that was traced
    std::vector<UnitEvent> events; // empty: the ledger never held the code
};

// The unit of a stored product code, or of a scan (normalised as the settings say, without
// writing the scan log) when no stored code is the text itself. A code that a unit had
// before its code was rewritten, and a code received again after its unit was deleted, tell
// every life of that code.
UnitTrace TraceUnit(TDM& dm, const QString& codeOrScan);
// The unit of a receipt row (the stock listing's current row), by its LAGER.ID.
UnitTrace TraceReceipt(TDM& dm, qint64 lagerId);

// "ZEIT", "VORGANG", "MENGE", "NEM", "LAGER", "PERSON", "BELEG".
const QStringList& UnitTraceColumns();
// The fields of one event for a listing: amounts as "2.5000", the rest as they are.
QStringList UnitEventFields(const UnitEvent& event);

} // namespace tessarel
