#include "cli/FeemOutCommands.h"

#include "app/Error.h"
#include "app/MessageDialog.h"
#include "cli/CliCommon.h"
#include "db/TDM.h"
#include "feem/IssueFile.h"
#include "feem/IssueImport.h"
#include "stock/Issue.h"

#include <QTemporaryDir>

#include <optional>

namespace tessarel::cli {

namespace {

const char* const kImportIssueHelp =
    "Aufruf: tessarel-cli feem-import-issue DATEI --issuer ID --recipient ID [--dry-run]\n"
    "Lagerausgänge über eine Datei hinzufügen (DATEI: .xml, .zip, .txt, .xlsx oder .xls),\n"
    "alle in einer Transaktion oder keiner. Der Empfänger wird vorher geprüft.\n"
    "Ausgabe: ISSUED<TAB>Anzahl, dann je Zeile in Dateireihenfolge\n"
    "AUSGANG<TAB>AUSGANG.ID<TAB>LAGER.ID<TAB>Code<TAB>Menge<TAB>NEM.\n"
    "--dry-run prüft und bucht alles und nimmt es dann zurück.";

const char* const kHeading = "Lagerausgänge hinzufügen";

// A text value for one output field.
QString Field(const QString& text) {
    QString out = text;
    out.replace(u'\\', QLatin1String("\\\\"));
    out.replace(u'\t', QLatin1String("\\t"));
    out.replace(u'\r', QLatin1String("\\r"));
    out.replace(u'\n', QLatin1String("\\n"));
    return out;
}

// "--name ID", a whole number above 0.
std::optional<int> TakeId(QStringList& args, const QString& name, FeemOutput& output) {
    QString text;
    if (!TakeOption(args, name, text)) {
        output.err << QStringLiteral("%1 ID fehlt.").arg(name);
        return std::nullopt;
    }
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok || id <= 0) {
        output.err << QStringLiteral("%1 erwartet eine ID (ganze Zahl über 0): %2").arg(name, text);
        return std::nullopt;
    }
    return id;
}

// The one file argument; every other argument must have been taken.
std::optional<QString> TakeFile(const QStringList& args, FeemOutput& output) {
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

std::optional<ImportIssueArgs> ParseImportIssue(QStringList args, FeemOutput& output) {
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

int Print(const FeemOutput& output, int code) {
    for (const QString& line : output.out)
        PrintOut(line);
    for (const QString& line : output.err)
        PrintErr(line);
    return code;
}

} // namespace

int RunFeemImportIssue(TDM& dm, const QStringList& args, FeemOutput& output) {
    const auto a = ParseImportIssue(args, output);
    if (!a)
        return 2;
    // The recipient first, as the scanner issue checks it: nobody here can correct it, so
    // the question is answered No and nothing is read or written.
    StockQuestions questions;
    if (!CheckRecipientWithCorrection(dm, a->recipient, QStringLiteral("XML-Export"), questions))
        return 1;
    IssueReadPolicy policy;
    QTemporaryDir unpack;
    const IssueFile file = ReadIssueFile(dm, a->file, policy, unpack.path());
    IssueImportOptions options;
    options.dryRun = a->dryRun;
    const auto rows = ImportIssue(dm, file.codes, a->issuer, a->recipient, options);
    output.out << QStringLiteral("ISSUED\t%1").arg(rows.size());
    for (const IssueImportRow& row : rows)
        output.out << QStringList{"AUSGANG",
                                  QString::number(row.ausgangId),
                                  QString::number(row.lagerId),
                                  Field(row.code),
                                  AmountText(row.menge),
                                  AmountText(row.nem)}
                          .join(u'\t');
    if (!a->dryRun)
        ShowMessageBox(
            QStringLiteral("Information"),
            QString::fromUtf8(kHeading) +
                QStringLiteral("\r\rLagerausgänge erfolgreich durchgeführt.\r\r%1 \tArtikel")
                    .arg(rows.size()),
            0, mtInformation);
    return 0;
}

int CmdFeemImportIssue(QStringList args) {
    FeemOutput output;
    if (args.contains("--help")) {
        output.out << ForTerminal(kImportIssueHelp);
        return Print(output, 0);
    }
    if (!ParseImportIssue(args, output))
        return Print(output, 2);
    auto dm = StartLedger();
    if (!dm)
        return 1;
    int code = 1;
    try {
        code = RunFeemImportIssue(*dm, args, output);
    } catch (const FeemFormatError& e) {
        output.err << ForTerminal(e.message()) << e.detail();
    } catch (const TessarelError& e) {
        if (!e.message().isEmpty()) // empty: the user declined, nothing more to say
            output.err << ForTerminal(e.message());
    }
    dm.reset();
    FinishFolders();
    return Print(output, code);
}

} // namespace tessarel::cli
