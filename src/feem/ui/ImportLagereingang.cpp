/*
 * Books the units of a manufacturer's delivery file, given as XML or as a zip holding one, into
 * the store of the chosen storekeeper from the chosen supplier. ChooseFile unpacks a zip into the
 * emptied temp folder, then ReadXMLFile fills FSummaryList, asking its questions through
 * ImportWindowPolicy, which reads the two boxes and opens the address or article editors for
 * unknown parties and articles. EnableControls allows Import and Stichprobe only with a filled
 * preview and neither box on the file entry. ImportRoutine books through ImportReceipt while
 * ListBusy is held, collects the stored IDs, warns about store limits and archives the delivery
 * file.
 */
#include "feem/ui/ImportLagereingang.h"

#include "base/AppPaths.h"
#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "base/Prompter.h"
#include "db/Dataset.h"
#include "db/TDM.h"
#include "feem/ReceiptImport.h"
#include "feem/ui/CheckScanner.h"
#include "masterdata/ui/EditAdresse.h"
#include "masterdata/ui/EditSprengmittel.h"
#include "masterdata/ui/LookupBoxes.h"
#include "masterdata/ui/MasterEditor.h"
#include "stock/StoreLimits.h"
#include "widgets/DialogHeader.h"
#include "widgets/LookupComboBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessarel {

namespace {

constexpr int kTagStorekeeper = 10;
constexpr int kTagSupplier = 20;
// Window title and the start of the header texts.
const char* const kNameSingle = "XML-Import";

// Prefix of every message ImportRoutine shows.
QString HeaderText() {
    return QString::fromUtf8(kReceiptImportHeader);
}

bool ShowsFileEntry(const LookupComboBox* box) {
    // True only when the box offers the file entry and has it selected; a box with nothing
    // selected (index -1) counts as false.
    return box->hasFileEntry() && box->currentIndex() >= 0 &&
           box->currentId() == LookupComboBox::kFileEntryId;
}

// Empties the program's temporary folder before a zip archive is unpacked into it.
void EmptyFolder(const QString& path) {
    QDir dir(path);
    // A missing folder is created and there is nothing to remove.
    if (!dir.exists()) {
        QDir().mkpath(path);
        return;
    }
    // Hidden and system entries are listed too, so nothing from an earlier unpack stays; a
    // symbolic link is removed as a file, never followed into its target.
    for (const QFileInfo& e :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (e.isDir() && !e.isSymLink())
            QDir(e.filePath()).removeRecursively();
        else
            QFile::remove(e.filePath());
    }
}

} // namespace

// The reader's questions answered in windows: the boxes say which parties come from the
// file, and unknown parties and articles open their editors.
class ImportWindowPolicy : public FeemReadPolicy {
public:
    explicit ImportWindowPolicy(TFormImportLagereingang& form) : form_(form) {}

    // The reader takes a party from the file only when its box shows the file entry.
    bool fromFile(FeemRole role) override { return ShowsFileEntry(box(role)); }
    // After the reader settles on a party, its box is reloaded so a newly created row appears and
    // is selected.
    void selected(FeemRole role, int id) override { form_.refillBox(box(role), id); }
    int createParty(FeemRole role, const AddressInput& in) override {
        // A receiving party goes to the storekeeper data; every other role goes to the supplier
        // data.
        const tDatasetType kind = role == FeemRole::Receiver ? tdsLagerverwalter : tdsLieferant;
        return edit(kind, [&](Dataset& ds) {
            ds.setField("NAME", in.name);
            ds.setField("STRASSE", in.strasse);
            ds.setField("PLZ", in.plz);
            ds.setField("ORT", in.ort);
            ds.setField("LAND", in.land);
            ds.setField("KENNUNG", in.kennung);
        });
    }
    int createArticle(const ArticleInput& in) override {
        return edit(tdsSprengmittel, [&](Dataset& ds) {
            ds.setField("ID_KATEGORIE", in.categoryId);
            ds.setField("HERSTELLERCODE", in.herstellercode);
            ds.setField("ARTIKEL", in.artikel);
            // Amounts from the file are converted with AmountToDouble before being stored in the
            // fields.
            ds.setField("MENGE", AmountToDouble(in.menge));
            ds.setField("NEM", AmountToDouble(in.nem));
            ds.setField("MASSEINHEIT", in.masseinheit);
            ds.setField("UNNUMMER", in.unnummer);
            ds.setField("RISIKOIDENTIFIKATION", in.risikoidentifikation);
        });
    }

private:
    LookupComboBox* box(FeemRole role) const {
        // The same role mapping as createParty: Receiver to the storekeeper box, any other role to
        // the supplier box.
        return role == FeemRole::Receiver ? form_.dbeID_LAGERVERWALTER : form_.dbeID_LIEFERANT;
    }
    // Appends a row prefilled from the file and opens the matching editor in taXMLImport mode; the
    // new ID is read only when the editor saved, otherwise 0 is returned. cancel runs on both
    // paths after the ID has been read.
    template <class Fill> int edit(tDatasetType kind, Fill fill) {
        Dataset* ds = form_.dm_.GetDataSet(kind);
        if (!ds->isOpen())
            ds->open();
        ds->append();
        fill(*ds);
        const bool saved = kind == tdsSprengmittel
                               ? ShowEditSprengmittel(&form_, form_.dm_, kind, taXMLImport)
                               : ShowEditAdresse(&form_, form_.dm_, kind, taXMLImport);
        const int id = saved ? ds->field("ID").toInt() : 0;
        ds->cancel();
        return id;
    }

    TFormImportLagereingang& form_;
};

TFormImportLagereingang::TFormImportLagereingang(TDM& dm, QWidget* owner, int storekeeperId)
    : TMyForm(owner, QStringLiteral("FormImportLagereingang")), dm_(dm) {
    WaitCursor wait;
    setObjectName("TFormImportLagereingang");
    setWindowTitle(QString::fromUtf8(kNameSingle));
    setMinimumSize(620, 464);
    auto* header = new DialogHeader(
        QStringLiteral("%1 %2").arg(QString::fromUtf8(kNameSingle), "(Lagereingang)"),
        QStringLiteral("In diesem Dialog können Sie einen %1 vom Hersteller durchführen")
            .arg(QString::fromUtf8(kNameSingle)),
        GetIconNr(tdsLagereingangImport), QColor(0xea, 0xf1, 0xf8), this);
    header->setObjectName("panelHeader");

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("PageControl");
    auto* page = new QWidget(tabs);
    page->setObjectName("tabDatenimport");
    tabs->addTab(page, QStringLiteral(" Datenimport "));
    auto* grid = new QGridLayout(page);
    grid->setColumnStretch(1, 1);
    dbeID_LAGERVERWALTER =
        addBox(page, QStringLiteral("Lagerverwalter:"), "dbeID_LAGERVERWALTER", kTagStorekeeper, 0);
    dbeID_LIEFERANT =
        addBox(page, GetNamePath(tdsLieferant, true) + ":", "dbeID_LIEFERANT", kTagSupplier, 1);
    // The listing's storekeeper stays; without one the logged-in or only storekeeper
    // receives; only when neither is known does the file name him, as for the supplier.
    if (storekeeperId <= 0)
        storekeeperId = PresetStorekeeper(dm_);
    // selectId fails when the id is not among the box's rows; then, as with no id at all, the file
    // must name the storekeeper. Example: storekeeperId 0 and PresetStorekeeper returning 0 select
    // the file entry.
    if (storekeeperId <= 0 || !dbeID_LAGERVERWALTER->selectId(storekeeperId))
        dbeID_LAGERVERWALTER->selectId(LookupComboBox::kFileEntryId);
    // The supplier always starts as taken from the file.
    dbeID_LIEFERANT->selectId(LookupComboBox::kFileEntryId);

    edFilename = new QLineEdit(page);
    edFilename->setObjectName("edFilename");
    edFilename->setReadOnly(true);
    edFilename->setEnabled(false);
    QAction* browse = edFilename->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                            QLineEdit::TrailingPosition);
    browse->setObjectName("actFilename");
    connect(browse, &QAction::triggered, this, &TFormImportLagereingang::openFileDialog);
    // Enter in the read-only field opens the dialog as the folder action does.
    connect(edFilename, &QLineEdit::returnPressed, this, &TFormImportLagereingang::openFileDialog);
    auto* fileLabel = new QLabel(QStringLiteral("Import-Datei:"), page);
    fileLabel->setObjectName("lblFilename");
    LabelFocusControl(fileLabel, edFilename);
    grid->addWidget(fileLabel, 2, 0);
    grid->addWidget(edFilename, 2, 1);

    Tree = new QTreeWidget(page);
    Tree->setObjectName("Tree");
    Tree->setHeaderHidden(true);
    Tree->setUniformRowHeights(true);
    auto* treeLabel = new QLabel(QStringLiteral("Vorschau:"), page);
    treeLabel->setObjectName("lblVorschau");
    LabelFocusControl(treeLabel, Tree);
    grid->addWidget(treeLabel, 3, 0, Qt::AlignTop);
    grid->addWidget(Tree, 3, 1);
    grid->setRowStretch(3, 1);

    lblCode = new QLabel(this);
    lblCode->setObjectName("lblCode");
    btnStichprobe = new QPushButton(QStringLiteral("Stichprobe"), this);
    btnStichprobe->setObjectName("btnStichprobe");
    btnStichprobe->setEnabled(false);
    btnImport = new QPushButton(QStringLiteral("Importieren"), this);
    btnImport->setObjectName("btnImport");
    btnImport->setDefault(true);
    btnImport->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Fertig"), this);
    btnCancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCode, 1);
    buttons->addWidget(btnStichprobe);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnCancel);
    auto* column = new QVBoxLayout(this);
    column->addWidget(header);
    column->addWidget(tabs, 1);
    column->addLayout(buttons);

    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnImport, &QPushButton::clicked, this, &TFormImportLagereingang::btnImportClick);
    connect(btnStichprobe, &QPushButton::clicked, this,
            [this] { ShowCheckScanner(this, FSummaryList); });
    // Runs once on the finished layout; earlier calls from addBox returned early because Tree was
    // still null.
    EnableControls();
}

LookupComboBox* TFormImportLagereingang::addBox(QWidget* page, const QString& caption,
                                                const char* name, int tag, int row) {
    auto* box = new LookupComboBox(page);
    box->setObjectName(name);
    box->setTag(tag);
    // Each box offers the file entry, so a party can be taken from the delivery file instead of
    // the list.
    box->addFileEntry();
    // -1 fills the rows without selecting any.
    refillBox(box, -1);
    // The box's edit request opens the master-data editor for its rows.
    box->editRequested = [this](LookupComboBox& b, bool insert) { EditFromCombo(dm_, b, insert); };
    auto* label = new QLabel(caption, page);
    // Drops the six-character "dbeID_" prefix: "dbeID_LIEFERANT" gives "lblLIEFERANT".
    label->setObjectName("lbl" + QString(name).mid(6));
    LabelFocusControl(label, box);
    // Relies on the constructor giving the page its QGridLayout before either addBox call.
    auto* grid = static_cast<QGridLayout*>(page->layout());
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    connect(box, &QComboBox::currentIndexChanged, this, &TFormImportLagereingang::EnableControls);
    connect(box, &LookupComboBox::delayedChange, this, &TFormImportLagereingang::EnableControls);
    return box;
}

void TFormImportLagereingang::refillBox(LookupComboBox* box, int selectId) {
    std::vector<std::pair<int, QString>> items;
    for (const LookupRow& r : LookupRows(dm_, box->tag()))
        items.emplace_back(r.id, r.text);
    box->setItems(items);
    // A negative selectId leaves the selection to setItems.
    if (selectId >= 0)
        box->selectId(selectId);
}

void TFormImportLagereingang::showEvent(QShowEvent* event) {
    TMyForm::showEvent(event);
    // Focus goes to the first box that is empty, and to the file field once both show something.
    dbeID_LAGERVERWALTER->setFocus();
    if (!dbeID_LAGERVERWALTER->currentText().isEmpty()) {
        dbeID_LIEFERANT->setFocus();
        if (!dbeID_LIEFERANT->currentText().isEmpty())
            edFilename->setFocus();
    }
    EnableControls();
}

// Unlike the issue window, a box on the file entry counts as chosen here, so the file can be read;
// importing waits until the reader has put real rows into both boxes.
void TFormImportLagereingang::EnableControls() {
    if (!Tree) // still being built
        return;
    // Example: storekeeper on the file entry and supplier chosen, nothing read yet: the file field
    // is enabled, Import and Stichprobe are not.
    const bool allChosen =
        dbeID_LAGERVERWALTER->currentIndex() >= 0 && dbeID_LIEFERANT->currentIndex() >= 0;
    const bool ready = Tree->topLevelItemCount() > 0 && !ShowsFileEntry(dbeID_LAGERVERWALTER) &&
                       !ShowsFileEntry(dbeID_LIEFERANT);
    edFilename->setEnabled(allChosen);
    btnImport->setEnabled(allChosen && ready);
    btnStichprobe->setEnabled(allChosen && ready);
    // Moves focus off the file field so Enter starts the import.
    if (btnImport->isEnabled() && edFilename->hasFocus())
        btnImport->setFocus();
}

void TFormImportLagereingang::openFileDialog() {
    if (!edFilename->isEnabled())
        return;
    // The dialog starts in the last file's folder, or in the common documents folder before the
    // first choice.
    const QString start =
        FFilename.isEmpty() ? Paths().commonDocumentsDir : QFileInfo(FFilename).absolutePath();
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import-Datei wählen"), start,
                                     QStringLiteral("XML-Datei (*.xml,*.zip) (*.xml *.zip)"));
    // The prompter's wait cursor is switched off whatever the dialog returned.
    CurrentPrompter().setWaitCursor(false);
    if (!chosen.isEmpty())
        ChooseFile(chosen);
}

void TFormImportLagereingang::ChooseFile(const QString& fileName) {
    // Everything from the previous file is reset first, so a failed read leaves no stale preview
    // or summary.
    Tree->clear();
    btnImport->setEnabled(false);
    btnStichprobe->setEnabled(false);
    lblCode->clear();
    FSummaryList.clear();
    FFilename = fileName;
    edFilename->setText(QDir::toNativeSeparators(fileName));
    // For a zip, FFilename is replaced by the extracted XML path; that file is the one read and
    // later archived by CloneXMLFile.
    if (IsZipFileName(fileName)) {
        try {
            WaitCursor wait;
            // The temp folder is emptied first so an earlier unpack cannot be picked up as this
            // delivery.
            EmptyFolder(Paths().tempDir);
            FFilename = ExtractDeliveryFromZip(fileName, Paths().tempDir);
        } catch (const std::exception& e) {
            ShowErrorMessage(e);
            return;
        }
        // An empty path means the archive held no delivery file.
        if (FFilename.isEmpty()) {
            ShowMessageBox(QStringLiteral("Warnung"), QString::fromUtf8(kNoXmlInZipText), 0,
                           mtWarning);
            return;
        }
    }
    ImportWindowPolicy policy(*this);
    bool read = false;
    {
        WaitCursor wait;
        // The read can open editors through the policy and select rows in both boxes while the
        // wait cursor is on.
        read = ReadXMLFile(dm_, FFilename, policy, FeemAction::Receipt, FSummaryList);
    }
    // A failed read leaves the summary empty, so EnableControls keeps Import and Stichprobe off.
    if (!read) {
        FSummaryList.clear();
        EnableControls();
        return;
    }
    FillTree();
    EnableControls();
}

void TFormImportLagereingang::FillTree() {
    // Items are built detached and added in one call while repainting is off, so large deliveries
    // draw once.
    Tree->setUpdatesEnabled(false);
    Tree->clear();
    QList<QTreeWidgetItem*> top;
    for (const FeemTreeNode& node : FSummaryList.TreeTexts()) {
        auto* item = new QTreeWidgetItem(QStringList{node.text});
        for (const QString& child : node.children)
            new QTreeWidgetItem(item, QStringList{child});
        top.append(item);
    }
    Tree->addTopLevelItems(top);
    Tree->setUpdatesEnabled(true);
}

void TFormImportLagereingang::btnImportClick() {
    if (!btnImport->isEnabled())
        return;
    // Quantity warnings from the read are shown first, one per line, and declining them stops the
    // import.
    if (!FSummaryList.QuantityWarnings.isEmpty() &&
        !AskYesNo(QStringLiteral("Warnung"),
                  QStringLiteral("XML-Import\r\r%1\r\rTrotzdem fortfahren?")
                      .arg(FSummaryList.QuantityWarnings.join(u'\r')),
                  0, mtWarning))
        return;
    if (!AskYesNo(QStringLiteral("Bestätigung"),
                  QStringLiteral("XML-Import\r\rDer XML-Import soll nun durchgeführt werden. "
                                 "Dieser Vorgang kann nicht unterbrochen werden.\r\rFortfahren?"),
                  350, mtQuestion))
        return;
    if (ImportRoutine())
        done(QDialog::Rejected);
}

bool TFormImportLagereingang::ImportRoutine() {
    // A second booking is refused while another one holds ListBusy.
    if (ListBusy())
        return false;
    ReceiptImportResult result;
    {
        GuardFlag busy(ListBusy());
        WaitCursor wait;
        // Cleared first so a failed run leaves importedIds empty.
        FLagerIDs.clear();
        QElapsedTimer shown;
        shown.start();
        try {
            result =
                ImportReceipt(dm_, FSummaryList, dbeID_LAGERVERWALTER->currentId(),
                              dbeID_LIEFERANT->currentId(), [&](int index, const QString& code) {
                                  // About ten times a second, not 200,000 repaints.
                                  if (index > 0 && shown.elapsed() < 100)
                                      return;
                                  shown.restart();
                                  lblCode->setText(code);
                                  lblCode->repaint();
                              });
        } catch (const std::exception& e) {
            const QString message = ErrorMessageOf(e);
            // An exception with an empty message ends the import without a dialog; the result is
            // still false.
            if (!message.isEmpty())
                ShowMessageBox(QStringLiteral("Fehler"), HeaderText() + "\r\r" + message, 0,
                               mtError);
            return false;
        }
    }
    // A run that booked no unit returns false, the window stays open and no IDs are kept.
    if (result.units < 1) {
        ShowMessageBox(QStringLiteral("Warnung"),
                       HeaderText() + "\r\r" + QString::fromUtf8(kNothingImportedText), 0,
                       mtInformation);
        return false;
    }
    for (const ReceiptImportRow& r : result.rows)
        FLagerIDs.push_back(r.lagerId);
    lblCode->clear();
    // The success text is built from the counts ImportReceipt returned.
    ShowMessageBox(QStringLiteral("Information"),
                   HeaderText() + "\r\r" + ReceiptImportedText(result), 0, mtInformation);
    // The delivery is stored whatever its store's limit (the record must say what arrived);
    // the limit only warns.
    if (const QString warning =
            StoreLimitWarning(dm_, StoreOfStorekeeper(dm_, dbeID_LAGERVERWALTER->currentId()));
        !warning.isEmpty())
        ShowMessageBox(QStringLiteral("Warnung"), HeaderText() + "\r\r" + warning, 0, mtWarning);
    try {
        // The archive copy is made only after booking; its failure only warns and the import still
        // returns true.
        CloneXMLFile(Paths().importsDir, FFilename);
    } catch (const std::exception& e) {
        // The delivery is booked; only its archived copy is missing.
        ShowMessageBox(QStringLiteral("Warnung"),
                       HeaderText() +
                           QStringLiteral("\r\rDer Import ist gespeichert, aber die Kopie der "
                                          "Lieferdatei im Importordner fehlt.\r\r") +
                           ErrorMessageOf(e),
                       0, mtWarning);
    }
    return true;
}

void TFormImportLagereingang::done(int result) {
    // The window is never closed while the booking runs.
    if (ListBusy())
        return;
    TMyForm::done(result);
}

bool ImportLagereingang(QWidget* owner, TDM& dm, int storekeeperId, std::vector<int>* importedIds) {
    // Unlike ImportLagerausgangFile there is no ListBusy check before opening; ImportRoutine
    // refuses to book while the flag is set.
    TFormImportLagereingang form(dm, owner, storekeeperId);
    form.exec();
    // importedIds is copied after the modal window closes; true exactly when at least one stored
    // ID was collected.
    if (importedIds)
        *importedIds = form.importedIds();
    return !form.importedIds().empty();
}

} // namespace tessarel
