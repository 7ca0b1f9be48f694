#pragma once
// The options dialog: the settings row (login, decimals, partial quantities, code
// normalisation, report footers), the report logos, the operator's identity and the stores'
// limits. The row stays in edit state and the logo connection in one transaction for the
// dialog's life; only "Ok" keeps them, the limits in the transaction of the row.

#include "base/Amount.h"
#include "db/DatasetKind.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;

namespace tessarel {

class AmountEdit;
class DatasetBinder;
class DateEdit;
class PicturePreview;
class TDM;

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(TDM& dm, tDatasetType kind, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    // Rewrites every stored product code when normalisation is switched on with stock
    // present (replaceable in tests).
    std::function<void(TDM&)> normalizeCodes;

    // The logo row picked in the grid takes the PNG file (what "Bild laden ..." does after
    // its file dialog). False after the error box when the file is no PNG picture.
    bool loadLogo(const QString& file);
    void deleteLogo();

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* securityPage();
    QWidget* defaultsPage();
    QWidget* printPage();
    QWidget* logosPage();
    QWidget* operatorPage();
    QWidget* limitsPage();
    void loadOperator();
    bool storeOperator();
    void loadLimits();
    // Reads every store's edits into wanted; false after a box naming the store when one
    // of them holds no valid limit.
    bool readLimits();
    void storeLimits();
    bool passwordTouched() const;
    void updateState();
    void showLogo(int row);
    bool save();

    TDM& dm_;
    tDatasetType kind_;
    QString singular_;
    std::unique_ptr<DatasetBinder> binder_;
    QTabWidget* tabs_ = nullptr;
    QCheckBox* login_ = nullptr;
    QComboBox* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* repeat_ = nullptr;
    QLabel* mismatch_ = nullptr;
    QList<QWidget*> loginInputs_;
    QSpinBox* decimalsMenge_ = nullptr;
    QSpinBox* decimalsNem_ = nullptr;
    QCheckBox* normalize_ = nullptr;
    QCheckBox* scanSounds_ = nullptr;
    QSpinBox* warningDays_ = nullptr;
    QTableWidget* logos_ = nullptr;
    PicturePreview* logoPreview_ = nullptr;
    QList<QLineEdit*> operatorEdits_; // name, street, PLZ, town, country, permit, authority
    DateEdit* operatorDate_ = nullptr;
    QWidget* operatorPage_ = nullptr;
    QTableWidget* limits_ = nullptr;
    struct StoreLimitRow {
        int store = 0;
        std::optional<Amount> nem; // as stored; no value: no limit
        std::optional<qint64> pieces;
        AmountEdit* nemEdit = nullptr;
        AmountEdit* piecesEdit = nullptr;
        std::optional<Amount> wantedNem; // as read by readLimits
        std::optional<qint64> wantedPieces;
    };
    std::vector<StoreLimitRow> limitRows_;
    QPushButton* ok_ = nullptr;
    bool passwordStored_ = false;
};

// Shows the dialog modally; true when it was closed with "Ok".
bool ShowOptions(QWidget* owner, TDM& dm, tDatasetType kind = tdsEinstellung);

} // namespace tessarel
