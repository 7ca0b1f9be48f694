#pragma once
// The window side of delivery files written by this store: the address editor behind the
// Kennung question, the save dialog, and the delivery-file action of the issue listing.

#include "feem/FeemExport.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace tessarel {

class TDM;

// Opens the storekeeper or recipient editor on the row from a window.
class WindowFeedQuestions : public FeedQuestions {
public:
    WindowFeedQuestions(TDM& dm, QWidget* owner) : dm_(dm), owner_(owner) {}
    bool EditAddress(tDatasetType kind, int id) override;

private:
    TDM& dm_;
    QWidget* owner_;
};

// The save dialog "XML-Feed speichern unter" on the proposed path; empty when cancelled.
// Tests put a function of their own in its place (nullptr: the dialog again).
using FeedSaveDialog = std::function<QString(QWidget* owner, const QString& proposedPath)>;
void SetFeedSaveDialog(FeedSaveDialog dialog);
QString AskFeedFileName(QWidget* owner, const QString& proposedPath);

// Save dialog, save, copy into the exports folder, "Ergebnis sofort anzeigen?". False when
// the dialog was cancelled; errors are thrown.
bool SaveFeedAsked(QWidget* owner, FeemDocument& document, const QString& proposedName);

// The delivery-file action of the open-issues listing ("XML-Export", aXMLExport) on the
// marked issues: conformity, both Kennungen (editor on Yes), the delivery-note number
// ("Dateneingabe" / "Lieferschein-Nr.:"), the partial-issue check, the save dialog and the
// copy. Errors are shown as "Ausgabe nicht möglich". True when a file was written.
bool ExportSelectedToFeed(QWidget* owner, TDM& dm, const std::vector<qint64>& markedIds);

} // namespace tessarel
