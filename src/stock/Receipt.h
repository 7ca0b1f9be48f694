#pragma once
// Receipt of one scanned unit into stock: one LAGER row with the full quantity and NEM of
// one unit of the chosen article, stored in its own transaction.

#include <QString>

namespace tessarel {

class TDM;

// What one scan gives: the code, or why there is none.
struct ScannedCode {
    bool ok = false;
    QString code;       // normalised and trimmed
    bool empty = false; // nothing was scanned
    // The text cannot be a unit's code at all (a package's EAN, a delivery note): the
    // message that tells which label to scan.
    QString refusal;
};

// Runs one scan through normalisation (mode from the settings, raw scan to the scan log)
// and trims the result; refused are texts of the wrong length, texts longer than 80
// characters and texts that are no unit's code (UnitCodeRefusal). Makes no sound. Throws
// when the scan log cannot be written.
ScannedCode ReadScannedCode(const QString& raw);
// The same as a yes or no, with the error beep for a refused text that is not empty;
// `refusal` (when given) receives the message of a text that is no unit's code.
bool NormalizeScannedCode(const QString& raw, QString& code, QString* refusal = nullptr);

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
