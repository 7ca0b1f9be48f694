#pragma once
// The scanner dialog for receipts. Scan mode (the receipt dataset in insert state):
// storekeeper, article and supplier are chosen once, then every scanned or typed product
// code becomes one receipt at once, in its own transaction. Edit mode (the dataset in edit
// state): one press of Ok gives the current receipt a new code, parties and article. The
// open receipt listing shows each stored unit without being read again.

#include "db/DatasetKind.h"
#include "widgets/MyForm.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessarel {

class LookupComboBox;
class TDM;

class TFormEditScanner : public TMyForm {
    Q_OBJECT
public:
    TFormEditScanner(TDM& dm, tDatasetType kind, QWidget* owner = nullptr);

    // ID of the last receipt stored by the dialog; 0 when none.
    int lastProductId() const { return FLastProductID; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    LookupComboBox* addBox(QGridLayout* grid, const QString& caption, const char* name, int tag);
    // Scan and the code field are open exactly while every box shows a choice.
    void CloseupChange();
    void btnScanClick();
    // One scan; true when a row was stored.
    bool scanOnce();

    TDM& dm_;
    tDatasetType kind_;
    int FLastProductID = 0;
    bool editing_ = false;
    int editId_ = 0; // the receipt edited in edit mode
    LookupComboBox* storekeeper_ = nullptr;
    LookupComboBox* article_ = nullptr;
    LookupComboBox* supplier_ = nullptr;
    QLineEdit* code_ = nullptr;
    QPushButton* btnScan_ = nullptr;
    QPushButton* btnHandup_ = nullptr;
    QString headerText_;
};

// Shows the dialog modally; true when it closed with Ok.
bool EditScanner(QWidget* owner, TDM& dm, tDatasetType kind);

} // namespace tessarel
