/*
 * Implements three commands over the stock data module: stocktaking by scan, setting a store's
 * limit, and listing the stores against their limits. Each Cmd function gives LedgerCommand a help
 * text, a usage check and a run. Each Run function parses the arguments again, does the work and
 * collects lines in a CommandOutput, which Print then writes. The usage parsers return an error
 * text that is empty when the arguments are fine, and can also fill a struct, so one parser serves
 * both the check before start-up and the run. Exit codes are 0 for fine, 1 for a file or printing
 * failure, 2 for a usage error, and 3 for findings or for a store over its limit.
 */
#include "cli/InventoryCommands.h"

#include "base/Amount.h"
#include "base/Error.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "cli/CliCommon.h"
#include "db/TDM.h"
#include "reports/StocktakeReport.h"
#include "stock/Stocktaking.h"
#include "stock/StoreLimits.h"

#include <QFile>
#include <QFileInfo>

#include <fstream>
#include <functional>
#include <iostream>

namespace tessarel::cli {

namespace {

// The help text for stocktake. It promises exit code 3 and that an existing PDF is never replaced;
// RunStocktake checks for existing files before it writes anything.
const char* const kStocktakeHelp =
    "Aufruf: tessarel-cli stocktake --store N [DATEI] [--report DATEI.pdf]\n"
    "                               [--loss-report DATEI.pdf]\n"
    "Inventur eines Lagers per Scan: die Scans kommen aus DATEI oder, ohne DATEI, je Zeile\n"
    "von der Standardeingabe (Produktcodes, Rohscans oder Verpackungscodes für alle ihre\n"
    "Einheiten). Ausgabe TAB-getrennt mit den Spalten BEFUND PRODUKTCODE ARTIKEL LAGER: je\n"
    "Scan und je Einheit des Lagers, die nicht gescannt wurde. BEFUND: VORHANDEN, FEHLT,\n"
    "ANDERES_LAGER, AUSGEGEBEN, UNBEKANNT. Die Inventur wird abgeschlossen und aufbewahrt;\n"
    "am Bestand ändert sich nichts. Eine unterbrochene Inventur des Lagers wird fortgesetzt.\n"
    "Rückgabewert 3, wenn ein Befund nicht VORHANDEN ist.\n"
    "--report schreibt nach dem Abschluss das Inventurprotokoll als PDF, --loss-report den\n"
    "Entwurf der Verlustanzeige (nur, wenn Einheiten fehlen; sonst ein Hinweis). Beide gelten\n"
    "als gedruckt: die Kopie kommt zusätzlich in den Druckordner. Eine vorhandene DATEI.pdf\n"
    "wird nicht ersetzt.";

// The help text for store-limit. StoreLimitUsage enforces the rule that both values must be above
// 0.
const char* const kStoreLimitHelp =
    "Aufruf: tessarel-cli store-limit N --nem KG [--pieces ANZAHL]\n"
    "Setzt die Grenze des Lagers N laut Lagergenehmigung: höchstens KG kg NEM und, wenn\n"
    "angegeben, ANZAHL Zünder. Beide müssen über 0 liegen. Ein Eingang über die Grenze wird\n"
    "trotzdem gespeichert und mit einer Warnung gemeldet.";

// The column order given here matches the header line and the rows that RunStores writes.
const char* const kStoresHelp =
    "Aufruf: tessarel-cli stores\n"
    "Je Lager (von den Lagerverwaltern genannt oder mit Grenze) TAB-getrennt: LAGER\n"
    "BESTAND_NEM GRENZE_NEM BESTAND_STUECK GRENZE_STUECK (NEM in kg, STUECK = Zünder; ohne\n"
    "Grenze leer). Rückgabewert 3, wenn ein Lager über seiner Grenze ist.";

// Each field goes through TsvText before the fields are joined with tabs, so the stocktake
// findings and the store rows share one escaping.
QString Tsv(const QStringList& fields) {
    QStringList escaped;
    for (const QString& f : fields)
        escaped << TsvText(f);
    return escaped.join(u'\t');
}

// Returns 0 for anything that is not a positive integer, so 0 doubles as "invalid". For example,
// "3" gives 3, while "0", "-2" and "x" all give 0.
int StoreNumber(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// A store of 0 means none was given. An empty file means the scans are read from standard input.
struct StocktakeArgs {
    int store = 0;
    QString file;
    QString report;     // the record as PDF, empty for none
    QString lossReport; // the loss report as PDF, empty for none
};

// Takes "--name FILE.pdf" (".pdf" added when missing); an error text when the value is missing.
QString TakePdfOption(QStringList& args, const char* name, QString& path) {
    // A missing option is not an error. Only an option that is present without a usable value is
    // refused.
    if (!args.contains(QLatin1String(name)))
        return {};
    // A value that starts with "--" is treated as another option, not as a file name, so the
    // option counts as having no file.
    if (!TakeOption(args, name, path) || path.startsWith(QLatin1String("--")))
        return QStringLiteral("%1 erwartet eine Datei.").arg(name);
    // The suffix is added only when it is missing, ignoring case. For example, "inventur" becomes
    // "inventur.pdf", and "A.PDF" stays as it is.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    return {};
}

// Takes args by value, so options can be removed from its own copy; afterwards at most one
// positional file may remain. The store value is taken first but only checked after both PDF
// options, so a PDF option without a file is reported before a bad store number.
QString StocktakeUsage(QStringList args, StocktakeArgs* parsed = nullptr) {
    QString store;
    if (!TakeOption(args, "--store", store))
        return QStringLiteral("--store N fehlt.");
    StocktakeArgs a;
    if (QString error = TakePdfOption(args, "--report", a.report); !error.isEmpty())
        return error;
    if (QString error = TakePdfOption(args, "--loss-report", a.lossReport); !error.isEmpty())
        return error;
    // The suffixes are already added and the paths made absolute, so "x" and "./x.pdf" count as
    // the same file and are refused.
    if (!a.report.isEmpty() && !a.lossReport.isEmpty() &&
        QFileInfo(a.report).absoluteFilePath() == QFileInfo(a.lossReport).absoluteFilePath())
        return QStringLiteral("--report und --loss-report brauchen verschiedene Dateien.");
    a.store = StoreNumber(store);
    if (!a.store)
        return QStringLiteral("--store erwartet eine Lagernummer über 0: %1").arg(store);
    // More than one leftover, or a single leftover that looks like an option, is refused. The
    // message names the last leftover.
    if (args.size() > 1 || (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))))
        return QStringLiteral("Unbekanntes Argument: %1").arg(args.last());
    if (!args.isEmpty())
        a.file = args.first();
    if (parsed)
        *parsed = a;
    return {};
}

struct LimitArgs {
    int store = 0;
    Amount nem = 0;
    std::optional<qint64> pieces;
};

// Options are removed first, so only the store number is left as a positional argument. For
// example, "7 --nem 12.5 --pieces 200" leaves ["7"].
QString StoreLimitUsage(QStringList args, LimitArgs* parsed = nullptr) {
    LimitArgs a;
    QString nem, pieces;
    if (!TakeOption(args, "--nem", nem))
        return QStringLiteral("--nem KG fehlt.");
    const AmountParse amount = ParseAmountText(nem);
    // An empty value means the text could not be parsed; the parser's own error text is passed on
    // after "--nem: ".
    if (!amount.value)
        return QStringLiteral("--nem: ") + amount.error;
    if (*amount.value <= 0)
        return QStringLiteral("--nem muss über 0 kg liegen.");
    a.nem = *amount.value;
    // --pieces is optional. When it is absent, a.pieces stays empty and no piece limit is passed
    // to SetStoreLimit.
    if (TakeOption(args, "--pieces", pieces)) {
        bool ok = false;
        const qint64 n = pieces.toLongLong(&ok);
        if (!ok || n <= 0)
            return QStringLiteral("--pieces erwartet eine ganze Zahl über 0: %1").arg(pieces);
        a.pieces = n;
    }
    // Exactly one store number must remain: none and two or more are both refused.
    if (args.size() != 1)
        return QStringLiteral("Genau eine Lagernummer N erwartet.");
    a.store = StoreNumber(args.first());
    if (!a.store)
        return QStringLiteral("Lagernummer über 0 erwartet: %1").arg(args.first());
    if (parsed)
        *parsed = a;
    return {};
}

// Returns an empty cell when a store has no NEM limit, which is what the stores help calls "leer".
QString LimitText(const std::optional<Amount>& nem) {
    return nem ? AmountText(*nem) : QString();
}

// Stands in for the preview: the run counts as printed, so the copy goes to the print
// folder, and the file the user named is written as well.
struct StocktakePdf : report::ReportPreviewer {
    // Instead of showing a preview, stands in for the report run and saves the printout to the
    // path the user named.
    explicit StocktakePdf(QString path) : out(std::move(path)) {}
    // Saves the copy to the user's path first, then records whether the session counts as printed.
    // That flag becomes WriteStocktakePdf's result.
    void showPreview(report::PreviewSession& session) override {
        session.saveCopy(out);
        archived = session.printed();
    }
    // Does nothing, because the file was already saved in showPreview.
    void offerSaveAs(report::PreviewSession&) override {}
    QString out;
    // Stays false unless showPreview runs, so a print that never reaches the preview makes
    // WriteStocktakePdf return false.
    bool archived = false;
};

// Writes one printout of the closed stocktaking; false after saying why on standard error.
bool WriteStocktakePdf(
    const QString& path, CommandOutput& output,
    const std::function<report::ReportOutcome(report::ReportPreviewer&)>& print) {
    // Each printout gets its own previewer, so the record and the loss report are judged
    // separately.
    StocktakePdf pdf(path);
    try {
        const report::ReportOutcome outcome = print(pdf);
        // A note from the report does not count as a failure; it is passed on as a "Hinweis" line
        // on standard error.
        if (!outcome.note.isEmpty())
            output.err << QStringLiteral("Hinweis: ") + OneLine(outcome.note);
    } catch (const std::exception& e) {
        // Any std::exception from printing becomes one line of error text, and the call returns
        // false. The stocktaking itself stays closed.
        output.err << OneLine(report::PrintErrorText(ErrorMessageOf(e)));
        return false;
    }
    return pdf.archived;
}

} // namespace

int RunStocktake(TDM& dm, const QStringList& args, std::istream& in, CommandOutput& output) {
    StocktakeArgs a;
    if (const QString error = StocktakeUsage(args, &a); !error.isEmpty()) {
        output.err << error;
        return 2;
    }
    // Both PDF names are checked before anything is read or written. An existing file stops the
    // run with 1, and no stocktaking is begun.
    for (const QString& pdf : {a.report, a.lossReport}) {
        // The stocktaking is closed before its printouts are made: a name that is taken
        // is refused now, while nothing has been written.
        if (!pdf.isEmpty() && QFileInfo::exists(pdf)) {
            output.err << QStringLiteral("Die Datei %1 besteht bereits.").arg(pdf);
            return 1;
        }
    }
    // All scans are read before the stocktaking is begun, so an unreadable file leaves no
    // stocktaking behind.
    QStringList scans;
    if (a.file.isEmpty()) {
        scans = ReadItems(in);
    } else {
        // encodeName converts the path into the local 8-bit file name form that std::ifstream
        // takes.
        std::ifstream file(QFile::encodeName(a.file).toStdString(), std::ios::binary);
        if (!file) {
            output.err << QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(a.file);
            return 1;
        }
        scans = ReadItems(file);
    }
    // The stocktaking is opened for the logged-in user; every scan below is recorded under this
    // id.
    const qint64 id = BeginStocktaking(dm, a.store, CurrentSettings().loginUser);
    for (const QString& scan : scans) {
        const StocktakeScan result = AddStocktakeScan(dm, id, scan);
        // A refused scan is reported and the loop goes on. When every code of a scan was already
        // recorded (for example, a packaging code whose three units were all scanned before), it
        // is reported as already recorded. A partial repeat passes without a message.
        if (!result.refusal.isEmpty())
            output.err << OneLine(result.refusal);
        else if (result.repeated > 0 && result.repeated == result.codes.size())
            output.err << QStringLiteral("%1 ist bereits erfasst.").arg(scan.trimmed());
    }
    // Closing returns the findings: one per scan and one per unit of the store that was not
    // scanned.
    const std::vector<StocktakeFinding> findings = CloseStocktaking(dm, id);
    output.out << QStringLiteral("BEFUND\tPRODUKTCODE\tARTIKEL\tLAGER");
    bool allPresent = true;
    for (const StocktakeFinding& f : findings) {
        output.out << Tsv({FindingWord(f.finding), f.code, f.article,
                           f.store ? QString::number(f.store) : QString()});
        allPresent = allPresent && f.finding == Finding::Present;
    }
    // Stays true when no PDF is requested.
    bool written = true;
    if (!a.report.isEmpty())
        written = WriteStocktakePdf(a.report, output, [&](report::ReportPreviewer& p) {
            return report::PrintStocktakeRecord(dm, id, p);
        });
    if (!a.lossReport.isEmpty()) {
        // With nothing missing there is no loss report to write. A note is printed instead, and
        // this does not count as a failure.
        if (CountFindings(findings).missing == 0)
            output.err << QStringLiteral(
                "Es fehlt keine Einheit; keine Verlustanzeige geschrieben.");
        else
            written = WriteStocktakePdf(a.lossReport, output,
                                        [&](report::ReportPreviewer& p) {
                                            // The call comes before "&& written", so the loss
                                            // report is still attempted after the record has
                                            // failed.
                                            return report::PrintLossReport(dm, id, p);
                                        }) &&
                      written;
    }
    // A failed printout outranks the findings: the exit code is 1 even when units are missing.
    if (!written)
        return 1;
    return allPresent ? 0 : 3;
}

// The usage lambda discards the parsed struct; RunStocktake parses the arguments again and reads
// the scans from std::cin.
int CmdStocktake(QStringList args) {
    return LedgerCommand(
        args, kStocktakeHelp, [](const QStringList& a) { return StocktakeUsage(a); },
        [&](TDM& dm) {
            CommandOutput output;
            return Print(output, RunStocktake(dm, args, std::cin, output));
        });
}

// Validates the arguments, stores the limit, and echoes it back as one line: OK, the store, the
// NEM amount and the pieces (empty when not given).
int RunStoreLimit(TDM& dm, const QStringList& args, CommandOutput& output) {
    LimitArgs a;
    if (const QString error = StoreLimitUsage(args, &a); !error.isEmpty()) {
        output.err << error;
        return 2;
    }
    SetStoreLimit(dm, a.store, a.nem, a.pieces);
    output.out << Tsv({QStringLiteral("OK"), QString::number(a.store), AmountText(a.nem),
                       a.pieces ? QString::number(*a.pieces) : QString()});
    // A warning from StoreLimitWarning goes to standard error, but the exit code stays 0.
    if (const QString warning = StoreLimitWarning(dm, a.store); !warning.isEmpty())
        output.err << warning;
    return 0;
}

int CmdStoreLimit(QStringList args) {
    return LedgerCommand(
        args, kStoreLimitHelp, [](const QStringList& a) { return StoreLimitUsage(a); },
        [&](TDM& dm) {
            CommandOutput output;
            return Print(output, RunStoreLimit(dm, args, output));
        });
}

// Takes no arguments. It writes one row per entry from StoreStocks, and a missing limit leaves its
// cell empty.
int RunStores(TDM& dm, const QStringList& args, CommandOutput& output) {
    if (!args.isEmpty()) {
        output.err << QStringLiteral("Unbekanntes Argument: %1").arg(args.first());
        return 2;
    }
    output.out << QStringLiteral("LAGER\tBESTAND_NEM\tGRENZE_NEM\tBESTAND_STUECK\tGRENZE_STUECK");
    bool within = true;
    for (const StoreStock& s : StoreStocks(dm)) {
        output.out << Tsv({QString::number(s.store), AmountText(s.nem), LimitText(s.limitNem),
                           QString::number(s.pieces),
                           s.limitPieces ? QString::number(*s.limitPieces) : QString()});
        // The result is 3 as soon as any store reports over(); otherwise it is 0.
        within = within && !s.over();
    }
    return within ? 0 : 3;
}

int CmdStores(QStringList args) {
    return LedgerCommand(
        args, kStoresHelp,
        [](const QStringList& a) {
            // This check matches the one RunStores makes, so stray arguments give exit code 2
            // before start-up.
            return a.isEmpty() ? QString()
                               : QStringLiteral("Unbekanntes Argument: %1").arg(a.first());
        },
        [&](TDM& dm) {
            CommandOutput output;
            return Print(output, RunStores(dm, args, output));
        });
}

} // namespace tessarel::cli
