#pragma once
// The partial-quantity dialog: the part of one unit (issue) or of one issue row (return)
// that moves, with the NEM that moves along. It works on record 0 of the caller's list and
// touches no table; the rule for an acceptable part is the core's.

#include "base/Amount.h"
#include "db/DatasetKind.h"
#include "widgets/MyForm.h"

class QPushButton;

namespace tessarel {

class AmountEdit;
class TCodeTransferList;

class TFormEditTeilmenge : public TMyForm {
    Q_OBJECT
public:
    // kind: tdsLagerausgang for an issue, tdsLagereingang for a return.
    TFormEditTeilmenge(tDatasetType kind, TCodeTransferList& list, QWidget* owner = nullptr);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* articlePage();
    QWidget* feedPage();
    // Shows the NEM of the entered part and enables Ok exactly when the part may move.
    void Change();

    tDatasetType kind_;
    TCodeTransferList& list_;
    double FMenge = 0; // record 0's amounts when the dialog opened
    double FNEM = 0;
    AmountEdit* edMenge_ = nullptr;
    AmountEdit* edNEM_ = nullptr;
    QPushButton* btnOk_ = nullptr;
};

// Shows the dialog modally on record 0 of the list; true when confirmed, record 0 then
// holds the part and its NEM. On cancel the list is unchanged.
bool EditTeilmenge(QWidget* owner, tDatasetType kind, TCodeTransferList& list);

} // namespace tessarel
