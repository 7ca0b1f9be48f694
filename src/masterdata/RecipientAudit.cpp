/*
 * Walks every EMPFAENGER row in ID order and builds each recipient record from the current row. It
 * keeps only recipients for whom RecipientFindings, with the given days window, reports at least
 * one finding.
 */
#include "masterdata/RecipientAudit.h"

#include "db/TDM.h"

namespace tessarel {

std::vector<RecipientAudit> AuditRecipients(TDM& dm, const QDate& today, int days) {
    Dataset ds(QStringLiteral("qAuditRecipients"), 0, &dm.Connection);
    ds.setSQL(QStringLiteral("SELECT * FROM EMPFAENGER ORDER BY ID"));
    ds.open();
    std::vector<RecipientAudit> out;
    for (int row = 0; row < ds.rowCount(); ++row) {
        ds.setCurrentRow(row);
        RecipientAudit audit;
        FillRecFromDataset(ds, audit.recipient);
        audit.findings = RecipientFindings(audit.recipient, today, days);
        if (!audit.findings.empty())
            out.push_back(std::move(audit));
    }
    ds.close();
    return out;
}

} // namespace tessarel
