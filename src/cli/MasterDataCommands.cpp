/*
 * Implements the list, add and check-recipients commands, and also provides OneLine and Print,
 * which the other command files use. The template Command shows --help, runs the parser once
 * before start-up only to choose exit code 2, then starts the ledger and calls the Run function,
 * which parses the arguments again. A TessarelError thrown during the run becomes one line on
 * standard error. The add command takes one row from FIELD=VALUE arguments, or a tab-separated
 * file or standard input whose first non-blank line names the columns. Every row is checked before
 * InsertRows is called, and a single problem stops the run before any insert.
 */
#include "cli/MasterDataCommands.h"

#include "app/Startup.h"
#include "base/Amount.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "cli/CliCommon.h"
#include "db/TDM.h"
#include "masterdata/MasterRows.h"
#include "masterdata/RecipientAudit.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <iostream>
#include <iterator>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace tessarel::cli {

// A program message on one line: every run of line breaks becomes one blank.
QString OneLine(const QString& text) {
    // Compiled once and then shared by every call. For example, "a\r\n\r\nb" becomes "a b".
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    return QString(text).replace(breaks, QStringLiteral(" "));
}

// Prints what a run wrote and hands on its exit code.
int Print(const CommandOutput& output, int code) {
    // All lines for standard output are written before any line for standard error.
    for (const QString& line : output.out)
        PrintOut(line);
    for (const QString& line : output.err)
        PrintErr(line);
    return code;
}

namespace {

// The help text for list. The ledger tables it mentions are handled by a different list command.
const char* const kListHelp = "Aufruf: tessarel-cli list ART\n"
                              "  ART: lieferant, lagerverwalter, empfaenger, sprengmittel, "
                              "kategorie, verpackung\n"
                              "  (lagereingang, lagerbestand, lagerausgang: "
                              "tessarel-cli list lagereingang --help)\n"
                              "Gibt alle Zeilen nach ID aus (TAB-getrennt, erste Zeile die "
                              "Spaltennamen).";
// The help text for add. Its escape rules are the ones FromTsv decodes, and its all-or-nothing
// promise rests on RunAdd checking every row before inserting.
const char* const kAddHelp =
    "Aufruf: tessarel-cli add ART FELD=WERT...\n"
    "        tessarel-cli add ART --file ZEILEN.tsv\n"
    "        tessarel-cli add ART < ZEILEN.tsv\n"
    "  ART: lieferant, lagerverwalter, empfaenger, sprengmittel\n"
    "Die Datei: erste Zeile die Spaltennamen, dann eine Zeile je Datensatz, TAB-getrennt\n"
    "(\\t, \\r, \\n und \\\\ stehen für TAB, CR, LF und \\). ID wird vergeben. Datum als\n"
    "jjjj-mm-tt oder tt.mm.jjjj, Zahlen mit \".\" oder \",\" als Dezimalzeichen.\n"
    "Es gelten die Regeln der Eingabefenster mit dem heutigen Datum; gespeichert werden\n"
    "alle Zeilen oder keine. Ausgabe: ADDED<TAB>ID je Zeile.";
// The help text for check-recipients. ParseCheck uses the same default of 0 days.
const char* const kCheckHelp =
    "Aufruf: tessarel-cli check-recipients [--days N]\n"
    "Listet Empfänger, deren nötige Erlaubnis oder deren Ausweis abgelaufen, nicht angegeben\n"
    "oder ungültig ist oder innerhalb von N Tagen abläuft (Vorgabe 0).\n"
    "Ausgabe: ID NAME ORT PROBLEM DATUM; Rückgabewert 3, wenn etwas gelistet wurde.";

// Names are compared without regard to case. With forAdd set, a kind is also accepted only when
// AcceptsTextRows allows it; otherwise the result is nullopt, as for an unknown name.
std::optional<tDatasetType> KindOf(const QString& name, bool forAdd) {
    static const std::pair<const char*, tDatasetType> kinds[] = {
        {"lieferant", tdsLieferant},   {"lagerverwalter", tdsLagerverwalter},
        {"empfaenger", tdsEmpfaenger}, {"sprengmittel", tdsSprengmittel},
        {"kategorie", tdsKategorie},   {"verpackung", tdsVerpackung},
    };
    for (const auto& [text, kind] : kinds)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0 &&
            (!forAdd || AcceptsTextRows(kind)))
            return kind;
    return std::nullopt;
}

// The reverse for fields read from a rows file; other backslashes stay as they are.
QString FromTsv(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text[i + 1];
            const QChar mapped = n == u'\\'  ? u'\\'
                                 : n == u't' ? u'\t'
                                 : n == u'r' ? u'\r'
                                 : n == u'n' ? u'\n'
                                             : QChar();
            // A null mapped value means the following character is not one of the four escapes, so
            // the backslash is copied as it is.
            if (!mapped.isNull()) {
                out += mapped;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// "--help" anywhere in the arguments wins over everything else. The help text is passed through
// ForTerminal.
bool WantsHelp(const QStringList& args, const char* help, CommandOutput& output) {
    if (!args.contains("--help"))
        return false;
    output.out << ForTerminal(help);
    return true;
}

// Always returns 2, so callers can use it either as the exit code or only for its message.
int Usage(const QString& message, CommandOutput& output) {
    output.err << message;
    return 2;
}

// --- list ----------------------------------------------------------------------------

QString CellText(const Statement& stmt, int column) {
    if (stmt.isNull(column))
        return {};
    const QVariant v = stmt.value(column);
    // sqlite3_column_decltype returns null for columns that are expressions, which is why the null
    // check comes first.
    const char* decl = sqlite3_column_decltype(stmt.handle(), column);
    if (decl && QByteArray(decl).toLower().startsWith("decimal"))
        if (const std::optional<Amount> a = AmountFromStored(v))
            return AmountText(*a);
    return TsvText(v.toString());
}

int ListRows(TDM& dm, tDatasetType kind, CommandOutput& output) {
    // Rows of sprengmittel are joined with their category, so KATEGORIE and EINHEIT follow the
    // table's own columns.
    const QString sql =
        kind == tdsSprengmittel
            ? QStringLiteral("SELECT sm.*,ka.KATEGORIE,ka.EINHEIT FROM SPRENGMITTEL sm LEFT JOIN "
                             "KATEGORIE ka ON ka.ID=sm.ID_KATEGORIE ORDER BY sm.ID")
            : Fmt("SELECT * FROM %s ORDER BY ID", {GetTablename(kind)});
    Statement stmt(dm.Connection, sql);
    QStringList names;
    for (int c = 0; c < stmt.columnCount(); ++c)
        names << stmt.columnName(c);
    // The column names come from the statement itself, so the header always matches the cells.
    output.out << names.join(u'\t');
    while (stmt.step()) {
        QStringList cells;
        for (int c = 0; c < stmt.columnCount(); ++c)
            cells << CellText(stmt, c);
        output.out << cells.join(u'\t');
    }
    return 0;
}

std::optional<tDatasetType> ParseList(const QStringList& args, CommandOutput& output) {
    // With two or more arguments, the message names the second one.
    if (args.size() != 1) {
        Usage(args.isEmpty() ? QStringLiteral("list: Art fehlt.")
                             : QStringLiteral("Unbekanntes Argument: %1").arg(args.at(1)),
              output);
        return std::nullopt;
    }
    const auto kind = KindOf(args.first(), false);
    if (!kind)
        Usage(QStringLiteral("Unbekannte Art: %1").arg(args.first()), output);
    return kind;
}

// --- add -----------------------------------------------------------------------------

struct AddRequest {
    tDatasetType kind = tdsNone;
    QString file;           // rows file, or
    TextRow fields;         // one row from FIELD=VALUE arguments, or
    bool fromInput = false; // the rows from standard input
};

// --file is removed first, so it may appear anywhere. The first remaining argument is the kind,
// and every other argument must be FIELD=VALUE.
std::optional<AddRequest> ParseAdd(QStringList args, CommandOutput& output) {
    AddRequest request;
    const bool haveFile = args.contains("--file");
    if (haveFile && !TakeOption(args, "--file", request.file)) {
        Usage(QStringLiteral("--file erwartet einen Dateinamen."), output);
        return std::nullopt;
    }
    if (args.isEmpty()) {
        Usage(QStringLiteral("add: Art fehlt."), output);
        return std::nullopt;
    }
    const QString kindName = args.takeFirst();
    const auto kind = KindOf(kindName, true);
    if (!kind) {
        Usage(QStringLiteral("Unbekannte Art für add: %1 (lieferant, lagerverwalter, "
                             "empfaenger, sprengmittel)")
                  .arg(kindName),
              output);
        return std::nullopt;
    }
    request.kind = *kind;
    for (const QString& arg : args) {
        const qsizetype eq = arg.indexOf(u'=');
        // eq <= 0 refuses both "=x" (no field name) and arguments without any "=". The split is at
        // the first "=", so "a=b=c" gives the field a the value "b=c", and "a=" gives it an empty
        // value.
        if (arg.startsWith("--") || eq <= 0) {
            Usage(QStringLiteral("Unbekanntes Argument: %1 (erwartet FELD=WERT)").arg(arg), output);
            return std::nullopt;
        }
        request.fields.append({arg.left(eq), arg.mid(eq + 1)});
    }
    // A file and FIELD=VALUE arguments together are refused, because only one source of rows is
    // allowed.
    if (haveFile && !request.fields.isEmpty()) {
        Usage(QStringLiteral("add: entweder FELD=WERT... oder --file DATEI angeben."), output);
        return std::nullopt;
    }
    // With neither a file nor fields, the rows come from standard input.
    request.fromInput = !haveFile && request.fields.isEmpty();
    return request;
}

// One data row of a rows file with its line number.
struct FileRow {
    // Holds the line number in the file, counting blank lines. RunAdd uses 0 for the row built
    // from arguments, so that row's messages carry no "Zeile" prefix.
    int line;
    TextRow fields;
};

// Reads the rows file; false after writing "Zeile N: ..." (or why it cannot be read).
bool ReadRows(const AddRequest& request, std::istream& input, std::vector<FileRow>& rows,
              CommandOutput& output) {
    QByteArray bytes;
    if (request.fromInput) {
        std::string all{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
        bytes = QByteArray(all.data(), qsizetype(all.size()));
    } else {
        QFile file(request.file);
        if (!file.open(QIODevice::ReadOnly)) {
            output.err << QStringLiteral("Datei kann nicht gelesen werden: %1 (%2)")
                              .arg(request.file, file.errorString());
            return false;
        }
        bytes = file.readAll();
    }
    // A UTF-8 byte order mark at the start is dropped, so it does not become part of the first
    // column name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3); // byte order mark of spreadsheet exports
    const QList<QByteArray> lines = bytes.split('\n');
    QStringList header;
    bool good = true;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray raw = lines[i];
        // Splitting on "\n" and then removing a trailing "\r" makes files with either line ending
        // read the same way.
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.trimmed().isEmpty())
            continue;
        // Blank lines are skipped but still counted, so the numbers in messages match the lines in
        // the file.
        const int line = i + 1;
        // A new stateless decoder for each line keeps an error in one line from affecting the
        // next. A bad line met before the header leaves the header empty, so the next good line
        // becomes the header.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(raw);
        if (utf8.hasError()) {
            output.err
                << QStringLiteral("Zeile %1: Die Zeile ist kein gültiger UTF-8-Text.").arg(line);
            good = false;
            continue;
        }
        QStringList cells = text.split(u'\t');
        // The first good non-blank line is the header. Problems with the header stop reading at
        // once, since no row could be mapped to fields without it.
        if (header.isEmpty()) {
            header = cells;
            const QList<FieldProblem> problems = CheckTextRowFields(request.kind, header);
            for (const FieldProblem& p : problems)
                output.err << QStringLiteral("Zeile %1: %2").arg(line).arg(p.reason);
            if (!problems.isEmpty())
                return false;
            continue;
        }
        // A row with the wrong number of fields is reported and skipped. Reading goes on, so all
        // such lines are reported in one run.
        if (cells.size() != header.size()) {
            output.err << QStringLiteral("Zeile %1: %2 Felder statt %3")
                              .arg(line)
                              .arg(cells.size())
                              .arg(header.size());
            good = false;
            continue;
        }
        FileRow row{line, {}};
        for (int c = 0; c < header.size(); ++c)
            row.fields.append({header[c], FromTsv(cells[c])});
        rows.push_back(std::move(row));
    }
    // Also covers input that is empty or contains only blank lines.
    if (header.isEmpty()) {
        output.err << QStringLiteral("Zeile 1: Die Kopfzeile mit den Spaltennamen fehlt.");
        return false;
    }
    return good;
}

// --- check-recipients ----------------------------------------------------------------

std::optional<int> ParseCheck(QStringList args, CommandOutput& output) {
    // Defaults to 0 when --days is absent. A value outside 0 to 36500, or one that is not a
    // number, gives exit code 2.
    int days = 0;
    if (args.contains("--days")) {
        QString text;
        bool ok = TakeOption(args, "--days", text);
        if (ok)
            days = text.toInt(&ok);
        if (!ok || days < 0 || days > 36500) {
            Usage(QStringLiteral("--days erwartet eine ganze Zahl von 0 bis 36500."), output);
            return std::nullopt;
        }
    }
    if (!args.isEmpty()) {
        Usage(QStringLiteral("Unbekanntes Argument: %1").arg(args.first()), output);
        return std::nullopt;
    }
    return days;
}

// A valid date is shown in the yyyy-MM-dd form. Otherwise the date's stored text is shown, so an
// unreadable date stays visible in the output.
QString FindingDate(const DateValue& date) {
    if (date.valid())
        return date.date.toString(QStringLiteral("yyyy-MM-dd"));
    return TsvText(date.text);
}

// Usage check, start-up with login, the run over the data module.
template <class Parse, class Run>
int Command(const QStringList& args, const char* help, Parse parse, Run run) {
    CommandOutput output;
    // A help request returns 0 without starting up.
    if (WantsHelp(args, help, output))
        return Print(output, 0);
    // The parser writes its own message; the parsed value is thrown away, and the run parses the
    // arguments again.
    if (!parse(args, output))
        return Print(output, 2);
    auto dm = StartLedger();
    // Returns 1 when start-up gives no data module, without printing anything collected here.
    if (!dm)
        return 1;
    // Remains 1 when the run throws a TessarelError. Other exceptions are not caught here.
    int code = 1;
    try {
        code = run(*dm, output);
    } catch (const TessarelError& e) {
        output.err << OneLine(e.message());
    }
    // The data module is released before FinishFolders runs and before anything is printed.
    dm.reset();
    FinishFolders();
    return Print(output, code);
}

} // namespace

int RunList(TDM& dm, const QStringList& args, CommandOutput& output) {
    const auto kind = ParseList(args, output);
    return kind ? ListRows(dm, *kind, output) : 2;
}

int RunAdd(TDM& dm, const QStringList& args, const QDate& today, CommandOutput& output,
           std::istream& input) {
    const auto request = ParseAdd(args, output);
    if (!request)
        return 2;
    std::vector<FileRow> rows;
    if (!request->fields.isEmpty())
        rows.push_back({0, request->fields});
    else if (!ReadRows(*request, input, rows, output))
        return 1;
    auto where = [&](const FileRow& row, const QString& reason) {
        return row.line > 0 ? QStringLiteral("Zeile %1: %2").arg(row.line).arg(OneLine(reason))
                            : OneLine(reason);
    };
    std::vector<QVariantMap> values;
    bool good = true;
    // Every row is checked, even after a problem, so all problems are reported together. Values
    // are collected for every row.
    for (const FileRow& row : rows) {
        const TextRowCheck check = CheckTextRow(dm, request->kind, row.fields, today);
        for (const FieldProblem& p : check.problems)
            output.err << where(row, p.reason);
        good = good && check.problems.isEmpty();
        values.push_back(check.values);
    }
    // Any problem stops the run before InsertRows, so no row is written.
    if (!good)
        return 1;
    InsertError error;
    const std::vector<int> ids = InsertRows(dm, request->kind, values, error);
    if (!error.message.isEmpty()) {
        // error.row is an index into rows, turned back into a file line by where. A negative value
        // means the error belongs to no single row.
        output.err << (error.row >= 0 ? where(rows.at(error.row), error.message)
                                      : OneLine(error.message));
        return 1;
    }
    // Writes one ADDED line per new ID, in the order of the ids that InsertRows returns.
    for (const int id : ids)
        output.out << QStringLiteral("ADDED\t%1").arg(id);
    return 0;
}

int RunCheckRecipients(TDM& dm, const QStringList& args, const QDate& today,
                       CommandOutput& output) {
    const auto days = ParseCheck(args, output);
    if (!days)
        return 2;
    output.out << QStringLiteral("ID\tNAME\tORT\tPROBLEM\tDATUM");
    const std::vector<RecipientAudit> audits = AuditRecipients(dm, today, *days);
    for (const RecipientAudit& a : audits) {
        const TAdressRec& rec = a.recipient;
        // Each finding gets its own line, so a recipient with several problems appears several
        // times.
        for (const RecipientFinding& f : a.findings)
            output.out << QStringList{QString::number(rec.ID), TsvText(rec.Name), TsvText(rec.Ort),
                                      FindingCode(f.kind), FindingDate(f.date)}
                              .join(u'\t');
    }
    // The exit code depends on whether AuditRecipients returned any entry, not on the number of
    // finding lines.
    return audits.empty() ? 0 : 3;
}

int CmdList(QStringList args) {
    return Command(
        args, kListHelp, [](const QStringList& a, CommandOutput& o) { return ParseList(a, o); },
        [&](TDM& dm, CommandOutput& o) { return RunList(dm, args, o); });
}

int CmdAdd(QStringList args) {
    return Command(
        args, kAddHelp,
        [](const QStringList& a, CommandOutput& o) { return ParseAdd(a, o).has_value(); },
        [&](TDM& dm, CommandOutput& o) { return RunAdd(dm, args, CurrentClock().today(), o); });
}

int CmdCheckRecipients(QStringList args) {
    return Command(
        args, kCheckHelp,
        [](const QStringList& a, CommandOutput& o) { return ParseCheck(a, o).has_value(); },
        [&](TDM& dm, CommandOutput& o) {
            // The audit uses today's date from CurrentClock together with the days parsed from the
            // arguments.
            return RunCheckRecipients(dm, args, CurrentClock().today(), o);
        });
}

} // namespace tessarel::cli
