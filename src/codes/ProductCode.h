#pragma once
// Turns scanned or typed text into the stored short product code (country, site, unique
// code) and pulls the manufacturer's article code out of the GS1 element string.

#include <QString>

namespace tessarel {

// What one scan normalises to. Computed without side effects so that the rules can be
// checked and measured on their own.
struct NormalizedScan {
    bool accepted = false;  // the text is acceptable as a code
    bool tooShort = false;  // rejected for its length (the caller may beep)
    bool logScan = false;   // the scan reached the point where it is recorded in the scan log
    QString code;           // the code to use; equals the input when not rewritten
    QString herstellercode; // manufacturer code found, possibly also for a rejected scan
};

// The pure core: `scan` exactly as typed, `mode` 1 normalises, any other value only
// checks the length.
NormalizedScan NormalizeScan(const QString& scan, int mode);

// The operation every code input goes through. aCode is rewritten when the scan is
// accepted; aHerstellercode is always set (empty when nothing was found). DoBeep sounds
// the error beep for a text that is too short; DoSave appends the raw scan to the scan
// log when it is normalised. Throws TessarelError when the scan log cannot be written,
// so that the calling action fails instead of dropping the scan record.
bool NormalizeCode(QString& aCode, QString& aHerstellercode, int aNormalizeCode, bool DoBeep,
                   bool DoSave);

// Why a text cannot be the code of a unit, empty when it may be one: only digits with the
// length of a GTIN (8, 12, 13 or 14: the EAN of a carton or package) or, when mode is 1,
// a blank or a control character (a delivery note's barcode, a label's text). Such a scan
// would otherwise be stored as a unit that does not exist while the real one is missing.
QString UnitCodeRefusal(const QString& code, int mode);

// Appends one raw scan as a UTF-8 line with CR LF to the log file, creating the file
// when missing (not its folder). Throws TessarelError on any failure.
void AppendScanLog(const QString& logFile, const QString& scan);

} // namespace tessarel
