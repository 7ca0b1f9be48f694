#pragma once
// Rewriting product and package codes that are already stored: all at once when
// normalisation is switched on, or one stock code on request from the stock listing.

#include "db/Connection.h"

#include <QString>

namespace tessarel {

class TDM;

// Whether a unit (LAGER) or a package (VERPACKUNG) is stored under exactly this code. One
// prepared statement for any number of questions (a list of codes asks once per line).
class StoredCodeLookup {
public:
    explicit StoredCodeLookup(TDM& dm);
    bool contains(const QString& code);

private:
    Statement find_;
};

// The code of a typed or listed text for an issue or a look-up. A code is stored in its
// normalised form, which the rules cannot always produce again from that form itself (a
// short site code is "too short" as a scan): the text is taken as it stands, without blanks
// around it, when a unit or package is stored under exactly that code. Anything else is
// normalised as a scan (NormalizeScannedCode: scan log, beep, length check).
bool StoredOrScannedCode(TDM& dm, const QString& raw, QString& code);

// Normalises every stored product code (LAGER) and package code (VERPACKUNG) in one
// transaction on the main connection. Any failure rolls everything back and throws a
// TessarelError naming the table ("LagerEingang", "Verpackungen") and the code.
void NormalizeCodes(TDM& dm, int aNormalizeCode, bool DoSave);

// Sets the product code of the stock row aID; true when exactly one row changed.
bool SetProductCode(TDM& dm, int aID, const QString& aProductCode);

// Cuts a stored code that still carries the data behind "240" back to its short form:
// the cell text is rebuilt into a scan and normalised; a different result is written to
// the stock row rowId. True when a row was written (the listing then refreshes).
bool SpecialNormalizeCode(TDM& dm, int rowId, const QString& cellText);

} // namespace tessarel
