/*
 * Books every unit of a chosen file as an issue from one storekeeper to one recipient, and can
 * pass a delivery file read here on as a new feed. chooseFile reads the file into file_ and fills
 * the preview tree; enablingRule then decides from both boxes and the tree whether adding and the
 * XML-Export action are offered. btnAddClick runs the recipient's permit check and a confirmation,
 * then addRoutine books the codes through ImportIssue while ListBusy is held and keeps the written
 * issue IDs in FLagerIDs. ImportLagerausgangFile returns those IDs once the modal window closes,
 * and done refuses to close it while ListBusy is set.
 */
#include "feem/ui/ImportLagerausgang.h"

#include "feem/ReceiptImport.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/SettingsFile.h"
#include "db/Dataset.h"
#include "db/TDM.h"
#include "feem/FeemExport.h"
#include "feem/IssueImport.h"
#include "feem/ReceiptImport.h"
#include "feem/ui/FeedExport.h"
#include "masterdata/AdressRec.h"
#include "masterdata/ui/LookupBoxes.h"
#include "masterdata/ui/MasterEditor.h"
#include "stock/Issue.h"
#include "widgets/DialogHeader.h"
#include "widgets/InputDialog.h"
#include "widgets/LookupComboBox.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessarel {

namespace {

// Tags given to the two lookup boxes; kTagRecipient also selects the rows that permitCheck reloads
// into the recipient box.
constexpr int kTagStorekeeper = 10;
constexpr int kTagRecipient = 30;

// Qt name filters joined by ";;" and split in edFilenameClick; the stored FilterIndex is a
// position in that split list, so reordering the entries changes which filter a saved index
// selects.
const char* const kFilters =
    "Alle Dateien (*.xml,*.zip,*.txt,*.xlsx,*.xls) (*.xml *.zip *.txt *.xlsx *.xls);;"
    "Imports (*.xml,*.zip) (*.xml *.zip);;TXT-Datei (*.txt) (*.txt);;"
    "Excel-Dateien (*.xlsx,*.xls) (*.xlsx *.xls)";

} // namespace

// questions_ gets this window as owner, so the editor opened during the permit check belongs to
// this dialog.
TFormImportLagerausgang::TFormImportLagerausgang(TDM& dm, QWidget* owner)
    : TMyForm(owner, QStringLiteral("FormImportLagerausgang")), dm_(dm), questions_(dm, this) {
    setObjectName("TFormImportLagerausgang");
    const QString multi = GetNamePath(tdsLagerausgangImport, false);
    // headerText_ also heads the error and success messages of addRoutine and aXmlExportExecute.
    headerText_ = QStringLiteral("%1 hinzufügen").arg(multi);
    setWindowTitle(headerText_);
    setMinimumSize(620, 464);
    resize(720, 500);
    auto* header = new DialogHeader(
        headerText_,
        QStringLiteral("In diesem Dialog können Sie %1 über eine Datei hinzufügen").arg(multi),
        GetIconNr(tdsLagerausgangImport), QColor(0xea, 0xf1, 0xf8), this);
    header->setObjectName("panelHeader");

    // The action is the only entry point for passing a file on; it starts hidden and only
    // enablingRule shows it.
    aXmlExport_ = new QAction(QStringLiteral("XML-Export"), this);
    aXmlExport_->setObjectName("aXmlExport");
    aXmlExport_->setToolTip(QStringLiteral("XML-Feed aus Datei erzeugen"));
    aXmlExport_->setVisible(false);
    connect(aXmlExport_, &QAction::triggered, this, &TFormImportLagerausgang::aXmlExportExecute);
    btnXMLExport_ = new QPushButton(aXmlExport_->text(), header);
    btnXMLExport_->setObjectName("btnXMLExport");
    btnXMLExport_->setToolTip(aXmlExport_->toolTip());
    btnXMLExport_->setVisible(false);
    connect(btnXMLExport_, &QPushButton::clicked, aXmlExport_, &QAction::trigger);
    // The header button mirrors the action's visibility, so enablingRule, which sets only the
    // action, also shows or hides the button.
    connect(aXmlExport_, &QAction::changed, this,
            [this] { btnXMLExport_->setVisible(aXmlExport_->isVisible()); });
    auto* headerRow = new QHBoxLayout;
    headerRow->addWidget(header, 1);
    headerRow->addWidget(btnXMLExport_);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("PageControl");
    auto* page = new QWidget(tabs);
    page->setObjectName("tabLagerausgang");
    tabs->addTab(page, QStringLiteral("Lagerausgang"));
    auto* grid = new QGridLayout(page);
    grid->setColumnStretch(1, 1);
    // addBox only creates the box; the grid calls below place it next to its label.
    storekeeper_ =
        addBox(QStringLiteral("Lagerverwalter:"), "dbeID_LAGERVERWALTER", kTagStorekeeper);
    grid->addWidget(new QLabel(QStringLiteral("Lagerverwalter:"), page), 0, 0);
    grid->addWidget(storekeeper_, 0, 1);
    auto* issuer = new QLabel(QStringLiteral("Warenausgeber"), page);
    issuer->setObjectName("lblWarenausgeber");
    issuer->setEnabled(false);
    grid->addWidget(issuer, 1, 1);
    recipient_ = addBox(QStringLiteral("Empfänger:"), "dbeID_EMPFAENGER", kTagRecipient);
    grid->addWidget(new QLabel(QStringLiteral("Empfänger:"), page), 2, 0);
    grid->addWidget(recipient_, 2, 1);
    edFilename_ = new QLineEdit(page);
    edFilename_->setObjectName("edFilename");
    edFilename_->setReadOnly(true); // chosen through the dialog, never typed
    // Stays disabled until both parties are chosen; enablingRule enables it.
    edFilename_->setEnabled(false);
    QAction* browse = edFilename_->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                             QLineEdit::TrailingPosition);
    browse->setObjectName("aChooseFile");
    connect(browse, &QAction::triggered, this, &TFormImportLagerausgang::edFilenameClick);
    grid->addWidget(new QLabel(QStringLiteral("Datei:"), page), 3, 0);
    grid->addWidget(edFilename_, 3, 1);
    tree_ = new QTreeWidget(page);
    tree_->setObjectName("Tree");
    tree_->setHeaderHidden(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->addWidget(new QLabel(QStringLiteral("Vorschau:"), page), 4, 0, Qt::AlignTop);
    grid->addWidget(tree_, 4, 1);
    grid->setRowStretch(4, 1);

    lblCode_ = new QLabel(this);
    lblCode_->setObjectName("lblCode");
    btnAdd_ = new QPushButton(QStringLiteral("Hinzufügen"), this);
    btnAdd_->setObjectName("btnAdd");
    btnAdd_->setDefault(true);
    btnAdd_->setEnabled(false);
    auto* btnCancel = new QPushButton(QStringLiteral("Fertig"), this);
    btnCancel->setObjectName("btnCancel");
    connect(btnAdd_, &QPushButton::clicked, this, &TFormImportLagerausgang::btnAddClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCode_, 1);
    buttons->addWidget(btnAdd_);
    buttons->addWidget(btnCancel);

    // Lines, the issue row's keys and the logged-in storekeeper as every movement window
    // sets them up over its dataset (the listing has appended the row to be filled).
    SetComboBoxSettings(dm_, this, dm_.GetDataSource(tdsLagerausgang));
    auto* column = new QVBoxLayout(this);
    column->addLayout(headerRow);
    column->addWidget(tabs, 1);
    column->addLayout(buttons);
    // Evaluated once here so the buttons match any storekeeper preset by SetComboBoxSettings
    // before the window is shown.
    enablingRule();
}

TFormImportLagerausgang::~TFormImportLagerausgang() = default;

LookupComboBox* TFormImportLagerausgang::addBox(const QString& caption, const char* name, int tag) {
    auto* box = new LookupComboBox(this);
    box->setObjectName(name);
    box->setAccessibleName(caption);
    box->setTag(tag);
    // Every selection change re-runs enablingRule, so the buttons always follow the boxes.
    connect(box, &QComboBox::currentIndexChanged, this, &TFormImportLagerausgang::enablingRule);
    return box;
}

// The file field needs only both ids to be at least 0; adding also needs a filled preview and
// neither box on kFileEntryId. Example: both parties chosen and no file read yet gives an enabled
// file field and a disabled Hinzufügen.
void TFormImportLagerausgang::enablingRule() {
    const bool allChosen = storekeeper_->currentId() >= 0 && recipient_->currentId() >= 0;
    const bool ready = allChosen && tree_->topLevelItemCount() > 0 &&
                       storekeeper_->currentId() != LookupComboBox::kFileEntryId &&
                       recipient_->currentId() != LookupComboBox::kFileEntryId;
    edFilename_->setEnabled(allChosen);
    btnAdd_->setEnabled(ready);
    // Moves focus off the file field so Enter presses Hinzufügen next.
    if (ready && edFilename_->hasFocus())
        btnAdd_->setFocus();
    // Passing on needs a delivery file read in this window, never a list of scans.
    aXmlExport_->setVisible(ready && file_ && file_->isDelivery());
}

void TFormImportLagerausgang::edFilenameClick() {
    // The trailing folder action can still be triggered, so this check keeps the dialog closed
    // until both parties are chosen.
    if (!edFilename_->isEnabled())
        return;
    const QStringList filters = QString::fromUtf8(kFilters).split(QStringLiteral(";;"));
    const int index = AppSettings().readInteger(settingsSection(), "FilterIndex", 0);
    QFileDialog dialog(this, QStringLiteral("Datei wählen"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // QStringList::value falls back to the first filter when the stored index is out of range.
    dialog.selectNameFilter(filters.value(index, filters.first()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // indexOf gives -1 for a filter not in the list; the next open then falls back to the first
    // filter as above.
    AppSettings().writeInteger(settingsSection(), "FilterIndex",
                               int(filters.indexOf(dialog.selectedNameFilter())));
    chooseFile(dialog.selectedFiles().first());
}

void TFormImportLagerausgang::chooseFile(const QString& path) {
    // Everything from the previous file is reset first, so a failed or refused read leaves no
    // stale file_, preview or export action.
    tree_->clear();
    file_.reset();
    aXmlExport_->setVisible(false);
    btnAdd_->setEnabled(false);
    lblCode_->clear();
    edFilename_->setText(QDir::toNativeSeparators(path));
    // Files of unknown kind are refused with a warning before any reading; file_ stays empty.
    if (IssueFileKindOf(path) == IssueFileKind::Unknown) {
        ShowMessageBox(QStringLiteral("Warnung"), QString::fromUtf8(kInvalidFileText), 0,
                       mtWarning);
        return;
    }
    try {
        WaitCursor wait;
        IssueReadPolicy policy;
        file_ = std::make_unique<IssueFile>(ReadIssueFile(dm_, path, policy, Paths().tempDir));
    } catch (const FeemDeclined&) {
        return;
    } catch (const std::exception& e) {
        const QString text = ErrorMessageOf(e);
        // Files that hold nothing to issue are a warning, as for the receipt import.
        const bool nothingUsable = text == QString::fromUtf8(kNoCodesFoundText) ||
                                   text == QString::fromUtf8(kNoXmlInZipText);
        ShowMessageBox(nothingUsable ? QStringLiteral("Warnung") : QStringLiteral("Fehler"), text,
                       0, nothingUsable ? mtWarning : mtError);
        return;
    }
    // fillTree runs only after a successful read, since it dereferences file_.
    fillTree();
    enablingRule();
    if (btnAdd_->isEnabled())
        btnAdd_->setFocus();
}

void TFormImportLagerausgang::fillTree() {
    // Repainting is off while items are added so the tree redraws once; chooseFile has already
    // cleared it.
    tree_->setUpdatesEnabled(false);
    for (const FeemTreeNode& node : file_->list.TreeTexts()) {
        auto* item = new QTreeWidgetItem(tree_, {node.text});
        for (const QString& child : node.children)
            new QTreeWidgetItem(item, {child});
    }
    tree_->setUpdatesEnabled(true);
}

bool TFormImportLagerausgang::permitCheck() {
    // CheckRecipientWithCorrection may open the recipient editor through questions_, so the
    // recipient rows are reloaded afterwards whether the check passed or not, and enablingRule
    // runs again on the refilled box.
    const bool passed = CheckRecipientWithCorrection(dm_, recipient_->currentId(),
                                                     QStringLiteral("XML-Export"), questions_);
    recipient_->setItems([&] {
        std::vector<std::pair<int, QString>> items;
        for (const LookupRow& r : LookupRows(dm_, kTagRecipient))
            items.emplace_back(r.id, r.text);
        return items;
    }());
    enablingRule();
    return passed;
}

void TFormImportLagerausgang::btnAddClick() {
    // Guards against a stale click after file_ was reset by a new choice.
    if (!btnAdd_->isEnabled() || !file_)
        return;
    try {
        if (!permitCheck())
            return;
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        return;
    }
    if (!AskYesNo(QStringLiteral("Bestätigung"),
                  QStringLiteral("Lagerausgänge\r\rLagerausgänge sollen nun hinzugefügt werden. "
                                 "Dieser Vorgang kann nicht unterbrochen werden.\r\rFortfahren?"),
                  400, mtQuestion))
        return;
    if (addRoutine())
        reject(); // a successful add closes the window
}

bool TFormImportLagerausgang::addRoutine() {
    // A second booking is refused while another one holds ListBusy.
    if (ListBusy())
        return false;
    std::vector<IssueImportRow> rows;
    {
        GuardFlag busy(ListBusy());
        WaitCursor wait;
        // Cleared first so a failed run leaves issuedIds empty and ImportLagerausgangFile returns
        // false.
        FLagerIDs.clear();
        lblCode_->clear();
        QElapsedTimer shown;
        shown.start();
        IssueImportOptions options;
        // The code on screen about ten times a second: a repaint per unit would cost more
        // than the booking.
        options.progress = [&](const QString& code) {
            // Example: calls at 30 ms and 90 ms are skipped, the call at 120 ms shows its code and
            // restarts the timer.
            if (shown.elapsed() < 100)
                return;
            shown.restart();
            lblCode_->setText(code);
            // Excluding user input lets the label repaint without clicks reaching the window
            // during the booking.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        try {
            rows = ImportIssue(dm_, file_->codes, storekeeper_->currentId(),
                               recipient_->currentId(), options);
        } catch (const std::exception& e) {
            ShowMessageBox(QStringLiteral("Fehler"), headerText_ + "\r\r" + ErrorMessageOf(e), 0,
                           mtError);
            // On failure the window stays open and FLagerIDs stays empty.
            return false;
        }
    }
    // IDs are kept in the order ImportIssue returned the rows.
    for (const IssueImportRow& r : rows)
        FLagerIDs.push_back(r.ausgangId);
    if (!rows.empty())
        lblCode_->setText(rows.back().code);
    // Refreshes the issue dataset, when open, so the listing shows the new rows.
    if (Dataset* ds = dm_.GetDataSet(tdsLagerausgang); ds && ds->isOpen())
        ds->refresh();
    ShowMessageBox(QStringLiteral("Information"),
                   headerText_ +
                       QStringLiteral("\r\rLagerausgänge erfolgreich durchgeführt.\r\r%1 \tArtikel")
                           .arg(rows.size()),
                   0, mtInformation);
    return true;
}

void TFormImportLagerausgang::aXmlExportExecute() {
    // Repeats enablingRule's visibility condition, since the action can be triggered directly.
    if (!aXmlExport_->isVisible() || !file_ || !file_->isDelivery())
        return;
    try {
        TAdressRec sender, receiver;
        FillRecByID(dm_, tdsLagerverwalter, storekeeper_->currentId(), sender);
        FillRecByID(dm_, tdsEmpfaenger, recipient_->currentId(), receiver);
        WindowFeedQuestions feedQuestions(dm_, this);
        // Both Kennungen are checked first, possibly through the address editor; enablingRule then
        // re-evaluates the boxes before the permit check.
        const bool codes = CheckFeedCodes(dm_, sender, receiver, feedQuestions);
        enablingRule();
        if (!codes || !permitCheck())
            return;
        QString note;
        // Cancelling the note input ends the export without a message.
        if (!ShowInput(this, QStringLiteral("Dateneingabe"), QStringLiteral("Lieferschein-Nr.:"),
                       note))
            return;
        if (const QString problem = DeliveryNoteProblem(note); !problem.isEmpty()) {
            ShowMessageBox(QStringLiteral("Warnung"), problem, 0, mtWarning);
            return;
        }
        // The header is stamped with CurrentClock's time, and the proposed file name is built from
        // it.
        const FeedHeader header = MakeFeedHeader(sender, receiver, note, CurrentClock().now());
        FeemDocument doc = LoadShipment(file_->xmlPath);
        PassOnShipment(doc, sender, receiver, header);
        // A cancelled save dialog returns false and ends quietly; any exception in the chain above
        // is shown under headerText_.
        SaveFeedAsked(this, doc, ProposedFeedName(header, true));
    } catch (const std::exception& e) {
        ShowMessageBox(QStringLiteral("Fehler"), headerText_ + "\r\r" + ErrorMessageOf(e), 0,
                       mtError);
    }
}

void TFormImportLagerausgang::done(int result) {
    if (ListBusy())
        return; // never closed while the booking runs
    TMyForm::done(result);
}

void TFormImportLagerausgang::showEvent(QShowEvent* event) {
    TMyForm::showEvent(event);
    // Focus starts on the storekeeper box; the buttons are re-evaluated for the state the window
    // opens with.
    storekeeper_->setFocus();
    enablingRule();
}

bool ImportLagerausgangFile(QWidget* owner, TDM& dm, std::vector<qint64>* issuedIds) {
    // Refuses to open at all while another booking holds ListBusy.
    if (ListBusy())
        return false;
    TFormImportLagerausgang form(dm, owner);
    form.exec();
    // issuedIds is copied only after the modal window has closed; the result is true exactly when
    // at least one ID was collected.
    if (issuedIds)
        *issuedIds = form.issuedIds();
    return !form.issuedIds().empty();
}

} // namespace tessarel
