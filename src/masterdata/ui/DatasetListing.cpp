/*
 * A modal listing window for one master-data kind, built on TFormDBListing around the kind's
 * shared dataset from the data module. The constructor lays out the header, navigator and default
 * grid columns, then opens the dataset. openListDataset connects the grid model's signals to the
 * status line and to the action states. Navigator clicks pass through navigate, which opens the
 * address or article editor, the package receipts, or the guarded delete, and then recomputes the
 * actions. Export and package receipts go through two replaceable static hooks whose defaults only
 * show a notice.
 */
#include "masterdata/ui/DatasetListing.h"

#include "base/Clock.h"
#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "db/TDM.h"
#include "grid/GridLayout.h"
#include "masterdata/UsageGuard.h"
#include "masterdata/ui/EditAdresse.h"
#include "masterdata/ui/EditSprengmittel.h"
#include "widgets/DBGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/DialogHeader.h"
#include "widgets/GridTools.h"

#include <QAction>
#include <QToolButton>

#include <tuple>

namespace tessarel {

namespace {

// Handed to the base as the settings section under which the grid layout is stored and restored.
const char* const kGridSection = "\\TFormDBDatasetListingDBGrid";

// These three kinds use the address editor, the address columns and the address form of the status
// line.
bool IsAddress(tDatasetType kind) {
    return kind == tdsLieferant || kind == tdsLagerverwalter || kind == tdsEmpfaenger;
}

// The columns shown when the settings file holds no layout for the listing: German titles,
// wide enough for the title and what such a column usually holds.
GridColumns DefaultColumns(tDatasetType kind) {
    // Each entry holds field, title and width. Articles and packages have their own sets, and
    // every other kind gets the address columns.
    std::vector<std::tuple<const char*, const char*, int>> fields;
    if (kind == tdsSprengmittel)
        fields = {{"ID", "ID", 50},
                  {"KATEGORIE", "Kategorie", 150},
                  {"HERSTELLERCODE", "Herstellercode", 130},
                  {"ARTIKEL", "Artikel", 260},
                  {"MENGE", "Menge", 100},
                  {"NEM", "NEM", 100}};
    else if (kind == tdsVerpackung)
        fields = {{"EINGANG", "Eingang", 140},
                  {"VERPACKUNGSCODE", "Verpackungscode", 170},
                  {"KATEGORIE", "Kategorie", 150},
                  {"HERSTELLERCODE", "Herstellercode", 130},
                  {"ARTIKEL", "Artikel", 220},
                  {"INHALT", "Inhalt", 60},
                  {"LOSE", "Lose", 50},
                  {"LAGER_MENGE", "Menge", 100},
                  {"LAGER_NEM", "NEM", 100},
                  {"MENGE", "Menge je Einheit", 120},
                  {"NEM", "NEM je Einheit", 110}};
    else
        fields = {{"ID", "ID", 50},   {"NAME", "Name", 210}, {"STRASSE", "Straße", 170},
                  {"PLZ", "PLZ", 60}, {"ORT", "Ort", 150},   {"LAND", "Land", 120}};
    // A storekeeper keeps a store: which one belongs in his list.
    if (kind == tdsLagerverwalter)
        fields.insert(fields.begin() + 2, {"LAGER", "Lager", 60});
    GridColumns columns;
    for (const auto& [field, title, width] : fields)
        columns.push_back({QString::fromLatin1(field), QString::fromUtf8(title), width, true});
    return columns;
}

// Hint texts for the seven navigator buttons, passed to buildNavigator.
const char* const kNavHints[] = {"Erster Datensatz",  "Vorheriger Datensatz", "Nächster Datensatz",
                                 "Letzter Datensatz", "Datensatz einfügen",   "Datensatz austragen",
                                 "Datensatz anzeigen"};

// Default for exportListing: it ignores the grid and file name and only reports that export is not
// available.
void DefaultExport(QWidget*, TDM&, DBGrid&, tDatasetType kind, const QString&) {
    ShowMessageBox("Information",
                   QStringLiteral("%1\r\rDer Export steht in dieser Programmversion noch nicht "
                                  "zur Verfügung.")
                       .arg(GetNamePath(kind, false)),
                   0, mtInformation);
}

void DefaultPackageReceipts(QWidget*, TDM&, qint64, const QString& code) {
    ShowMessageBox("Information",
                   QStringLiteral("%1\r\rDie Lagereingänge der Verpackung stehen in dieser "
                                  "Programmversion noch nicht zur Verfügung.")
                       .arg(code),
                   0, mtInformation);
}

} // namespace

// Static hooks shared by every listing, replaced by plain assignment.
std::function<void(QWidget*, TDM&, DBGrid&, tDatasetType, const QString&)>
    TFormDBDatasetListing::exportListing = DefaultExport;
std::function<void(QWidget*, TDM&, qint64, const QString&)>
    TFormDBDatasetListing::showPackageReceipts = DefaultPackageReceipts;

// The base gets the window name "Form" plus the plural name, and the kind's dataset from the data
// module. dataset_ binds to the base's listDataset_, so the listing works on that shared dataset.
TFormDBDatasetListing::TFormDBDatasetListing(TDM& dm, tDatasetType kind, QWidget* owner)
    : TFormDBListing(owner, QStringLiteral("Form%1").arg(GetNamePath(kind, false)),
                     QString::fromLatin1(kGridSection), *dm.GetDataSet(kind)),
      dm_(dm), kind_(kind), dataset_(listDataset_), namePath_(GetNamePath(kind, false)),
      nameSingle_(GetNamePath(kind, true)) {
    setObjectName("TFormDBDatasetListing");
    setWindowTitle(namePath_);
    resize(900, 620);

    aCopy_->setText(QStringLiteral("Kopieren"));
    grid_->setDefaultColumns(DefaultColumns(kind));
    DialogHeader* header =
        buildHeader(QStringLiteral("Stammdaten %1").arg(namePath_), openingInfo(), GetIconNr(kind));
    buildNavigator(kNavHints);
    // Packages are read-only: no insert and no delete.
    if (kind == tdsVerpackung)
        for (const char* name : {"nbInsert", "nbDelete"})
            navButton(name)->hide();
    assemble(header, nullptr, 12);

    // The same macro is set again by openListDataset before each open.
    if (kind == tdsVerpackung)
        dataset_.setMacro("GROUPBY", QStringLiteral("GROUP BY vp.ID, we.ID_SPRENGMITTEL"));
    openListDataset();
}

TFormDBDatasetListing::~TFormDBDatasetListing() {
    finish();
}

QString TFormDBDatasetListing::openingInfo() const {
    return kind_ == tdsVerpackung
               ? QStringLiteral("Hier können Sie %1 einsehen").arg(namePath_)
               : QStringLiteral("Hier können Sie %1 einsehen, bearbeiten und hinzufügen")
                     .arg(namePath_);
}

void TFormDBDatasetListing::openListDataset() {
    // Controls stay disabled while the dataset reopens. The error path re-enables them before
    // returning.
    dataset_.disableControls();
    try {
        dataset_.close();
        if (kind_ == tdsVerpackung)
            dataset_.setMacro("GROUPBY", QStringLiteral("GROUP BY vp.ID, we.ID_SPRENGMITTEL"));
        dataset_.open();
        grid_->setDataset(&dataset_);
        restoreGridSettings();
        dataset_.first();
    } catch (const std::exception& e) {
        // On failure the signals are not connected. updateListActions then sees a closed dataset
        // and disables everything except possibly insert, which also needs an open dataset.
        dataset_.enableControls();
        MakeGetText(*grid_);
        ShowErrorMessage(e);
        updateListActions();
        return;
    }
    dataset_.enableControls();
    // Widths are fitted to the rows; an empty list keeps the layout's widths.
    if (!dataset_.isEmpty())
        MakeGetText(*grid_);
    // The status line follows row and state changes. The action states follow inserts, removals
    // and resets of the model's rows.
    if (DatasetModel* model = grid_->datasetModel()) {
        connect(model, &DatasetModel::currentRowChanged, this,
                &TFormDBDatasetListing::showRecordStatus);
        connect(model, qOverload<>(&DatasetModel::stateChanged), this,
                &TFormDBDatasetListing::showRecordStatus);
        connect(model, &QAbstractItemModel::rowsInserted, this,
                &TFormDBDatasetListing::updateListActions);
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                &TFormDBDatasetListing::updateListActions);
        connect(model, &QAbstractItemModel::modelReset, this,
                &TFormDBDatasetListing::updateListActions);
    }
    updateListActions();
}

// Refresh, column chooser and insert need an open dataset. Search, export, edit and delete also
// need a current row. For packages the insert and delete buttons are hidden, whatever state they
// get here.
void TFormDBDatasetListing::updateListActions() {
    const bool open = dataset_.isOpen();
    const bool row = open && dataset_.currentRow() >= 0;
    aRefresh_->setEnabled(open);
    aSpaltendarstellung_->setEnabled(open);
    aSearch_->setEnabled(row);
    aExport_->setEnabled(row);
    for (const char* name : {"nbDelete", "nbEdit"})
        navButton(name)->setEnabled(row);
    navButton("nbInsert")->setEnabled(open);
    showRecordStatus();
}

// While a row is being inserted or edited, or when no row is current, the opening text is shown
// instead. An address row reads, for example, "ID: 7 - name, street, postal code town". Kinds that
// are neither addresses nor articles show the package code.
QString TFormDBDatasetListing::recordInfo() const {
    const int row = dataset_.isOpen() ? dataset_.currentRow() : -1;
    const bool browsing = dataset_.isOpen() && dataset_.state() == DatasetState::Browse;
    if (!browsing || row < 0)
        return openingInfo();
    auto f = [&](const char* field) { return dataset_.field(field).toString(); };
    if (IsAddress(kind_))
        return QStringLiteral("ID: %1 - %2, %3, %4 %5")
            .arg(f("ID"), f("NAME"), f("STRASSE"), f("PLZ"), f("ORT"));
    if (kind_ == tdsSprengmittel)
        return QStringLiteral("ID: %1 - %2 | %3").arg(f("ID"), f("ARTIKEL"), f("HERSTELLERCODE"));
    return QStringLiteral("ID: %1 - %2").arg(f("ID"), f("VERPACKUNGSCODE"));
}

// Clicks are ignored while the list is busy or the dataset is closed. Insert and delete do nothing
// for packages, and edit needs a current row. Errors are shown, and the actions are recomputed in
// every case.
void TFormDBDatasetListing::navigate(const QString& button) {
    if (ListBusy() || !dataset_.isOpen())
        return;
    try {
        if (button == "nbFirst")
            dataset_.first();
        else if (button == "nbPrior")
            dataset_.prior();
        else if (button == "nbNext")
            dataset_.next();
        else if (button == "nbLast")
            dataset_.last();
        else if (button == "nbInsert" && kind_ != tdsVerpackung) {
            dataset_.append();
            editListRecord();
        } else if (button == "nbEdit" && dataset_.currentRow() >= 0) {
            dataset_.edit();
            editListRecord();
        } else if (button == "nbDelete" && kind_ != tdsVerpackung) {
            deleteRecord();
        }
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    updateListActions();
}

// The address and article editors work on the dataset that navigate has already put into append or
// edit state. For packages, that state is cancelled first and the receipts hook is called with the
// row's ID and code.
void TFormDBDatasetListing::editListRecord() {
    if (IsAddress(kind_)) {
        ShowEditAdresse(this, dm_, kind_, taNone);
    } else if (kind_ == tdsSprengmittel) {
        ShowEditSprengmittel(this, dm_, kind_, taNone);
    } else {
        dataset_.cancel();
        if (dataset_.currentRow() >= 0)
            showPackageReceipts(this, dm_, dataset_.field("ID").toLongLong(),
                                dataset_.field("VERPACKUNGSCODE").toString());
    }
    dataset_.cancel(); // an editor leaves no pending row behind, whatever happened
}

// Checking before the question avoids asking for a delete that cannot happen. A NotFound result
// from DeleteCurrentRow is not reported.
void TFormDBDatasetListing::deleteRecord() {
    if (dataset_.currentRow() < 0)
        return;
    const qint64 id = dataset_.field("ID").toLongLong();
    if (IsMasterRowInUse(dm_, kind_, id)) {
        ShowMessageBox(QStringLiteral("Fehler"), InUseText(kind_), 0, mtError);
        return;
    }
    if (!AskYesNo(QStringLiteral("Bestätigung"), DeleteQuestionText(kind_), 0, mtWarning))
        return;
    // Checked again together with the delete: a row may have come into use meanwhile.
    if (DeleteCurrentRow(dm_, kind_, dataset_) == DeleteResult::InUse)
        ShowMessageBox(QStringLiteral("Fehler"), InUseText(kind_), 0, mtError);
}

void TFormDBDatasetListing::refreshExecute() {
    // A second refresh while the list is busy returns at once. The busy flag is held over the
    // refresh, so navigate and export ignore clicks meanwhile.
    if (ListBusy())
        return;
    GuardFlag busy(ListBusy());
    WaitCursor wait;
    try {
        GridRefresh(*grid_);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    updateListActions();
}

void TFormDBDatasetListing::exportExecute() {
    // The disabled check also covers calls that bypass the action, so export needs a current row.
    if (ListBusy() || !aExport_->isEnabled())
        return;
    GuardFlag busy(ListBusy());
    // The file name is the plural name plus the current time as yyyyMMdd-hhmmss, so each export
    // gets its own name.
    const QString file =
        QStringLiteral("Export_%1_%2.xlsx")
            .arg(namePath_, CurrentClock().now().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    try {
        exportListing(this, dm_, *grid_, kind_ == tdsVerpackung ? tdsVerpackung : tdsNone, file);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
}

void ShowDatasetListing(QWidget* owner, TDM& dm, tDatasetType kind) {
    // Only the address kinds, articles and packages have a listing; other kinds return silently.
    if (!IsAddress(kind) && kind != tdsSprengmittel && kind != tdsVerpackung)
        return;
    std::unique_ptr<TFormDBDatasetListing> listing;
    {
        // The wait cursor covers only building the window and has ended before exec(). The
        // unique_ptr frees the window when exec() returns.
        WaitCursor wait;
        listing = std::make_unique<TFormDBDatasetListing>(dm, kind, owner);
    }
    listing->exec();
}

} // namespace tessarel
