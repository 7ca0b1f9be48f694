#pragma once
// The base of the listing windows (master data, stock): the header band, the grid with its
// tools (refresh, search, column chooser, export, copy, and the context menu with them),
// the navigator, the record status and "Fertig". The grid's layout and sort order are kept
// in the window's section of the settings file. A listing adds its own buttons and actions
// and decides what the navigator's buttons and the tools do with its dataset.

#include "widgets/MyForm.h"

#include <QList>
#include <QString>

class QAction;
class QHBoxLayout;
class QKeySequence;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tessarel {

class Dataset;
class DatasetJob;
class DBGrid;
class DialogHeader;

class TFormDBListing : public TMyForm {
    Q_OBJECT
public:
    ~TFormDBListing() override;

    DBGrid* grid() const { return grid_; }
    // The navigator's buttons by name ("nbFirst" ... "nbEdit"): what a click does.
    virtual void navigate(const QString& button) = 0;

    void reject() override;

    // How long a read or sort of the listing's rows may take before the window shows its
    // progress (half a second; tests shorten it).
    static int& longJobMs();

protected:
    // section: the window's section in the settings file; gridSection: the grid's
    // sub-section below it ("\\TFormDBDatasetListingDBGrid").
    TFormDBListing(QWidget* owner, const QString& section, const QString& gridSection,
                   Dataset& dataset);

    // The header band; its lines are named "panelHeaderText" and "panelHeaderInfo".
    DialogHeader* buildHeader(const QString& line, const QString& info, int picture);
    // The seven navigator buttons ("nbFirst" ... "nbEdit"), with these seven hints.
    QWidget* buildNavigator(const char* const hints[7], int buttonWidth = 30, int spacing = 2);
    QToolButton* navButton(const char* name) const;
    // An action of the window (shortcuts work anywhere in it).
    QAction* listAction(const char* name, const QString& text, const QKeySequence& key);
    // Puts the window together: header band, a widget above the grid (tabs, or none), the
    // grid, and the bottom row: navigator, status, space, "Fertig". Returns the bottom row
    // for the listing's own buttons. The grid's titles take the size of the header's text.
    QHBoxLayout* assemble(QWidget* header, QWidget* aboveGrid, int gridTopMargin);
    // Inserts into the bottom row right after the navigator.
    void addAfterNavigator(QWidget* widget);
    // Inserts into the bottom row before "Fertig", with space after it.
    void addBeforeDone(QWidget* widget, int spaceAfter);

    // "n / count" of the current row, and the header line of the row (recordInfo()).
    void showRecordStatus();
    virtual QString recordInfo() const = 0;
    // Enables the actions and buttons for the dataset's state (after every change).
    virtual void updateListActions() = 0;
    // What the grid tools do beyond what every listing does.
    virtual void refreshExecute() = 0;
    virtual void exportExecute() = 0;
    // The column chooser; stock totals have no ID column to offer.
    virtual bool columnsHideId() const { return false; }

    // The layout of the last time (true when the settings held one) and its sort order; a
    // stale or garbled one is ignored.
    bool restoreGridSettings();
    // The sort order kept for the next time, as stored (read before the rows are).
    QString storedSortOrder() const;
    // Keeps the sort order and the layout for the next time, detaches the grid and closes
    // the dataset, leaving it in the order of its select for other windows (once only).
    // A listing's destructor calls it: detaching notifies the listing's own handlers.
    void finish();
    void closeEvent(QCloseEvent* event) override;

    // Waits for a read or sort of the listing's rows (Dataset::startLoad, startSort). One
    // that ends within longJobMs() is waited for as any other step; a longer one shows its
    // progress and "Abbrechen" below the grid while the window stays responsive and its
    // other controls wait. True when the job ended (take it over with finishJob), false
    // when it was cancelled, also by closing the window (which then closes).
    bool waitForJob(DatasetJob& job);
    bool waitingForJob() const { return job_ != nullptr; }

    Dataset& listDataset_;
    DBGrid* grid_ = nullptr;
    QLabel* headerInfo_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* navigator_ = nullptr;
    QAction* aRefresh_ = nullptr;
    QAction* aSearch_ = nullptr;
    QAction* aSpaltendarstellung_ = nullptr;
    QAction* aExport_ = nullptr;
    QAction* aCopy_ = nullptr;
    // A listing's own actions on the current row, at the end of the context menu.
    QList<QAction*> rowActions_;

private:
    void searchExecute();
    void columnsExecute();
    void copyExecute();
    QWidget* buildJobProgress();
    void showJobProgress();
    // Cancels the job waited for; true when there was one.
    bool cancelJob(bool thenClose);

    QString gridSection_;
    QPushButton* done_ = nullptr;
    QHBoxLayout* bottom_ = nullptr;
    bool finished_ = false;
    QWidget* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    DatasetJob* job_ = nullptr;
    bool jobCancelled_ = false;
    bool closeAfterJob_ = false;
};

} // namespace tessarel
