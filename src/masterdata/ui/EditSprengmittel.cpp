#include "masterdata/ui/EditSprengmittel.h"

#include "db/TDM.h"

namespace tessarel {

bool ShowEditSprengmittel(QWidget*, TDM& dm, tDatasetType kind, tActionType) {
    dm.GetDataSet(kind)->cancel();
    return false;
}

} // namespace tessarel
