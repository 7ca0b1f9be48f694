#pragma once
// The rules of the address editor as one function: which values allow Ok, which dates get
// the red "ungültig!" label, whether the permit controls are enabled. The editor, the
// command line and the imports judge an address the same way.

#include "db/DatasetKind.h"
#include "masterdata/DateValue.h"
#include "masterdata/FieldLimits.h"

#include <QDate>
#include <QString>

namespace tessarel {

// The values of one address as shown (texts untrimmed, dates as typed or stored).
struct AddressInput {
    tDatasetType kind = tdsLieferant; // tdsLieferant, tdsLagerverwalter or tdsEmpfaenger
    QString name, strasse, plz, ort, land, kennung;
    int lager = 1; // storekeepers: store 1 to 4 (not checked by the editor)
    // Recipients only.
    bool exempt = false; // ERLAUBNIS_SPRENGG = 1: no permit needed
    QString erlaubnis, erlaubnisAussteller;
    DateValue erlaubnisAusgestelltAm, erlaubnisGueltigBis;
    QString ausweisNummer, ausweisAussteller;
    DateValue ausweisAusgestelltAm, ausweisGueltigBis, ausweisGeburtsdatum;
    QString bemerkung;
};

// The label shown beside an invalid date.
inline constexpr const char* kInvalidLabel = "ungültig!";

struct AddressCheck {
    bool ok = false;
    // "ungültig!" beside the date edits (names of the labels in the editor).
    bool falseErlaubnis_ausgestellt_am = false;
    bool falseErlaubnis_gueltig_bis = false;
    bool falseAusweis_ausgestellt_am = false;
    bool falseAusweis_gueltig_bis = false;
    bool falseAusweis_Geburtsdatum = false; // a warning only: under 18 or in the future
    // Permit number, issue date, authority and valid-until are enabled (not exempt).
    bool permitControlsEnabled = true;
    // Why Ok is disabled, one German reason per finding (empty when ok), with the column
    // it concerns, for tooltips and the command line.
    QList<FieldProblem> problems;
};

AddressCheck CheckAddress(const AddressInput& input, const QDate& today);
// The same with the clock's today.
AddressCheck CheckAddress(const AddressInput& input);

} // namespace tessarel
