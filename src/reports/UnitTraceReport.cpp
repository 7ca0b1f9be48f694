/*
 * Turns the recorded events of one unit into the rows of the "Verlauf.fr3" template and prints
 * them through the shared report machinery. PrintUnitTrace resets the process-wide report state,
 * builds variables, rows and logo pictures, and hands them to ShowPrintout. The template then
 * reads each event through UnitTraceRows::value.
 */
#include "reports/UnitTraceReport.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "db/Journal.h"
#include "db/TDM.h"
#include "masterdata/OperatorIdentity.h"

#include <QDir>

namespace tessarel::report {

// Field names match ignoring case. MENGE and NEM come back as doubles. Any other name is looked up
// in UnitTraceColumns, and its text is taken from UnitEventFields at that index. An unknown name
// or a row out of range gives an empty QVariant.
QVariant UnitTraceRows::value(qsizetype row, const QString& field) const {
    if (row < 0 || row >= rowCount())
        return {};
    const UnitEvent& e = trace_.events[size_t(row)];
    const QString name = field.toUpper();
    if (name == QLatin1String("MENGE"))
        return AmountToDouble(e.menge);
    if (name == QLatin1String("NEM"))
        return AmountToDouble(e.nem);
    const qsizetype column = UnitTraceColumns().indexOf(name);
    return column < 0 ? QVariant() : QVariant(UnitEventFields(e).at(column));
}

ReportOutcome PrintUnitTrace(TDM& dm, const UnitTrace& trace, ReportPreviewer& previewer,
                             const QString& templatePath) {
    if (trace.events.empty())
        throw TessarelError(QStringLiteral("Für diese Einheit gibt es keinen Verlauf."));
    // The state is shared with other printouts, so every field read here is set or cleared first;
    // otherwise a note or store line from the previous printout would appear on this one.
    ReportState& state = CurrentReportState();
    state.printed = false;
    state.templateNote.clear();
    state.lagerzusatzinfo = QStringLiteral("Produktcode %1").arg(trace.code);
    state.lagerInfo.clear();
    state.docNumber = DocumentNumber(QStringLiteral("VL"), CurrentClock().now());
    state.journal = CurrentJournalSeal(dm.Connection).text();

    const ReportVariables variables(state, CurrentSettings(), LoadOperatorIdentity(dm.Connection),
                                    Paths().appTitle);
    // The rows hold a reference to trace, which stays alive until ShowPrintout returns.
    const UnitTraceRows rows(trace);
    const LogoPictures pictures(dm);
    const ReportInputs inputs = PrintoutInputs(variables, rows, pictures);
    const QString path = templatePath.isEmpty()
                             ? QDir(Paths().reportsDir).filePath(QStringLiteral("Verlauf.fr3"))
                             : templatePath;
    return ShowPrintout(path, inputs, {}, QString(), previewer);
}

} // namespace tessarel::report
