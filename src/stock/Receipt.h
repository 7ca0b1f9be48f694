#pragma once
// Receipt of one scanned unit into stock: one LAGER row with the full quantity and NEM of
// one unit of the chosen article, stored in its own transaction.

#include <QString>

namespace tessarel {

class TDM;

// Runs one scan through normalisation (mode from the settings, raw scan to the scan log)
// and trims the result. False, with the error beep where the text was refused for its
// length, when the text is no acceptable code or longer than 80 characters. Throws when
// the scan log cannot be written.
bool NormalizeScannedCode(const QString& raw, QString& code);

struct ReceiptRequest {
    int storekeeper = 0; // ID_LAGERVERWALTER
    int supplier = 0;    // ID_LIEFERANT
    int article = 0;     // ID_SPRENGMITTEL
    QString code;        // normalised product code
};

// Throws the German reason when the storekeeper, supplier or article does not exist or
// the article has no quantity or no NEM (such a unit could never be issued).
void CheckReceiptParties(TDM& dm, int storekeeper, int supplier, int article);

// Stores the unit and returns the new LAGER.ID. Throws (nothing stored) for a package
// code, a code already received, a failed check of the parties or a database error.
int ReceiveCode(TDM& dm, const ReceiptRequest& request);

// Edit mode of the scanner: gives the receipt lagerId the code, parties and article of the
// request and the article's full quantity and NEM; EINGANG and the package stay. Refused
// (nothing changed) while an issue points to the receipt, and for the reasons of a receipt.
void UpdateReceipt(TDM& dm, int lagerId, const ReceiptRequest& request);

inline constexpr const char* kAlreadyReceivedText =
    "\r\rProduktcode wurde bereits in die Datenbank eingetragen.";

} // namespace tessarel
