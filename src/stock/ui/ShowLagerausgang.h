#pragma once
// The read-only view of one issue: the article with the issued amounts, the issuer and the
// recipient with permit and identity card, as the issue dataset's current row holds them.

#include "db/DatasetKind.h"
#include "widgets/MyForm.h"

namespace tessarel {

class Dataset;
class TDM;

class TFormShowLagerausgang : public TMyForm {
    Q_OBJECT
public:
    TFormShowLagerausgang(TDM& dm, tDatasetType kind, QWidget* owner = nullptr);

private:
    void fill(TDM& dm, Dataset& dataset);
};

// Shows the current row of the kind's dataset modally; false when there is none.
bool ShowLagerausgang(QWidget* owner, TDM& dm, tDatasetType kind);

} // namespace tessarel
