#pragma once
// The life of one unit as a printout: the template "Verlauf.fr3" over the unit's events.
// No copy goes to a print folder: the printout only shows what the journal keeps anyway
// (the preview still offers "PDF speichern unter").

#include "reports/ReportRun.h"
#include "stock/UnitTrace.h"

namespace tessarel {
class TDM;
} // namespace tessarel

namespace tessarel::report {

// The events as the template's rows: ZEIT, VORGANG, MENGE, NEM (numbers), LAGER, PERSON,
// BELEG.
class UnitTraceRows : public RowSource {
public:
    explicit UnitTraceRows(const UnitTrace& trace) : trace_(trace) {}
    qsizetype rowCount() const override { return qsizetype(trace_.events.size()); }
    QVariant value(qsizetype row, const QString& field) const override;

private:
    const UnitTrace& trace_;
};

// Prepares the pages ("Verlauf.fr3" in ReportsDir unless templatePath names another) and
// shows them. Throws TessarelError when there is nothing to print or the template fails.
ReportOutcome PrintUnitTrace(TDM& dm, const UnitTrace& trace, ReportPreviewer& previewer,
                             const QString& templatePath = {});

} // namespace tessarel::report
