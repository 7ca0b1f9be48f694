/*
 * Builds the two stocktaking printouts, the record and the loss report. Each public entry point
 * reads the stocktaking and its findings, wraps the matching vector in a RowSource and computes
 * the stocktaking's own text values. RunStocktakePrintout then resets the shared report state,
 * reserves an archive name, layers those values over the usual ReportVariables and hands
 * everything to ShowPrintout. The row classes keep references to vectors owned by the calling
 * function, which stay alive until ShowPrintout has returned.
 */
#include "reports/StocktakeReport.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/Formats.h"
#include "base/ProgramSettings.h"
#include "db/Journal.h"
#include "db/TDM.h"
#include "masterdata/OperatorIdentity.h"

#include <QDir>

namespace tessarel::report {

namespace {

// The usual variables and those of one stocktaking, which are looked up first.
class StocktakeVariables : public VariableSource {
public:
    // Own values are matched by upper-casing the name; anything not found there goes to the common
    // source, so an own value shadows a common variable of the same name.
    StocktakeVariables(const VariableSource& common, QHash<QString, QString> own)
        : common_(common), own_(std::move(own)) {}
    bool variable(const QString& name, QVariant& value) const override {
        const auto it = own_.constFind(name.toUpper());
        if (it == own_.constEnd())
            return common_.variable(name, value);
        value = *it;
        return true;
    }

private:
    const VariableSource& common_;
    QHash<QString, QString> own_; // upper-case name -> text
};

// Name and address of each storekeeper of the store, one a line.
QString StorekeepersOf(TDM& dm, int store) {
    // One line per storekeeper in ID order, as "NAME, STRASSE, PLZ ORT" with an empty street or
    // town left out. E.g. no street, PLZ "12345" and ORT "Stadt" give "NAME, 12345 Stadt". Lines
    // are joined by \r, and no storekeepers give an empty text.
    Statement s(dm.Connection, "SELECT NAME, STRASSE, PLZ, ORT FROM LAGERVERWALTER WHERE "
                               "LAGER=?1 ORDER BY ID");
    s.bind(1, store);
    QStringList lines;
    while (s.step()) {
        QStringList parts{s.text(0)};
        if (!s.text(1).isEmpty())
            parts << s.text(1);
        const QString town = (s.text(2) + u' ' + s.text(3)).trimmed();
        if (!town.isEmpty())
            parts << town;
        lines << parts.join(QStringLiteral(", "));
    }
    return lines.join(u'\r');
}

// Keys are upper-cased, which is why RunStocktakePrintout reads "INVENTURLAGER"; e.g. store 2
// gives "Lager2", and an empty closing time gives "offen".
QHash<QString, QString> StocktakeValues(TDM& dm, const StocktakeInfo& info,
                                        const std::vector<StocktakeFinding>& findings) {
    const StocktakeCounts c = CountFindings(findings);
    QHash<QString, QString> v;
    auto set = [&](const char* name, const QString& value) {
        v.insert(QString::fromLatin1(name).toUpper(), value);
    };
    set("InventurNr", QString::number(info.id));
    set("InventurLager", QStringLiteral("Lager%1").arg(info.store));
    set("InventurLagerverwalter", StorekeepersOf(dm, info.store));
    set("InventurBegonnen", ShownDbDateTime(info.started));
    set("InventurAbgeschlossen",
        info.closed.isEmpty() ? QStringLiteral("offen") : ShownDbDateTime(info.closed));
    set("InventurBenutzer", info.user);
    set("AnzahlVorhanden", QString::number(c.present));
    set("AnzahlFehlt", QString::number(c.missing));
    set("AnzahlAnderesLager", QString::number(c.otherStore));
    set("AnzahlAusgegeben", QString::number(c.issued));
    set("AnzahlUnbekannt", QString::number(c.unknown));
    set("AnzahlGescannt", QString::number(c.scanned));
    return v;
}

// code and printsDir go to ReserveArchiveName; templateFile is a file name inside the reports
// folder, used when no template path is given.
struct StocktakePrintout {
    const char* templateFile;
    const char* code;
    QString printsDir;
};

// Prepares the pages of one printout of the stocktaking and shows them; printed, the copy
// goes under a number of its own into the printout's folder.
ReportOutcome RunStocktakePrintout(TDM& dm, const StocktakePrintout& printout,
                                   QHash<QString, QString> values, const RowSource& rows,
                                   ReportPreviewer& previewer, const QString& templatePath) {
    // CurrentReportState is shared between printouts, so every field an earlier printout may have
    // set is reset or overwritten here.
    ReportState& state = CurrentReportState();
    state.printed = false;
    state.templateNote.clear();
    state.lagerzusatzinfo.clear();
    // Read before values is moved into StocktakeVariables below; the moved-from hash no longer
    // holds it.
    state.lagerInfo = values.value(QStringLiteral("INVENTURLAGER"));
    const ArchiveName archive = ReserveArchiveName(QString::fromLatin1(printout.code),
                                                   printout.printsDir, CurrentClock().now());
    state.docNumber = archive.number;
    state.journal = CurrentJournalSeal(dm.Connection).text();

    // ReportVariables copies the state at construction, so docNumber and journal must already be
    // set above.
    const ReportVariables common(state, CurrentSettings(), LoadOperatorIdentity(dm.Connection),
                                 Paths().appTitle);
    const StocktakeVariables variables(common, std::move(values));
    const LogoPictures pictures(dm);
    // PrintoutInputs takes the decimals from common; only the variable source is then swapped for
    // the layered one.
    ReportInputs inputs = PrintoutInputs(common, rows, pictures);
    inputs.variables = &variables;
    const QString path =
        templatePath.isEmpty()
            ? QDir(Paths().reportsDir).filePath(QString::fromLatin1(printout.templateFile))
            : templatePath;
    return ShowPrintout(path, inputs, {}, archive.path, previewer);
}

} // namespace

// Out-of-range rows and unknown fields give NULL, and field names match ignoring case; a store of
// 0 gives NULL, so LAGER prints empty.
QVariant StocktakeFindingRows::value(qsizetype row, const QString& field) const {
    if (row < 0 || row >= rowCount())
        return {};
    const StocktakeFinding& f = findings_[size_t(row)];
    const QString name = field.toUpper();
    if (name == QLatin1String("BEFUND"))
        return FindingWord(f.finding);
    if (name == QLatin1String("PRODUKTCODE"))
        return f.code;
    if (name == QLatin1String("ARTIKEL"))
        return f.article;
    if (name == QLatin1String("LAGER"))
        return f.store ? QVariant(f.store) : QVariant();
    return {};
}

// Amounts are handed over as doubles, and an empty last-found text gives NULL so the template can
// tell "never found".
QVariant LostUnitRows::value(qsizetype row, const QString& field) const {
    if (row < 0 || row >= rowCount())
        return {};
    const LostUnit& u = units_[size_t(row)];
    const QString name = field.toUpper();
    if (name == QLatin1String("PRODUKTCODE"))
        return u.code;
    if (name == QLatin1String("ARTIKEL"))
        return u.article;
    if (name == QLatin1String("MENGE"))
        return AmountToDouble(u.menge);
    if (name == QLatin1String("EINHEIT"))
        return u.unit;
    if (name == QLatin1String("NEM"))
        return AmountToDouble(u.nem);
    if (name == QLatin1String("LETZTE_BEWEGUNG"))
        return u.lastMovement;
    if (name == QLatin1String("VORGANG"))
        return u.lastAction;
    if (name == QLatin1String("ZULETZT_VORHANDEN"))
        return u.lastFound.isEmpty() ? QVariant() : QVariant(u.lastFound);
    return {};
}

ReportOutcome PrintStocktakeRecord(TDM& dm, qint64 id, ReportPreviewer& previewer,
                                   const QString& templatePath) {
    const StocktakeInfo info = StocktakingInfo(dm, id);
    const std::vector<StocktakeFinding> findings = StocktakeFindings(dm, id);
    // rows refers to findings, which lives until this function returns, after ShowPrintout has
    // finished.
    const StocktakeFindingRows rows(findings);
    return RunStocktakePrintout(dm,
                                {"Inventur.fr3", kStocktakeRecordCode, Paths().printsInventurDir},
                                StocktakeValues(dm, info, findings), rows, previewer, templatePath);
}

ReportOutcome PrintLossReport(TDM& dm, qint64 id, ReportPreviewer& previewer,
                              const QString& templatePath) {
    const StocktakeInfo info = StocktakingInfo(dm, id);
    const std::vector<StocktakeFinding> findings = StocktakeFindings(dm, id);
    const std::vector<LostUnit> units = LostUnits(dm, info, findings);
    // Checked before RunStocktakePrintout, so no archive name is reserved and the shared state is
    // untouched when nothing is missing.
    if (units.empty())
        throw TessarelError(QStringLiteral("Bei der Inventur %1 fehlt keine Einheit; es gibt "
                                           "keinen Verlust anzuzeigen.")
                                .arg(id));
    const LostUnitRows rows(units);
    return RunStocktakePrintout(
        dm, {"Verlustanzeige.fr3", kLossReportCode, Paths().printsVerlustanzeigenDir},
        StocktakeValues(dm, info, findings), rows, previewer, templatePath);
}

} // namespace tessarel::report
