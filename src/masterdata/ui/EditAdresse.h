#pragma once
// The address editor for suppliers, storekeepers and recipients.

#include "db/DatasetKind.h"
#include "masterdata/ui/ActionType.h"

class QWidget;

namespace tessarel {

class TDM;

// Edits the current row of the kind's shared dataset, which the caller has put into insert
// or edit state; true when it was closed with Ok (the row is stored). The dataset is
// cancelled on every other way out.
bool ShowEditAdresse(QWidget* owner, TDM& dm, tDatasetType kind, tActionType action);

} // namespace tessarel
