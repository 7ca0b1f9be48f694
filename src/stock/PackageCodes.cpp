/*
 * Looks up package codes. IsVerpackungCode asks whether a code stands in the table of a kind, and
 * GetVerpackungCodes expands a VERPACKUNG code into the transfer rows of its units still in stock.
 */
#include "stock/PackageCodes.h"

#include "base/Error.h"
#include "db/Connection.h"
#include "db/TDM.h"
#include "stock/LagerTransferCode.h"

namespace tessarel {

bool IsVerpackungCode(TDM& dm, tDatasetType aDatasetType, const QString& Code) {
    const QString table = GetTablename(aDatasetType);
    if (table.isEmpty())
        throw TessarelError(QString("Keine Tabelle für Datensatzart %1.").arg(int(aDatasetType)));
    Statement s(dm.Connection,
                Fmt("SELECT ID FROM %s WHERE VERPACKUNGSCODE=:VERPACKUNGSCODE LIMIT 1;", {table}));
    s.bind(":VERPACKUNGSCODE", Code);
    return s.step();
}

bool GetVerpackungCodes(TDM& dm, tDatasetType aDatasetType, const QString& Code,
                        TCodeTransferList& aCodeTransferList) {
    // The list is cleared before the kind is checked, so both the throw and every false return
    // leave it empty.
    aCodeTransferList.Clear();
    if (aDatasetType != tdsLagereingang)
        throw TessarelError(
            QString("Verpackungscodes können nicht für Datensatzart %1 aufgelöst werden.")
                .arg(int(aDatasetType)));

    Statement package(dm.Connection,
                      Fmt("SELECT ID FROM %s WHERE VERPACKUNGSCODE=:CODE", {"VERPACKUNG"}));
    package.bind(":CODE", Code);
    // Only the first package found with the code is expanded.
    if (!package.step())
        return false;
    const qint64 packageId = package.int64(0);

    Statement units(
        dm.Connection,
        TransferRowsSql("WHERE we.ID_VERPACKUNG=:ID_VERPACKUNG AND we.LAGER_MENGE > 0"));
    units.bind(":ID_VERPACKUNG", packageId);
    return AddTransferRows(units, aCodeTransferList) > 0;
}

} // namespace tessarel
