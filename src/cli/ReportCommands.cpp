/*
 * Prints the stock listing's reports as PDF files from the command line. Parse turns the arguments
 * into a ReportArgs and checks which options fit which kind. RunReport then either checks that the
 * marked issues are open or opens the listing's dataset in the chosen view, and hands the request
 * to report::PrintReport with CliPreviewer in place of the preview window. RunReport reads
 * CliPreviewer's fields afterwards to write the result lines and choose the exit code. CmdReport
 * parses once before start-up and login, and RunReport parses the same arguments again.
 */
#include "cli/ReportCommands.h"

#include "base/Error.h"
#include "base/MessageDialog.h"
#include "cli/CliCommon.h"
#include "db/Connection.h"
#include "db/TDM.h"
#include "reports/ReportRun.h"
#include "stock/LagerViews.h"

#include <QFileInfo>

#include <optional>

namespace tessarel::cli {

namespace {

const char* const kReportHelp =
    "Aufruf: tessarel-cli report ART [--view 0|1|2] [--store 0..4] [--ids ID,...]\n"
    "                            [--template DATEI] (--archive | --out DATEI.pdf [--force])\n"
    "ART: ausgabeschein, verbrauch (beide mit --ids offener Lagerausgänge), lagerausgang,\n"
    "lagereingang, lagerbestand. --view wählt die Ansicht der Liste, --store das Lager des\n"
    "Lagerbestands (0 = Alle Lager). --archive legt die PDF-Kopie im Druckordner ab (gilt als\n"
    "gedruckt), --out schreibt eine Kopie unter dem Namen (vorhandene nur mit --force).\n"
    "Ausgabe: Nummer: ..., Seiten: N, Archiv: Pfad und/oder Datei: Pfad.";

struct ReportArgs {
    report::PrintRequest request;
    bool archive = false;
    QString out;
    bool force = false;
};

// Takes "NAME N" out of args. An absent option yields low, so --view and --store both default to
// 0. A present option with no value, or with a value outside low..high, sets error and yields
// nullopt; "--store 7", for example, fails.
std::optional<int> IntOption(QStringList& args, const char* name, int low, int high,
                             QString& error) {
    QString text;
    if (!args.contains(QString::fromLatin1(name)))
        return low;
    bool ok = false;
    const int value = TakeOption(args, name, text) ? text.toInt(&ok) : 0;
    if (!ok || value < low || value > high) {
        error = QStringLiteral("%1 erwartet eine Zahl von %2 bis %3.").arg(name).arg(low).arg(high);
        return std::nullopt;
    }
    return value;
}

std::optional<ReportArgs> Parse(QStringList args, QString& error) {
    // Each kind maps to a print tag and the dataset it is built from. Both slips use the issues
    // dataset, like the issues listing, and differ only in their tag.
    static const struct {
        const char* name;
        int tag;
        tDatasetType kind;
    } kinds[] = {{"ausgabeschein", report::kPrintAusgabeschein, tdsLagerausgang},
                 {"verbrauch", report::kPrintVerbrauch, tdsLagerausgang},
                 {"lagerausgang", report::kPrintList, tdsLagerausgang},
                 {"lagereingang", report::kPrintList, tdsLagereingang},
                 {"lagerbestand", report::kPrintLager, tdsLager}};
    ReportArgs r;
    if (args.isEmpty()) {
        error = QStringLiteral("Die Art des Ausdrucks fehlt.");
        return std::nullopt;
    }
    const QString kind = args.takeFirst();
    // There is no break, but the names are distinct, so at most one entry matches. With no match,
    // printTag stays as PrintRequest set it, and the next check expects that to be 0.
    for (const auto& k : kinds)
        if (kind == QLatin1String(k.name)) {
            r.request.printTag = k.tag;
            r.request.kind = k.kind;
        }
    if (r.request.printTag == 0) {
        error = QStringLiteral("Unbekannte Art des Ausdrucks: %1").arg(kind);
        return std::nullopt;
    }
    const bool slip = r.request.printTag == report::kPrintAusgabeschein ||
                      r.request.printTag == report::kPrintVerbrauch;
    const bool stock = r.request.kind == tdsLager;
    // Options are checked against the kind before any is taken. --view fits only the two movement
    // listings, --store only the stock listing and --ids only the slips. This lets IntOption treat
    // an absent option as its default 0.
    if ((args.contains("--view") && (slip || stock)) || (args.contains("--store") && !stock) ||
        (args.contains("--ids") && !slip)) {
        error = QStringLiteral("Diese Option gibt es für %1 nicht.").arg(kind);
        return std::nullopt;
    }
    const auto view = IntOption(args, "--view", 0, 2, error);
    // --store is read only when --view succeeded, so the first error message is the one kept.
    const auto store = view ? IntOption(args, "--store", 0, 4, error) : std::nullopt;
    if (!view || !store)
        return std::nullopt;
    r.request.view = *view;
    r.request.store = *store;
    QString ids;
    if (TakeOption(args, "--ids", ids)) {
        // Empty parts are skipped and each part is trimmed, so "12, 15,,20" gives 12, 15 and 20.
        // One zero, negative or non-numeric part fails the whole parse.
        for (const QString& part : ids.split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 id = part.trimmed().toLongLong(&ok);
            if (!ok || id <= 0) {
                error = QStringLiteral("--ids: keine gültige ID: %1").arg(part);
                return std::nullopt;
            }
            r.request.markedIds.push_back(id);
        }
    }
    if (slip && r.request.markedIds.empty()) {
        error = QStringLiteral("%1 braucht --ids mit offenen Lagerausgängen.").arg(kind);
        return std::nullopt;
    }
    if (args.contains("--template") && !TakeOption(args, "--template", r.request.templatePath)) {
        error = QStringLiteral("--template erwartet eine Datei.");
        return std::nullopt;
    }
    r.archive = TakeFlag(args, "--archive");
    r.force = TakeFlag(args, "--force");
    if (args.contains("--out") && !TakeOption(args, "--out", r.out)) {
        error = QStringLiteral("--out erwartet eine Datei.");
        return std::nullopt;
    }
    // Every known option has been taken out by now, so anything left is unknown.
    if (!args.isEmpty()) {
        error = QStringLiteral("Unbekannte Angabe: %1").arg(args.first());
        return std::nullopt;
    }
    if (!r.archive && r.out.isEmpty()) {
        error = QStringLiteral("--archive oder --out DATEI.pdf ist nötig.");
        return std::nullopt;
    }
    if (r.force && r.out.isEmpty()) {
        error = QStringLiteral("--force gilt nur mit --out.");
        return std::nullopt;
    }
    // The suffix is compared without regard to case: "bestand" becomes "bestand.pdf", while
    // "BESTAND.PDF" stays as it is.
    if (!r.out.isEmpty() && !r.out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        r.out += QStringLiteral(".pdf");
    return r;
}

// The listing's dataset in the view the window would show.
void OpenListView(TDM& dm, tDatasetType kind, int view, int store) {
    // The view, 0 to 2 as Parse allows, picks the WHERE clause. For receipts it picks stock left,
    // none left or all; for issues it picks open, booked or all. The stock listing ignores the
    // view and filters by store instead.
    Dataset* ds = dm.GetDataSet(kind);
    ds->close();
    if (kind == tdsLagereingang) {
        static const char* const where[] = {"WHERE LAGER_NEM>0", "WHERE LAGER_NEM=0", ""};
        ds->setMacro("WHERE", where[view]);
    } else if (kind == tdsLagerausgang) {
        static const char* const where[] = {"WHERE GEBUCHT=0", "WHERE GEBUCHT=1", ""};
        ds->setMacro("WHERE", where[view]);
    } else {
        ApplyLagerView(*ds, LagerViewOf(tdsLager, kViewFirst, store));
    }
    ds->open();
}

// Slips and consumption records are made of open issues only, as the open-issues view
// offers them.
void CheckOpenIssues(TDM& dm, const std::vector<qint64>& ids) {
    // One statement serves every ID: it is bound, stepped, then reset for the next. An ID with no
    // row fails like a booked one, and the first failure stops the whole report.
    Statement s(dm.Connection, "SELECT GEBUCHT FROM AUSGANG WHERE ID=:ID");
    for (const qint64 id : ids) {
        s.bind(":ID", id);
        if (!s.step() || s.int64(0) != 0)
            throw TessarelError(QStringLiteral("Lagerausgang %1 ist nicht offen.").arg(id));
        s.reset();
    }
}

// Stands in for the preview: "prints" into the archive and/or saves the copy.
struct CliPreviewer : report::ReportPreviewer {
    // The report run calls this instead of showing a window. It records the page count, writes the
    // copy when out is set, and marks the session printed when archive is set.
    void showPreview(report::PreviewSession& session) override {
        pages = session.pages().pageCount();
        if (!out.isEmpty()) {
            session.saveCopy(out);
            written = true;
        }
        if (archive)
            archived = session.printed();
    }
    void offerSaveAs(report::PreviewSession&) override {}
    bool archive = false;
    QString out;
    int pages = 0;
    bool written = false;
    bool archived = false;
};

} // namespace

int RunReport(TDM& dm, const QStringList& args, const ReportOutput& output) {
    QString error;
    const auto parsed = Parse(args, error);
    if (!parsed) {
        output.err(error);
        return 2;
    }
    // An existing file without --force ends with 1 before the database is touched.
    if (!parsed->out.isEmpty() && QFileInfo::exists(parsed->out) && !parsed->force) {
        output.err(
            QStringLiteral("Die Datei %1 besteht bereits; --force ersetzt sie.").arg(parsed->out));
        return 1;
    }
    CliPreviewer previewer;
    previewer.archive = parsed->archive;
    previewer.out = parsed->out;
    report::ReportOutcome outcome;
    try {
        const report::PrintRequest& request = parsed->request;
        if (request.markedIds.empty())
            OpenListView(dm, request.kind, request.view, request.store);
        else
            CheckOpenIssues(dm, request.markedIds);
        outcome = report::PrintReport(dm, request, previewer);
    } catch (const std::exception& e) {
        output.err(ForTerminal(report::PrintErrorText(ErrorMessageOf(e))));
        return 1;
    }
    if (!outcome.note.isEmpty())
        output.err(QStringLiteral("Hinweis: ") + ForTerminal(outcome.note));
    output.out(QStringLiteral("Nummer: ") + outcome.number);
    output.out(QStringLiteral("Seiten: %1").arg(outcome.pages));
    if (previewer.archived && !outcome.archivePath.isEmpty())
        output.out(QStringLiteral("Archiv: ") + outcome.archivePath);
    if (previewer.written)
        output.out(QStringLiteral("Datei: ") + QFileInfo(parsed->out).absoluteFilePath());
    // If --archive was asked for and did not happen, the exit code is 1, even when the --out copy
    // was written.
    return parsed->archive && !previewer.archived ? 1 : 0;
}

int CmdReport(QStringList args) {
    if (args.contains("--help")) {
        PrintOut(ForTerminal(kReportHelp));
        return 0;
    }
    QString error;
    // This parse only rejects usage errors before StartLedger, so a bad command line needs no
    // login.
    if (!Parse(args, error)) {
        PrintErr(error);
        return 2;
    }
    auto dm = StartLedger();
    if (!dm)
        return 1;
    return RunReport(*dm, args, {PrintOut, PrintErr});
}

} // namespace tessarel::cli
