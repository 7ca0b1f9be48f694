#include "stock/Receipt.h"

#include "app/Clock.h"
#include "app/Error.h"
#include "app/ProgramSettings.h"
#include "app/Prompter.h"
#include "codes/ProductCode.h"
#include "db/TDM.h"
#include "masterdata/Amount.h"
#include "stock/PackageCodes.h"
#include "stock/StockTransaction.h"

namespace tessarel {

namespace {

constexpr int kMaxCodeLength = 80; // LAGER.PRODUKTCODE

bool Exists(TDM& dm, const char* table, int id) {
    Statement s(dm.Connection, Fmt("SELECT ID FROM %s WHERE ID=:ID", {table}));
    s.bind(":ID", id);
    return s.step();
}

} // namespace

bool NormalizeScannedCode(const QString& raw, QString& code) {
    QString text = raw;
    QString herstellercode;
    if (!NormalizeCode(text, herstellercode, CurrentSettings().normalizeCode, true, true))
        return false;
    // The unit is the same with or without blanks around its code.
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    if (text.size() > kMaxCodeLength) {
        CurrentPrompter().beep();
        return false;
    }
    code = text;
    return true;
}

void CheckReceiptParties(TDM& dm, int storekeeper, int supplier, int article) {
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
    if (AmountFromStored(s.value(0)).value_or(0) <= 0 ||
        AmountFromStored(s.value(1)).value_or(0) <= 0)
        throw TessarelError(
            QStringLiteral("Menge oder NEM des Sprengmittels ist 0.\r\rEin Lagereingang ohne Menge "
                           "oder NEM könnte nie ausgegeben werden. Tragen Sie zuerst Menge und "
                           "NEM beim Sprengmittel ein."));
}

int ReceiveCode(TDM& dm, const ReceiptRequest& request) {
    StockTransaction transaction(dm.Connection);
    if (IsVerpackungCode(dm, tdsVerpackung, request.code))
        throw TessarelError(QStringLiteral("\r\rProduktcode wurde bereits in die Datenbank "
                                           "eingetragen. Der Produktcode entspricht einem "
                                           "Verpackungscode."));
    if (dm.IsCodeInDB(request.code))
        throw TessarelError(QString::fromUtf8(kAlreadyReceivedText));
    // The article's amounts are read by its ID inside the transaction, never from a list's
    // cursor.
    CheckReceiptParties(dm, request.storekeeper, request.supplier, request.article);
    Statement article(dm.Connection, "SELECT MENGE, NEM FROM SPRENGMITTEL WHERE ID=:ID");
    article.bind(":ID", request.article);
    article.step();
    const Amount menge = AmountFromStored(article.value(0)).value_or(0);
    const Amount nem = AmountFromStored(article.value(1)).value_or(0);

    const int id = dm.GetNextNumber(dm.Connection, "LAGER");
    Statement insert(dm.Connection,
                     "INSERT INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, LAGER_MENGE, "
                     "LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, ID_VERPACKUNG) VALUES (:ID, "
                     ":EINGANG, :PRODUKTCODE, :ID_SPRENGMITTEL, :LAGER_MENGE, :LAGER_NEM, "
                     ":ID_LAGERVERWALTER, :ID_LIEFERANT, 0)");
    insert.bind(":ID", id)
        .bind(":EINGANG", CurrentClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .bind(":PRODUKTCODE", request.code)
        .bind(":ID_SPRENGMITTEL", request.article)
        .bind(":LAGER_MENGE", AmountToDouble(menge))
        .bind(":LAGER_NEM", AmountToDouble(nem))
        .bind(":ID_LAGERVERWALTER", request.storekeeper)
        .bind(":ID_LIEFERANT", request.supplier);
    try {
        ExecOneRow(insert, QStringLiteral("Der Lagereingang wurde nicht gespeichert."));
    } catch (const DatabaseError& e) {
        if (e.message().toUpper().startsWith("UNIQUE CONSTRAINT FAILED: LAGER.PRODUKTCODE"))
            throw TessarelError(QString::fromUtf8(kAlreadyReceivedText));
        throw;
    }
    transaction.commit();
    return id;
}

} // namespace tessarel
