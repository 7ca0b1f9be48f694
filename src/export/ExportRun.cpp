/*
 * Runs an export from a listing. It asks for a date range when the export kind has a filter field,
 * asks for confirmation and a target, writes through WriteExport, and reports the outcome in
 * message boxes. DatasetRestore is created before any filter is set, so every later return, and
 * any exception, clears the filter, restores the current row and re-enables the dataset's
 * controls. All dialogs go through ExportChoices, so a window or a test can answer them.
 */
#include "export/ExportRun.h"

#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "db/Dataset.h"

#include <QDir>
#include <QFileInfo>

namespace tessarel {

namespace {

// Puts the dataset back as the listing showed it, also when an error passes.
class DatasetRestore {
public:
    // Remembers both the row index and the key of that row; the key finds the same record again
    // once the filter is cleared and row positions change.
    explicit DatasetRestore(Dataset& dataset)
        : dataset_(dataset), row_(dataset.currentRow()),
          key_(row_ >= 0 ? dataset.keyOfRow(row_) : -1) {
        dataset_.disableControls();
    }
    ~DatasetRestore() {
        // Errors are swallowed so that enableControls always runs and the destructor never throws
        // while another exception is passing.
        try {
            dataset_.setRowFilter({});
            const int row = key_ >= 0 ? dataset_.rowOfKey(key_) : -1;
            // Falls back to the old row index when the key is no longer found or there was no
            // current row (key -1).
            dataset_.setCurrentRow(row >= 0 ? row : row_);
        } catch (...) {
        }
        dataset_.enableControls();
    }
    DatasetRestore(const DatasetRestore&) = delete;
    DatasetRestore& operator=(const DatasetRestore&) = delete;

private:
    Dataset& dataset_;
    int row_;
    qint64 key_;
};

} // namespace

bool DoExport(const ExportListing& listing, ExportChoices& choices) {
    Dataset& dataset = listing.dataset;
    const QString filterField = ExportFilterField(listing.exportKind);
    DateRange range;
    const int answer = filterField.isEmpty() ? mrNo : choices.askFilter(listing.exportKind, range);
    // A cancelled filter dialog returns before DatasetRestore exists, so the dataset is never
    // touched.
    if (answer != mrYes && answer != mrNo)
        return false;
    // A yes answer with an invalid range exports every row unfiltered.
    const bool filtered = answer == mrYes && range.valid();

    DatasetRestore restore(dataset);
    if (filtered)
        SetExportDateFilter(dataset, filterField, range);
    if (dataset.rowCount() == 0) {
        ShowMessageBox(QStringLiteral("Information"),
                       QStringLiteral("Datenexport leer\r\rDer Datenexport enthält keine Daten "
                                      "und wurde deshalb abgebrochen."),
                       0, mtWarning);
        return false;
    }
    if (!AskYesNo(QStringLiteral("Bestätigung"),
                  QStringLiteral("Datenexport\r\rDer Datenexport soll nun durchgeführt werden. "
                                 "Dieser Vorgang kann eine längere Zeit in Anspruch nehmen.\r\r"
                                 "Fortfahren?"),
                  360, mtQuestion))
        return false;

    QString name = QFileInfo(listing.proposedName).fileName();
    if (filtered)
        name = NameWithSuffix(name, DateRangeSuffix(range));
    const QString folder = Paths().commonDocumentsDir;
    QString chosen;
    ExportFormat selected = ExportFormat::Xlsx;
    // With no common documents folder, the save dialog gets the bare file name.
    if (!choices.askTarget(folder.isEmpty() ? name : QDir(folder).filePath(name), chosen,
                           selected) ||
        chosen.isEmpty())
        return false;

    ExportRequest request;
    request.target = ExportTargetFor(chosen, selected, request.format);
    request.sheetName = listing.sheetName;
    request.columns = listing.columns;
    request.decimalsMenge = CurrentSettings().decimalsMenge;
    request.decimalsNem = CurrentSettings().decimalsNem;
    const QString fileName = QFileInfo(request.target).fileName();
    if (const QString problem = RowLimitProblem(dataset.rowCount(), request.format);
        !problem.isEmpty()) {
        ShowMessageBox(QStringLiteral("Warnung"), problem, 0, mtWarning);
        return false;
    }
    ExportResult result;
    ExportProgress* progress = choices.progress();
    try {
        // The wait cursor lives only inside the try block, so it is gone before any message box
        // appears.
        WaitCursor wait;
        result = WriteExport(dataset, request, progress);
    } catch (const TessarelError& e) {
        // Progress is finished on both the error path and the success path below.
        if (progress)
            progress->finished();
        ShowMessageBox(
            QStringLiteral("Fehler"),
            QStringLiteral("Datenexport nicht möglich\r\r%1\r\r%2").arg(fileName, e.message()), 0,
            mtError);
        return false;
    }
    if (progress)
        progress->finished();
    // A cancelled write shows nothing and counts as no file written.
    if (result.cancelled)
        return false;
    QString saved = QStringLiteral("%1 erfolgreich gespeichert.").arg(fileName);
    if (request.format == ExportFormat::Csv)
        saved += result.encoding == CsvEncoding::Utf8Bom
                     ? QStringLiteral("\rZeichensatz: UTF-8 (einige Zeichen gibt es in "
                                      "Windows-1252 nicht)")
                     : QStringLiteral("\rZeichensatz: Windows-1252");
    if (AskYesNo(QStringLiteral("Bestätigung"),
                 QStringLiteral("Datenexport\r\r%1\r\rErgebnis sofort anzeigen?").arg(saved), 0,
                 mtQuestion))
        choices.openFile(request.target);
    return true;
}

} // namespace tessarel
