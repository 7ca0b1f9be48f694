/*
 * Provides the windows around an export run: a date filter dialog whose dates persist in the
 * settings file, a save dialog whose name filter selects the ExportFormat, and a progress window.
 * The two entry points build an export request and pass it, together with a WindowChoices, to
 * DoExport. WindowChoices routes DoExport's questions to these windows: the filter to
 * ShowExportFilter, the target to AskExportTarget, progress to ExportProgressWindow, and opening
 * the result to the desktop's handler. exportTargetDialog holds RunSaveDialog by default and can
 * be replaced; AskExportTarget always goes through it.
 */
#include "export/ui/ExportDialogs.h"

#include "base/Clock.h"
#include "base/MessageDialog.h"
#include "base/SettingsFile.h"
#include "db/Dataset.h"
#include "widgets/ButtonRow.h"
#include "widgets/DBGrid.h"
#include "widgets/DateEdit.h"
#include "widgets/DialogHeader.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tessarel {

namespace {

// One section name serves TMyForm and the stored "edDateFrom"/"edDateTo" values.
const QString kFilterSection = QStringLiteral("FormEditDBFilter");

// Parallel to kTypeFormats: entry i of this list selects format i, so both lists must keep the
// same order and length.
const char* const kFileTypes[] = {
    "Excel-Arbeitsmappe (*.xlsx)",
    "XML-Daten (*.xml)",
    "OpenOffice-Kalkulationstabelle (*.ods)",
    "CSV (Trennzeichen getrennt) (*.csv)",
};
constexpr ExportFormat kTypeFormats[] = {ExportFormat::Xlsx, ExportFormat::Xml, ExportFormat::Ods,
                                         ExportFormat::Csv};

// Returns false when the dialog is cancelled or gives no file; otherwise it fills chosen and
// selected.
bool RunSaveDialog(QWidget* owner, const QString& proposedPath, QString& chosen,
                   ExportFormat& selected) {
    QStringList types;
    for (const char* t : kFileTypes)
        types << QString::fromUtf8(t);
    // The dialog opens in the proposed file's folder, with the filters joined by ";;" as
    // QFileDialog expects.
    QFileDialog dialog(owner, QStringLiteral("Export speichern unter"),
                       QFileInfo(proposedPath).absolutePath(), types.join(QStringLiteral(";;")));
    dialog.setObjectName("dlgExportSave");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Preselecting the first filter makes .xlsx the default type.
    dialog.selectNameFilter(types.first());
    dialog.selectFile(QFileInfo(proposedPath).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles().constFirst();
    // indexOf gives -1 for a filter text not in the list, and that falls back to index 0, Xlsx.
    const qsizetype type = types.indexOf(dialog.selectedNameFilter());
    selected = kTypeFormats[type < 0 ? 0 : type];
    return true;
}

class WindowChoices : public ExportChoices {
public:
    explicit WindowChoices(QWidget* owner) : owner_(owner), progress_(owner) {}
    int askFilter(tDatasetType kind, DateRange& range) override {
        // ExportChoices only takes the range, so the suffix is discarded.
        QString suffix;
        return ShowExportFilter(owner_, kind, suffix, range);
    }
    bool askTarget(const QString& proposedPath, QString& chosen, ExportFormat& selected) override {
        return AskExportTarget(owner_, proposedPath, chosen, selected);
    }
    ExportProgress* progress() override { return &progress_; }
    void openFile(const QString& path) override {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }

private:
    QWidget* owner_;
    ExportProgressWindow progress_;
};

} // namespace

std::function<bool(QWidget*, const QString&, QString&, ExportFormat&)> exportTargetDialog =
    RunSaveDialog;

TFormsDBFilter::TFormsDBFilter(QWidget* owner, tDatasetType kind)
    : TMyForm(owner, kFilterSection, false) {
    setObjectName("FormsDBFilter");
    setWindowTitle(QStringLiteral("Exportfilter"));
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("PageControl");
    auto* page = new QWidget(tabs);
    // The tab caption follows the kind: " Ausgang " for issues, " Eingang " for receipts and
    // packages, " Filtern " for everything else.
    const QString caption = kind == tdsLagerausgang                            ? " Ausgang "
                            : kind == tdsLagereingang || kind == tdsVerpackung ? " Eingang "
                                                                               : " Filtern ";
    tabs->addTab(page, caption);
    from_ = new DateEdit(page);
    from_->setObjectName("edDateFrom");
    to_ = new DateEdit(page);
    to_->setObjectName("edDateTo");
    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Datum &von:"), from_);
    form->addRow(QStringLiteral("Datum &bis:"), to_);

    auto* question = new QLabel(QStringLiteral("Exportfilter anwenden?"), this);
    question->setObjectName("lblQuestion");
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);

    yes_ = new QPushButton(QStringLiteral("&Ja"), this);
    yes_->setObjectName("btnYes");
    yes_->setDefault(true);
    // Stays disabled until validate() finds a valid range; validate() first runs at the end of
    // this constructor.
    yes_->setEnabled(false);
    auto* no = new QPushButton(QStringLiteral("&Nein"), this);
    no->setObjectName("btnNo");
    no->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    cancel->setObjectName("btnCancel");
    cancel->setAutoDefault(false);
    // The dialog closes with mrYes only while the range is valid.
    connect(yes_, &QPushButton::clicked, this, [this] {
        if (yes_->isEnabled())
            done(mrYes);
    });
    connect(no, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    QHBoxLayout* buttons = NewButtonRow(this);
    buttons->insertWidget(0, NewOkReasonLabel(this), 1);
    buttons->addWidget(yes_);
    buttons->addWidget(no);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(question);
    layout->addLayout(buttons);

    // Stored dates win; if a stored date does not parse, the range is from January 1 to today,
    // e.g. 01.01.2024–05.03.2024 when today is 05.03.2024.
    const QDate today = CurrentClock().today();
    const QDate storedFrom =
        ParseDateInput(AppSettings().readString(kFilterSection, "edDateFrom")).date;
    const QDate storedTo =
        ParseDateInput(AppSettings().readString(kFilterSection, "edDateTo")).date;
    from_->setDate(storedFrom.isValid() ? storedFrom : QDate(today.year(), 1, 1));
    to_->setDate(storedTo.isValid() ? storedTo : today);
    // From here on every date change re-runs the check, so the Yes button and the reason text
    // always match the current input.
    connect(from_, &DateEdit::dateChanged, this, &TFormsDBFilter::validate);
    connect(to_, &DateEdit::dateChanged, this, &TFormsDBFilter::validate);
    validate();
    from_->setFocus();
}

DateRange TFormsDBFilter::range() const {
    return {from_->date(), to_->date()};
}

// Yes is enabled from range().valid(). The reason shown is the first failure in the order:
// from-date, to-date, then their order. An empty reason means the range is fine.
void TFormsDBFilter::validate() {
    yes_->setEnabled(range().valid());
    QString reason;
    if (from_->state() != DateState::Valid)
        reason = QStringLiteral("\"Datum von\" ist kein Datum (TT.MM.JJJJ).");
    else if (to_->state() != DateState::Valid)
        reason = QStringLiteral("\"Datum bis\" ist kein Datum (TT.MM.JJJJ).");
    else if (from_->date() > to_->date())
        reason = QStringLiteral("\"Datum von\" liegt nach \"Datum bis\".");
    SetOkReason(yes_, reason);
}

void TFormsDBFilter::storeDates() {
    // Stores the text as typed, so unparsable input is kept too; on the next opening it fails to
    // parse and the default date applies instead.
    AppSettings().writeString(kFilterSection, "edDateFrom", from_->text());
    AppSettings().writeString(kFilterSection, "edDateTo", to_->text());
}

// The outputs are cleared first, so mrNo and mrCancel leave an empty suffix and a default range.
// Kinds with no filter field return mrNo without showing the dialog. Dates are stored and settings
// saved whatever button closed the dialog, and any result other than mrYes or mrNo is reported as
// mrCancel.
int ShowExportFilter(QWidget* owner, tDatasetType kind, QString& suffix, DateRange& range) {
    suffix.clear();
    range = {};
    if (ExportFilterField(kind).isEmpty())
        return mrNo;
    TFormsDBFilter dialog(owner, kind);
    const int result = dialog.exec();
    dialog.storeDates();
    SaveAppSettings();
    if (result == mrYes) {
        range = dialog.range();
        suffix = DateRangeSuffix(range);
        return mrYes;
    }
    return result == mrNo ? mrNo : mrCancel;
}

bool AskExportTarget(QWidget* owner, const QString& proposedPath, QString& chosen,
                     ExportFormat& selected) {
    if (!exportTargetDialog(owner, proposedPath, chosen, selected))
        return false;
    ExportFormat format = selected;
    // ExportTargetFor gives the name actually written for the chosen name and type, and may also
    // change format.
    const QString target = ExportTargetFor(chosen, selected, format);
    // The dialog asked about the typed name only; the name written may be another one.
    if (target != chosen && QFileInfo::exists(target) &&
        !AskYesNo(QStringLiteral("Bestätigung"),
                  QStringLiteral("Export speichern unter\r\r%1 ist bereits vorhanden.\r\r"
                                 "Soll die Datei ersetzt werden?")
                      .arg(QFileInfo(target).fileName()),
                  0, mtQuestion))
        return false;
    // Overwrite is asked only for a derived name that differs from the typed one and already
    // exists; the file dialog itself handled the typed name.
    return true;
}

ExportProgressWindow::ExportProgressWindow(QWidget* owner) : owner_(owner) {}

ExportProgressWindow::~ExportProgressWindow() {
    delete dialog_;
}

// The dialog is created on the first call, and its range is fixed by that call's total. It appears
// only after 500 ms and stays open at the end until finished(). processEvents lets a click on the
// cancel button arrive, and once cancelled every call returns false.
bool ExportProgressWindow::rowsWritten(int done, int total) {
    if (!dialog_) {
        dialog_ = new QProgressDialog(owner_);
        dialog_->setObjectName("ExportProgress");
        dialog_->setWindowTitle(QStringLiteral("Datenexport"));
        dialog_->setCancelButtonText(QStringLiteral("Abbrechen"));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(500);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setRange(0, total);
    }
    dialog_->setLabelText(QStringLiteral("Zeile %1 von %2").arg(done).arg(total));
    dialog_->setValue(done);
    QApplication::processEvents();
    return !dialog_->wasCanceled();
}

// Deleting the dialog here means a later rowsWritten() would build a fresh one.
void ExportProgressWindow::finished() {
    delete dialog_;
    dialog_ = nullptr;
}

// Does nothing when no progress dialog exists. Otherwise it removes the cancel button for the
// file-writing phase.
void ExportProgressWindow::writingFile() {
    if (!dialog_)
        return;
    dialog_->setLabelText(QStringLiteral("Datei wird geschrieben"));
    dialog_->setCancelButton(nullptr);
    QApplication::processEvents();
}

// Returns false without showing anything when the grid has no dataset or it is closed. The sheet
// name is the caption of the owner's top-level window, and it is empty without an owner.
bool ExportGrid(QWidget* owner, DBGrid& grid, tDatasetType exportKind,
                const QString& proposedName) {
    Dataset* dataset = grid.dataset();
    if (!dataset || !dataset->isOpen())
        return false;
    WindowChoices choices(owner);
    const QString sheet = owner ? owner->window()->windowTitle() : QString();
    return DoExport({*dataset, grid.columns(), exportKind, proposedName, sheet}, choices);
}

// The dataset must be open; the export kind comes from ExportKindOf, and the proposed name is
// built from kind, view and the current time.
bool ShowExport(QWidget* parent, TDM&, tDatasetType kind, Dataset& dataset,
                const GridColumns& columns, int view) {
    if (!dataset.isOpen())
        return false;
    WindowChoices choices(parent);
    return DoExport({dataset, columns, ExportKindOf(kind),
                     ProposedExportName(kind, view, CurrentClock().now()),
                     GetNamePath(kind, false)},
                    choices);
}

} // namespace tessarel
