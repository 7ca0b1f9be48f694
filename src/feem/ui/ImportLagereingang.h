#pragma once
// The receipt import window "XML-Import": storekeeper and supplier (chosen or taken from
// the file), the delivery file (or a zip archive holding one) with its preview, the sample
// check, and the import of every unit in one transaction.

#include "feem/FeemReader.h"
#include "widgets/MyForm.h"

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tessarel {

class LookupComboBox;
class TDM;

class TFormImportLagereingang : public TMyForm {
    Q_OBJECT
public:
    // storekeeperId: the storekeeper chosen in the listing; -1 when none.
    TFormImportLagereingang(TDM& dm, QWidget* owner = nullptr, int storekeeperId = -1);

    // Reads the chosen file (after the file dialog): a zip archive gives its XML file.
    void ChooseFile(const QString& fileName);
    // The button "Importieren": the questions, then the import; closes on success.
    void btnImportClick();
    // The import itself; true when the delivery was stored.
    bool ImportRoutine();

    const TSummaryDataList& summaryList() const { return FSummaryList; }
    const QString& fileName() const { return FFilename; }
    // IDs of the stock rows of the last successful import (for marking them in the listing).
    const std::vector<int>& importedIds() const { return FLagerIDs; }

    void done(int result) override;

    LookupComboBox* storekeeperBox() const { return dbeID_LAGERVERWALTER; }
    LookupComboBox* supplierBox() const { return dbeID_LIEFERANT; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class ImportWindowPolicy;
    LookupComboBox* addBox(QWidget* page, const QString& caption, const char* name, int tag,
                           int row);
    void refillBox(LookupComboBox* box, int selectId);
    void EnableControls();
    void openFileDialog();
    void FillTree();

    TDM& dm_;
    QString FFilename;
    TSummaryDataList FSummaryList;
    std::vector<int> FLagerIDs;
    LookupComboBox* dbeID_LAGERVERWALTER = nullptr;
    LookupComboBox* dbeID_LIEFERANT = nullptr;
    QLineEdit* edFilename = nullptr;
    QTreeWidget* Tree = nullptr;
    QLabel* lblCode = nullptr;
    QPushButton* btnStichprobe = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;
};

// Opens the import window over the receipt listing; true when a delivery was stored.
// importedIds (when given) receives the IDs of the new stock rows.
bool ImportLagereingang(QWidget* owner, TDM& dm, int storekeeperId = -1,
                        std::vector<int>* importedIds = nullptr);

} // namespace tessarel
