/*
 * Runs the stock commands receive, issue, return, book, unbook and delete-receipts over an open
 * data module. Each command has a parser that checks its arguments without the database, and a Run
 * function that takes the module, an input stream and a StockOutput. A Cmd function hands both to
 * LedgerCommand through Command: the parser is tried first, then the run gets std::cin and the
 * real output. Receive and issue go item by item, write one tab-separated result line per item,
 * and end with 1 if any item failed. The other four pass their whole ID list to one operation
 * through RunOnIds, and its refusal goes to standard error.
 */
#include "cli/StockCommands.h"

#include "app/Startup.h"
#include "base/Amount.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/TextTools.h"
#include "cli/CliCommon.h"
#include "db/TDM.h"
#include "masterdata/AdressRec.h"
#include "masterdata/RecipientCheck.h"
#include "stock/Issue.h"
#include "stock/Receipt.h"
#include "stock/StoreLimits.h"
#include "stock/StoredCodes.h"
#include "stock/Transfers.h"

#include <QRegularExpression>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>

namespace tessarel::cli {

namespace {

const char* const kReceiveHelp =
    "Aufruf: tessarel-cli receive --storekeeper ID --supplier ID --article ID [SCAN...]\n"
    "Lagereingang je Scan (ohne SCAN: je Zeile der Eingabe), jeder in eigener Transaktion,\n"
    "normalisiert wie eingestellt; der Rohscan kommt in die Scandatei.\n"
    "Ausgabe: OK<TAB>LAGER.ID<TAB>Code, REJECTED<TAB>Scan[<TAB>Grund]\n"
    "oder ERROR<TAB>Code<TAB>Meldung.";
const char* const kIssueHelp =
    "Aufruf: tessarel-cli issue --issuer ID --recipient ID [--reason TEXT] [--packages]\n"
    "                           [[--quantity MENGE] CODE...]\n"
    "Lagerausgang je Code (ohne CODE: je Zeile CODE oder CODE<TAB>MENGE), jeder in eigener\n"
    "Transaktion. Der Empfänger wird vorher geprüft. Jedes Argument und jede Zeile ist ein\n"
    "Code, wie er steht; ein gespeicherter Code wird so genommen, sonst wird normalisiert.\n"
    "--quantity MENGE gilt für den folgenden CODE (Teilmenge, nur wo sie möglich ist).\n"
    "Verpackungscodes nur mit --packages.\n"
    "Ausgabe je Lagerausgang: OK<TAB>AUSGANG.ID<TAB>LAGER.ID<TAB>Code<TAB>Menge<TAB>NEM<TAB>\n"
    "Restmenge<TAB>Rest-NEM; sonst DECLINED<TAB>Code<TAB>Anzahl, REJECTED oder ERROR.";
const char* const kReturnHelp =
    "Aufruf: tessarel-cli return [--quantity MENGE] AUSGANG_ID...\n"
    "Lagerausgänge in den Lagereingang zurück transferieren, alle oder keiner; --quantity\n"
    "nur mit einer ID, wo eine Teilmenge möglich ist.\n"
    "Ausgabe: RETURNED<TAB>AUSGANG.ID<TAB>LAGER.ID<TAB>Menge<TAB>NEM<TAB>Restmenge<TAB>Rest-NEM.";
const char* const kBookHelp = "Aufruf: tessarel-cli book AUSGANG_ID...\n"
                              "Lagerausgänge buchen, alle oder keiner. Ausgabe: BOOKED<TAB>ID.";
const char* const kUnbookHelp =
    "Aufruf: tessarel-cli unbook AUSGANG_ID...\n"
    "Gebuchte Lagerausgänge wieder öffnen, alle oder keiner. Ausgabe: UNBOOKED<TAB>ID.";
const char* const kDeleteHelp =
    "Aufruf: tessarel-cli delete-receipts LAGER_ID...\n"
    "Lagereingänge ohne Lagerausgang löschen, alle oder keiner. Ausgabe: DELETED<TAB>ID<TAB>Code.";

// A program message on one line: every run of line breaks becomes one blank.
QString Message(const QString& text) {
    // For example, "Fehler\r\n\r\nDetails" becomes "Fehler Details". A trailing line break leaves
    // no blank behind, because of trimmed().
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    return QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
}

// A text value for one output field.
QString Field(const QString& text) {
    return TsvText(text);
}

QString Line(const QStringList& fields) {
    return fields.join(u'\t');
}

// A refused scan, with the reason where the text is no unit's code at all.
QStringList RejectedFields(const QString& raw, const QString& refusal) {
    // With an empty refusal the reason is left off, so the line has two fields instead of three.
    QStringList fields{"REJECTED", Field(raw)};
    if (!refusal.isEmpty())
        fields << Message(refusal);
    return fields;
}

// Takes "--name ID" (a whole number above 0); error set when missing or bad.
int TakeId(QStringList& args, const QString& name, QString& error) {
    // error is set only while it is still empty, so the first problem on the command line is the
    // one reported. The parsers keep calling TakeId, so every option is still taken out of args.
    QString text;
    if (!TakeOption(args, name, text)) {
        if (error.isEmpty())
            error = QStringLiteral("%1 ID fehlt.").arg(name);
        return 0;
    }
    bool ok = false;
    const int id = text.toInt(&ok);
    if ((!ok || id <= 0) && error.isEmpty())
        error = QStringLiteral("%1 erwartet eine ID (ganze Zahl über 0): %2").arg(name, text);
    return ok ? id : 0;
}

bool NoOptionsLeft(const QStringList& args, QString& error) {
    // Any argument that still starts with "--" after the known options were taken is unknown. The
    // function also returns false when an earlier step already set error, so callers use it as the
    // last check of the options.
    for (const QString& arg : args)
        if (arg.startsWith(QLatin1String("--"))) {
            if (error.isEmpty())
                error = QStringLiteral("Unbekanntes Argument: %1").arg(arg);
            return false;
        }
    return error.isEmpty();
}

bool ParseIds(const QStringList& texts, std::vector<int>& ids, QString& error) {
    // Texts are trimmed, so " 7 " gives 7. The loop stops at the first bad text; IDs appended
    // before it stay in ids.
    for (const QString& text : texts) {
        bool ok = false;
        const int id = text.trimmed().toInt(&ok);
        if (!ok || id <= 0) {
            error = QStringLiteral("Keine gültige ID: %1").arg(text);
            return false;
        }
        ids.push_back(id);
    }
    return true;
}

// --- receive -------------------------------------------------------------------------

struct ReceiveArgs {
    int storekeeper = 0, supplier = 0, article = 0;
    QStringList scans;
};

std::optional<ReceiveArgs> ParseReceive(QStringList args, QString& error) {
    ReceiveArgs r;
    r.storekeeper = TakeId(args, "--storekeeper", error);
    r.supplier = TakeId(args, "--supplier", error);
    r.article = TakeId(args, "--article", error);
    if (!NoOptionsLeft(args, error))
        return std::nullopt;
    // What remains are the scans. An empty list makes RunReceive read the scans from input
    // instead.
    r.scans = args;
    return r;
}

// --- issue ---------------------------------------------------------------------------

// One code to issue, with the partial quantity given for it.
struct IssueItemArg {
    QString code;
    // This is only set for input lines and is parsed later in IssueItem, so a bad amount fails
    // only its own line.
    std::optional<QString> quantity; // the text after the TAB of an input line
    // This comes from --quantity and is parsed while the command line is checked, so a bad amount
    // there is a usage error.
    std::optional<Amount> part;
};

struct IssueArgs {
    int issuer = 0, recipient = 0;
    QString reason;
    bool packages = false;
    std::vector<IssueItemArg> items;
};

// The codes in their order; "--quantity MENGE" belongs to the code right after it. A code
// is never split: "=" and every other character are part of it.
bool ParseIssueItems(const QStringList& args, std::vector<IssueItemArg>& items, QString& error) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] != u"--quantity") {
            // Outside --quantity, any argument starting with "--" is unknown. The flags must
            // therefore be taken out of args before this runs.
            if (args[i].startsWith(QLatin1String("--"))) {
                error = QStringLiteral("Unbekanntes Argument: %1").arg(args[i]);
                return false;
            }
            items.push_back({args[i], {}, {}});
            continue;
        }
        // --quantity needs two more arguments: the amount, then a code not starting with "--".
        // ["A1", "--quantity", "3", "B2"] gives A1 whole and B2 with 3, and i steps past both.
        if (i + 2 >= args.size() || args[i + 2].startsWith(QLatin1String("--"))) {
            error = QStringLiteral("--quantity erwartet eine Menge und danach einen Code.");
            return false;
        }
        const AmountParse parsed = ParseAmountText(args[i + 1]);
        if (!parsed.value) {
            error = QStringLiteral("--quantity: ") + parsed.error;
            return false;
        }
        items.push_back({args[i + 2], {}, parsed.value});
        i += 2;
    }
    return true;
}

std::optional<IssueArgs> ParseIssue(QStringList args, QString& error) {
    IssueArgs r;
    r.issuer = TakeId(args, "--issuer", error);
    r.recipient = TakeId(args, "--recipient", error);
    // contains() tells an absent --reason apart from one given without text. Only the first error
    // is kept.
    if (args.contains("--reason") && !TakeOption(args, "--reason", r.reason) && error.isEmpty())
        error = QStringLiteral("--reason erwartet einen Text.");
    if (r.reason.size() > kMaxReasonLength && error.isEmpty())
        error = QStringLiteral("Der Ausgabegrund darf höchstens %1 Zeichen lang sein.")
                    .arg(kMaxReasonLength);
    // --packages is taken out before ParseIssueItems, which would otherwise reject it as unknown.
    r.packages = TakeFlag(args, "--packages");
    if (!error.isEmpty() || !ParseIssueItems(args, r.items, error))
        return std::nullopt;
    return r;
}

// The items of standard input: the code, and the partial quantity after a TAB. A line
// that is a stored code as a whole stays whole.
std::vector<IssueItemArg> IssueInputItems(TDM& dm, std::istream& in) {
    std::vector<IssueItemArg> items;
    StoredCodeLookup stored(dm);
    for (const QString& line : ReadItems(in)) {
        const qsizetype tab = line.indexOf(u'\t');
        // A line without a TAB is a code. A line with a TAB is split at the first TAB, unless the
        // line, trimmed of blanks, is a stored code; then the TAB belongs to the code. For
        // example, "X1\t2", if not stored, gives code "X1" and quantity text "2".
        if (tab < 0 || stored.contains(TrimIf(line, [](QChar c) { return c == u' '; }).toString()))
            items.push_back({line, {}, {}});
        else
            items.push_back({line.left(tab), line.mid(tab + 1), {}});
    }
    return items;
}

// Answers what the scanner dialog would ask from the command's flags: packages as
// --packages says, the partial quantity as the item gives it, never the address editor.
class FlagQuestions : public StockQuestions {
public:
    FlagQuestions(bool packages, std::optional<Amount> part) : packages_(packages), part_(part) {}
    // Every package question gets the answer of the --packages flag, whatever the code and the
    // count.
    bool ConfirmPackage(const QString&, int) override { return packages_; }
    // With a partial amount, entry 0 of the list gets it; without one, the list stays as offered.
    // In both cases it returns true, which accepts.
    bool EditTeilmenge(tDatasetType, TCodeTransferList& list) override {
        if (part_)
            list.SetMenge(0, AmountToDouble(*part_), 0);
        return true;
    }

private:
    bool packages_;
    std::optional<Amount> part_;
};

// One issue item; false when it failed or was declined.
bool IssueItem(TDM& dm, const IssueArgs& a, const IssueItemArg& item, const StockOutput& output) {
    const QString& raw = item.code;
    std::optional<Amount> part = item.part;
    if (item.quantity) {
        const AmountParse parsed = ParseAmountText(*item.quantity);
        if (!parsed.value) {
            output.out(Line({"ERROR", Field(raw), Message("Menge ungültig. " + parsed.error)}));
            return false;
        }
        part = parsed.value;
    }
    QString code, refusal;
    // A stored code is taken as it stands, and any other text is normalized. On failure the
    // REJECTED line shows raw, since there is no code yet.
    if (!StoredOrScannedCode(dm, raw, code, &refusal)) {
        output.out(Line(RejectedFields(raw, refusal)));
        return false;
    }
    try {
        FlagQuestions questions(a.packages, part);
        IssueRequest request;
        request.issuer = a.issuer;
        request.recipient = a.recipient;
        request.reason = a.reason;
        request.code = code;
        // Both flags are set exactly when a partial amount was given, from --quantity or from the
        // input line.
        request.teilmenge = part.has_value();
        request.partialRequired = part.has_value();
        const IssueResult result = IssueCode(dm, request, questions);
        // A result that was not stored is reported as DECLINED, together with the result's package
        // unit count.
        if (!result.stored) {
            output.out(Line({"DECLINED", Field(code), QString::number(result.packageUnits)}));
            return false;
        }
        // One issue can yield several rows. Each row gets its own OK line with the IDs, the
        // amounts and what is left.
        for (const IssuedRow& row : result.rows)
            output.out(Line({"OK", QString::number(row.ausgangId), QString::number(row.lagerId),
                             Field(row.code), AmountText(row.menge), AmountText(row.nem),
                             AmountText(row.leftMenge), AmountText(row.leftNem)}));
        return true;
    } catch (const TessarelError& e) {
        output.out(Line({"ERROR", Field(code), Message(e.message())}));
        return false;
    }
}

// --- return, book, unbook, delete-receipts --------------------------------------------

struct IdArgs {
    std::optional<Amount> quantity;
    // These are the ID texts as given. They are checked in ParseIdCommand and converted again in
    // ItemIds.
    QStringList ids;
};

std::optional<IdArgs> ParseIdCommand(QStringList args, bool withQuantity, QString& error) {
    IdArgs r;
    // For book, unbook and delete-receipts, --quantity stays in args and NoOptionsLeft rejects it
    // as unknown.
    if (withQuantity && args.contains("--quantity")) {
        QString text;
        if (!TakeOption(args, "--quantity", text)) {
            error = QStringLiteral("--quantity erwartet eine Menge.");
            return std::nullopt;
        }
        const AmountParse parsed = ParseAmountText(text);
        if (!parsed.value) {
            error = QStringLiteral("--quantity: ") + parsed.error;
            return std::nullopt;
        }
        r.quantity = parsed.value;
    }
    if (!NoOptionsLeft(args, error))
        return std::nullopt;
    std::vector<int> ids;
    // IDs are checked here so that a bad one is a usage error before login. The converted list is
    // thrown away.
    if (!ParseIds(args, ids, error))
        return std::nullopt;
    // With no ID arguments this passes, and ItemIds checks the count again once the IDs have been
    // read from input.
    if (r.quantity && args.size() > 1) {
        error = QStringLiteral("--quantity ist nur mit genau einer ID möglich.");
        return std::nullopt;
    }
    r.ids = args;
    return r;
}

// The IDs of the arguments or of the input; usage error (2) for a bad one.
std::optional<std::vector<int>> ItemIds(const IdArgs& a, std::istream& in, QString& error) {
    std::vector<int> ids;
    // IDs on the command line come first. Input is read only when there are none, and a bad line
    // there is still a usage error (2).
    const QStringList texts = a.ids.isEmpty() ? ReadItems(in) : a.ids;
    if (!ParseIds(texts, ids, error))
        return std::nullopt;
    if (a.quantity && ids.size() != 1) {
        error = QStringLiteral("--quantity ist nur mit genau einer ID möglich.");
        return std::nullopt;
    }
    return ids;
}

// Parses, reads the IDs and runs an all-or-nothing operation; its message on standard
// error and exit 1 when it refuses.
template <class Operation>
int RunOnIds(const QStringList& args, bool withQuantity, std::istream& in,
             const StockOutput& output, Operation operation) {
    QString error;
    const auto parsed = ParseIdCommand(args, withQuantity, error);
    // ItemIds runs only after a successful parse. Either failure leaves its message in error.
    const auto ids = parsed ? ItemIds(*parsed, in, error) : std::nullopt;
    if (!ids) {
        output.err(error);
        return 2;
    }
    try {
        // The operation's return value becomes the exit code. A TessarelError from it goes to
        // standard error with exit 1.
        return operation(*parsed, *ids);
    } catch (const TessarelError& e) {
        output.err(Message(e.message()));
        return 1;
    }
}

int SetBooked(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output,
              bool book) {
    return RunOnIds(args, false, in, output, [&](const IdArgs&, const std::vector<int>& ids) {
        // The whole list goes in one call, and result lines are written only after that call has
        // returned.
        book ? BookSelectedRows(dm, ids) : UnBookSelectedRows(dm, ids);
        std::vector<int> done;
        // Each ID is reported once, in the order first seen: 5, 3, 5 gives lines for 5 and 3.
        for (const int id : ids)
            if (std::find(done.begin(), done.end(), id) == done.end()) {
                done.push_back(id);
                output.out(Line({book ? "BOOKED" : "UNBOOKED", QString::number(id)}));
            }
        return 0;
    });
}

StockOutput StandardOutput() {
    return {[](const QString& line) { PrintOut(line); },
            [](const QString& line) { PrintErr(line); }};
}

// Usage check before the start-up, then the start-up with login and the run.
template <class Parse, class Run>
int Command(const QStringList& args, const char* help, Parse parse, Run run) {
    // The parse lambda turns a parser into the error text LedgerCommand expects, empty when the
    // arguments are fine. The run lambda passes the original args, which the Run function parses
    // again.
    return LedgerCommand(
        args, help,
        [&](const QStringList& a) {
            QString error;
            return parse(a, error) ? QString() : error;
        },
        [&](TDM& dm) { return run(dm, args, std::cin, StandardOutput()); });
}

} // namespace

int RunReceive(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output) {
    QString error;
    const auto a = ParseReceive(args, error);
    if (!a) {
        output.err(error);
        return 2;
    }
    try {
        // The storekeeper, supplier and article are checked once, before any scan. A refusal ends
        // with 1 and writes no result lines.
        CheckReceiptParties(dm, a->storekeeper, a->supplier, a->article);
    } catch (const TessarelError& e) {
        output.err(Message(e.message()));
        return 1;
    }
    bool allStored = true;
    int stored = 0;
    for (const QString& raw : a->scans.isEmpty() ? ReadItems(in) : a->scans) {
        // code is declared outside try so that the ERROR line can show the normalized code, or raw
        // when the failure came before normalizing.
        QString code;
        try {
            QString refusal;
            if (!NormalizeScannedCode(raw, code, &refusal)) {
                output.out(Line(RejectedFields(raw, refusal)));
                allStored = false;
                continue;
            }
            // The returned ID is the one the OK line reports as LAGER.ID.
            const int id = ReceiveCode(dm, {a->storekeeper, a->supplier, a->article, code});
            output.out(Line({"OK", QString::number(id), Field(code)}));
            ++stored;
        } catch (const TessarelError& e) {
            output.out(Line({"ERROR", Field(code.isEmpty() ? raw : code), Message(e.message())}));
            allStored = false;
        }
    }
    // What arrived is stored whatever the store's limit; the limit only warns.
    if (stored > 0)
        if (const QString warning = StoreLimitWarning(dm, StoreOfStorekeeper(dm, a->storekeeper));
            !warning.isEmpty())
            output.err(warning);
    // Exit 0 needs every scan stored; with no scans at all, the result is 0.
    return allStored ? 0 : 1;
}

int RunIssue(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output) {
    QString error;
    const auto a = ParseIssue(args, error);
    if (!a) {
        output.err(error);
        return 2;
    }
    // The recipient before anything is read: no editor here, and no override.
    TAdressRec issuer, recipient;
    FillRecByID(dm, tdsLagerverwalter, a->issuer, issuer);
    FillRecByID(dm, tdsEmpfaenger, a->recipient, recipient);
    // An ID below 0 counts as not found. The issuer is checked first, then the recipient, then
    // RecipientProblem for today's date.
    const QString problem =
        issuer.ID < 0 ? QStringLiteral("Der Lagerverwalter %1 wurde nicht gefunden.").arg(a->issuer)
        : recipient.ID < 0
            ? QStringLiteral("Der Empfänger %1 wurde nicht gefunden.").arg(a->recipient)
            : RecipientProblem(recipient, CurrentClock().today());
    // Any problem ends with 1 before input is read, so no item is issued.
    if (!problem.isEmpty()) {
        output.err(Message(problem));
        return 1;
    }
    bool allIssued = true;
    for (const IssueItemArg& item : a->items.empty() ? IssueInputItems(dm, in) : a->items)
        allIssued = IssueItem(dm, *a, item, output) && allIssued;
    return allIssued ? 0 : 1;
}

int RunReturn(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output) {
    return RunOnIds(args, true, in, output, [&](const IdArgs& a, const std::vector<int>& ids) {
        // A return never confirms packages. The --quantity amount, if any, fills the partial
        // quantity.
        FlagQuestions questions(false, a.quantity);
        // The last argument asks for a partial return exactly when --quantity was given.
        const ReturnResult result = ToWESelectedRows(dm, ids, questions, a.quantity.has_value());
        for (const ReturnedRow& row : result.rows)
            output.out(
                Line({"RETURNED", QString::number(row.ausgangId), QString::number(row.lagerId),
                      AmountText(row.menge), AmountText(row.nem), AmountText(row.leftMenge),
                      AmountText(row.leftNem)}));
        // Stock that comes back is stored whatever its store's limit; the limit only warns.
        std::vector<qint64> returned;
        // Store limit warnings are looked up for the LAGER rows that came back.
        for (const ReturnedRow& row : result.rows)
            returned.push_back(row.lagerId);
        for (const QString& warning : StoreLimitWarningsOf(dm, returned))
            output.err(warning);
        // result.done being false gives 1, after the rows that were returned have been reported.
        return result.done ? 0 : 1;
    });
}

int RunBook(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output) {
    return SetBooked(dm, args, in, output, true);
}

int RunUnbook(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output) {
    return SetBooked(dm, args, in, output, false);
}

int RunDeleteReceipts(TDM& dm, const QStringList& args, std::istream& in,
                      const StockOutput& output) {
    return RunOnIds(args, false, in, output, [&](const IdArgs&, const std::vector<int>& ids) {
        // Each deleted receipt gets one line, with its ID and code.
        for (const DeletedReceipt& d : DeleteReceipts(dm, ids))
            output.out(Line({"DELETED", QString::number(d.id), Field(d.code)}));
        return 0;
    });
}

// Each command pairs its help text with a parser that runs before start-up and with its Run
// function.
int CmdReceive(QStringList args) {
    return Command(
        args, kReceiveHelp,
        [](const QStringList& a, QString& e) { return ParseReceive(a, e).has_value(); },
        RunReceive);
}

int CmdIssue(QStringList args) {
    return Command(
        args, kIssueHelp,
        [](const QStringList& a, QString& e) { return ParseIssue(a, e).has_value(); }, RunIssue);
}

int CmdReturn(QStringList args) {
    return Command(
        args, kReturnHelp,
        [](const QStringList& a, QString& e) { return ParseIdCommand(a, true, e).has_value(); },
        RunReturn);
}

int CmdBook(QStringList args) {
    return Command(
        args, kBookHelp,
        [](const QStringList& a, QString& e) { return ParseIdCommand(a, false, e).has_value(); },
        RunBook);
}

int CmdUnbook(QStringList args) {
    return Command(
        args, kUnbookHelp,
        [](const QStringList& a, QString& e) { return ParseIdCommand(a, false, e).has_value(); },
        RunUnbook);
}

int CmdDeleteReceipts(QStringList args) {
    return Command(
        args, kDeleteHelp,
        [](const QStringList& a, QString& e) { return ParseIdCommand(a, false, e).has_value(); },
        RunDeleteReceipts);
}

} // namespace tessarel::cli
