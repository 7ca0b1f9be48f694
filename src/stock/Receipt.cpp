/*
 * Turns a raw scan into a unit code, and stores or edits the receipts of scanned units.
 * ReadScannedCode refuses a raw text that is no unit's code, then normalises, trims and checks it
 * again; NormalizeScannedCode wraps that with a beep. ReceiveCode and UpdateReceipt open a
 * StockTransaction and run CheckReceipt: no package code, no other receipt with the code, existing
 * parties and an article with both amounts. They then write the article's full MENGE and NEM. The
 * commit is their last step, so any throw before it leaves the transaction uncommitted.
 */
#include "stock/Receipt.h"

#include "base/Amount.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "base/Prompter.h"
#include "codes/ProductCode.h"
#include "db/TDM.h"
#include "stock/PackageCodes.h"
#include "stock/StockTransaction.h"

#include <utility>

namespace tessarel {

namespace {

constexpr int kMaxCodeLength = 80; // LAGER.PRODUKTCODE

bool Exists(TDM& dm, const char* table, int id) {
    Statement s(dm.Connection, Fmt("SELECT ID FROM %s WHERE ID=:ID", {table}));
    s.bind(":ID", id);
    return s.step();
}

} // namespace

ScannedCode ReadScannedCode(const QString& raw) {
    ScannedCode r;
    const int mode = CurrentSettings().normalizeCode;
    // Blank input is reported as empty, not refused, so the caller stays silent.
    if (raw.trimmed().isEmpty()) {
        r.empty = true;
        return r;
    }
    // A carton's EAN is refused for what it is, also where it is too short to be a code;
    // blanks in a raw scan are the normalisation's business.
    r.refusal = UnitCodeRefusal(raw, 0);
    // The raw text is checked with mode 0 before normalisation, and the normalised text is checked
    // again with the settings' mode.
    if (!r.refusal.isEmpty())
        return r;
    QString text = raw;
    QString herstellercode;
    // A failed normalisation returns not ok and carries no refusal message.
    if (!NormalizeCode(text, herstellercode, mode, false, true))
        return r;
    // The unit is the same with or without blanks around its code.
    text = text.trimmed();
    r.refusal = UnitCodeRefusal(text, mode);
    // All three cases return not ok, but only a UnitCodeRefusal carries a message.
    if (text.isEmpty() || text.size() > kMaxCodeLength || !r.refusal.isEmpty())
        return r;
    r.ok = true;
    r.code = text;
    return r;
}

bool NormalizeScannedCode(const QString& raw, QString& code, QString* refusal) {
    const ScannedCode scanned = ReadScannedCode(raw);
    if (refusal)
        *refusal = scanned.refusal;
    if (!scanned.ok) {
        // An empty scan fails without a beep.
        if (!scanned.empty)
            CurrentPrompter().beep();
        return false;
    }
    code = scanned.code;
    return true;
}

void CheckReceiptParties(TDM& dm, int storekeeper, int supplier, int article) {
    // The checks run in the order storekeeper, supplier, article, and the first one missing
    // throws.
    if (!Exists(dm, "LAGERVERWALTER", storekeeper))
        throw TessarelError(
            QStringLiteral("Der Lagerverwalter %1 wurde nicht gefunden.").arg(storekeeper));
    if (!Exists(dm, "LIEFERANT", supplier))
        throw TessarelError(QStringLiteral("Der Lieferant %1 wurde nicht gefunden.").arg(supplier));
    Statement s(dm.Connection, "SELECT MENGE, NEM FROM SPRENGMITTEL WHERE ID=:ID");
    s.bind(":ID", article);
    if (!s.step())
        throw TessarelError(
            QStringLiteral("Das Sprengmittel %1 wurde nicht gefunden.").arg(article));
    // A NULL or unreadable stored amount counts as 0 and is refused.
    if (AmountFromStored(s.value(0)).value_or(0) <= 0 ||
        AmountFromStored(s.value(1)).value_or(0) <= 0)
        throw TessarelError(
            QStringLiteral("Menge oder NEM des Sprengmittels ist 0.\r\rEin Lagereingang ohne Menge "
                           "oder NEM könnte nie ausgegeben werden. Tragen Sie zuerst Menge und "
                           "NEM beim Sprengmittel ein."));
}

namespace {

// The checks of a receipt inside its transaction; the article's amounts are read by its
// ID there, never from a list's cursor. excludeId: the receipt being edited.
std::pair<Amount, Amount> CheckReceipt(TDM& dm, const ReceiptRequest& request, int excludeId) {
    // The code is compared with the package codes first, so a unit can never share a code with a
    // package.
    if (IsVerpackungCode(dm, tdsVerpackung, request.code))
        throw TessarelError(QStringLiteral("\r\rProduktcode wurde bereits in die Datenbank "
                                           "eingetragen. Der Produktcode entspricht einem "
                                           "Verpackungscode."));
    // excludeId keeps an edited receipt from clashing with its own code; ReceiveCode passes 0.
    Statement same(dm.Connection, "SELECT ID FROM LAGER WHERE PRODUKTCODE=:CODE AND ID<>:ID");
    same.bind(":CODE", request.code).bind(":ID", excludeId);
    if (same.step())
        throw TessarelError(QString::fromUtf8(kAlreadyReceivedText));
    CheckReceiptParties(dm, request.storekeeper, request.supplier, request.article);
    // CheckReceiptParties has already found the article, so this step lands on its row inside the
    // same transaction.
    Statement article(dm.Connection, "SELECT MENGE, NEM FROM SPRENGMITTEL WHERE ID=:ID");
    article.bind(":ID", request.article);
    article.step();
    return {AmountFromStored(article.value(0)).value_or(0),
            AmountFromStored(article.value(1)).value_or(0)};
}

// A unique failure of the product code is the duplicate message; anything else passes on.
void ExecReceiptWrite(Statement& write) {
    try {
        ExecOneRow(write, QStringLiteral("Der Lagereingang wurde nicht gespeichert."));
    } catch (const DatabaseError& e) {
        // The database's message is matched in upper case, so the constraint gives the same German
        // text as the check above. Other database errors pass on unchanged.
        if (e.message().toUpper().startsWith("UNIQUE CONSTRAINT FAILED: LAGER.PRODUKTCODE"))
            throw TessarelError(QString::fromUtf8(kAlreadyReceivedText));
        throw;
    }
}

} // namespace

int ReceiveCode(TDM& dm, const ReceiptRequest& request) {
    // The transaction is opened before the checks, so the checks, the new number and the insert
    // all run in one transaction.
    StockTransaction transaction(dm.Connection);
    const auto [menge, nem] = CheckReceipt(dm, request, 0);
    const int id = dm.GetNextNumber(dm.Connection, "LAGER");
    Statement insert(dm.Connection,
                     "INSERT INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, LAGER_MENGE, "
                     "LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, ID_VERPACKUNG) VALUES (:ID, "
                     ":EINGANG, :PRODUKTCODE, :ID_SPRENGMITTEL, :LAGER_MENGE, :LAGER_NEM, "
                     ":ID_LAGERVERWALTER, :ID_LIEFERANT, 0)");
    // EINGANG is the current clock time, and the amounts go in as doubles converted from whole
    // units. ID_VERPACKUNG 0 marks a unit received without a package.
    insert.bind(":ID", id)
        .bind(":EINGANG", CurrentClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .bind(":PRODUKTCODE", request.code)
        .bind(":ID_SPRENGMITTEL", request.article)
        .bind(":LAGER_MENGE", AmountToDouble(menge))
        .bind(":LAGER_NEM", AmountToDouble(nem))
        .bind(":ID_LAGERVERWALTER", request.storekeeper)
        .bind(":ID_LIEFERANT", request.supplier);
    ExecReceiptWrite(insert);
    transaction.commit();
    return id;
}

} // namespace tessarel

namespace tessarel {

void UpdateReceipt(TDM& dm, int lagerId, const ReceiptRequest& request) {
    StockTransaction transaction(dm.Connection);
    Statement row(dm.Connection, "SELECT PRODUKTCODE FROM LAGER WHERE ID=:ID");
    row.bind(":ID", lagerId);
    if (!row.step())
        throw TessarelError(
            QStringLiteral("Der Lagereingang %1 wurde nicht gefunden.").arg(lagerId));
    const QString stored = row.text(0);
    // Any issue of the receipt blocks the edit. The message names the stored code, not the
    // requested one.
    Statement issued(dm.Connection, "SELECT ID FROM AUSGANG WHERE ID_LAGEREINGANG=:ID LIMIT 1");
    issued.bind(":ID", lagerId);
    if (issued.step())
        throw TessarelError(QStringLiteral("%1\r\rProduktcode wurde im Lagerausgang gefunden und "
                                           "kann deshalb nicht mehr bearbeitet werden.")
                                .arg(stored));
    // Passing lagerId lets the edit keep its own code.
    const auto [menge, nem] = CheckReceipt(dm, request, lagerId);
    Statement update(
        dm.Connection,
        "UPDATE LAGER SET PRODUKTCODE=:PRODUKTCODE, ID_SPRENGMITTEL=:ID_SPRENGMITTEL, "
        "LAGER_MENGE=:LAGER_MENGE, LAGER_NEM=:LAGER_NEM, "
        "ID_LAGERVERWALTER=:ID_LAGERVERWALTER, ID_LIEFERANT=:ID_LIEFERANT WHERE ID=:ID");
    // EINGANG and ID_VERPACKUNG are not in the SET, so they keep their values.
    update.bind(":PRODUKTCODE", request.code)
        .bind(":ID_SPRENGMITTEL", request.article)
        .bind(":LAGER_MENGE", AmountToDouble(menge))
        .bind(":LAGER_NEM", AmountToDouble(nem))
        .bind(":ID_LAGERVERWALTER", request.storekeeper)
        .bind(":ID_LIEFERANT", request.supplier)
        .bind(":ID", lagerId);
    ExecReceiptWrite(update);
    transaction.commit();
}

} // namespace tessarel
