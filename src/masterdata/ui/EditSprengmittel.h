#pragma once
// The article editor.

#include "db/DatasetKind.h"
#include "masterdata/ui/ActionType.h"

class QWidget;

namespace tessarel {

class TDM;

// Edits the current row of the shared articles dataset, which the caller has put into
// insert or edit state; any action but taNone is import mode. True when it was closed
// with Ok (the row is stored).
bool ShowEditSprengmittel(QWidget* owner, TDM& dm, tDatasetType kind, tActionType action);

} // namespace tessarel
