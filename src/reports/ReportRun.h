#pragma once
// One printout from start to archive: the report kinds with their templates, document
// numbers and print folders, the run over the listing's rows or the marked issues, the
// PDF copy that is written right after printing and never replaces a file, and the
// preview state kept in the settings file. The preview itself is a window; core reaches
// it through the ReportPreviewer port, as it reaches the user through the Prompter.

#include "db/DatasetKind.h"
#include "reports/ReportPages.h"
#include "reports/ReportVariables.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessarel {
class Dataset;
class TDM;
struct AppPaths;
} // namespace tessarel

namespace tessarel::report {

enum class ReportKind { Ausgabeschein, Verbrauch, Lagerausgang, Lagereingang, Lagerbestand };

// Print tags of the stock listing's actions.
inline constexpr int kPrintAusgabeschein = 10;
inline constexpr int kPrintVerbrauch = 20;
inline constexpr int kPrintLager = 30;
inline constexpr int kPrintList = 40; // receipts or issues, by the listing's kind

// The report a print action of a listing of `kind` makes; none for other combinations.
std::optional<ReportKind> KindOfPrintAction(int printTag, tDatasetType kind);

// Whether the listing's print action with that tag is enabled: the slip and the
// consumption record in the open-issues view (view 0) with marked rows or a current row;
// the lists while the dataset has a current row (receipts not in package mode).
bool PrintActionEnabled(int printTag, tDatasetType kind, int view, int markedCount,
                        bool hasCurrentRow, bool packageMode = false);

// What a printout of one kind and view is made of.
struct ReportJob {
    ReportKind kind = ReportKind::Ausgabeschein;
    QString templatePath;    // in ReportsDir
    QString code;            // "AS", "EV", "AO", "LK", "LB", ...
    QString lagerzusatzinfo; // the view's text for the lists, else empty
    QString lagerInfo;       // the store's caption for the stock list, else empty
    QString printsDir;       // the print folder of the kind
};
// view: 0..2 of the listing's tabs; store: 0 "Alle Lager", 1..4 "Lager1".."Lager4".
ReportJob MakeReportJob(ReportKind kind, int view, int store, const AppPaths& paths);
QString StoreCaption(int store);

// code + "yyyyMMdd-HHmmss".
QString DocumentNumber(const QString& code, const QDateTime& at);

struct ArchiveName {
    QString number; // the document number as printed
    QString path;   // printsDir/yyyy/number.pdf
};
// The document number and its archive path, with the year folder created. When that file
// exists already (two printouts in one second, a clock set back) the number itself gets
// "-2", "-3", ... so the printed number and the file always match. Throws when the folder
// cannot be made.
ArchiveName ReserveArchiveName(const QString& code, const QString& printsDir, const QDateTime& at);

// The PDF of the pages: subject "PDF Export", creator "Tessarel", compressed, fonts
// embedded. The archive copy goes to a temporary file beside the target and is then renamed
// without replacing anything; a name that exists meanwhile fails with a message.
void WriteArchivePdf(const ReportPages& pages, const QString& path, const QString& title);
// A copy the user asked for under a name of his choice (the save dialog confirmed any
// replacement); written through a temporary file as well.
void WritePdfCopy(const ReportPages& pages, const QString& path, const QString& title);

class PreviewSession;

// The preview window (or what stands in for it: the command line, tests).
class ReportPreviewer {
public:
    virtual ~ReportPreviewer() = default;
    // Shows the pages and returns when the preview is closed. Each accepted print job
    // calls session.printed().
    virtual void showPreview(PreviewSession& session) = 0;
    // The archive copy could not be written (the user was told why): offer
    // "PDF speichern unter" so the printed record can be kept elsewhere.
    virtual void offerSaveAs(PreviewSession& session) = 0;
};

// One run of the preview over prepared pages.
class PreviewSession {
public:
    PreviewSession(std::unique_ptr<ReportPages> pages, ReportState& state, QString archivePath,
                   ReportPreviewer& previewer);
    const ReportPages& pages() const { return *pages_; }
    const QString& documentNumber() const { return state_.docNumber; }
    const QString& archivePath() const { return archivePath_; }
    bool archived() const { return archived_; }

    // A print job was accepted: the printout counts as printed and its archive copy is
    // written now, once per preview. False (after the error box and the offer to save it
    // elsewhere) when the copy could not be written.
    bool printed();
    // The name proposed by "PDF speichern unter": the document number in the documents
    // folder, so an unprinted copy never lands among the printed records.
    QString proposedSaveName() const;
    // Writes the copy the user chose. The archive path itself is written as the archive
    // copy, never replacing.
    void saveCopy(const QString& path);

private:
    std::unique_ptr<ReportPages> pages_;
    ReportState& state_;
    QString archivePath_;
    ReportPreviewer& previewer_;
    bool archived_ = false;
};

// What the engine is asked to change in a template before the pages are prepared.
struct TemplateAdjustments {
    // The recipient of the printout needs no permit: the text object
    // "ReportDatasetEMPFAENGER" gets ExemptRecipientTemplateText().
    bool exemptRecipient = false;
};

// Prepares the pages of a template over the inputs; throws TessarelError for a template
// that cannot be used.
using ReportEngine = std::function<std::unique_ptr<ReportPages>(
    const QString& templatePath, const ReportInputs& inputs, const TemplateAdjustments&)>;
void SetReportEngine(ReportEngine engine); // empty: the built-in engine
const ReportEngine& CurrentReportEngine();

// The state of the printout being made (DocNumber, Lagerzusatzinfo, LagerInfo, Printed).
ReportState& CurrentReportState();

struct ReportOutcome {
    QString number;
    int pages = 0;
    QString archivePath; // empty when nothing was archived
    QString note;        // why the built-in template was used, else empty
};

// Makes the pages of the template at templatePath over the inputs and shows them in the
// previewer, with the current report state; printed, the copy goes to archivePath (empty:
// none). Throws TessarelError when the template gives no pages.
ReportOutcome ShowPrintout(const QString& templatePath, const ReportInputs& inputs,
                           const TemplateAdjustments& adjust, const QString& archivePath,
                           ReportPreviewer& previewer);

// Runs one report over the rows of an open dataset: the template, the archive path (empty:
// no copy). The dataset returns to its row and its controls follow
// again on every path.
ReportOutcome DoReport(TDM& dm, const QString& reportName, const QString& pdfName, Dataset& dataset,
                       int logoTag, ReportPreviewer& previewer);
// The same over issue rows (IDs in the listing's order): copied into LAGERTEMP, which
// refuses rows of different issuers or recipients, and printed in issue order.
ReportOutcome SelectedRowsReport(TDM& dm, const QString& reportName, const QString& pdfName,
                                 const std::vector<qint64>& ids, ReportPreviewer& previewer);

struct PrintRequest {
    int printTag = 0;
    tDatasetType kind = tdsNone;
    int view = 0;
    int store = 0;
    std::vector<qint64> markedIds; // slip and consumption record
    QString templatePath;          // empty: the kind's template in ReportsDir
};
// The print action of the stock listing: sets the state, reserves the document number and
// archive name, and runs the report over the marked issues or the listing's dataset of that
// kind as it stands. Errors are thrown with their own text; the caller shows them under
// "Ausgabe nicht möglich".
ReportOutcome PrintReport(TDM& dm, const PrintRequest& request, ReportPreviewer& previewer);

// Where the print action's error goes: "Ausgabe nicht möglich\r\r" and the message.
QString PrintErrorText(const QString& message);

// --- preview state ("FormPreview" in the settings file) ----------------------------------
enum class ZoomMode { Default, WholePage, PageWidth, ManyPages };
struct PreviewZoom {
    double zoom = 2.0;
    ZoomMode mode = ZoomMode::Default;
};
QString ZoomModeName(ZoomMode mode);
ZoomMode ZoomModeFromName(const QString& name); // unknown names: Default
PreviewZoom ReadPreviewZoom();
void WritePreviewZoom(const PreviewZoom& zoom);

} // namespace tessarel::report
