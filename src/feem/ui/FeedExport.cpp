/*
 * Writes XML feeds for the user: a path is asked through a replaceable save-dialog hook, or a
 * QFileDialog when none is set, the feed is saved and can be opened at once. ExportSelectedToFeed
 * runs the whole issue export for the marked rows, from preparing the parties and checking their
 * codes to asking for the delivery note number and building the document. Any exception on that
 * path is shown as an error message and yields false.
 */
#include "feem/ui/FeedExport.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/MessageDialog.h"
#include "db/Dataset.h"
#include "db/TDM.h"
#include "masterdata/ui/EditAdresse.h"
#include "widgets/InputDialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace tessarel {

namespace {

// A function-local static: one hook for the whole program, created on first use and empty until
// SetFeedSaveDialog fills it.
FeedSaveDialog& SaveDialogHook() {
    static FeedSaveDialog hook;
    return hook;
}

} // namespace

// Opens the dataset, or refreshes just the row id when it is already open, so the editor shows
// current data. False when there is no dataset or the row cannot be found; the row is put into
// edit mode before the editor opens.
bool WindowFeedQuestions::EditAddress(tDatasetType kind, int id) {
    Dataset* ds = dm_.GetDataSet(kind);
    if (!ds)
        return false;
    if (!ds->isOpen())
        ds->open();
    else
        ds->refreshRows({id});
    if (!ds->locate("ID", id))
        return false;
    ds->edit();
    return ShowEditAdresse(owner_, dm_, kind, taXMLExport);
}

void SetFeedSaveDialog(FeedSaveDialog dialog) {
    SaveDialogHook() = std::move(dialog);
}

QString AskFeedFileName(QWidget* owner, const QString& proposedPath) {
    // A set hook replaces the file dialog entirely.
    if (SaveDialogHook())
        return SaveDialogHook()(owner, proposedPath);
    QFileDialog dialog(owner, QStringLiteral("XML-Feed speichern unter"), proposedPath,
                       QStringLiteral("XML-Datei (*.xml)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.selectFile(proposedPath);
    // An empty path means the user cancelled.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

bool SaveFeedAsked(QWidget* owner, FeemDocument& document, const QString& proposedName) {
    const QString path =
        AskFeedFileName(owner, QDir(Paths().commonDocumentsDir).filePath(proposedName));
    if (path.isEmpty())
        return false;
    // Saved before the question; an exception from SaveFeed propagates to the caller.
    SaveFeed(document, path);
    if (AskYesNo(QStringLiteral("Bestätigung"),
                 QStringLiteral("XML-Export\r\r%1 erfolgreich gespeichert.\r\rErgebnis sofort "
                                "anzeigen?")
                     .arg(QFileInfo(path).fileName()),
                 0, mtQuestion))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return true;
}

bool ExportSelectedToFeed(QWidget* owner, TDM& dm, const std::vector<qint64>& markedIds) {
    try {
        FeedParties parties;
        {
            WaitCursor wait;
            // The marked ids are narrowed from qint64 to int for PrepareIssueFeed.
            parties = PrepareIssueFeed(dm, std::vector<int>(markedIds.begin(), markedIds.end()));
        }
        WindowFeedQuestions questions(dm, owner);
        if (!CheckFeedCodes(dm, parties.sender, parties.receiver, questions))
            return false;
        QString note;
        if (!ShowInput(owner, QStringLiteral("Dateneingabe"), QStringLiteral("Lieferschein-Nr.:"),
                       note))
            return false;
        if (const QString problem = DeliveryNoteProblem(note); !problem.isEmpty())
            throw TessarelError(problem);
        const FeedHeader header =
            MakeFeedHeader(parties.sender, parties.receiver, note, CurrentClock().now());
        FeemDocument doc = SelectedRowsToXMLFeed(dm, parties, header);
        return SaveFeedAsked(owner, doc, ProposedFeedName(header, false));
    } catch (const std::exception& e) {
        ShowMessageBox(QStringLiteral("Fehler"),
                       QStringLiteral("Ausgabe nicht möglich\r\r") + ErrorMessageOf(e), 0, mtError);
        return false;
    }
}

} // namespace tessarel
