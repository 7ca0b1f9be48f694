/*
 * Three commands for outgoing deliveries: booking stock issues from a file, writing the feed of
 * the open issues, and passing on a read delivery with a new header, sender and receiver. Each Cmd
 * function goes through Command, which answers --help, parses once so usage errors exit 2 before
 * StartLedger, then calls the Run function, which parses the same arguments again. Run functions
 * report by appending to a FeemLines buffer or by throwing TessarelError or FeemFormatError, which
 * Command turns into exit 1 with the message. The buffer is printed only at the end, standard
 * output lines before standard error lines. In each run the recipient or feed-code checks come
 * before anything is booked or written.
 */
#include "cli/FeemOutCommands.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/MessageDialog.h"
#include "cli/CliCommon.h"
#include "db/TDM.h"
#include "feem/FeemExport.h"
#include "feem/IssueFile.h"
#include "feem/IssueImport.h"
#include "stock/Issue.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <optional>

namespace tessarel::cli {

namespace {

// Help texts are printed through ForTerminal by Command when --help appears.
const char* const kImportIssueHelp =
    "Aufruf: tessarel-cli feem-import-issue DATEI --issuer ID --recipient ID [--dry-run]\n"
    "Lagerausgänge über eine Datei hinzufügen (DATEI: .xml, .zip, .txt, .xlsx oder .xls),\n"
    "alle in einer Transaktion oder keiner. Der Empfänger wird vorher geprüft.\n"
    "Ausgabe: ISSUED<TAB>Anzahl, dann je Zeile in Dateireihenfolge\n"
    "AUSGANG<TAB>AUSGANG.ID<TAB>LAGER.ID<TAB>Code<TAB>Menge<TAB>NEM.\n"
    "--dry-run prüft und bucht alles und nimmt es dann zurück.";

const char* const kExportHelp =
    "Aufruf: tessarel-cli feem-export --delivery-note TEXT --out PFAD|ORDNER/ [--ids ID,...]\n"
    "Lieferdatei (XML-Feed) der angegebenen offenen Lagerausgänge, ohne --ids aller offenen.\n"
    "Mit ORDNER/ der vorgeschlagene Dateiname. Eine Kopie kommt in den Exportordner.\n"
    "Ausgabe: WRITTEN<TAB>Pfad.";
const char* const kPassOnHelp =
    "Aufruf: tessarel-cli feem-pass-on DATEI --issuer ID --recipient ID --delivery-note TEXT\n"
    "                                --out PFAD|ORDNER/\n"
    "Gelesene Lieferdatei (.xml, .zip) mit neuem Kopf, Absender und Empfänger weitergeben;\n"
    "bucht nichts. Ausgabe: WRITTEN<TAB>Pfad.";

// Title of the success message that RunFeemImportIssue shows after a real run.
const char* const kHeading = "Lagerausgänge hinzufügen";

// "--name ID", a whole number above 0.
std::optional<int> TakeId(QStringList& args, const QString& name, FeemLines& output) {
    QString text;
    if (!TakeOption(args, name, text)) {
        output.err << QStringLiteral("%1 ID fehlt.").arg(name);
        return std::nullopt;
    }
    bool ok = false;
    // For example, "12" passes, while "0", "-1" and "x" fail with a message naming the option and
    // the text given.
    const int id = text.toInt(&ok);
    if (!ok || id <= 0) {
        output.err << QStringLiteral("%1 erwartet eine ID (ganze Zahl über 0): %2").arg(name, text);
        return std::nullopt;
    }
    return id;
}

// The one file argument; every other argument must have been taken.
std::optional<QString> TakeFile(const QStringList& args, FeemLines& output) {
    // All known options were taken before this call, so any word still beginning with "--" is
    // unknown; a word with a single dash counts as a file and then fails the count check if it is
    // not the only one.
    for (const QString& arg : args)
        if (arg.startsWith(QLatin1String("--"))) {
            output.err << QStringLiteral("Unbekanntes Argument: %1").arg(arg);
            return std::nullopt;
        }
    if (args.size() != 1) {
        output.err << QStringLiteral("Genau eine DATEI angeben.");
        return std::nullopt;
    }
    return args.first();
}

struct ImportIssueArgs {
    QString file;
    int issuer = 0, recipient = 0;
    bool dryRun = false;
};

// All three take calls run before any result is checked, so every usage problem is collected in
// one go; for example, a missing --issuer and two files give both messages.
std::optional<ImportIssueArgs> ParseImportIssue(QStringList args, FeemLines& output) {
    ImportIssueArgs a;
    a.dryRun = TakeFlag(args, "--dry-run");
    const auto issuer = TakeId(args, "--issuer", output);
    const auto recipient = TakeId(args, "--recipient", output);
    const auto file = TakeFile(args, output);
    if (!issuer || !recipient || !file)
        return std::nullopt;
    a.issuer = *issuer;
    a.recipient = *recipient;
    a.file = *file;
    return a;
}

// Prints every out line before any err line, whatever order they were added in, and passes the
// code through.
int Print(const FeemLines& output, int code) {
    for (const QString& line : output.out)
        PrintOut(line);
    for (const QString& line : output.err)
        PrintErr(line);
    return code;
}

struct ExportArgs {
    QString note, out;
    std::vector<int> ids; // empty: every open issue
};

// The note must be present and must pass DeliveryNoteProblem; a non-empty problem text is reported
// as it stands.
bool TakeNote(QStringList& args, QString& note, FeemLines& output) {
    if (!TakeOption(args, "--delivery-note", note)) {
        output.err << QStringLiteral("--delivery-note TEXT fehlt.");
        return false;
    }
    if (const QString problem = DeliveryNoteProblem(note); !problem.isEmpty()) {
        output.err << problem;
        return false;
    }
    return true;
}

bool TakeOut(QStringList& args, QString& out, FeemLines& output) {
    if (!TakeOption(args, "--out", out)) {
        output.err << QStringLiteral("--out PFAD fehlt.");
        return false;
    }
    return true;
}

// Only the first leftover argument is named.
bool NoneLeft(const QStringList& args, FeemLines& output) {
    if (args.isEmpty())
        return true;
    output.err << QStringLiteral("Unbekanntes Argument: %1").arg(args.first());
    return false;
}

// --ids is split on commas with empty parts skipped and each part trimmed, so " 3, 5,," gives 3
// and 5, while "3,x" fails naming "x". An --ids made only of commas leaves ids empty, which means
// every open issue.
std::optional<ExportArgs> ParseExport(QStringList args, FeemLines& output) {
    ExportArgs a;
    QString ids;
    if (TakeOption(args, "--ids", ids))
        for (const QString& text : ids.split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = text.trimmed().toInt(&ok);
            if (!ok || id <= 0) {
                output.err << QStringLiteral("Keine gültige ID: %1").arg(text);
                return std::nullopt;
            }
            a.ids.push_back(id);
        }
    // Short-circuits, so only the first of note, out and leftovers that fails is reported.
    if (!TakeNote(args, a.note, output) || !TakeOut(args, a.out, output) || !NoneLeft(args, output))
        return std::nullopt;
    return a;
}

struct PassOnArgs {
    QString file, note, out;
    int issuer = 0, recipient = 0;
};

// Unlike ParseImportIssue, this stops at the first failure after the two IDs: the note and out are
// read only when both IDs are valid, and the file only after them.
std::optional<PassOnArgs> ParsePassOn(QStringList args, FeemLines& output) {
    PassOnArgs a;
    const auto issuer = TakeId(args, "--issuer", output);
    const auto recipient = TakeId(args, "--recipient", output);
    if (!issuer || !recipient || !TakeNote(args, a.note, output) || !TakeOut(args, a.out, output))
        return std::nullopt;
    const auto file = TakeFile(args, output);
    if (!file)
        return std::nullopt;
    a.issuer = *issuer;
    a.recipient = *recipient;
    a.file = *file;
    return a;
}

// The issues to write: those given, each open, or every open one; in ID order.
std::vector<int> OpenIssues(TDM& dm, std::vector<int> ids) {
    // Without IDs, the query yields every issue with GEBUCHT=0, already in ID order.
    if (ids.empty()) {
        Statement open(dm.Connection, "SELECT ID FROM AUSGANG WHERE GEBUCHT=0 ORDER BY ID");
        while (open.step())
            ids.push_back(int(open.int64(0)));
        return ids;
    }
    // One prepared statement is reused: bind, step, then reset for each ID. A missing or booked ID
    // throws TessarelError before anything is written, and RunFeemExport reports it.
    Statement booked(dm.Connection, "SELECT GEBUCHT FROM AUSGANG WHERE ID=?1");
    for (const int id : ids) {
        booked.bind(1, id);
        if (!booked.step())
            throw TessarelError(
                QStringLiteral("Der Lagerausgang %1 wurde nicht gefunden.").arg(id));
        if (booked.int64(0) != 0)
            throw TessarelError(QStringLiteral("Der Lagerausgang %1 ist gebucht.").arg(id));
        booked.reset();
    }
    // Given IDs come back ascending; for example, 7,3 becomes 3,7.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A folder (an existing one, or a path ending in "/") takes the proposed name.
QString OutPath(const QString& out, const QString& proposed) {
    // For example, "exports/" and an existing folder "exports" both become "exports/" plus the
    // proposed name; any other value is used unchanged as the file path.
    if (out.endsWith(u'/') || QFileInfo(out).isDir())
        return QDir(out).filePath(proposed);
    return out;
}

// Its result of 0 is returned by the Run functions as their exit code; a SaveFeed exception
// propagates before the WRITTEN line is added.
int Write(FeemDocument& doc, const QString& path, FeemLines& output) {
    SaveFeed(doc, path);
    output.out << QStringLiteral("WRITTEN\t%1").arg(TsvText(path));
    ShowMessageBox(
        QStringLiteral("Information"),
        QStringLiteral("XML-Export\r\r%1 erfolgreich gespeichert.").arg(QFileInfo(path).fileName()),
        0, mtInformation);
    return 0;
}

// Usage check, start-up with login, run, print.
template <class Parse, class Run>
int Command(const QStringList& args, const char* help, Parse parse, Run run) {
    FeemLines output;
    // --help is checked before parsing, so it wins over any other argument.
    if (args.contains("--help")) {
        output.out << ForTerminal(help);
        return Print(output, 0);
    }
    // Usage messages land in output and are printed with exit 2, and the ledger is never started.
    if (!parse(args, output))
        return Print(output, 2);
    auto dm = StartLedger();
    // A failed start returns 1 at once, without printing the buffer.
    if (!dm)
        return 1;
    // Stays 1 when run throws one of the caught errors.
    int code = 1;
    try {
        code = run(*dm, args, output);
    } catch (const FeemFormatError& e) {
        output.err << ForTerminal(e.message()) << e.detail();
    } catch (const TessarelError& e) {
        if (!e.message().isEmpty()) // empty: the user declined, nothing more to say
            output.err << ForTerminal(e.message());
    }
    // The module is released and the folders finished before printing, on every path after a
    // successful start, whether run returned or threw a caught error.
    dm.reset();
    FinishFolders();
    return Print(output, code);
}

} // namespace

// Parses its arguments itself, so it also works when called without Command.
int RunFeemImportIssue(TDM& dm, const QStringList& args, FeemLines& output) {
    const auto a = ParseImportIssue(args, output);
    if (!a)
        return 2;
    // The recipient first, as the scanner issue checks it: nobody here can correct it, so
    // the question is answered No and nothing is read or written.
    StockQuestions questions;
    // When the check fails, the run returns 1 and nothing is read or booked.
    if (!CheckRecipientWithCorrection(dm, a->recipient, QStringLiteral("XML-Export"), questions))
        return 1;
    IssueReadPolicy policy;
    // unpack lives until the function returns, which covers ReadIssueFile's use of its path.
    QTemporaryDir unpack;
    const IssueFile file = ReadIssueFile(dm, a->file, policy, unpack.path());
    IssueImportOptions options;
    options.dryRun = a->dryRun;
    // The dry-run choice goes to ImportIssue; the rows are printed either way, so a dry run shows
    // what would be booked.
    const auto rows = ImportIssue(dm, file.codes, a->issuer, a->recipient, options);
    output.out << QStringLiteral("ISSUED\t%1").arg(rows.size());
    for (const IssueImportRow& row : rows)
        output.out << QStringList{"AUSGANG",
                                  QString::number(row.ausgangId),
                                  QString::number(row.lagerId),
                                  TsvText(row.code),
                                  AmountText(row.menge),
                                  AmountText(row.nem)}
                          .join(u'\t');
    // The success message is shown only for a real run.
    if (!a->dryRun)
        ShowMessageBox(
            QStringLiteral("Information"),
            QString::fromUtf8(kHeading) +
                QStringLiteral("\r\rLagerausgänge erfolgreich durchgeführt.\r\r%1 \tArtikel")
                    .arg(rows.size()),
            0, mtInformation);
    return 0;
}

// TessarelErrors raised here, for example by OpenIssues, are caught locally and shown as an error
// message with exit 1, so Command never sees them.
int RunFeemExport(TDM& dm, const QStringList& args, FeemLines& output) {
    const auto a = ParseExport(args, output);
    if (!a)
        return 2;
    try {
        FeedParties parties = PrepareIssueFeed(dm, OpenIssues(dm, a->ids));
        FeedQuestions questions;
        // The sender's and receiver's feed codes are checked before any header or file is made;
        // false gives 1 and nothing is written.
        if (!CheckFeedCodes(dm, parties.sender, parties.receiver, questions))
            return 1;
        const FeedHeader header =
            MakeFeedHeader(parties.sender, parties.receiver, a->note, CurrentClock().now());
        FeemDocument doc = SelectedRowsToXMLFeed(dm, parties, header);
        // The proposed name matters only when --out is a folder; here ProposedFeedName gets false,
        // while pass-on passes true.
        return Write(doc, OutPath(a->out, ProposedFeedName(header, false)), output);
    } catch (const TessarelError& e) {
        ShowMessageBox(QStringLiteral("Fehler"),
                       QStringLiteral("Ausgabe nicht möglich\r\r") + e.message(), 0, mtError);
        return 1;
    }
}

// Errors thrown here reach Command, which prints them and exits 1.
int RunFeemPassOn(TDM& dm, const QStringList& args, FeemLines& output) {
    const auto a = ParsePassOn(args, output);
    if (!a)
        return 2;
    const IssueFileKind kind = IssueFileKindOf(a->file);
    // Only the Xml and Zip kinds are accepted here, although import-issue also reads .txt, .xlsx
    // and .xls files.
    if (kind != IssueFileKind::Xml && kind != IssueFileKind::Zip)
        throw TessarelError(QString::fromUtf8(kInvalidFileText));
    IssueReadPolicy policy;
    QTemporaryDir unpack;
    const IssueFile file = ReadIssueFile(dm, a->file, policy, unpack.path());
    TAdressRec sender, receiver;
    FillRecByID(dm, tdsLagerverwalter, a->issuer, sender);
    FillRecByID(dm, tdsEmpfaenger, a->recipient, receiver);
    // An ID below 0 after FillRecByID is taken to mean the record was not found.
    if (sender.ID < 0)
        throw TessarelError(
            QStringLiteral("Der Lagerverwalter %1 wurde nicht gefunden.").arg(a->issuer));
    if (receiver.ID < 0)
        throw TessarelError(
            QStringLiteral("Der Empfänger %1 wurde nicht gefunden.").arg(a->recipient));
    FeedQuestions questions;
    StockQuestions recipientQuestions;
    // Short-circuits, so the recipient is checked only after the feed codes pass; either check
    // failing gives 1 with nothing written.
    if (!CheckFeedCodes(dm, sender, receiver, questions) ||
        !CheckRecipientWithCorrection(dm, a->recipient, QStringLiteral("XML-Export"),
                                      recipientQuestions))
        return 1;
    const FeedHeader header = MakeFeedHeader(sender, receiver, a->note, CurrentClock().now());
    // The shipment is loaded from the read file's xmlPath and given the new header, sender and
    // receiver before it is written; nothing is booked.
    FeemDocument doc = LoadShipment(file.xmlPath);
    PassOnShipment(doc, sender, receiver, header);
    return Write(doc, OutPath(a->out, ProposedFeedName(header, true)), output);
}

// The lambda reduces the parse result to a bool for Command's usage check, and RunFeemImportIssue
// parses again to get the values.
int CmdFeemImportIssue(QStringList args) {
    return Command(
        args, kImportIssueHelp,
        [](const QStringList& a, FeemLines& o) { return bool(ParseImportIssue(a, o)); },
        RunFeemImportIssue);
}

int CmdFeemExport(QStringList args) {
    return Command(
        args, kExportHelp,
        [](const QStringList& a, FeemLines& o) { return bool(ParseExport(a, o)); }, RunFeemExport);
}

int CmdFeemPassOn(QStringList args) {
    return Command(
        args, kPassOnHelp,
        [](const QStringList& a, FeemLines& o) { return bool(ParsePassOn(a, o)); }, RunFeemPassOn);
}

} // namespace tessarel::cli
