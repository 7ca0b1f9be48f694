/*
 * Decides whether a master row is still referred to by querying each referencing table for the
 * row's ID. It deletes a row only when nothing refers to it, with the check and the delete inside
 * one transaction. Kinds without an entry in ReferencesTo throw TessarelError, so both the check
 * and the delete functions throw for them.
 */
#include "masterdata/UsageGuard.h"

#include "base/Error.h"
#include "db/TDM.h"

namespace tessarel {

namespace {

// Both names are pasted into SQL text, so they come only from the constant list in ReferencesTo.
struct Reference {
    const char* table;
    const char* column;
};

// Every column that refers to rows of the kind, asked in its own table.
std::vector<Reference> ReferencesTo(tDatasetType kind) {
    switch (kind) {
    case tdsLieferant:
        return {{"LAGER", "ID_LIEFERANT"}};
    case tdsSprengmittel:
        return {{"LAGER", "ID_SPRENGMITTEL"}};
    case tdsLagerverwalter:
        // A storekeeper is referred to twice: by store receipts and as the issuer of issues.
        return {{"LAGER", "ID_LAGERVERWALTER"}, {"AUSGANG", "ID_AUSGEBER"}};
    case tdsEmpfaenger:
        return {{"AUSGANG", "ID_EMPFAENGER"}};
    case tdsVerpackung:
        return {{"LAGER", "ID_VERPACKUNG"}};
    case tdsKategorie:
        return {{"SPRENGMITTEL", "ID_KATEGORIE"}};
    default:
        // Any other kind cannot be checked, and so cannot be deleted through these functions.
        throw TessarelError(
            QStringLiteral("%1 kann hier nicht gelöscht werden.").arg(GetNamePath(kind, true)));
    }
}

} // namespace

bool IsMasterRowInUse(TDM& dm, tDatasetType kind, qint64 id) {
    // The first table with a match ends the search. Each query stops at its first matching row
    // because of LIMIT 1.
    for (const Reference& ref : ReferencesTo(kind)) {
        Statement stmt(dm.Connection,
                       Fmt("SELECT 1 FROM %s WHERE %s=?1 LIMIT 1", {ref.table, ref.column}));
        stmt.bind(1, id);
        if (stmt.step())
            return true;
    }
    return false;
}

QString InUseText(tDatasetType kind) {
    const QString single = GetNamePath(kind, true);
    return single + "\r\r" + single +
           QStringLiteral(" wird bereits verwendet und kann deshalb nicht gelöscht werden.");
}

QString DeleteQuestionText(tDatasetType kind) {
    return GetNamePath(kind, true) +
           QStringLiteral("\r\rSelektierter Datensatz soll gelöscht werden.\r\rSind Sie sicher?");
}

DeleteResult DeleteMasterRow(TDM& dm, tDatasetType kind, qint64 id) {
    const QString table = GetTablename(kind);
    // The returns before commit() leave without committing, so neither InUse nor NotFound deletes
    // anything.
    Transaction transaction(dm.Connection);
    if (IsMasterRowInUse(dm, kind, id))
        return DeleteResult::InUse;
    Statement stmt(dm.Connection, Fmt("DELETE FROM %s WHERE ID=?1", {table}));
    stmt.bind(1, id).exec();
    // No row was removed, meaning no row has that ID.
    if (dm.Connection.changes() == 0)
        return DeleteResult::NotFound;
    transaction.commit();
    return DeleteResult::Deleted;
}

DeleteResult DeleteCurrentRow(TDM& dm, tDatasetType kind, Dataset& dataset) {
    if (!dataset.isOpen() || dataset.currentRow() < 0)
        return DeleteResult::NotFound;
    // A pending insert or edit is cancelled first, so the ID is read from the row in browse state.
    if (dataset.state() != DatasetState::Browse)
        dataset.cancel();
    const qint64 id = dataset.field("ID").toLongLong();
    Transaction transaction(dm.Connection);
    if (IsMasterRowInUse(dm, kind, id))
        return DeleteResult::InUse;
    // The delete goes through the dataset, so the listing drops the row as well as the table.
    dataset.deleteRow();
    transaction.commit();
    return DeleteResult::Deleted;
}

} // namespace tessarel
