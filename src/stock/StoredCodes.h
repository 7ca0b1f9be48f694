#pragma once
// Rewriting product and package codes that are already stored: all at once when
// normalisation is switched on, or one stock code on request from the stock listing.

#include <QString>

namespace tessarel {

class TDM;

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
