#pragma once
// Whether explosives may be issued to a recipient today: the check of the issue paths
// (scanner, issue import, delivery-file export) and of the command-line audit.

#include "masterdata/AdressRec.h"

#include <QDate>
#include <QString>
#include <vector>

namespace tessarel {

inline constexpr const char* kPermitExpiredText =
    "Die Erlaubnis des Empfängers ist abgelaufen.\rÜberprüfen Sie die Daten des Empfängers.";
inline constexpr const char* kPermitMissingText =
    "Die Erlaubnis des Empfängers ist nicht angegeben.\rÜberprüfen Sie die Daten des Empfängers.";
inline constexpr const char* kCardExpiredText =
    "Der Ausweis des Empfängers ist abgelaufen.\rÜberprüfen Sie die Daten des Empfängers.";

// The message that stops the issue, empty when the recipient passes. A permit is needed
// unless ErlaubnisSprengG is not 0; it fails when its valid-until date is missing, lies
// before today or cannot be read. The identity card fails when its date lies before
// today or cannot be read; a card without date passes. Valid until today still passes.
QString RecipientProblem(const TAdressRec& recipient, const QDate& today);
// The same with the clock's today.
QString RecipientProblem(const TAdressRec& recipient);

// Who and what the problem is about, for the question that offers the correction: the
// recipient's name and the paper with its date ("Empfänger: Bau GmbH\rErlaubnis gültig bis
// 31.12.2025"); empty when the recipient passes.
QString RecipientProblemDetails(const TAdressRec& recipient, const QDate& today);

// One finding of the audit of recipients.
struct RecipientFinding {
    enum class Kind {
        PermitExpired,  // ERLAUBNIS_ABGELAUFEN
        PermitMissing,  // ERLAUBNIS_FEHLT
        PermitInvalid,  // ERLAUBNIS_UNGUELTIG: stored date cannot be read
        PermitExpiring, // ERLAUBNIS_LAEUFT_AB: ends within the days asked
        CardExpired,    // AUSWEIS_ABGELAUFEN
        CardInvalid,    // AUSWEIS_UNGUELTIG
        CardExpiring,   // AUSWEIS_LAEUFT_AB
    };
    Kind kind;
    DateValue date; // the date concerned (empty for a missing permit)
};

// The code of a finding as the command line lists it ("ERLAUBNIS_ABGELAUFEN", ...).
QString FindingCode(RecipientFinding::Kind kind);

// Everything wrong with the recipient's papers, permit first. With days > 0 a date that
// is still valid but ends before today + days (expired on one of the next days) is listed
// as expiring. Exactly when the list has a PermitExpired, PermitMissing, PermitInvalid,
// CardExpired or CardInvalid entry, RecipientProblem is not empty.
std::vector<RecipientFinding> RecipientFindings(const TAdressRec& recipient, const QDate& today,
                                                int days = 0);

} // namespace tessarel
