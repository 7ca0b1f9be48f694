/*
 * A modal settings dialog edits one dataset kind's settings row, the operator's identity,
 * per-store limits, the logo pictures and two settings kept per machine. The constructor builds
 * six tabs, puts the settings dataset into edit for the dialog's whole life, fills the widgets
 * through a DatasetBinder and opens dsLogos inside a transaction on ConnectionLogos. updateState
 * enables Ok and gives the reason when it is disabled. accept checks the password, then
 * readLimits, then save. save writes the settings, the operator row and the limits under one
 * transaction, then commits the logo transaction. reject and the destructor cancel the settings
 * edit and roll back the logo edits.
 */
#include "app/ui/OptionsDialog.h"

#include "app/Login.h"
#include "app/ui/PermitExpiryBox.h"
#include "app/ui/PicturePreview.h"
#include "base/Error.h"
#include "base/FileTools.h"
#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "db/TDM.h"
#include "masterdata/MasterRows.h"
#include "masterdata/OperatorIdentity.h"
#include "stock/StoreLimits.h"
#include "stock/StoredCodes.h"
#include "widgets/AmountEdit.h"
#include "widgets/ButtonRow.h"
#include "widgets/DatasetBinder.h"
#include "widgets/DateEdit.h"
#include "widgets/DialogHeader.h"
#include "widgets/PictureList.h"
#include "widgets/ScanSounds.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessarel {

namespace {

// Asked by save only when the box is ticked, the stored normalizeCode is not 1 and
// dm_.HaveCodesLager() is true; answering no stops the whole save.
const char* const kNormalizeQuestion =
    "Produktcode automatisch formatieren\r\rDiese Einstellung formatiert alle vorhandenen "
    "Produktcodes UNWIDERRUFLICH um.\r\rWICHTIGER HINWEIS:\rEine vorherige Datensicherung "
    "wird empfohlen.\r\rFortfahren?";

// Range 0 to 4, but updateState keeps Ok disabled while either decimals box shows 0, so only 1 to
// 4 can be saved.
QSpinBox* DecimalsBox(const char* name, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, 4);
    box->setFixedWidth(60);
    return box;
}

// Shown by accept when login is ticked, nothing is typed in either password field and no password
// is stored yet.
const char* const kNoPasswordText =
    "Login ohne Passwort\r\rDer Login beim Programmstart kann nur mit einem Passwort "
    "eingeschaltet werden.\rBitte geben Sie unter \"Passwort:\" ein Passwort ein und "
    "wiederholen Sie es.";

// Enter and Escape in a free-text box belong to the box: they must neither press "Ok"
// (saving before the password is typed) nor "Abbrechen" (dropping every tab's changes).
class KeepEnterAndEscape : public QObject {
public:
    using QObject::QObject;

protected:
    // Accepting ShortcutOverride stops the key from firing a shortcut. Returning true for KeyPress
    // swallows it, so these three keys do nothing in the box. The filter sits on both the combo
    // box and its line edit, because the key arrives at whichever one has focus.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                event->accept();
                return event->type() == QEvent::KeyPress;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// With wrapping off, a long footer line scrolls sideways instead of breaking onto a second line.
QPlainTextEdit* Memo(const char* name, QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

} // namespace

// normalizeCodes is a public std::function, so it can be replaced; by default it calls
// NormalizeCodes with 1 and false. singular_ serves as the placement key and as the name in
// duplicate-error texts. The pages are built before anything is loaded, because loading writes
// into their widgets.
OptionsDialog::OptionsDialog(TDM& dm, tDatasetType kind, QWidget* parent)
    : QDialog(parent), normalizeCodes([](TDM& d) { NormalizeCodes(d, 1, false); }), dm_(dm),
      kind_(kind), singular_(GetNamePath(kind, true)) {
    setObjectName("OptionsDialog");
    setWindowTitle("Einstellungen");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* header = new DialogHeader("Einstellungen verwalten",
                                    "In diesem Dialog können Sie diverse Einstellungen verwalten",
                                    GetIconNr(kind), QColor(0xea, 0xf1, 0xf8), this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabOptions");
    // Every tab's title stays in sight: the dialog is at least as wide as the row of tabs.
    tabs_->setUsesScrollButtons(false);
    tabs_->addTab(securityPage(), " Sicherheit ");
    tabs_->addTab(defaultsPage(), " Vorgaben ");
    tabs_->addTab(printPage(), " Drucken ");
    tabs_->addTab(logosPage(), "Logos");
    tabs_->addTab(operatorPage(), " Betreiber ");
    tabs_->addTab(limitsPage(), " Lagergrenzen ");

    // The returned Ok button is what updateState enables, disables and labels with a reason.
    ok_ = LayOutOkCancelDialog(this, header, tabs_);
    resize(520, 420);

    // The storekeepers' names are offered as user names.
    QStringList names;
    dm_.GetFieldList(tdsLagerverwalter, "NAME", names);
    // The combo box is editable with NoInsert, so any name can be typed, but typed names never
    // join the offered list.
    user_->addItems(names);

    // The dataset stays in edit until save posts it or reject or the destructor cancels it.
    Dataset& settings = *dm_.GetDataSet(kind_);
    settings.open();
    settings.edit();
    // LOGINPASSWORD is kept out of the binder, so the stored hash is never shown in a field. save
    // writes it only when passwordTouched.
    binder_ = std::make_unique<DatasetBinder>(this, settings, QStringList{"LOGINPASSWORD"});
    binder_->load();
    loadOperator();
    loadLimits();

    // Table row r shows dsLogos row r; showLogo relies on this when it calls setCurrentRow(row).
    dm_.dsLogos.setMacro("ORDER", "ORDER BY NAME");
    dm_.dsLogos.open();
    // Logo loads and deletes are posted inside this transaction. They stay pending until save
    // commits it; reject or the destructor roll it back.
    dm_.ConnectionLogos.startTransaction();
    logos_->setRowCount(dm_.dsLogos.rowCount());
    for (int r = 0; r < dm_.dsLogos.rowCount(); ++r)
        logos_->setItem(r, 0, new QTableWidgetItem(dm_.dsLogos.value(r, "NAME").toString()));
    // The connection is made before setCurrentCell(0, 0), so the first logo is shown at once. The
    // first signal argument is the new current row.
    connect(logos_, &QTableWidget::currentCellChanged, this, [this](int row) { showLogo(row); });
    if (logos_->rowCount() > 0)
        logos_->setCurrentCell(0, 0);

    // findChildren covers the check boxes on every tab, so a check box added later also re-runs
    // updateState.
    for (QCheckBox* c : findChildren<QCheckBox*>())
        connect(c, &QCheckBox::toggled, this, &OptionsDialog::updateState);
    for (QSpinBox* s : {decimalsMenge_, decimalsNem_})
        connect(s, &QSpinBox::valueChanged, this, &OptionsDialog::updateState);
    connect(user_, &QComboBox::currentTextChanged, this, &OptionsDialog::updateState);
    // Read from the loaded settings, not from the edit fields. It decides the placeholder text and
    // whether accept demands a new password.
    passwordStored_ = HasLoginPassword(CurrentSettings().loginPassword);
    for (QLineEdit* e : {password_, repeat_})
        connect(e, &QLineEdit::textChanged, this, &OptionsDialog::updateState);

    // Same key as SavePlacement in accept and reject; without a stored placement the dialog is
    // centred over its parent.
    if (!RestorePlacement(this, "FormEdit" + singular_, true))
        CenterWindow(this, parent);
    updateState();
}

OptionsDialog::~OptionsDialog() {
    // Disconnected first, so that teardown after dsLogos is closed cannot reach showLogo.
    disconnect(logos_, nullptr, this, nullptr);
    dm_.dsLogos.close();
    // After a successful save the transaction is already committed, so this only rolls back when
    // the dialog ends another way.
    if (dm_.ConnectionLogos.isOpen() && dm_.ConnectionLogos.inTransaction())
        dm_.ConnectionLogos.rollback();
    Dataset* settings = dm_.GetDataSet(kind_);
    settings->cancel();
    settings->close();
}

QWidget* OptionsDialog::securityPage() {
    auto* page = new QWidget;
    login_ = new QCheckBox("&Login beim Programmstart anwenden", page);
    login_->setObjectName("dbeLOGIN");
    user_ = new QComboBox(page);
    user_->setObjectName("dbeLOGINUSER");
    user_->setEditable(true);
    user_->setInsertPolicy(QComboBox::NoInsert);
    // The filter object is a child of user_ and is deleted with it.
    auto* keys = new KeepEnterAndEscape(user_);
    user_->installEventFilter(keys);
    user_->lineEdit()->installEventFilter(keys);
    password_ = new QLineEdit(page);
    password_->setObjectName("dbeLOGINPASSWORD");
    repeat_ = new QLineEdit(page);
    repeat_->setObjectName("edtPasswordRepeat");
    for (QLineEdit* e : {password_, repeat_}) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet("lineedit-password-character: 42"); // "*", as in the login
    }
    // updateState shows this label only while login is ticked and the two fields differ.
    mismatch_ = new QLabel("Passwörter stimmen nicht überein", page);
    mismatch_->setObjectName("lblPasswordMismatch");
    QPalette red = mismatch_->palette();
    red.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x1c));
    mismatch_->setPalette(red);

    auto* userCaption = new QLabel("&Benutzername:", page);
    auto* passwordCaption = new QLabel("&Passwort:", page);
    auto* repeatCaption = new QLabel("Passwort &wiederholen:", page);
    userCaption->setBuddy(user_);
    passwordCaption->setBuddy(password_);
    repeatCaption->setBuddy(repeat_);
    // The captions are in the list so they grey out together with their fields. login_ itself is
    // left out, so it stays usable.
    loginInputs_ = {user_, password_, repeat_, userCaption, passwordCaption, repeatCaption};

    auto* form = new QFormLayout;
    form->setVerticalSpacing(10);
    form->addRow(userCaption, user_);
    form->addRow(passwordCaption, password_);
    form->addRow(repeatCaption, repeat_);
    form->addRow(QString(), mismatch_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(login_);
    layout->addSpacing(8);
    layout->addLayout(form);
    layout->addStretch();
    return page;
}

QWidget* OptionsDialog::defaultsPage() {
    auto* page = new QWidget;
    decimalsMenge_ = DecimalsBox("dbeDECIMALS_MENGE", page);
    decimalsNem_ = DecimalsBox("dbeDECIMALS_NEM", page);
    auto* decimals = new QGroupBox("Nachkommastellen", page);
    auto* form = new QFormLayout(decimals);
    form->addRow("&Mengenangaben:", decimalsMenge_);
    form->addRow("N&EM:", decimalsNem_);

    auto* subset = new QCheckBox("&Teilmenge bei Lagerbewegungen zulassen", page);
    subset->setObjectName("dbeSUBSET");
    normalize_ = new QCheckBox("Produktcode automatisch &formatieren", page);
    normalize_->setObjectName("dbeNORMALIZE_CODE");
    // A setting of this machine (its loudspeaker), kept in the settings file.
    scanSounds_ = new QCheckBox("Töne beim Scannen (gespeichert / abge&wiesen)", page);
    scanSounds_->setObjectName("cbScanSounds");
    // Not bound to the dataset: its value is read here and written by accept, only after save
    // succeeded.
    scanSounds_->setChecked(ScanSoundsOn());

    // Also a setting of this machine: the box after login that names recipients' papers
    // running out.
    warningDays_ = new QSpinBox(page);
    warningDays_->setObjectName("sbPermitWarningDays");
    warningDays_->setRange(0, 365);
    warningDays_->setSuffix(" Tage vor Ablauf");
    // 0 shows as "aus"; SetPermitWarningDays in accept stores the number as shown.
    warningDays_->setSpecialValueText("aus");
    warningDays_->setValue(PermitWarningDays());
    auto* papers = new QGroupBox("Erlaubnisse und Ausweise der Empfänger", page);
    auto* papersForm = new QFormLayout(papers);
    papersForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    papersForm->addRow("&Hinweis beim Start:", warningDays_);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(decimals);
    layout->addSpacing(8);
    layout->addWidget(subset);
    layout->addWidget(normalize_);
    layout->addWidget(scanSounds_);
    layout->addSpacing(8);
    layout->addWidget(papers);
    layout->addStretch();
    return page;
}

QWidget* OptionsDialog::printPage() {
    auto* page = new QWidget;
    // page is captured by reference and is set before any call. Each group holds a one-line
    // heading and a memo below it.
    auto block = [&](const QString& title, const char* headerName, const char* memoName) {
        auto* group = new QGroupBox(title, page);
        auto* heading = new QLineEdit(group);
        heading->setObjectName(headerName);
        auto* form = new QFormLayout(group);
        form->addRow("Darstellung:", heading);
        form->addRow(Memo(memoName, group));
        return group;
    };
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(block("Fußzeile Mitte", "dbeFOOTER_MIDDLE_HEADER", "dbeFOOTER_MIDDLE"));
    layout->addWidget(block("Fußzeile Rechts", "dbeFOOTER_RIGHT_HEADER", "dbeFOOTER_RIGHT"));
    return page;
}

QWidget* OptionsDialog::logosPage() {
    auto* page = new QWidget;
    logos_ = new QTableWidget(0, 1, page);
    logos_->setObjectName("grdLogos");
    logos_->setHorizontalHeaderLabels({"Ausdruck"});
    logos_->horizontalHeader()->setStretchLastSection(true);
    logos_->verticalHeader()->hide();
    logos_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logos_->setSelectionBehavior(QAbstractItemView::SelectRows);
    logos_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Read-only and one row at a time, so the selected row is the dataset row that load and delete
    // act on.
    logos_->setFixedWidth(170);

    logoPreview_ = new PicturePreview(page);
    logoPreview_->setObjectName("imgLogo");
    logoPreview_->setMinimumSize(220, 160);
    logoPreview_->setAutoFillBackground(true);
    QPalette white = logoPreview_->palette();
    white.setColor(QPalette::Window, Qt::white);
    logoPreview_->setPalette(white);

    auto* load = new QPushButton("Bild la&den ...", page);
    load->setObjectName("btnLoadLogo");
    auto* remove = new QPushButton("Bild lö&schen", page);
    remove->setObjectName("btnDeleteLogo");
    connect(load, &QPushButton::clicked, this, [this] {
        // Without an open dsLogos no picture is offered. If the file dialog is cancelled, the
        // empty name skips loadLogo.
        if (!dm_.dsLogos.isOpen())
            return;
        const QString file =
            QFileDialog::getOpenFileName(this, "Laden", QString(), "PNG-Grafiken (*.png)");
        if (!file.isEmpty())
            loadLogo(file);
    });
    connect(remove, &QPushButton::clicked, this, &OptionsDialog::deleteLogo);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(ButtonSpacing(this));
    buttons->addWidget(load);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(logoPreview_, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(logos_);
    layout->addLayout(right, 1);
    return page;
}

QWidget* OptionsDialog::operatorPage() {
    auto* page = new QWidget;
    operatorPage_ = page;
    auto* form = new QFormLayout(page);
    form->setContentsMargins(16, 16, 16, 16);
    const struct {
        const char* name;
        const char* label;
        int maxLength;
    } fields[] = {{"edBetreiberName", "&Name:", 60},
                  {"edBetreiberStrasse", "&Straße:", 60},
                  {"edBetreiberPLZ", "&PLZ:", 10},
                  {"edBetreiberOrt", "O&rt:", 60},
                  {"edBetreiberLand", "&Land:", 30},
                  {"edBetreiberErlaubnis", "&Erlaubnis-Nr.:", 60},
                  {"edBetreiberAussteller", "A&ussteller:", 100}};
    for (const auto& f : fields) {
        auto* edit = new QLineEdit(page);
        edit->setObjectName(f.name);
        edit->setMaxLength(f.maxLength);
        operatorEdits_ << edit;
        form->addRow(f.label, edit);
        // The count reaches 6 right after the permit-number edit, so the date row sits between it
        // and the issuer row.
        if (operatorEdits_.size() == 6) {
            operatorDate_ = new DateEdit(page);
            operatorDate_->setObjectName("edBetreiberErlaubnisDatum");
            form->addRow("Erlaubnis &vom:", operatorDate_);
        }
    }
    return page;
}

void OptionsDialog::loadOperator() {
    try {
        const OperatorIdentity o = LoadOperatorIdentity(dm_.Connection);
        const QString texts[] = {
            o.name, o.strasse, o.plz, o.ort, o.land, o.erlaubnis, o.erlaubnisAussteller};
        for (int i = 0; i < operatorEdits_.size(); ++i)
            operatorEdits_[i]->setText(texts[i]);
        operatorDate_->setDate(o.erlaubnisDatum);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
}

// Writes the operator's row into the open transaction; false (after a box) for a date
// that is no date.
bool OptionsDialog::storeOperator() {
    // Nothing is written before this check. A false return makes save return before the
    // transaction commits.
    if (operatorDate_->state() == DateState::Invalid) {
        tabs_->setCurrentWidget(operatorPage_);
        ShowMessageBox("Warnung", "Das Datum der Erlaubnis ist ungültig.", 0, mtWarning);
        operatorDate_->setFocus();
        return false;
    }
    OperatorIdentity o;
    QString* texts[] = {
        &o.name, &o.strasse, &o.plz, &o.ort, &o.land, &o.erlaubnis, &o.erlaubnisAussteller};
    // Each field is trimmed before it is stored.
    for (int i = 0; i < operatorEdits_.size(); ++i)
        *texts[i] = operatorEdits_[i]->text().trimmed();
    o.erlaubnisDatum = operatorDate_->date();
    SaveOperatorIdentity(dm_.Connection, o);
    return true;
}

QWidget* OptionsDialog::limitsPage() {
    auto* page = new QWidget;
    page->setObjectName("pageStoreLimits");
    auto* note = new QLabel("Höchstmengen je Lager laut Erlaubnis. Ein Eingang über der Grenze "
                            "wird gespeichert und gemeldet. Ohne Eintrag hat das Lager keine "
                            "Grenze.",
                            page);
    note->setWordWrap(true);
    limits_ = new QTableWidget(0, 5, page);
    limits_->setObjectName("grdStoreLimits");
    limits_->setHorizontalHeaderLabels({"Lager", "Bestand\nNEM (kg)", "Bestand\nZünder (Stk)",
                                        "Grenze\nNEM (kg)", "Grenze\nZünder (Stk)"});
    limits_->verticalHeader()->hide();
    limits_->setSelectionBehavior(QAbstractItemView::SelectRows);
    limits_->setSelectionMode(QAbstractItemView::SingleSelection);
    limits_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    limits_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    limits_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    auto* remove = new QPushButton("Grenze &entfernen", page);
    remove->setObjectName("btnClearStoreLimit");
    // Only the two limit edits are emptied. The stored limit is removed when Ok runs readLimits
    // and then storeLimits.
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = limits_->currentRow();
        // currentRow is -1 when no row is selected, and the row check keeps the index inside
        // limitRows_.
        if (row < 0 || row >= int(limitRows_.size()))
            return;
        limitRows_[size_t(row)].nemEdit->clear();
        limitRows_[size_t(row)].piecesEdit->clear();
    });
    // The row being typed in is the row the button empties.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (size_t r = 0; r < limitRows_.size(); ++r)
            if (now && (now == limitRows_[r].nemEdit || now == limitRows_[r].piecesEdit))
                limits_->selectRow(int(r));
    });

    auto* buttons = NewButtonRow(page);
    buttons->addWidget(remove);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(note);
    layout->addWidget(limits_, 1);
    layout->addLayout(buttons);
    return page;
}

void OptionsDialog::loadLimits() {
    std::vector<StoreStock> stores;
    try {
        stores = StoreStocks(dm_);
    } catch (const std::exception& e) {
        ShowErrorMessage("Die Lagergrenzen konnten nicht gelesen werden.", e);
    }
    // Uses the saved NEM decimals, not the value currently shown in the Vorgaben tab.
    const int decimals = CurrentSettings().decimalsNem;
    limits_->setRowCount(int(stores.size()));
    for (int r = 0; r < int(stores.size()); ++r) {
        const StoreStock& s = stores[size_t(r)];
        const QString shown[] = {QString::number(s.store), FormatAmount(s.nem, decimals),
                                 QString::number(s.pieces)};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(shown[c]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            limits_->setItem(r, c, item);
        }
        StoreLimitRow row;
        row.store = s.store;
        row.nem = s.limitNem;
        row.pieces = s.limitPieces;
        row.nemEdit = new AmountEdit(limits_);
        row.nemEdit->setObjectName(QString("edLimitNem%1").arg(s.store));
        row.nemEdit->setDecimals(decimals);
        row.nemEdit->setAmount(s.limitNem);
        row.piecesEdit = new AmountEdit(limits_);
        row.piecesEdit->setObjectName(QString("edLimitPieces%1").arg(s.store));
        row.piecesEdit->setDecimals(0);
        // Pieces are stored as a whole count while the edit holds a scaled amount. For example, 50
        // pieces becomes 50 * kAmountScale and shows as 50 with 0 decimals.
        if (s.limitPieces)
            row.piecesEdit->setAmount(*s.limitPieces * kAmountScale);
        for (AmountEdit* e : {row.nemEdit, row.piecesEdit}) {
            e->setFrame(false);
            e->setPlaceholderText("keine");
        }
        limits_->setCellWidget(r, 3, row.nemEdit);
        limits_->setCellWidget(r, 4, row.piecesEdit);
        // nem and pieces keep the stored values, so storeLimits can skip rows the user left
        // unchanged.
        limitRows_.push_back(row);
    }
}

// Checks every row before anything is saved. On the first bad entry it switches to the limits tab,
// shows why, focuses the field and returns false, so save never runs.
bool OptionsDialog::readLimits() {
    for (StoreLimitRow& row : limitRows_) {
        auto refuse = [&](AmountEdit* edit, const QString& reason) {
            tabs_->setCurrentWidget(limits_->parentWidget());
            ShowMessageBox("Warnung",
                           QString("Lagergrenze von Lager %1\r%2").arg(row.store).arg(reason), 0,
                           mtWarning);
            edit->setFocus();
            return false;
        };
        const QString nem = row.nemEdit->text().trimmed();
        const QString pieces = row.piecesEdit->text().trimmed();
        // Cleared first, so a row now left empty does not keep the wanted values from an earlier
        // refused attempt.
        row.wantedNem.reset();
        row.wantedPieces.reset();
        // Both fields empty means no limit for this store.
        if (nem.isEmpty() && pieces.isEmpty())
            continue;
        if (nem.isEmpty())
            return refuse(row.nemEdit, "Für eine Grenze ist die NEM in kg anzugeben.");
        const auto nemAmount = ParseAmount(nem);
        // A leading minus is refused as not positive even when ParseAmount cannot read the text.
        if (nem.startsWith('-') || (nemAmount && *nemAmount <= 0))
            return refuse(row.nemEdit, kLimitNemText);
        if (!nemAmount)
            return refuse(row.nemEdit, QString("\"%1\" ist keine Menge in kg.").arg(nem));
        row.wantedNem = nemAmount;
        if (pieces.isEmpty())
            continue;
        const auto piecesAmount = ParseAmount(pieces);
        if (pieces.startsWith('-') || (piecesAmount && *piecesAmount <= 0))
            return refuse(row.piecesEdit, kLimitPiecesText);
        // Pieces must be a whole number: an entry of 3 parses to 3 * kAmountScale and becomes 3,
        // while a fraction leaves a remainder and is refused.
        if (!piecesAmount || *piecesAmount % kAmountScale != 0)
            return refuse(row.piecesEdit,
                          QString("\"%1\" ist keine ganze Zahl von Zündern.").arg(pieces));
        row.wantedPieces = *piecesAmount / kAmountScale;
    }
    return true;
}

// Writes the limits that changed into the open transaction.
void OptionsDialog::storeLimits() {
    for (const StoreLimitRow& row : limitRows_) {
        // Optionals compare equal when both are empty or both hold the same value. For example,
        // stored 100 kg with no pieces, cleared to nothing, differs and leads to ClearStoreLimit.
        if (row.wantedNem == row.nem && row.wantedPieces == row.pieces)
            continue;
        // A pieces limit is only ever written together with a NEM limit; readLimits refuses pieces
        // without NEM.
        if (row.wantedNem)
            SetStoreLimit(dm_, row.store, *row.wantedNem, row.wantedPieces);
        else
            ClearStoreLimit(dm_, row.store);
    }
}

void OptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each time the dialog appears, focus starts on the login check box in the first tab.
    login_->setFocus();
}

bool OptionsDialog::passwordTouched() const {
    // Empty fields stand for the stored password; typing something, even if only in the
    // repeat field, starts a new one.
    return !password_->text().isEmpty() || !repeat_->text().isEmpty();
}

// Only the first failing reason is shown: a missing user name, then mismatched passwords, then
// zero decimals. An empty reason enables Ok.
void OptionsDialog::updateState() {
    const bool loginOn = login_->isChecked();
    for (QWidget* w : loginInputs_)
        w->setEnabled(loginOn);
    // A field with typed text has no placeholder. Empty fields show "(unverändert)" when a
    // password is stored, or otherwise say none is set.
    const QString placeholder = passwordTouched() ? QString()
                                : passwordStored_ ? QString("(unverändert)")
                                                  : QString("(kein Passwort gesetzt)");
    for (QLineEdit* e : {password_, repeat_})
        e->setPlaceholderText(placeholder);
    const bool differ = password_->text() != repeat_->text();
    mismatch_->setVisible(loginOn && differ);
    QString reason;
    if (loginOn && user_->currentText().trimmed().isEmpty())
        reason = QStringLiteral("Für den Login fehlt der Benutzername.");
    else if (loginOn && mismatch_->isVisibleTo(this))
        reason = QStringLiteral("Die Passwörter stimmen nicht überein.");
    else if (decimalsMenge_->value() == 0 || decimalsNem_->value() == 0)
        reason = QStringLiteral("Nachkommastellen: Mengenangaben und NEM brauchen mindestens "
                                "eine Nachkommastelle.");
    ok_->setEnabled(reason.isEmpty());
    SetOkReason(ok_, reason);
}

void OptionsDialog::showLogo(int row) {
    // Cleared first, so any early return leaves an empty preview.
    logoPreview_->clearPicture();
    // setCurrentRow moves the dsLogos cursor to the selected row, which is the row loadLogo and
    // deleteLogo later edit.
    if (row < 0 || !dm_.dsLogos.isOpen() || !dm_.dsLogos.setCurrentRow(row))
        return;
    const QString hex = dm_.dsLogos.field("ICONHEX").toString();
    if (hex.trimmed().isEmpty())
        return;
    try {
        logoPreview_->setPicture(HexToImage(hex));
    } catch (const TessarelError&) {
        // A damaged picture simply shows as none; loading a new one replaces it.
    }
}

// The button ignores the returned bool; the result is also visible through the preview.
bool OptionsDialog::loadLogo(const QString& file) {
    Dataset& logos = dm_.dsLogos;
    if (!logos.isOpen() || logos.currentRow() < 0)
        return false;
    try {
        const QString hex = FileToHex(file);
        // HexToImage runs before edit, so a file that is no PNG throws while the row is still
        // untouched.
        HexToImage(hex); // refuses anything that is no PNG before the row is touched
        logos.edit();
        logos.setField("ICONHEX", hex);
        logos.post();
    } catch (const std::exception& e) {
        // Cancelling drops a half-made edit, so the message can still read the logo's stored NAME.
        logos.cancel();
        ShowErrorMessage(QString("Das Bild %1 konnte nicht als Logo \"%2\" übernommen werden.")
                             .arg(QDir::toNativeSeparators(file), logos.field("NAME").toString()),
                         e);
        return false;
    }
    // Redrawn from the posted row, which is still pending in the ConnectionLogos transaction.
    showLogo(logos.currentRow());
    return true;
}

void OptionsDialog::deleteLogo() {
    Dataset& logos = dm_.dsLogos;
    if (!logos.isOpen() || logos.currentRow() < 0)
        return;
    try {
        logoPreview_->clearPicture();
        logos.edit();
        // A null ICONHEX makes showLogo show an empty preview. There is no confirmation, but the
        // change is only kept if save commits.
        logos.setField("ICONHEX", QVariant());
        logos.post();
    } catch (const std::exception& e) {
        logos.cancel();
        ShowErrorMessage(QString("Das Logo \"%1\" konnte nicht gelöscht werden.")
                             .arg(logos.field("NAME").toString()),
                         e);
    }
}

bool OptionsDialog::save() {
    Dataset& settings = *dm_.GetDataSet(kind_);
    try {
        // normalizeCodes runs before the transaction below and outside it, so its rewrite stays
        // even if a later step fails or the dialog is cancelled.
        if (normalize_->isChecked() && CurrentSettings().normalizeCode != 1 &&
            dm_.HaveCodesLager()) {
            // Tab 1 is Vorgaben, where the normalize box sits.
            tabs_->setCurrentIndex(1);
            if (!AskYesNo("Bestätigung", kNormalizeQuestion, 0, mtStop))
                return false;
            normalizeCodes(dm_);
        }
        // The settings row is put back into edit if an earlier step left it browsing.
        if (settings.state() == DatasetState::Browse)
            settings.edit();
        // The name is trimmed in the combo box before the binder copies it, so the stored user
        // name has no surrounding blanks.
        user_->setCurrentText(user_->currentText().trimmed());
        binder_->store();
        if (passwordTouched())
            settings.setField("LOGINPASSWORD", HashLoginPassword(password_->text()));
        // The operator's row and the settings row are kept together or not at all.
        Transaction transaction(dm_.Connection);
        if (!storeOperator())
            return false;
        storeLimits();
        settings.post();
        transaction.commit();
        // Closed and reloaded, so CurrentSettings reflects the saved row. This is also why the
        // catch block reopens the dataset when closing came before a failure.
        settings.close();
        LoadSettings(settings);
        // The logo changes are committed only after the settings were saved; on any earlier
        // failure they stay pending.
        dm_.ConnectionLogos.commit();
        return true;
    } catch (const std::exception& e) {
        if (IsDuplicateError(ErrorMessageOf(e)))
            ShowErrorMessage(PostErrorText(ErrorMessageOf(e), singular_));
        else
            ShowErrorMessage(QString("Die Einstellungen konnten nicht in der Datenbank %1 "
                                     "gespeichert werden.")
                                 .arg(QDir::toNativeSeparators(dm_.Connection.path())),
                             e);
        // When the failure came after close, the dataset is reopened in edit and refilled from the
        // widgets, so Ok can be pressed again.
        if (!settings.isOpen()) {
            settings.open();
            settings.edit();
            binder_->store();
        }
        return false;
    }
}

void OptionsDialog::accept() {
    // The ok_ check also stops an Enter press while updateState has given a reason.
    if (ListBusy() || !ok_->isEnabled())
        return;
    if (login_->isChecked() && !passwordTouched() && !passwordStored_) {
        tabs_->setCurrentIndex(0);
        ShowMessageBox("Warnung", kNoPasswordText, 0, mtWarning);
        password_->setFocus();
        return;
    }
    // readLimits runs first, so bad limit text stops the dialog before save writes anything.
    if (!readLimits() || !save())
        return;
    // The per-machine settings and the placement are stored only after a successful save.
    SetScanSoundsOn(scanSounds_->isChecked());
    SetPermitWarningDays(warningDays_->value());
    SavePlacement(this, "FormEdit" + singular_, true);
    QDialog::accept();
}

// While ListBusy is true the dialog stays open. Otherwise the settings edit is cancelled, any
// pending logo edits are rolled back and the placement is still saved.
void OptionsDialog::reject() {
    if (ListBusy())
        return;
    Dataset* settings = dm_.GetDataSet(kind_);
    settings->cancel();
    if (dm_.ConnectionLogos.isOpen() && dm_.ConnectionLogos.inTransaction())
        dm_.ConnectionLogos.rollback();
    SavePlacement(this, "FormEdit" + singular_, true);
    QDialog::reject();
}

// Runs the dialog modally; true only when Ok ended it after a successful save.
bool ShowOptions(QWidget* owner, TDM& dm, tDatasetType kind) {
    OptionsDialog dialog(dm, kind, owner);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace tessarel
