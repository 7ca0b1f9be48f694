/*
 * The "export" command writes a list of master or stock data to an xlsx, xml, ods or csv file.
 * Parse checks every option without opening anything and returns ExportArgs. CmdExport parses once
 * so usage errors show before the login, then calls RunExport, which parses again on emptied
 * output and calls Run. Run opens the dataset with the listing's view, picks the columns, applies
 * the date filter, chooses the target and calls WriteExport. RunExport clears the filter and
 * closes the shared dataset whatever Run returns or throws, and Print writes the gathered lines
 * with the exit code.
 */
#include "cli/ExportCommands.h"

#include "app/Startup.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "base/SettingsFile.h"
#include "cli/CliCommon.h"
#include "db/Dataset.h"
#include "db/TDM.h"
#include "export/Export.h"
#include "stock/LagerViews.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace tessarel::cli {

namespace {

const char* const kHelp =
    "Aufruf: tessarel-cli export ART [--view 0|1|2] [--store 0..4]\n"
    "                    [--from TT.MM.JJJJ --to TT.MM.JJJJ] [--columns FELD[=Titel],...]\n"
    "                    [--format xlsx|xml|ods|csv] (--out DATEI | --out-dir ORDNER) [--force]\n"
    "  ART: lieferanten, sprengmittel, lagerverwalter, empfaenger, verpackungen,\n"
    "       lagereingang, lagerbestand, lagerausgang\n"
    "  --view    Lagereingänge: 0 im Lager, 1 komplett entnommen, 2 alle;\n"
    "            Lagerausgänge: 0 offen, 1 gebucht, 2 alle (Vorgabe 0)\n"
    "  --store   Lagerbestand: 0 alle Lager, 1 bis 4 ein Lager (Vorgabe 0)\n"
    "  --from/--to  Zeitraum (beide Tage eingeschlossen): Lagereingänge, Verpackungen,\n"
    "            Lagerausgänge\n"
    "  --columns Spalten und Titel; ohne: die gespeicherte Spaltendarstellung der Liste,\n"
    "            sonst alle Spalten\n"
    "  --out-dir schreibt unter dem vorgeschlagenen Namen; eine vorhandene Datei wird nur\n"
    "            mit --force ersetzt.\n"
    "Ausgabe: Datei, Zeilen, Format (bei CSV auch Zeichensatz); Rückgabewert 3, wenn die\n"
    "Liste leer ist.";

// The checked arguments: range is set only when both dates are given; an empty format is later
// decided by the --out extension, or falls back to Xlsx.
struct ExportArgs {
    tDatasetType kind = tdsNone;
    int view = 0;
    int store = 0;
    std::optional<DateRange> range;
    std::vector<std::pair<QString, QString>> columns; // field, title
    std::optional<ExportFormat> format;
    QString out;
    QString outDir;
    bool force = false;
};

// The match ignores case, so "Lagerbestand" gives tdsLager; the singular forms "lieferant" and
// "verpackung" are accepted too.
std::optional<tDatasetType> KindOf(const QString& name) {
    static const std::pair<const char*, tDatasetType> kinds[] = {
        {"lieferanten", tdsLieferant},     {"lieferant", tdsLieferant},
        {"sprengmittel", tdsSprengmittel}, {"lagerverwalter", tdsLagerverwalter},
        {"empfaenger", tdsEmpfaenger},     {"verpackungen", tdsVerpackung},
        {"verpackung", tdsVerpackung},     {"lagereingang", tdsLagereingang},
        {"lagerbestand", tdsLager},        {"lagerausgang", tdsLagerausgang},
    };
    for (const auto& [text, kind] : kinds)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

// Options are taken out by name, so their order is free; after that exactly one plain argument,
// the kind, may remain.
std::optional<ExportArgs> Parse(QStringList args, CommandOutput& output) {
    auto usage = [&](const QString& message) {
        output.err << message;
        return std::nullopt;
    };
    ExportArgs a;
    QString value, from, to;
    // An absent option returns true and leaves the target alone. A value that is no integer, or
    // lies outside low..high, adds a message and returns false: "--store 5" gives "--store
    // erwartet eine Zahl von 0 bis 4.".
    auto number = [&](const char* option, int low, int high, int& target) {
        if (!TakeOption(args, option, value))
            return true;
        bool ok = false;
        target = value.toInt(&ok);
        if (ok && target >= low && target <= high)
            return true;
        output.err << QStringLiteral("%1 erwartet eine Zahl von %2 bis %3.")
                          .arg(QLatin1String(option))
                          .arg(low)
                          .arg(high);
        return false;
    };
    // Recorded before number() removes the options, so that later checks can reject --view or
    // --store for a kind they do not apply to.
    const bool hasView = args.contains("--view");
    const bool hasStore = args.contains("--store");
    if (!number("--view", 0, 2, a.view) || !number("--store", 0, 4, a.store))
        return std::nullopt;
    const bool hasFrom = TakeOption(args, "--from", from);
    const bool hasTo = TakeOption(args, "--to", to);
    if (TakeOption(args, "--columns", value)) {
        // Split on commas with empty items dropped, and only the first '=' splits an item.
        // "MENGE=Menge kg,ID" gives (MENGE, "Menge kg") and (ID, ID). The field is trimmed; the
        // title is kept as written.
        for (const QString& item : value.split(u',', Qt::SkipEmptyParts)) {
            const qsizetype eq = item.indexOf(u'=');
            const QString field = (eq < 0 ? item : item.left(eq)).trimmed();
            if (field.isEmpty())
                return usage(QStringLiteral("--columns: Feldname fehlt in \"%1\".").arg(item));
            a.columns.push_back({field, eq < 0 ? field : item.mid(eq + 1)});
        }
        // For example, "--columns ,," leaves no item.
        if (a.columns.empty())
            return usage(QStringLiteral("--columns nennt keine Spalte."));
    }
    if (TakeOption(args, "--format", value)) {
        a.format = ParseExportFormat(value);
        if (!a.format)
            return usage(
                QStringLiteral("Unbekanntes Format: %1 (xlsx, xml, ods oder csv)").arg(value));
    }
    const bool hasOut = TakeOption(args, "--out", a.out);
    const bool hasOutDir = TakeOption(args, "--out-dir", a.outDir);
    a.force = TakeFlag(args, "--force");
    if (args.isEmpty())
        return usage(QStringLiteral("Die Art der Liste fehlt."));
    const auto kind = KindOf(args.takeFirst());
    if (!kind)
        return usage(QStringLiteral("Unbekannte Art. Erlaubt: lieferanten, sprengmittel, "
                                    "lagerverwalter, empfaenger, verpackungen, lagereingang, "
                                    "lagerbestand, lagerausgang"));
    a.kind = *kind;
    if (!args.isEmpty())
        return usage(QStringLiteral("Unbekanntes Argument: %1").arg(args.first()));
    if (hasView && a.kind != tdsLagereingang && a.kind != tdsLagerausgang)
        return usage(QStringLiteral("--view gilt nur für lagereingang und lagerausgang."));
    if (hasStore && a.kind != tdsLager)
        return usage(QStringLiteral("--store gilt nur für lagerbestand."));
    if (hasFrom != hasTo)
        return usage(QStringLiteral("--from und --to gehören zusammen."));
    if (hasFrom) {
        // An empty filter field means the kind has no date to filter by.
        if (ExportFilterField(ExportKindOf(a.kind)).isEmpty())
            return usage(QStringLiteral("--from und --to gelten nur für lagereingang, "
                                        "verpackungen und lagerausgang."));
        DateRange range{ParseCliDate(from), ParseCliDate(to)};
        if (!range.from.isValid() || !range.to.isValid())
            return usage(QStringLiteral("Datum als TT.MM.JJJJ oder JJJJ-MM-TT erwartet: %1")
                             .arg(range.from.isValid() ? to : from));
        if (!range.valid())
            return usage(QStringLiteral("--from liegt nach --to."));
        a.range = range;
    }
    // True when both or neither are given; either case is an error.
    if (hasOut == hasOutDir)
        return usage(QStringLiteral("Genau eines von --out und --out-dir angeben."));
    if (hasOut) {
        // Without --format, the extension of --out decides the format. An unknown extension is
        // refused, while a name with no extension is allowed and later defaults to Xlsx.
        const auto own = ExportFormatOfFile(a.out);
        if (own && a.format && *own != *a.format)
            return usage(QStringLiteral("Die Endung von --out passt nicht zu --format."));
        if (!own && !a.format && !QFileInfo(a.out).suffix().isEmpty())
            return usage(QStringLiteral("Unbekannte Endung: %1 (xlsx, xml, ods oder csv, oder "
                                        "--format angeben)")
                             .arg(QFileInfo(a.out).fileName()));
    }
    return a;
}

// The stock kinds open through the listing's own views, so a file holds the rows the
// window shows; packages one row per package and article, as their listing shows them.
void ApplyStockView(Dataset& dataset, tDatasetType kind, int view, int store) {
    // Closed first, because the macro and the view change the query; Run opens it again.
    dataset.close();
    if (kind == tdsVerpackung)
        dataset.setMacro("GROUPBY", QStringLiteral("GROUP BY vp.ID, we.ID_SPRENGMITTEL"));
    else if (kind == tdsLagereingang || kind == tdsLager || kind == tdsLagerausgang)
        ApplyLagerView(dataset, LagerViewOf(kind, view, store));
}

bool IsStockKind(tDatasetType kind) {
    return kind == tdsLagereingang || kind == tdsLager || kind == tdsLagerausgang;
}

QString Describe(CsvEncoding encoding) {
    return encoding == CsvEncoding::Utf8Bom ? QStringLiteral("UTF-8")
                                            : QStringLiteral("Windows-1252");
}

int Run(TDM& dm, const ExportArgs& a, CommandOutput& output) {
    Dataset& dataset = *dm.GetDataSet(a.kind);
    ApplyStockView(dataset, a.kind, a.view, a.store);
    dataset.open();
    // Rows by ID, the stable order of every listing the tool writes.
    if (dataset.hasField("ID"))
        dataset.setIndexFieldNames("ID");

    GridColumns columns;
    if (!a.columns.empty()) {
        for (const auto& [field, title] : a.columns) {
            if (!dataset.hasField(field)) {
                output.err << QStringLiteral("Unbekannte Spalte: %1").arg(field);
                return 2;
            }
            // Stores the name as the dataset spells it, with the title from --columns.
            columns.push_back({dataset.fieldName(dataset.fieldIndex(field)), title, 64, true});
        }
    } else {
        // The saved layout is read from the settings section "Form<name path>\<grid>"; the grid
        // name differs for stock kinds. If no layout is saved, an empty GridColumns is passed on.
        const QString section =
            QStringLiteral("Form%1\\%2")
                .arg(GetNamePath(a.kind, false),
                     IsStockKind(a.kind) ? QStringLiteral("TFormDBLagerListingDBGrid")
                                         : QStringLiteral("TFormDBDatasetListingDBGrid"));
        columns =
            ReadGridLayout(AppSettings(), section, dataset.fieldNames()).value_or(GridColumns{});
    }

    const tDatasetType exportKind = ExportKindOf(a.kind);
    // The filter is applied before the row count, so a period without rows also ends with exit 3.
    if (a.range)
        SetExportDateFilter(dataset, ExportFilterField(exportKind), *a.range);
    if (dataset.rowCount() == 0) {
        output.err << QStringLiteral(
            "Datenexport leer: Der Datenexport enthält keine Daten und wurde deshalb abgebrochen.");
        return 3;
    }

    ExportRequest request;
    if (!a.out.isEmpty()) {
        // ExportTargetFor receives the format given, or Xlsx, and fills request.format through its
        // third argument.
        request.target =
            ExportTargetFor(a.out, a.format.value_or(ExportFormat::Xlsx), request.format);
    } else {
        request.format = a.format.value_or(ExportFormat::Xlsx);
        QString name = ProposedExportName(a.kind, a.view, CurrentClock().now());
        if (a.range)
            name = NameWithSuffix(name, DateRangeSuffix(*a.range));
        // The last five characters of the proposed name are replaced by the extension of the
        // chosen format.
        name = name.left(name.size() - 5) + ExportExtension(request.format);
        request.target = QDir(a.outDir).filePath(name);
    }
    // Made absolute, so the existence check and the printed path name the same file whatever the
    // working directory.
    request.target = QFileInfo(request.target).absoluteFilePath();
    if (QFileInfo::exists(request.target) && !a.force) {
        output.err << QStringLiteral("Die Datei %1 ist bereits vorhanden (ersetzen mit --force).")
                          .arg(QDir::toNativeSeparators(request.target));
        return 1;
    }
    request.sheetName = GetNamePath(a.kind, false);
    request.columns = columns;
    request.decimalsMenge = CurrentSettings().decimalsMenge;
    request.decimalsNem = CurrentSettings().decimalsNem;
    const ExportResult result = WriteExport(dataset, request);
    output.out << QStringLiteral("Datei: %1").arg(QDir::toNativeSeparators(request.target));
    output.out << QStringLiteral("Zeilen: %1").arg(result.rows);
    output.out << QStringLiteral("Format: %1").arg(ExportFormatName(request.format));
    if (request.format == ExportFormat::Csv)
        output.out << QStringLiteral("Zeichensatz: %1").arg(Describe(result.encoding));
    return 0;
}

} // namespace

int RunExport(TDM& dm, const QStringList& args, CommandOutput& output) {
    const auto parsed = Parse(args, output);
    if (!parsed)
        return 2;
    // Taken before Run, so the filter can be cleared and the dataset closed even when Run throws.
    Dataset& dataset = *dm.GetDataSet(parsed->kind);
    int code = 1;
    try {
        code = Run(dm, *parsed, output);
    } catch (const TessarelError& e) {
        output.err << OneLine(e.message());
        code = 1;
    }
    // Leaves the dataset unfiltered and closed for its next use from the same data module.
    dataset.setRowFilter({});
    dataset.close();
    return code;
}

int CmdExport(QStringList args) {
    CommandOutput output;
    if (args.contains("--help")) {
        output.out << ForTerminal(kHelp);
        return Print(output, 0);
    }
    // This early parse reports usage errors before start-up and the password prompt; its output is
    // discarded before RunExport, which parses again.
    if (!Parse(args, output))
        return Print(output, 2);
    auto dm = StartLedger();
    // StartLedger has already printed why it failed, so the output gathered here is not printed.
    if (!dm)
        return 1;
    output = {};
    const int code = RunExport(*dm, args, output);
    dm.reset();
    FinishFolders();
    return Print(output, code);
}

} // namespace tessarel::cli
