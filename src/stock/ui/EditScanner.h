#pragma once
// The scanner dialog for receipts. Scan mode (the receipt dataset in insert state):
// storekeeper, article and supplier are chosen once, then every scanned or typed product
// code becomes one receipt at once, in its own transaction. Edit mode (the dataset in edit
// state): one press of Ok gives the current receipt a new code, parties and article. The
// open receipt listing shows each stored unit without being read again. Issue mode (kind
// tdsLagerausgang): issuer, recipient and reason are chosen once and every scanned unit or
// package goes out to the recipient; its edit mode gives one open issue another issuer,
// recipient or reason, keeping its unit and amounts.

#include "db/DatasetKind.h"
#include "stock/ui/WindowStockQuestions.h"
#include "widgets/MyForm.h"

#include <functional>
#include <set>
#include <vector>

class QCheckBox;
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

    // ID of the last receipt or issue stored by the dialog; 0 when none.
    int lastProductId() const { return FLastProductID; }

    // Told after each stored scan which rows of a kind it wrote, once the open dataset of
    // that kind shows them (the listing behind marks them).
    std::function<void(tDatasetType kind, const std::vector<qint64>& ids)> rowsShown;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape does nothing while scanning; the window's close button asks when the code
    // field holds a code that was not stored.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    LookupComboBox* addBox(QGridLayout* grid, const QString& caption, const char* name, int tag);
    // Scan and the code field are open exactly while every box shows a choice.
    void CloseupChange();
    // Where the focus goes after a choice in `after` (nullptr: at opening): the next box
    // without a choice, or the code field once all have one.
    QWidget* nextInput(const LookupComboBox* after) const;
    // Lists the recipients again (one was corrected) and shows this one.
    void refreshRecipient(int id);
    void btnScanClick();
    enum class Outcome { Stored, Refused, Nothing };
    // One scan: stored, refused (the reason waits in reportError_ where there is one), or
    // nothing to do (no code, a question declined).
    Outcome scanOnce();
    // Issue mode: the code goes out; the ID of the last issue row stored.
    int issueCode(const QString& code);
    // Edit mode of an issue: the row gets the chosen issuer, recipient and reason.
    bool updateIssue();
    // Shows the stored rows in the listing's dataset when it is open; moveTo: and moves
    // the listing to the last of them.
    void showRows(tDatasetType kind, const std::vector<qint64>& ids, bool moveTo = true);
    // After a receipt: a store it took over its limit is named once while the dialog is open
    // (the receipt is stored all the same; the record must say what arrived).
    void warnAboutLimit(int storekeeper);

    TDM& dm_;
    tDatasetType kind_;
    int FLastProductID = 0;
    bool editing_ = false;
    bool issuing_ = false;
    int editId_ = 0; // the receipt or issue edited in edit mode
    LookupComboBox* storekeeper_ = nullptr;
    LookupComboBox* article_ = nullptr;
    LookupComboBox* supplier_ = nullptr;
    LookupComboBox* recipient_ = nullptr;
    std::vector<LookupComboBox*> boxes_;
    QLineEdit* reason_ = nullptr;
    QCheckBox* cbTeilmenge_ = nullptr;
    WindowStockQuestions questions_;
    QLineEdit* code_ = nullptr;
    QPushButton* btnScan_ = nullptr;
    QPushButton* btnHandup_ = nullptr;
    QString headerText_;
    QString lastStored_; // the code of the last stored scan, still shown in the field
    // The error of the last scan, shown once the scan has ended.
    std::function<void()> reportError_;
    std::set<int> warnedStores_;
};

// Shows the dialog modally; true when it closed with Ok. rowsShown: see the member.
bool EditScanner(QWidget* owner, TDM& dm, tDatasetType kind,
                 std::function<void(tDatasetType, const std::vector<qint64>&)> rowsShown = {});

} // namespace tessarel
