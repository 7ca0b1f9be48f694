#pragma once
// "Inventur": a storekeeper chooses a store and scans every unit on its shelves; the window
// counts what the scans found against the book as they come (found, missing, elsewhere,
// issued, unknown), and "Abschließen" keeps the findings. The scans are stored one by one,
// so a stocktaking that is interrupted goes on where it stopped when the store is chosen
// again. Scanning is handled as in the scanner dialog: normalised codes, keys held while a
// box is open, one tone for a unit found in this store and another for everything else.

#include "stock/Stocktaking.h"
#include "widgets/MyForm.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tessarel {

class TDM;

class TFormInventur : public TMyForm {
    Q_OBJECT
public:
    // store: the store chosen at opening; 0 leaves the choice to the user.
    TFormInventur(TDM& dm, int store, QWidget* owner = nullptr);

    // The stocktaking shown; 0 before one was begun.
    qint64 stocktakingId() const { return id_; }
    const StocktakeCounts& counts() const { return counts_; }
    // One scan, as if typed into the code field and ended with Enter.
    void scan(const QString& raw);
    // Shows a closed stocktaking with its kept findings, to print it again.
    void showClosed(qint64 id);

    // The printouts, set by the main window (the preview is a window of the reports);
    // while they are not set their buttons stay disabled.
    static std::function<void(QWidget* owner, TDM& dm, qint64 id)> printRecord;
    static std::function<void(QWidget* owner, TDM& dm, qint64 id)> printLossReport;

protected:
    // Escape does nothing while scanning: scanners can send it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void begin();
    // The closed stocktakings of the chosen store.
    void listEarlier();
    void scanExecute();
    void closeExecute();
    // Shows counts and findings as they stand, the row of `code` made current; returns the
    // findings.
    std::vector<StocktakeFinding> refresh(const QString& code = {});
    void updateButtons();
    void say(const QString& text, bool good);

    TDM& dm_;
    qint64 id_ = 0;
    bool closed_ = false;
    StocktakeCounts counts_;
    QComboBox* store_ = nullptr;
    QPushButton* btnBegin_ = nullptr;
    QComboBox* earlier_ = nullptr;
    QPushButton* btnEarlier_ = nullptr;
    QLabel* info_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* countLabels_[6] = {};
    QTableWidget* table_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QPushButton* btnRecord_ = nullptr;
    QPushButton* btnLoss_ = nullptr;
};

// Shows the window modally; store: see the constructor.
void ShowInventur(QWidget* owner, TDM& dm, int store = 0);

} // namespace tessarel
