#pragma once
// The stock listing: receipts, stock totals per article and store, or issues in a grid,
// split into views by tabs, with the navigator that starts every stock movement (scanner
// receipt and issue, deleting receipts, returning and unbooking issues), booking of the
// marked open issues, the store filter of the stock totals and the grid tools. Rows that a
// scan or an action on marks touched are read again one by one, never the whole listing.

#include "db/DatasetKind.h"
#include "stock/LagerViews.h"
#include "stock/ui/WindowStockQuestions.h"
#include "widgets/DBListing.h"

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTabBar;
class QToolButton;

namespace tessarel {

class DBGrid;
class Dataset;
class TDM;

class TFormDBLagerListing : public TFormDBListing {
    Q_OBJECT
public:
    // packageId above 0 lists the receipts of that package (kind tdsLagereingang) read-only.
    TFormDBLagerListing(TDM& dm, tDatasetType kind, int packageId = 0,
                        const QString& packageCode = QString(), QWidget* owner = nullptr);
    ~TFormDBLagerListing() override;

    int view() const { return view_; }
    int store() const { return store_; }
    int selCount() const { return FSelcount; }
    TDM& dm() const { return dm_; }
    tDatasetType kind() const { return FDatasetType; }

    void navigate(const QString& button) override;
    // The store filter's entries: 0 = "Alle Lager", 1..4 = "Lager1".."Lager4".
    void LagerClick(int tag);

    // The output actions of the listing, set by the subsystems that print, export and
    // import; while one is not set its actions stay disabled. tag: 10 issue slip, 20
    // consumption list, 22 delivery file, 30 stock, 40 receipt or issue list.
    static std::function<void(TFormDBLagerListing& listing, int tag)> printOrFeedExport;
    static std::function<void(TFormDBLagerListing& listing)> exportListing;
    // The receipt import (tdsLagereingang) or the issue import from a file (tdsLagerausgang);
    // the IDs of the rows it wrote, which the listing then marks.
    static std::function<std::vector<qint64>(TFormDBLagerListing& listing, tDatasetType kind)>
        importFile;

    // IDs of the marked rows in the grid's order.
    std::vector<qint64> markedIds() const;
    // What an output action (slip, consumption record, delivery file) works on: the marked
    // rows, or the current row when none is marked.
    std::vector<qint64> outputIds() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildStockHeader();
    QToolButton* headerButton(const char* name);
    // The view's navigator buttons and width, multi-selection and view-bound actions.
    void applyView(const LagerView& v);
    // Reads the view (on a worker thread, see waitForJob) and shows it; false, with the
    // previous view still shown, when the read was cancelled or failed (error shown).
    bool showView(int view, int store);
    // The grid on the dataset, once its rows are there for the first time.
    void attachGrid();
    // The first reading of the rows, started in the constructor and finished there or,
    // when it takes longer, once the window is shown.
    void finishFirstOpen();
    void restoreSettings();
    // The stock totals' header line names the shown store's fill against the limit of its
    // storage permit ("Alle Lager": every store that has one).
    void updateStoreFill();
    // "Inventur" of the store shown (the first store for "Alle Lager").
    void aInventurExecute();
    void updateListActions() override;
    QString recordInfo() const override;
    bool columnsHideId() const override { return FDatasetType == tdsLager; }
    void UpdateSelection();
    void viewChange(int index);
    void NavigatorAction(const QString& button);
    void insertRows();
    void editRow();
    void deleteRows();
    void returnOrUnbook(bool unbook, const std::vector<int>& ids);
    // Runs an action on these rows under the operation guard; the rows are read again
    // and the marks cleared afterwards, also when it fails.
    void onRows(const std::vector<int>& ids, const std::function<void()>& work);
    // The rows an action on marks works on: the marks, or the current row when none is
    // marked; empty when there is neither.
    std::vector<int> rowsForAction() const;
    // Reads the given rows again, clears the marks and keeps the current row's place.
    void refreshRows(const std::vector<int>& ids);
    void markStored(tDatasetType kind, const std::vector<qint64>& ids);
    // Marks exactly these rows and moves to the topmost of them.
    void markOnly(const std::vector<qint64>& ids);
    void refreshExecute() override;
    void exportExecute() override;
    void aAusbuchenExecute();
    void aSpecialReturnToLagerExecute();
    void aSelectLagerExecute();
    void aSpecialNormalizeCodeExecute();
    // "Verlauf" (context menu, Ctrl+H): the life of the current row's unit.
    void aVerlaufExecute();
    // The field holding the current row's receipt ID (LAGER.ID); none for the totals.
    const char* unitIdField() const;
    void printOrFeed(int tag);
    void importExecute();

    TDM& dm_;
    tDatasetType FDatasetType;
    int FID_Verpackung;
    QString FVerpackungscode;
    QString FMsgInfo;
    QString FNamePath;
    QString FNameSingle;
    int FSelcount = 0;
    Dataset& FDataset;
    int FNavigatorWidth = 0;
    int FNavigatorButtonWidth = 0;
    int view_ = kViewFirst;
    int store_ = kAllStores;
    bool rangeMarking_ = false;
    WindowStockQuestions questions_;
    std::unique_ptr<DatasetJob> firstOpen_;

    QLabel* lblSelcount_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QMenu* popupLager_ = nullptr;
    QToolButton* btnBook_ = nullptr;
    QToolButton* btnLagerausgangFile_ = nullptr;
    QToolButton* btnDataImport_ = nullptr;
    QAction* aAusbuchen_ = nullptr;
    QAction* aVerlauf_ = nullptr;
    QAction* aSelectLager_ = nullptr;
    QAction* aPrintAusgabeschein_ = nullptr;
    QAction* aPrintVerbrauch_ = nullptr;
    QAction* aXMLExport_ = nullptr;
    QAction* aPrintLager_ = nullptr;
    QAction* aPrintLagereingang_ = nullptr;
    QAction* aPrintLagerausgang_ = nullptr;
    QAction* aXMLImport_ = nullptr;
    QAction* aLagerausgangFile_ = nullptr;
};

// Builds, fills and shows the listing of the kind modally, then frees it. The main window
// passes 0 and an empty code; the package listing a package's ID and code with receipts.
void ShowLagerListing(QWidget* owner, TDM& dm, tDatasetType kind, int packageId = 0,
                      const QString& packageCode = QString());

} // namespace tessarel
