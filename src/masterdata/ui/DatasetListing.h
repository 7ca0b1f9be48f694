#pragma once
// The master-data listing: the rows of one kind (suppliers, articles, storekeepers,
// recipients; packages read-only) in a grid with navigator, status line, search, column
// chooser and export; rows are added and edited in the editors and deleted only when no
// receipt or issue refers to them.

#include "db/DatasetKind.h"
#include "widgets/DBListing.h"

#include <functional>

namespace tessarel {

class DBGrid;
class Dataset;
class TDM;

class TFormDBDatasetListing : public TFormDBListing {
    Q_OBJECT
public:
    TFormDBDatasetListing(TDM& dm, tDatasetType kind, QWidget* owner = nullptr);
    ~TFormDBDatasetListing() override;

    void navigate(const QString& button) override;

    // The export of the listing, set by the subsystem that writes export files; by default
    // the user is told that it is not there yet.
    static std::function<void(QWidget* owner, TDM& dm, DBGrid& grid, tDatasetType kind,
                              const QString& fileName)>
        exportListing;
    // The receipts of one package (the stock listing), set likewise.
    static std::function<void(QWidget* owner, TDM& dm, qint64 packageId, const QString& code)>
        showPackageReceipts;

private:
    void openListDataset();
    void updateListActions() override;
    QString recordInfo() const override;
    void refreshExecute() override;
    void exportExecute() override;
    void editListRecord();
    void deleteRecord();
    QString openingInfo() const;

    TDM& dm_;
    tDatasetType kind_;
    Dataset& dataset_;
    QString namePath_;
    QString nameSingle_;
};

// Builds, fills and shows the listing of the kind modally; frees it when it closes.
void ShowDatasetListing(QWidget* owner, TDM& dm, tDatasetType kind);

} // namespace tessarel
