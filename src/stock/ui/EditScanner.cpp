#include "stock/ui/EditScanner.h"

#include "base/Error.h"
#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "base/Prompter.h"
#include "base/SettingsFile.h"
#include "db/Dataset.h"
#include "db/TDM.h"
#include "masterdata/ui/LookupBoxes.h"
#include "masterdata/ui/MasterEditor.h"
#include "stock/Issue.h"
#include "stock/Receipt.h"
#include "stock/StoreLimits.h"
#include "stock/StoredCodes.h"
#include "widgets/DialogHeader.h"
#include "widgets/LookupComboBox.h"
#include "widgets/ScanInputHold.h"
#include "widgets/ScanSounds.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace tessarel {

namespace {

constexpr int kTagStorekeeper = 10;
constexpr int kTagSupplier = 20;
constexpr int kTagRecipient = 30;
constexpr int kTagArticle = 40;

// Holds ListBusy for one scan, released on every path.
class BusyScope {
public:
    BusyScope() { ListBusy() = true; }
    ~BusyScope() { ListBusy() = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

} // namespace

TFormEditScanner::TFormEditScanner(TDM& dm, tDatasetType kind, QWidget* owner)
    : TMyForm(owner, QStringLiteral("FormEdit%1").arg(GetNamePath(kind, true)), false), dm_(dm),
      kind_(kind), issuing_(kind == tdsLagerausgang), questions_(dm, this) {
    setObjectName("TFormEditScanner");
    // The box shows the recipient as corrected in the editor.
    questions_.recipientEdited = [this](int id) {
        if (recipient_)
            refreshRecipient(id);
    };
    Dataset* ds = dm_.GetDataSet(kind);
    editing_ = ds && ds->state() == DatasetState::Edit;
    if (editing_)
        editId_ = ds->field("ID").toInt();
    const QString single = GetNamePath(kind, true);
    const QString verb = editing_ ? QStringLiteral("bearbeiten") : QStringLiteral("hinzufügen");
    headerText_ = QStringLiteral("%1 %2").arg(single, verb);
    setWindowTitle(headerText_);
    auto* header = new DialogHeader(
        headerText_, QStringLiteral("In diesem Dialog können Sie einen %1 %2").arg(single, verb),
        GetIconNr(kind), QColor(0xea, 0xf1, 0xf8), this);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("PageControl");
    auto* page = new QWidget(tabs);
    page->setObjectName("tabDaten");
    tabs->addTab(page, QStringLiteral(" %1 ").arg(single));
    auto* grid = new QGridLayout(page);
    grid->setColumnStretch(1, 1);
    storekeeper_ =
        addBox(grid, QStringLiteral("&Lagerverwalter:"), "dbeID_LAGERVERWALTER", kTagStorekeeper);
    if (issuing_) {
        auto* issuer = new QLabel(QStringLiteral("Warenausgeber"), page);
        issuer->setObjectName("lblWarenausgeber");
        issuer->setEnabled(false);
        grid->addWidget(issuer, grid->rowCount(), 1);
        recipient_ = addBox(grid, QStringLiteral("&Empfänger:"), "dbeID_EMPFAENGER", kTagRecipient);
        reason_ = new QLineEdit(page);
        reason_->setObjectName("dbeAusgabegrund");
        reason_->setMaxLength(kMaxReasonLength);
        auto* reasonLabel = new QLabel(QStringLiteral("A&usgabegrund:"), page);
        reasonLabel->setObjectName("lblAusgabegrund");
        LabelFocusControl(reasonLabel, reason_);
        const int at = grid->rowCount();
        grid->addWidget(reasonLabel, at, 0);
        grid->addWidget(reason_, at, 1);
        cbTeilmenge_ = new QCheckBox(QStringLiteral("&Teilmenge:"), page);
        cbTeilmenge_->setObjectName("cbTeilmenge");
        auto* toggle = new QPushButton(QStringLiteral("&Verarbeitung einschalten"), page);
        toggle->setObjectName("lblTeilmenge");
        toggle->setFlat(true);
        connect(toggle, &QPushButton::clicked, cbTeilmenge_, &QCheckBox::toggle);
        // Editing an issue moves no quantity: there is no part to take.
        const bool offered = CurrentSettings().subset == 1 && !editing_;
        cbTeilmenge_->setVisible(offered);
        cbTeilmenge_->setEnabled(offered);
        toggle->setVisible(offered);
        cbTeilmenge_->setChecked(AppSettings().readInteger(settingsSection(), "cbTeilmenge", 0) !=
                                 0);
        connect(cbTeilmenge_, &QCheckBox::toggled, this, [this](bool on) {
            AppSettings().writeInteger(settingsSection(), "cbTeilmenge", on ? 1 : 0);
        });
        const int tr = grid->rowCount();
        grid->addWidget(cbTeilmenge_, tr, 0);
        grid->addWidget(toggle, tr, 1, Qt::AlignLeft);
    } else {
        article_ =
            addBox(grid, QStringLiteral("&Sprengmittel:"), "dbeID_SPRENGMITTEL", kTagArticle);
        supplier_ = addBox(grid, QStringLiteral("L&ieferant:"), "dbeID_LIEFERANT", kTagSupplier);
    }

    code_ = new QLineEdit(page);
    code_->setObjectName("dbeProduktcode");
    // Typed and pasted text alike: printable ASCII only, as a product code is.
    code_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[\\x20-\\x7E]*"), code_));
    auto* codeLabel = new QLabel(QStringLiteral("&Produktcode:"), page);
    codeLabel->setObjectName("lblProduktcode");
    LabelFocusControl(codeLabel, code_);
    const int row = grid->rowCount();
    grid->addWidget(codeLabel, row, 0);
    grid->addWidget(code_, row, 1);
    auto* matrix = new QLabel(QStringLiteral("Datamatrix Code"), page);
    matrix->setObjectName("lblMatrixCode");
    matrix->setEnabled(false);
    grid->addWidget(matrix, row + 1, 1);
    btnHandup_ = new QPushButton(page);
    btnHandup_->setObjectName("btnHandup");
    btnHandup_->setFlat(true);
    btnHandup_->setText(QStringLiteral("✔"));
    // A disabled button is drawn grey; the sign of a stored scan must be seen at a glance.
    btnHandup_->setStyleSheet(
        QStringLiteral("QPushButton { color: #2e7d32; font-size: 16pt; border: none; }"));
    btnHandup_->setEnabled(false);
    // The fields keep their width whether the sign shows or not.
    QSizePolicy keep = btnHandup_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    btnHandup_->setSizePolicy(keep);
    btnHandup_->hide();
    grid->addWidget(btnHandup_, row, 2);
    auto* hint = new QLabel(
        QStringLiteral("HINWEIS! – Wenn Sie den Produktcode von Hand eingeben, beachten Sie, "
                       "dass er nur einmal vorkommen darf und den Richtlinien entsprechen muss! "
                       "Beispiel: DE0338000196207005326"),
        page);
    hint->setObjectName("lblHinweis");
    hint->setWordWrap(true);
    hint->setEnabled(false);
    grid->addWidget(hint, row + 2, 0, 1, 3);
    grid->setRowStretch(row + 3, 1);

    btnScan_ = new QPushButton(QStringLiteral("S&cannen"), this);
    btnScan_->setObjectName("btnScan");
    btnScan_->setDefault(true);
    auto* btnClose = new QPushButton(QStringLiteral("&Fertig"), this);
    btnClose->setObjectName("btnClose");
    auto* btnCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btnCancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnScan_);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnCancel);
    // Scan mode ends only with "Fertig"; edit mode with Ok or "Abbrechen".
    btnClose->setVisible(!editing_);
    btnCancel->setVisible(editing_);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (editing_) {
        btnScan_->setText(QStringLiteral("&Ok"));
        code_->setText(ds->field("PRODUKTCODE").toString());
        if (issuing_) {
            storekeeper_->selectId(ds->field("ID_AUSGEBER").toInt());
            recipient_->selectId(ds->field("ID_EMPFAENGER").toInt());
            reason_->setText(ds->field("AUSGABEGRUND").toString());
            // The unit is shown, not offered: nothing here is typed or scanned.
            code_->setEnabled(false);
            hint->hide();
        } else {
            storekeeper_->selectId(ds->field("ID_LAGERVERWALTER").toInt());
            article_->selectId(ds->field("ID_SPRENGMITTEL").toInt());
            supplier_->selectId(ds->field("ID_LIEFERANT").toInt());
        }
    }
    auto* column = new QVBoxLayout(this);
    column->addWidget(header);
    column->addWidget(tabs, 1);
    column->addLayout(buttons);

    connect(btnScan_, &QPushButton::clicked, this, &TFormEditScanner::btnScanClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Wide enough for a party's name, street and town, or an article with its amounts.
    resize(std::max(sizeHint().width(), 700), sizeHint().height());
    CloseupChange();
}

LookupComboBox* TFormEditScanner::addBox(QGridLayout* grid, const QString& caption,
                                         const char* name, int tag) {
    auto* box = new LookupComboBox(grid->parentWidget());
    box->setObjectName(name);
    box->setTag(tag);
    std::vector<std::pair<int, QString>> items;
    // A new movement starts with the logged-in user's store, when exactly one bears the name.
    const QString user = CurrentSettings().loginUser.trimmed();
    int preset = -1, matches = 0;
    for (const LookupRow& r : LookupRows(dm_, tag)) {
        items.emplace_back(r.id, r.text);
        if (tag == kTagStorekeeper && !user.isEmpty() &&
            r.name.compare(user, Qt::CaseInsensitive) == 0 && ++matches == 1)
            preset = r.id;
    }
    box->setItems(items);
    box->selectId(!editing_ && matches == 1 ? preset : -1);
    auto* label = new QLabel(caption, grid->parentWidget());
    label->setObjectName("lbl" + QString(name).mid(6));
    LabelFocusControl(label, box);
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    connect(box, &QComboBox::currentIndexChanged, this, [this] {
        // A code in the field was meant for the party or article before: the next scan
        // must not be appended to it and stored as one unit that does not exist.
        if (!editing_ && code_)
            code_->clear();
        CloseupChange();
    });
    connect(box, &LookupComboBox::picked, this, [this, box] {
        if (QWidget* next = nextInput(box))
            next->setFocus(Qt::TabFocusReason);
    });
    boxes_.push_back(box);
    return box;
}

QWidget* TFormEditScanner::nextInput(const LookupComboBox* after) const {
    // The next box still without a choice, then any earlier one, in the dialog's order.
    bool passed = after == nullptr;
    for (LookupComboBox* box : boxes_) {
        if (passed && box->currentId() <= 0)
            return box;
        passed = passed || box == after;
    }
    for (LookupComboBox* box : boxes_)
        if (box->currentId() <= 0)
            return box;
    // All chosen: the code field, so a scan never lands in a list and changes its choice.
    return code_->isReadOnly() ? nullptr : code_;
}

void TFormEditScanner::CloseupChange() {
    bool filled = true;
    for (LookupComboBox* box : boxes_)
        filled = filled && box->currentId() > 0;
    // An issue keeps its unit: another unit is a return and a new issue.
    code_->setReadOnly(!filled || (editing_ && issuing_));
    btnScan_->setEnabled(filled);
}

void TFormEditScanner::refreshRecipient(int id) {
    std::vector<std::pair<int, QString>> items;
    for (const LookupRow& r : LookupRows(dm_, kTagRecipient))
        items.emplace_back(r.id, r.text);
    {
        // The same recipient, corrected: no new choice, and the code field keeps its scan.
        const QSignalBlocker block(recipient_);
        recipient_->setItems(items);
        recipient_->selectId(id);
    }
    CloseupChange();
}

void TFormEditScanner::keyPressEvent(QKeyEvent* event) {
    // Scanning ends only with "Fertig": a scanner may send Escape of its own.
    if (!editing_ && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TMyForm::keyPressEvent(event);
}

void TFormEditScanner::closeEvent(QCloseEvent* event) {
    const QString code = code_->text().trimmed();
    if (!editing_ && !code.isEmpty() && code != lastStored_.trimmed() &&
        !AskYesNo(QStringLiteral("Bestätigung"),
                  headerText_ + QStringLiteral("\r\rDer Produktcode %1 wurde nicht gespeichert.\r\r"
                                               "Dialog trotzdem schließen?")
                                    .arg(code),
                  0, mtWarning)) {
        event->ignore();
        return;
    }
    TMyForm::closeEvent(event);
}

void TFormEditScanner::btnScanClick() {
    if (ListBusy()) {
        // A scan that arrives while another one is stored is refused audibly.
        PlayScanSound(ScanSound::Refused);
        return;
    }
    if (!btnScan_->isEnabled())
        return;
    if (editing_ && !issuing_ && code_->text().trimmed().size() < 7) {
        PlayScanSound(ScanSound::Refused);
        return;
    }
    // What the scanner types while this scan is stored, and while a question or message
    // of it is open, goes to the code field afterwards: its Enter answers nothing.
    ScanInputHold hold(this);
    Outcome outcome = Outcome::Nothing;
    {
        BusyScope busy;
        WaitCursor wait;
        btnHandup_->hide();
        reportError_ = nullptr;
        outcome = scanOnce();
    }
    hold.drain();
    if (outcome == Outcome::Stored && !editing_) {
        lastStored_ = code_->text();
        btnHandup_->show();
    }
    if (outcome == Outcome::Stored)
        PlayScanSound(ScanSound::Stored);
    else if (outcome == Outcome::Refused || reportError_)
        PlayScanSound(ScanSound::Refused);
    // The next scan replaces the code; an edited issue has no code to type.
    auto ready = [this] {
        if (!code_->isReadOnly()) {
            code_->setFocus();
            code_->selectAll();
        }
    };
    ready();
    if (reportError_) {
        std::exchange(reportError_, nullptr)();
        ready();
    }
    hold.replay(code_);
    if (outcome == Outcome::Stored && editing_)
        accept();
}

TFormEditScanner::Outcome TFormEditScanner::scanOnce() {
    try {
        if (editing_ && issuing_)
            return updateIssue() ? Outcome::Stored : Outcome::Nothing;
        // An issue may name a stored code as it stands (typed from a printed list); a
        // receipt's scan is always normalised.
        ScannedCode scanned;
        const QString typed = code_->text().trimmed();
        if (issuing_ && !typed.isEmpty() && StoredCodeLookup(dm_).contains(typed)) {
            scanned.ok = true;
            scanned.code = typed;
        } else {
            scanned = ReadScannedCode(code_->text());
        }
        if (!scanned.refusal.isEmpty())
            reportError_ = [text = headerText_ + "\r\r" + scanned.refusal] {
                ShowMessageBox(QStringLiteral("Fehler"), text, 0, mtError);
            };
        if (!scanned.ok)
            return scanned.empty ? Outcome::Nothing : Outcome::Refused;
        const QString& code = scanned.code;
        code_->setText(code);
        if (issuing_)
            return issueCode(code) > 0 ? Outcome::Stored : Outcome::Nothing;
        const ReceiptRequest request{storekeeper_->currentId(), supplier_->currentId(),
                                     article_->currentId(), code};
        Dataset* ds = dm_.GetDataSet(kind_);
        int id = editId_;
        if (editing_) {
            UpdateReceipt(dm_, editId_, request);
            // The row was written by the core: the dataset's own edit has nothing to post.
            ds->cancel();
        } else {
            id = ReceiveCode(dm_, request);
        }
        FLastProductID = id;
        showRows(kind_, {id});
        if (!editing_)
            warnAboutLimit(request.storekeeper);
        return Outcome::Stored;
    } catch (const TessarelError& e) {
        QString message = e.message();
        if (message.toUpper().startsWith("UNIQUE CONSTRAINT FAILED:"))
            message = kAlreadyReceivedText;
        if (!message.isEmpty())
            reportError_ = [text = headerText_ + "\r\r" + message] {
                ShowMessageBox(QStringLiteral("Fehler"), text, 0, mtError);
            };
    } catch (const std::exception&) {
        reportError_ = [error = std::current_exception()] {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                ShowErrorMessage(e);
            }
        };
    }
    return Outcome::Refused;
}

void TFormEditScanner::warnAboutLimit(int storekeeper) {
    const int store = StoreOfStorekeeper(dm_, storekeeper);
    if (warnedStores_.count(store))
        return;
    const QString warning = StoreLimitWarning(dm_, store);
    if (warning.isEmpty())
        return;
    warnedStores_.insert(store);
    reportError_ = [text = headerText_ + "\r\r" + warning] {
        ShowMessageBox(QStringLiteral("Warnung"), text, 0, mtWarning);
    };
}

int TFormEditScanner::issueCode(const QString& code) {
    IssueRequest request;
    request.issuer = storekeeper_->currentId();
    request.recipient = recipient_->currentId();
    request.reason = reason_->text();
    request.code = code;
    request.teilmenge = cbTeilmenge_->isEnabled() && cbTeilmenge_->isChecked();
    request.heading = headerText_;
    const IssueResult result = IssueCode(dm_, request, questions_);
    if (!result.stored || result.rows.empty())
        return 0;
    std::vector<qint64> issued, units;
    for (const IssuedRow& r : result.rows) {
        issued.push_back(r.ausgangId);
        units.push_back(r.lagerId);
    }
    FLastProductID = result.rows.back().ausgangId;
    // The stock listing shows what is left; only the issue listing moves to the new rows.
    showRows(tdsLagereingang, units, false);
    showRows(kind_, issued);
    return FLastProductID;
}

bool TFormEditScanner::updateIssue() {
    IssueEdit edit;
    edit.issuer = storekeeper_->currentId();
    edit.recipient = recipient_->currentId();
    edit.reason = reason_->text();
    edit.heading = headerText_;
    if (!UpdateIssue(dm_, editId_, edit, questions_))
        return false;
    // The row was written by the core: the dataset's own edit has nothing to post.
    dm_.GetDataSet(kind_)->cancel();
    FLastProductID = editId_;
    showRows(kind_, {editId_});
    return true;
}

void TFormEditScanner::showRows(tDatasetType kind, const std::vector<qint64>& ids, bool moveTo) {
    Dataset* ds = dm_.GetDataSet(kind);
    if (!ds || !ds->isOpen())
        return;
    ds->refreshRows(ids);
    if (!moveTo)
        return;
    // A new row of an unsorted listing comes last; looking there first spares building the
    // key index of a million rows after every scan.
    const int last = ds->rowCount() - 1;
    const int row = last >= 0 && ds->keyOfRow(last) == ids.back() ? last : ds->rowOfKey(ids.back());
    if (row >= 0)
        ds->setCurrentRow(row);
    if (rowsShown)
        rowsShown(kind, ids);
}

void TFormEditScanner::done(int result) {
    if (Dataset* ds = dm_.GetDataSet(kind_);
        ds && ds->isOpen() && ds->state() != DatasetState::Browse)
        ds->cancel();
    TMyForm::done(result);
}

void TFormEditScanner::showEvent(QShowEvent* event) {
    TMyForm::showEvent(event);
    CloseupChange();
    if (editing_ && issuing_) {
        recipient_->setFocus();
    } else if (editing_) {
        code_->setFocus();
        code_->selectAll();
    } else if (QWidget* first = nextInput(nullptr)) {
        // A preset storekeeper needs no answer: the first box without one, or the code.
        first->setFocus();
    }
}

bool EditScanner(QWidget* owner, TDM& dm, tDatasetType kind,
                 std::function<void(tDatasetType, const std::vector<qint64>&)> rowsShown) {
    TFormEditScanner form(dm, kind, owner);
    form.rowsShown = std::move(rowsShown);
    return form.exec() == QDialog::Accepted;
}

} // namespace tessarel
