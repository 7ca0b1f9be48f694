#pragma once
// The master-data listing: the rows of one kind (suppliers, articles, storekeepers,
// recipients; packages read-only) in a grid with navigator, status line, search, column
// chooser and export; rows are added and edited in the editors and deleted only when no
// receipt or issue refers to them.

#include "db/DatasetKind.h"
#include "widgets/MyForm.h"

#include <functional>

class QAction;
class QLabel;
class QToolButton;

namespace tessarel {

class DBGrid;
class Dataset;
class TDM;

class TFormDBDatasetListing : public TMyForm {
    Q_OBJECT
public:
    TFormDBDatasetListing(TDM& dm, tDatasetType kind, QWidget* owner = nullptr);
    ~TFormDBDatasetListing() override;

    DBGrid* grid() const { return grid_; }
    // The navigator's buttons by name ("nbFirst" ... "nbEdit"): what a click does.
    void navigate(const QString& button);

    // The export of the listing, set by the subsystem that writes export files; by default
    // the user is told that it is not there yet.
    static std::function<void(QWidget* owner, TDM& dm, DBGrid& grid, tDatasetType kind,
                              const QString& fileName)>
        exportListing;
    // The receipts of one package (the stock listing), set likewise.
    static std::function<void(QWidget* owner, TDM& dm, qint64 packageId, const QString& code)>
        showPackageReceipts;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* navigator();
    QAction* action(const char* name, const QString& text, const QKeySequence& key,
                    void (TFormDBDatasetListing::*slot)());
    void openListDataset();
    void updateListActions();
    void editListRecord();
    void deleteRecord();
    void updateStatus();
    void refreshExecute();
    void searchExecute();
    void columnsExecute();
    void exportExecute();
    void copyExecute();
    void finish();
    QString openingInfo() const;

    TDM& dm_;
    tDatasetType kind_;
    Dataset& dataset_;
    QString namePath_;
    QString nameSingle_;
    DBGrid* grid_ = nullptr;
    QLabel* headerInfo_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* aRefresh_ = nullptr;
    QAction* aSpaltendarstellung_ = nullptr;
    QAction* aSearch_ = nullptr;
    QAction* aExport_ = nullptr;
    QAction* aCopy_ = nullptr;
    bool finished_ = false;
};

// Builds, fills and shows the listing of the kind modally; frees it when it closes.
void ShowDatasetListing(QWidget* owner, TDM& dm, tDatasetType kind);

} // namespace tessarel
