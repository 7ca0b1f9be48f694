#pragma once
// The main window: a fixed panel of large picture buttons grouped by topic, each running
// one action (listings, print folders, options, backup, help, about), plus the hidden
// maintenance short cuts. Closing it ends the program.

#include "db/DatasetKind.h"

#include <QSet>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QToolButton;

namespace tessarel {

class TDM;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(TDM& dm, QWidget* parent = nullptr);

    // Shows or hides "Ansicht Importe" by whether VERPACKUNG holds rows.
    void updatePackageButton();
    // After login, once the window is up: the box of recipients' papers that have run out
    // or run out soon, and from it the recipients' listing.
    void warnOfExpiringPapers();

    // Opens a listing window; the default tells that the listing is not there yet. Tests
    // and later windows replace it.
    std::function<void(QWidget* owner, TDM& dm, tDatasetType kind)> showListing;
    // Opens a folder or file in the desktop's browser (replaceable in tests).
    std::function<bool(const QString& path)> openExternal;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QAction* addAction(const char* name, const QString& caption, const QString& hint, int picture,
                       int tag);
    QToolButton* button(QAction* action);
    // Runs work unless Busy is set; a failure is shown under "Fehler", headed by what
    // when given.
    void guarded(const std::function<void()>& work, const QString& what = {});
    void listingExecute(QAction* action);
    void backupExecute();
    void restoreExecute();
    // Closing and reopening around a backup or restore; reopen is the data module's start
    // (a restored ledger may be older and need its upgrade).
    struct BackupConnections dataConnections(bool restart);
    void openFolder(const QString& dir);
    // Hands path to the desktop; when it cannot open it, failure (%1: the path) is shown.
    void openOrComplain(const QString& path, const QString& failure);

    TDM& dm_;
    QAction* recipients_ = nullptr;
    QLabel* importsLabel_ = nullptr;
    QToolButton* packageButton_ = nullptr;
    QSet<int> heldKeys_;
    bool shownOnce_ = false;
};

} // namespace tessarel
