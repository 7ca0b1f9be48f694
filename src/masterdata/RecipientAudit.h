#pragma once
// The audit of every recipient's papers: the command line lists it, and the desktop program
// warns at start of permits and identity cards that have run out or are about to.

#include "masterdata/AdressRec.h"
#include "masterdata/RecipientCheck.h"

#include <QDate>

#include <vector>

namespace tessarel {

class TDM;

// One recipient with what is wrong with his papers.
struct RecipientAudit {
    TAdressRec recipient;
    std::vector<RecipientFinding> findings; // never empty
};

// Every recipient whose papers RecipientFindings finds fault with (days as there), by ID.
std::vector<RecipientAudit> AuditRecipients(TDM& dm, const QDate& today, int days);

} // namespace tessarel
