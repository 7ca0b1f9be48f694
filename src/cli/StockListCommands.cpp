/*
 * Lists the rows of one stock view as tab-separated text: the arguments become a request (kind,
 * view, store, package), the matching dataset from the data module gets that view applied and is
 * opened, and a header of column names is followed by one line per row in ID order. CmdListAny
 * sends every other kind to CmdList, and it parses once before starting the ledger, so usage
 * errors cost no start-up. RunStockList then parses the same arguments again, which lets it be
 * called on its own. All output is collected in CommandOutput and printed only at the end,
 * standard output first. Exit codes are 0 when done, 1 for start-up or TessarelError, and 2 for
 * usage.
 */
#include "cli/StockListCommands.h"

#include "app/Startup.h"
#include "base/Amount.h"
#include "base/Error.h"
#include "cli/CliCommon.h"
#include "db/TDM.h"
#include "stock/LagerViews.h"

#include <climits>
#include <optional>

namespace tessarel::cli {

namespace {

const char* const kStockListHelp =
    "Aufruf: tessarel-cli list lagereingang [--view lager|entnommen|alle] [--package ID]\n"
    "        tessarel-cli list lagerbestand [--store 0..4]\n"
    "        tessarel-cli list lagerausgang [--view offen|gebucht|alle]\n"
    "Gibt die Zeilen einer Ansicht der Lagerliste aus (TAB-getrennt, erste Zeile die\n"
    "Spaltennamen, nach ID; Lagerbestand je Sprengmittel, --store 0 = alle Lager).\n"
    "Mengen und NEM mit \".\" und 4 Nachkommastellen.";

// Defaults when an option is absent: the first view, all stores, and package 0, which the parser
// never produces (it takes only 1 and up), so 0 means no package filter.
struct StockListRequest {
    tDatasetType kind = tdsNone;
    int view = kViewFirst;
    int store = kAllStores;
    int package = 0;
};

// Matches ignoring case; an unknown name gives nullopt, which is what IsStockListKind tests.
std::optional<tDatasetType> StockKindOf(const QString& name) {
    static const std::pair<const char*, tDatasetType> kinds[] = {
        {"lagereingang", tdsLagereingang},
        {"lagerbestand", tdsLager},
        {"lagerausgang", tdsLagerausgang},
    };
    for (const auto& [text, kind] : kinds)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

// Callers in ParseStockList ignore the returned 2 and return nullopt instead; RunStockList maps
// that to 2.
int Usage(const QString& message, CommandOutput& output) {
    output.err << message;
    return 2;
}

// A whole number within low..high, given as text; nothing else.
std::optional<int> NumberIn(const QString& text, int low, int high) {
    bool ok = false;
    const int n = text.toInt(&ok);
    // The trimmed comparison refuses padded text such as " 3", whatever toInt makes of it.
    if (!ok || n < low || n > high || text.trimmed() != text)
        return std::nullopt;
    return n;
}

std::optional<StockListRequest> ParseStockList(QStringList args, CommandOutput& output) {
    StockListRequest r;
    // The kind must be the first argument; takeFirst removes it, so only options remain for the
    // checks below.
    const auto kind = args.isEmpty() ? std::nullopt : StockKindOf(args.takeFirst());
    if (!kind) {
        Usage(QStringLiteral("list: Art fehlt."), output);
        return std::nullopt;
    }
    r.kind = *kind;
    QString value;
    if (TakeOption(args, "--view", value)) {
        // The position in this list becomes the view number; for example, "--view gebucht" for
        // lagerausgang gives 1. Lagerbestand has no names, so any --view is refused there.
        const QStringList names =
            r.kind == tdsLagereingang   ? QStringList{"lager", "entnommen", "alle"}
            : r.kind == tdsLagerausgang ? QStringList{"offen", "gebucht", "alle"}
                                        : QStringList{};
        r.view = int(names.indexOf(value.toLower()));
        if (r.view < 0) {
            Usage(QStringLiteral("--view: unbekannte Ansicht: %1").arg(value), output);
            return std::nullopt;
        }
    }
    // --store is accepted only for lagerbestand; for the other kinds the store is nullopt and the
    // option is refused.
    if (TakeOption(args, "--store", value)) {
        const auto store =
            r.kind == tdsLager ? NumberIn(value, kAllStores, kLastStore) : std::nullopt;
        if (!store) {
            Usage(QStringLiteral("--store erwartet ein Lager von 0 bis 4: %1").arg(value), output);
            return std::nullopt;
        }
        r.store = *store;
    }
    if (TakeOption(args, "--package", value)) {
        // --package is accepted only for lagereingang, and only as a positive whole number.
        const auto package = r.kind == tdsLagereingang ? NumberIn(value, 1, INT_MAX) : std::nullopt;
        if (!package) {
            Usage(QStringLiteral("--package erwartet eine ID (ganze Zahl über 0): %1").arg(value),
                  output);
            return std::nullopt;
        }
        r.package = *package;
    }
    // Anything the options did not consume, such as a second kind, is refused.
    if (!args.isEmpty()) {
        Usage(QStringLiteral("Unbekanntes Argument: %1").arg(args.first()), output);
        return std::nullopt;
    }
    return r;
}

bool IsAmountField(const QString& field) {
    return field.endsWith(QLatin1String("_MENGE")) || field.endsWith(QLatin1String("_NEM"));
}

// Null cells print empty. Numeric columns ending in _MENGE or _NEM always go through AmountText,
// even when stored as integers; other integers print plainly; other reals also use AmountText.
// Text cells go through TsvText.
QString Cell(const Dataset& ds, int row, int column) {
    switch (ds.cellType(row, column)) {
    case CellType::Null:
        return {};
    case CellType::Integer:
    case CellType::Real:
        if (IsAmountField(ds.fieldName(column)))
            return AmountText(ds.amountValue(row, column));
        if (ds.cellType(row, column) == CellType::Integer)
            return QString::number(ds.integerValue(row, column));
        return AmountText(ds.amountValue(row, column));
    default:
        return TsvText(ds.value(row, column).toString());
    }
}

} // namespace

bool IsStockListKind(const QString& name) {
    return StockKindOf(name).has_value();
}

int RunStockList(TDM& dm, const QStringList& args, CommandOutput& output) {
    const auto request = ParseStockList(args, output);
    if (!request)
        return 2;
    // The view is applied before open, so the select already carries the filter.
    Dataset& ds = *dm.GetDataSet(request->kind);
    ApplyLagerView(ds, LagerViewOf(request->kind, request->view, request->store, request->package));
    ds.open();
    // By ID, whatever order the select has; the stock totals' ID is the article.
    ds.setIndexFieldNames("ID");
    const QStringList fields = LagerListColumns(request->kind);
    std::vector<int> columns;
    // A column missing from the dataset gives fieldIndex below 0 and prints as an empty cell (see
    // the loop below).
    for (const QString& f : fields)
        columns.push_back(ds.fieldIndex(f));
    output.out << fields.join(u'\t');
    for (int row = 0; row < ds.rowCount(); ++row) {
        QStringList cells;
        for (const int c : columns)
            cells << (c < 0 ? QString() : Cell(ds, row, c));
        output.out << cells.join(u'\t');
    }
    // Clears the sort index and closes the dataset it opened.
    ds.setIndexFieldNames(QString());
    ds.close();
    return 0;
}

int CmdListAny(QStringList args) {
    if (args.isEmpty() || !IsStockListKind(args.first()))
        return CmdList(args);
    CommandOutput output;
    int code = 2;
    // --help anywhere prints help and returns 0 without starting the ledger or checking the other
    // arguments.
    if (args.contains("--help")) {
        output.out << ForTerminal(kStockListHelp);
        code = 0;
    } else if (ParseStockList(args, output)) {
        auto dm = StartLedger();
        if (!dm)
            return 1;
        try {
            code = RunStockList(*dm, args, output);
        } catch (const TessarelError& e) {
            // Carriage returns in the message become spaces, so each error stays on one output
            // line.
            output.err << QString(e.message()).replace(u'\r', u' ');
            code = 1;
        }
        // The ledger is released before FinishFolders runs.
        dm.reset();
        FinishFolders();
    }
    // Lines are printed only after the work is done, so a failure still prints the lines collected
    // so far.
    for (const QString& line : output.out)
        PrintOut(line);
    for (const QString& line : output.err)
        PrintErr(line);
    return code;
}

} // namespace tessarel::cli
