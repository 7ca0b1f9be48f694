/*
 * Runs printouts from start to finish. It maps a list's print action to a report kind, builds the
 * job (template path, archive folder, document code), reserves an unused archive file name, feeds
 * the dataset's rows through the current report engine and shows the preview. Results are kept in
 * the process-wide ReportState: DoReport resets it, and the preview session updates it when the
 * user prints. The archive PDF is then written to a temporary file, synced and renamed into place
 * without replacing an existing file. The preview zoom is read from and written to the application
 * settings.
 */
#include "reports/ReportRun.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/IniFile.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "base/SafeFile.h"
#include "base/SettingsFile.h"
#include "base/Version.h"
#include "db/Dataset.h"
#include "db/Journal.h"
#include "db/TDM.h"
#include "masterdata/OperatorIdentity.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPdf.h"
#include "reports/TemplateFiles.h"
#include "stock/Transfers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tessarel::report {

namespace {

// One row of the report table: the template's file name and a pointer to the AppPaths member that
// names the archive folder for that kind.
struct KindInfo {
    ReportKind kind;
    const char* templateFile;
    QString AppPaths::*printsDir;
};

const KindInfo kKinds[] = {
    {ReportKind::Ausgabeschein, "Ausgabeschein.fr3", &AppPaths::printsAusgabescheineDir},
    {ReportKind::Verbrauch, "Verbrauch.fr3", &AppPaths::printsVerbrauchDir},
    {ReportKind::Lagerausgang, "Lagerausgang.fr3", &AppPaths::printsAusgangDir},
    {ReportKind::Lagereingang, "Lagereingang.fr3", &AppPaths::printsEingangDir},
    {ReportKind::Lagerbestand, "Lagerbestand.fr3", &AppPaths::printsLagerDir},
};

// Columns the slip and the consumption record add to the issue rows: the issuer's store,
// and the store and storekeeper of a unit received in another store (NULL otherwise).
constexpr const char* kIssuerStoreColumns =
    ",au.LAGER AS AUSGEBER_LAGER"
    ",CASE WHEN lv.LAGER IS NOT au.LAGER THEN lv.LAGER END AS HERKUNFT_LAGER"
    ",CASE WHEN lv.LAGER IS NOT au.LAGER THEN lv.NAME END AS HERKUNFT_LAGERVERWALTER";

const KindInfo& InfoOf(ReportKind kind) {
    for (const KindInfo& k : kKinds)
        if (k.kind == kind)
            return k;
    // A kind missing from the table falls back to the first entry.
    return kKinds[0];
}

constexpr const char* kPreviewSection = "FormPreview";
constexpr const char* kZoomKey = "Report_PreviewOptions_Zoom";
constexpr const char* kZoomModeKey = "Report_PreviewOptions_ZoomMode";

// The template file (restored from its default when missing), the recipient text of a
// recipient who needs no permit, then the layout.
std::unique_ptr<ReportPages> BuiltInEngine(const QString& templatePath, const ReportInputs& inputs,
                                           const TemplateAdjustments& adjust) {
    LoadedTemplate loaded = LoadTemplateForPrinting(templatePath);
    // The template note is stored in the shared state, so ShowPrintout can return it after the
    // engine has run.
    CurrentReportState().templateNote = loaded.note;
    // The recipient text is replaced before PrepareReport, because the layout is fixed from the
    // template there.
    if (adjust.exemptRecipient)
        loaded.report.setItemText(QStringLiteral("ReportDatasetEMPFAENGER"),
                                  ExemptRecipientTemplateText());
    return PrepareReport(loaded.report, inputs);
}

ReportEngine& EngineSlot() {
    // A function-local static starts out with the built-in engine on first use and is shared by
    // every later run.
    static ReportEngine engine = BuiltInEngine;
    return engine;
}

[[noreturn]] void FailCopy(const QString& path, int error) {
    throw TessarelError(QStringLiteral("Die PDF-Kopie %1 konnte nicht gespeichert werden.\r\r%2")
                            .arg(QDir::toNativeSeparators(path), FileErrorReason(error)));
}

// Renames `from` to `to` only while `to` does not exist; the check and the rename are one
// step, so a file that appears in between is never replaced.
void RenameNoReplace(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING, MoveFileExW refuses a target that already exists.
    // ERROR_ALREADY_EXISTS is reported as EEXIST and any other failure as EIO. With
    // MOVEFILE_WRITE_THROUGH the call returns only once the move has been flushed.
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                     reinterpret_cast<const wchar_t*>(to.utf16()), MOVEFILE_WRITE_THROUGH))
        FailCopy(to, GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : EIO);
#else
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    // With RENAME_NOREPLACE the kernel checks and renames in one step and fails with EEXIST if the
    // target exists.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return;
    // EINVAL and ENOSYS mean the flag or the call is not supported; any other error, EEXIST
    // included, is reported as it stands.
    if (errno != EINVAL && errno != ENOSYS)
        FailCopy(to, errno);
    // File systems without that rename: a hard link refuses an existing name just as well.
    if (::link(f.constData(), t.constData()) != 0)
        FailCopy(to, errno);
    ::unlink(f.constData());
#endif
}

// Paints every page into the open file; throws when the file could not take it all.
void PaintPdf(const ReportPages& pages, QFile& file, const QString& title) {
    PdfOptions options;
    options.title = title;
    // The creator field carries the product name and full version.
    options.creator = QStringLiteral("%1 %2").arg(kProductName, kFullVersion);
    // A refusal by the writer, a file error or a failed flush are all reported with ENOSPC's
    // reason text.
    if (!WriteReportPdf(pages, file, options) || file.error() != QFileDevice::NoError ||
        !file.flush())
        FailCopy(file.fileName(), ENOSPC);
}

// Writes the PDF to a private temporary file beside `path` and returns its name.
QString WriteTemporaryPdf(const ReportPages& pages, const QString& path, const QString& title) {
    // The temporary file is hidden (leading dot) and sits in the target's own folder, so the later
    // rename stays within one file system; /x/report.pdf gives /x/.report.XXXXXX.tmp, with
    // QTemporaryFile filling in the X's.
    QTemporaryFile temp(QFileInfo(path).absolutePath() + QStringLiteral("/.") +
                        QFileInfo(path).completeBaseName() + QStringLiteral(".XXXXXX.tmp"));
    // Auto-removal stays on until the sync succeeds, so every throw before that point deletes the
    // temporary file. It is switched off at the end, and the caller must then rename or remove the
    // file.
    temp.setAutoRemove(true);
    if (!temp.open())
        FailCopy(path, errno ? errno : EACCES);
    PaintPdf(pages, temp, title);
    temp.close();
    try {
        SyncFileAt(temp.fileName());
    } catch (const TessarelError&) {
        // A failed sync is reported as EIO under the target's name.
        FailCopy(path, EIO);
    }
    temp.setAutoRemove(false);
    return temp.fileName();
}

} // namespace

// Each print tag fits only certain dataset types; any other combination yields nullopt.
// PrintActionEnabled turns that into a disabled action, and PrintReport into an error.
std::optional<ReportKind> KindOfPrintAction(int printTag, tDatasetType kind) {
    switch (printTag) {
    case kPrintAusgabeschein:
        return kind == tdsLagerausgang ? std::optional(ReportKind::Ausgabeschein) : std::nullopt;
    case kPrintVerbrauch:
        return kind == tdsLagerausgang ? std::optional(ReportKind::Verbrauch) : std::nullopt;
    case kPrintLager:
        return kind == tdsLager ? std::optional(ReportKind::Lagerbestand) : std::nullopt;
    case kPrintList:
        if (kind == tdsLagerausgang)
            return ReportKind::Lagerausgang;
        if (kind == tdsLagereingang)
            return ReportKind::Lagereingang;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool PrintActionEnabled(int printTag, tDatasetType kind, int view, int markedCount,
                        bool hasCurrentRow, bool packageMode) {
    const auto report = KindOfPrintAction(printTag, kind);
    if (!report)
        return false;
    switch (*report) {
    case ReportKind::Ausgabeschein:
    case ReportKind::Verbrauch:
        // Without marks the current row is printed.
        return view == 0 && (markedCount > 0 || hasCurrentRow);
    case ReportKind::Lagereingang:
        return hasCurrentRow && !packageMode;
    case ReportKind::Lagerausgang:
    case ReportKind::Lagerbestand:
        return hasCurrentRow;
    }
    return false;
}

QString StoreCaption(int store) {
    // Only stores 1 to 4 get their own caption; 0 and any other number mean all stores.
    return store >= 1 && store <= 4 ? QStringLiteral("Lager%1").arg(store)
                                    : QStringLiteral("Alle Lager");
}

ReportJob MakeReportJob(ReportKind kind, int view, int store, const AppPaths& paths) {
    const KindInfo& info = InfoOf(kind);
    ReportJob job;
    job.kind = kind;
    job.templatePath = paths.reportsDir + u'/' + QString::fromLatin1(info.templateFile);
    job.printsDir = paths.*(info.printsDir);
    // The view indexes the code and text tables, so it is clamped first: view 5 for Lagerausgang
    // gives "AA" and "Alle", the same as view 2.
    const int v = std::clamp(view, 0, 2);
    switch (kind) {
    case ReportKind::Ausgabeschein:
        job.code = QStringLiteral("AS");
        break;
    case ReportKind::Verbrauch:
        job.code = QStringLiteral("EV");
        break;
    case ReportKind::Lagerausgang: {
        static const char* const codes[] = {"AO", "AB", "AA"};
        static const char* const texts[] = {"Offen", "Gebucht", "Alle"};
        job.code = QString::fromLatin1(codes[v]);
        job.lagerzusatzinfo = QString::fromUtf8(texts[v]);
        break;
    }
    case ReportKind::Lagereingang: {
        static const char* const codes[] = {"LL", "LK", "LA"};
        static const char* const texts[] = {"Im Lager", "Komplett entnommen", "Alle"};
        job.code = QString::fromLatin1(codes[v]);
        job.lagerzusatzinfo = QString::fromUtf8(texts[v]);
        break;
    }
    case ReportKind::Lagerbestand:
        job.code = QStringLiteral("LB");
        job.lagerInfo = StoreCaption(store);
        break;
    }
    return job;
}

QString DocumentNumber(const QString& code, const QDateTime& at) {
    // The number is the code, then eight date digits, a hyphen and six time digits, so two
    // printouts of one kind within the same second get the same base.
    return code + at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

ArchiveName ReserveArchiveName(const QString& code, const QString& printsDir, const QDateTime& at) {
    // Archives are split into folders by year, padded to four digits.
    const QString folder =
        printsDir + u'/' + QString::number(at.date().year()).rightJustified(4, u'0');
    // errno is cleared so that a stale value is not reported. When mkpath fails without setting
    // errno, or the path exists but is not a folder, ENOTDIR is used.
    errno = 0;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw TessarelError(
            QStringLiteral("Der Ordner %1 konnte nicht angelegt werden.\r\r%2")
                .arg(QDir::toNativeSeparators(folder), FileErrorReason(errno ? errno : ENOTDIR)));
    const QString base = DocumentNumber(code, at);
    ArchiveName name{base, folder + u'/' + base + QStringLiteral(".pdf")};
    // Existing names get a counter: if the base file exists, "-2" is tried, then "-3", until a
    // free name is found. Only existence is checked here; the file is created later.
    for (int n = 2; QFileInfo::exists(name.path); ++n) {
        name.number = base + u'-' + QString::number(n);
        name.path = folder + u'/' + name.number + QStringLiteral(".pdf");
    }
    return name;
}

void WriteArchivePdf(const ReportPages& pages, const QString& path, const QString& title) {
    // This early check only gives a clear error before rendering. The rename in RenameNoReplace is
    // what keeps an existing archive from being replaced.
    if (QFileInfo::exists(path))
        FailCopy(path, EEXIST);
    const QString temp = WriteTemporaryPdf(pages, path, title);
    try {
        RenameNoReplace(temp, path);
    } catch (...) {
        // On any rename failure the temporary file is removed and the original exception is passed
        // on unchanged.
        QFile::remove(temp);
        throw;
    }
    try {
        // Syncing the folder makes the rename itself durable; a failure there is reported as EIO
        // and the archive file is left in place.
        SyncFolderOf(path);
    } catch (const TessarelError&) {
        FailCopy(path, EIO);
    }
}

void WritePdfCopy(const ReportPages& pages, const QString& path, const QString& title) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        FailCopy(path, errno ? errno : EACCES);
    const QString temp = WriteTemporaryPdf(pages, path, title);
    try {
        // A user-chosen copy may replace an existing file, so RenameOver is used here, unlike for
        // the archive. On failure the temporary file is removed and the errno of the moment is
        // reported, or EIO.
        RenameOver(temp, path);
        SyncFolderOf(path);
    } catch (const TessarelError&) {
        QFile::remove(temp);
        FailCopy(path, errno ? errno : EIO);
    }
}

// --- preview session -----------------------------------------------------------------------

PreviewSession::PreviewSession(std::unique_ptr<ReportPages> pages, ReportState& state,
                               QString archivePath, ReportPreviewer& previewer)
    : pages_(std::move(pages)), state_(state), archivePath_(std::move(archivePath)),
      previewer_(previewer) {}

bool PreviewSession::printed() {
    // Printed only counts with an archive name, as the report run has always had it.
    state_.printed = !archivePath_.isEmpty();
    // state_.printed is set on every call. Without an archive path, or once archived, printing
    // succeeds without writing anything, so the archive is written at most once per session.
    if (archivePath_.isEmpty() || archived_)
        return true;
    try {
        WriteArchivePdf(*pages_, archivePath_, state_.docNumber);
        archived_ = true;
        return true;
    } catch (const std::exception& e) {
        // On failure the error is shown and the user is offered Save As. Returning false tells the
        // previewer that the print did not fully succeed.
        ShowMessageBox(QStringLiteral("Fehler"), PrintErrorText(ErrorMessageOf(e)), 0, mtError);
        previewer_.offerSaveAs(*this);
        return false;
    }
}

QString PreviewSession::proposedSaveName() const {
    // Save As starts in the common documents folder, or in the home folder when none is set, with
    // the document number as the file name.
    const QString folder =
        Paths().commonDocumentsDir.isEmpty() ? QDir::homePath() : Paths().commonDocumentsDir;
    return folder + u'/' + state_.docNumber + QStringLiteral(".pdf");
}

void PreviewSession::saveCopy(const QString& path) {
    const QString chosen = QFileInfo(path).absoluteFilePath();
    // Both sides are made absolute before comparing, so a relative path to the archive still
    // counts as the archive.
    if (!archivePath_.isEmpty() && chosen == QFileInfo(archivePath_).absoluteFilePath()) {
        // The archive's own name: written as the archive copy, so it is never replaced and
        // a later print of this preview does not write it twice.
        if (!archived_)
            WriteArchivePdf(*pages_, archivePath_, state_.docNumber);
        archived_ = true;
        return;
    }
    WritePdfCopy(*pages_, chosen, state_.docNumber);
}

// --- runs ----------------------------------------------------------------------------------

void SetReportEngine(ReportEngine engine) {
    // An empty engine puts the built-in one back, so the slot is never left without an engine.
    EngineSlot() = engine ? std::move(engine) : ReportEngine(BuiltInEngine);
}

const ReportEngine& CurrentReportEngine() {
    return EngineSlot();
}

ReportState& CurrentReportState() {
    // One state for the whole process: the runs, the template variables and the preview session
    // all read and write this object.
    static ReportState state;
    return state;
}

QString PrintErrorText(const QString& message) {
    return QStringLiteral("Ausgabe nicht möglich\r\r") + message;
}

ReportOutcome DoReport(TDM& dm, const QString& reportName, const QString& pdfName, Dataset& dataset,
                       ReportPreviewer& previewer) {
    ReportState& state = CurrentReportState();
    // printed and templateNote are reset at the start, so a failing run never reports what an
    // earlier one left.
    state.printed = false;
    state.templateNote.clear();
    if (!dataset.isOpen())
        dataset.open();
    const int row = dataset.currentRow();
    dataset.disableControls();
    // The destructor runs on every exit, exceptions included. It puts the cursor back only if that
    // row still exists and always re-enables the controls disabled just above.
    struct Restore {
        Dataset& ds;
        int row;
        ~Restore() {
            if (ds.isOpen() && row >= 0 && row < ds.rowCount())
                ds.setCurrentRow(row);
            ds.enableControls();
        }
    } restore{dataset, row};

    // The archive folder is created before anything is rendered, so a missing folder fails the run
    // early.
    if (!pdfName.isEmpty() && !QDir().mkpath(QFileInfo(pdfName).absolutePath()))
        throw TessarelError(QStringLiteral("Der Ordner %1 konnte nicht angelegt werden.")
                                .arg(QDir::toNativeSeparators(QFileInfo(pdfName).absolutePath())));

    // A paper copy pins the state of the ledger on the day it was printed.
    state.journal = CurrentJournalSeal(dm.Connection).text();
    // inputs points to these locals; they live until ShowPrintout returns, and the pages that read
    // them during painting are destroyed inside it.
    const ReportVariables variables(state, CurrentSettings(), LoadOperatorIdentity(dm.Connection),
                                    Paths().appTitle);
    const DatasetRows rows(dataset, &dm.Connection);
    const LogoPictures pictures(dm);
    const ReportInputs inputs = PrintoutInputs(variables, rows, pictures);
    TemplateAdjustments adjust;
    // Decided on the rows printed, never on where the listing's cursor stands: a slip has
    // one recipient on every row, so its first row speaks for all.
    adjust.exemptRecipient = rows.rowCount() > 0 && IsExemptRecipient(rows, 0);

    return ShowPrintout(reportName, inputs, adjust, pdfName, previewer);
}

ReportOutcome ShowPrintout(const QString& templatePath, const ReportInputs& inputs,
                           const TemplateAdjustments& adjust, const QString& archivePath,
                           ReportPreviewer& previewer) {
    ReportState& state = CurrentReportState();
    // The engine may have been replaced through SetReportEngine; a null result is turned into an
    // error naming the template.
    std::unique_ptr<ReportPages> pages = CurrentReportEngine()(templatePath, inputs, adjust);
    if (!pages)
        throw TessarelError(QStringLiteral("Die Berichtsvorlage %1 ergab keine Seiten.")
                                .arg(QDir::toNativeSeparators(templatePath)));
    PreviewSession session(std::move(pages), state, archivePath, previewer);
    previewer.showPreview(session);
    // The outcome is read after showPreview returns, so the page count and archive path reflect
    // what happened during the preview.
    return {state.docNumber, session.pages().pageCount(),
            session.archived() ? archivePath : QString(), state.templateNote};
}

ReportOutcome SelectedRowsReport(TDM& dm, const QString& reportName, const QString& pdfName,
                                 const std::vector<qint64>& ids, ReportPreviewer& previewer) {
    // The temporary table is cleared before it is filled with the marked rows, so rows from an
    // earlier run are not printed again.
    dm.ClearLagerausgangTemp();
    CurrentReportState().printed = false;
    std::vector<int> rows;
    rows.reserve(ids.size());
    // The ids are handed to CreateLagerausgangTemp as int.
    for (const qint64 id : ids)
        rows.push_back(int(id));
    CreateLagerausgangTemp(dm, rows);
    Dataset& temp = dm.dsLagerausgangTemp;
    // The temporary dataset is closed on every exit, including a throw from DoReport.
    struct Close {
        Dataset& ds;
        ~Close() { ds.close(); }
    } close{temp};
    // The dataset is closed before its SQL and macros are set, and the open below runs with them.
    temp.close();
    temp.setSQL(dm.FSelectLagerausgangTemp);
    // Issue time, then ID: rows of one package share the second and must still print in a
    // fixed order.
    temp.setMacro("ORDER", "ORDER BY AUSGANG ASC, wa.ID ASC");
    // The slip names the issuer's store; a unit from another store says where it came from.
    temp.setMacro("CALC", QString::fromLatin1(kIssuerStoreColumns));
    temp.open();
    return DoReport(dm, reportName, pdfName, temp, previewer);
}

ReportOutcome PrintReport(TDM& dm, const PrintRequest& request, ReportPreviewer& previewer) {
    const auto kind = KindOfPrintAction(request.printTag, request.kind);
    if (!kind)
        throw TessarelError(QStringLiteral("Für diese Liste gibt es keinen Ausdruck."));
    ReportJob job = MakeReportJob(*kind, request.view, request.store, Paths());
    // A template path in the request overrides the one built from the reports folder.
    if (!request.templatePath.isEmpty())
        job.templatePath = request.templatePath;
    ReportState& state = CurrentReportState();
    // Every printout sets both view texts, so none shows what an earlier one left.
    state.lagerzusatzinfo = job.lagerzusatzinfo;
    state.lagerInfo = job.lagerInfo;
    // The archive name is reserved before rendering, and its number is put into the state, so the
    // variables built in DoReport can print it.
    const ArchiveName archive = ReserveArchiveName(job.code, job.printsDir, CurrentClock().now());
    state.docNumber = archive.number;
    if (*kind == ReportKind::Ausgabeschein || *kind == ReportKind::Verbrauch) {
        // Slips and consumption records print only the marked rows; without marks the run stops
        // here.
        if (request.markedIds.empty())
            throw TessarelError(QStringLiteral("Es sind keine Lagerausgänge markiert."));
        return SelectedRowsReport(dm, job.templatePath, archive.path, request.markedIds, previewer);
    }
    Dataset* dataset = dm.GetDataSet(request.kind);
    if (!dataset)
        throw TessarelError(QStringLiteral("Für diese Liste gibt es keinen Ausdruck."));
    return DoReport(dm, job.templatePath, archive.path, *dataset, previewer);
}

// --- preview state -------------------------------------------------------------------------

QString ZoomModeName(ZoomMode mode) {
    switch (mode) {
    // Default, like any value not listed, is written as "zmDefault".
    case ZoomMode::WholePage:
        return QStringLiteral("zmWholePage");
    case ZoomMode::PageWidth:
        return QStringLiteral("zmPageWidth");
    case ZoomMode::ManyPages:
        return QStringLiteral("zmManyPages");
    case ZoomMode::Default:
        break;
    }
    return QStringLiteral("zmDefault");
}

ZoomMode ZoomModeFromName(const QString& name) {
    // Names are trimmed and compared ignoring case; anything unknown, including "zmDefault", gives
    // Default.
    for (ZoomMode m : {ZoomMode::WholePage, ZoomMode::PageWidth, ZoomMode::ManyPages})
        if (name.trimmed().compare(ZoomModeName(m), Qt::CaseInsensitive) == 0)
            return m;
    return ZoomMode::Default;
}

PreviewZoom ReadPreviewZoom() {
    const IniFile& ini = AppSettings();
    // Older settings files wrote the section with a trailing backslash.
    QString section = QString::fromLatin1(kPreviewSection);
    if (!ini.sectionExists(section) && ini.sectionExists(section + u'\\'))
        section += u'\\';
    PreviewZoom z;
    // The zoom is read with a comma or a dot as decimal mark, so "1,5" gives 1.5. Values that do
    // not parse or fall outside 0.1 to 10 keep PreviewZoom's own default.
    const QString zoom = ini.readString(section, kZoomKey, QStringLiteral("2"));
    bool ok = false;
    const double value = QString(zoom).replace(u',', u'.').trimmed().toDouble(&ok);
    if (ok && value >= 0.1 && value <= 10)
        z.zoom = value;
    z.mode = ZoomModeFromName(ini.readString(section, kZoomModeKey, QStringLiteral("zmDefault")));
    return z;
}

void WritePreviewZoom(const PreviewZoom& zoom) {
    IniFile& ini = AppSettings();
    // Written with up to six significant digits and a decimal comma, so 1.25 becomes "1,25", which
    // ReadPreviewZoom reads back. It always goes into the section without the trailing backslash.
    QString text = QString::number(zoom.zoom, 'g', 6);
    text.replace(u'.', u',');
    ini.writeString(kPreviewSection, kZoomKey, text);
    ini.writeString(kPreviewSection, kZoomModeKey, ZoomModeName(zoom.mode));
    SaveAppSettings();
}

} // namespace tessarel::report
