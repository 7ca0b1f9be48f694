#pragma once
// The article editor: category and its unit, the manufacturer's code and name, quantity
// and NEM of one unit, and the three values of delivery files. The rules are the core's
// article check; an article in stock keeps its category and amounts.

#include "db/DatasetKind.h"
#include "masterdata/ui/ActionType.h"
#include "masterdata/ui/MasterEditor.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace tessarel {

class AmountEdit;
class DatasetBinder;
class FreeTextComboBox;
class LookupComboBox;
class TDM;

class TFormEditSprengmittel : public MasterEditor {
    Q_OBJECT
public:
    // Over the shared articles dataset, which the caller has put into insert or edit state;
    // any action but taNone is import mode.
    TFormEditSprengmittel(TDM& dm, tDatasetType kind, tActionType action, QWidget* owner = nullptr);
    ~TFormEditSprengmittel() override;

protected:
    void showEvent(QShowEvent* event) override;
    void storeValues() override;
    void evaluate() override;

private:
    QWidget* articlePage();
    QWidget* feedPage();
    void fillCategories();
    void changeKategorie();
    void checkMasseinheit();
    void normalizeCode();

    std::unique_ptr<DatasetBinder> binder_;
    QTabWidget* tabs_ = nullptr;
    LookupComboBox* kategorie_ = nullptr;
    FreeTextComboBox* code_ = nullptr;
    FreeTextComboBox* artikel_ = nullptr;
    AmountEdit* menge_ = nullptr;
    AmountEdit* nem_ = nullptr;
    QComboBox* masseinheit_ = nullptr;
    QLineEdit* unnummer_ = nullptr;
    QLineEdit* risiko_ = nullptr;
    QLabel* einheit_ = nullptr;
    QLabel* lockInfo_ = nullptr;
    QVariant loadedKategorie_;
    bool import_ = false;
    bool inUse_ = false;
    bool mengeChanged_ = false;
    bool shownOnce_ = false;
};

// Builds the editor, shows it modally and frees it; true when it was closed with Ok (the
// row is stored).
bool ShowEditSprengmittel(QWidget* owner, TDM& dm, tDatasetType kind, tActionType action);

} // namespace tessarel
