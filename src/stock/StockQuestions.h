#pragma once
// What a stock movement asks beyond the message boxes of the Prompter: the windows open
// the address editor and the partial-quantity dialog, the command line answers from its
// flags, tests from a script.

#include "db/DatasetKind.h"
#include "stock/CodeTransferList.h"

#include <QString>

namespace tessarel {

class StockQuestions {
public:
    virtual ~StockQuestions() = default;
    // Opens the recipient editor on this recipient; true when the user saved it.
    virtual bool EditRecipient(int /*recipientId*/) { return false; }
    // The partial-quantity dialog on record 0 (kind tdsLagerausgang: issue,
    // tdsLagereingang: return). True when confirmed: record 0's Menge then holds the part
    // (its NEM is worked out again by the one rule). False: the movement is given up.
    virtual bool EditTeilmenge(tDatasetType /*kind*/, TCodeTransferList& /*list*/) { return true; }
    // The yes/no question before a package is issued with all its units; default: the
    // Prompter's question box titled "Bestätigung".
    virtual bool ConfirmPackage(const QString& text, int units);
};

} // namespace tessarel
