#pragma once
// Master rows that receipts or issues refer to are never deleted. The referencing tables
// are asked directly, so an issue whose receipt is gone still protects its recipient and
// its issuer.

#include "db/DatasetKind.h"

#include <QString>

namespace tessarel {

class Dataset;
class TDM;

// True when a receipt or an issue refers to the row (lieferant, sprengmittel,
// lagerverwalter, empfaenger, verpackung; kategorie: an article).
bool IsMasterRowInUse(TDM& dm, tDatasetType kind, qint64 id);

// "Empfänger\r\rEmpfänger wird bereits verwendet und kann deshalb nicht gelöscht werden."
QString InUseText(tDatasetType kind);
// The question before a delete: "%s\r\rSelektierter Datensatz soll gelöscht werden.\r\r
// Sind Sie sicher?"
QString DeleteQuestionText(tDatasetType kind);

enum class DeleteResult { Deleted, InUse, NotFound };

// Checks and deletes in one transaction, so no receipt or issue can refer to the row
// between the check and the delete. Errors of the database pass as TessarelError.
DeleteResult DeleteMasterRow(TDM& dm, tDatasetType kind, qint64 id);
// The same for the current row of the kind's dataset, which loses the row on success.
DeleteResult DeleteCurrentRow(TDM& dm, tDatasetType kind, Dataset& dataset);

} // namespace tessarel
