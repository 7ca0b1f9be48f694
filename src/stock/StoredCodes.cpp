/*
 * Looks up and rewrites stored product and package codes. StoredCodeLookup answers whether a code
 * is stored verbatim, which StoredOrScannedCode asks before falling back to scan normalisation.
 * NormalizeCodes walks LAGER and then VERPACKUNG through NormalizeTable inside one transaction,
 * while SetProductCode and SpecialNormalizeCode change a single stock row.
 */
#include "stock/StoredCodes.h"

#include "base/Error.h"
#include "base/Prompter.h"
#include "codes/ProductCode.h"
#include "db/Connection.h"
#include "db/TDM.h"
#include "stock/Receipt.h"

#include <utility>
#include <vector>

namespace tessarel {

namespace {

// Normalises the codes of one table. Rows are read first and written one by one, so the
// read is not disturbed by its own updates. `code` is the code being worked on, for the
// error text.
void NormalizeTable(TDM& dm, const char* table, const char* column, int mode, bool doSave,
                    QString& code) {
    std::vector<std::pair<qint64, QString>> rows;
    {
        Statement read(dm.Connection, Fmt("SELECT ID, %s FROM %s ORDER BY ID", {column, table}));
        while (read.step())
            rows.emplace_back(read.int64(0), read.text(1));
    }
    Statement write(dm.Connection, Fmt("UPDATE %s SET %s=:CODE WHERE ID=:ID", {table, column}));
    for (auto& [id, stored] : rows) {
        // Set before each normalisation, so when NormalizeCode throws, the caller's error names
        // the code that failed.
        code = stored;
        QString herstellercode;
        // A code that cannot be normalised, or that normalises to itself, is left as stored.
        if (!NormalizeCode(code, herstellercode, mode, false, doSave) || code == stored)
            continue;
        // The single UPDATE is reused for every changed row, so it is reset before each rebind.
        write.reset();
        write.bind(":CODE", code).bind(":ID", id);
        write.exec();
    }
}

} // namespace

StoredCodeLookup::StoredCodeLookup(TDM& dm)
    : find_(dm.Connection, "SELECT 1 FROM LAGER WHERE PRODUKTCODE=?1 UNION ALL "
                           "SELECT 1 FROM VERPACKUNG WHERE VERPACKUNGSCODE=?1 LIMIT 1") {}

bool StoredCodeLookup::contains(const QString& code) {
    if (code.isEmpty())
        return false;
    // Reset before and after the step, so the statement never stays mid-query between calls; LIMIT
    // 1 stops at the first match in either table.
    find_.reset();
    find_.bind(1, code);
    const bool found = find_.step();
    find_.reset();
    return found;
}

bool StoredOrScannedCode(TDM& dm, const QString& raw, QString& code) {
    const QString text = raw.trimmed();
    if (StoredCodeLookup(dm).contains(text)) {
        code = text;
        return true;
    }
    // The raw text, blanks included, goes to scan normalisation; only the stored-code check uses
    // the trimmed text.
    return NormalizeScannedCode(raw, code);
}

void NormalizeCodes(TDM& dm, int aNormalizeCode, bool DoSave) {
    const char* label = "LagerEingang";
    QString code;
    try {
        Transaction transaction(dm.Connection);
        WaitCursor wait;
        NormalizeTable(dm, "LAGER", "PRODUKTCODE", aNormalizeCode, DoSave, code);
        label = "Verpackungen";
        // Cleared so a failure before the first package code is not reported with the last product
        // code.
        code.clear();
        NormalizeTable(dm, "VERPACKUNG", "VERPACKUNGSCODE", aNormalizeCode, DoSave, code);
        transaction.commit();
    } catch (const std::exception& e) {
        // A TessarelError keeps its own message; any other exception falls back to what(), decoded
        // as local 8-bit text.
        const auto* own = dynamic_cast<const TessarelError*>(&e);
        throw TessarelError(
            QString(label) + "\r\r" +
            QString("Konvertierungsfehler bei Code:\r%1\r\rGeänderte Codes wurden zurückgesetzt.")
                .arg(code) +
            "\r\r" + (own ? own->message() : QString::fromLocal8Bit(e.what())));
    }
}

bool SetProductCode(TDM& dm, int aID, const QString& aProductCode) {
    Statement s(dm.Connection, "UPDATE LAGER SET PRODUKTCODE=:PRODUKTCODE WHERE ID=:ID");
    s.bind(":PRODUKTCODE", aProductCode).bind(":ID", aID);
    s.exec();
    return dm.Connection.changes() == 1;
}

bool SpecialNormalizeCode(TDM& dm, int rowId, const QString& cellText) {
    // Rebuilds a scan around the cell text: "12345ABC" becomes "9012345250ABC", then normalised in
    // mode 1 without saving.
    QString code = "90" + cellText.left(5) + "250" + cellText.mid(5);
    QString herstellercode;
    if (!NormalizeCode(code, herstellercode, 1, false, false) || code == cellText)
        return false;
    return SetProductCode(dm, rowId, code);
}

} // namespace tessarel
