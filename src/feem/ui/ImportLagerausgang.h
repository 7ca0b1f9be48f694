#pragma once
// "Lagerausgänge hinzufügen": issues a whole delivery file, list of scans or workbook to
// one recipient in one step, and passes a delivery file read here on to the recipient.

#include "feem/IssueFile.h"
#include "stock/ui/WindowStockQuestions.h"
#include "widgets/MyForm.h"

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tessarel {

class LookupComboBox;
class TDM;

class TFormImportLagerausgang : public TMyForm {
    Q_OBJECT
public:
    TFormImportLagerausgang(TDM& dm, QWidget* owner = nullptr);
    ~TFormImportLagerausgang() override;

    // Reads the file as the file dialog's choice does.
    void chooseFile(const QString& path);
    // The issue rows written by a successful add, in file order.
    const std::vector<qint64>& issuedIds() const { return FLagerIDs; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    LookupComboBox* addBox(const QString& caption, const char* name, int tag);
    void enablingRule();
    void edFilenameClick();
    // The recipient's permit, with the editor on "Direkt bearbeiten?"; true when it passes.
    bool permitCheck();
    void btnAddClick();
    bool addRoutine();
    void aXmlExportExecute();
    void fillTree();

    TDM& dm_;
    QString headerText_;
    std::unique_ptr<IssueFile> file_;
    std::vector<qint64> FLagerIDs;
    WindowStockQuestions questions_;
    LookupComboBox* storekeeper_ = nullptr;
    LookupComboBox* recipient_ = nullptr;
    QLineEdit* edFilename_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* lblCode_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnXMLExport_ = nullptr;
    QAction* aXmlExport_ = nullptr;
};

// Builds, shows and frees the window (the issue listing's "Lagerausgänge über Datei
// hinzufügen", aLagerausgangFile). Does nothing while ListBusy is set. True when issues
// were written; their IDs then go to issuedIds (when given) for the listing to mark.
bool ImportLagerausgangFile(QWidget* owner, TDM& dm, std::vector<qint64>* issuedIds = nullptr);

} // namespace tessarel
