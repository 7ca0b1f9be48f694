#pragma once
// The ledger check an auditor runs before a monthly closing: stock and issue rows whose
// amounts cannot be right, whatever the windows showed. Amounts are compared in whole
// 1/10000 units, the precision the ledger holds.

#include <QString>

#include <vector>

namespace tessarel {

class Connection;

struct LedgerAnomaly {
    // NEGATIVE      a receipt or issue amount below 0 (detail: the column and its value)
    // ORPHAN_ISSUE  an issue whose receipt is gone (detail: the receipt ID it names)
    // RESIDUE       a receipt with quantity left and no NEM, or NEM left and no quantity,
    //               of an article that has both
    // UNBALANCED    a scanner receipt (no package) whose remaining plus issued amounts
    //               differ from its article's
    // TOTALS        kept stock totals of an article (the ID) and storekeeper that differ
    //               from a full pass over the receipts (detail: each value and the right one)
    QString type;
    qint64 id = 0; // the receipt's, for NEGATIVE on an issue amount the issue's
    QString detail;

    bool operator==(const LedgerAnomaly&) const = default;
};

// Every anomaly of the ledger, grouped by type in the order above, each group by ID.
std::vector<LedgerAnomaly> CheckLedger(Connection& connection);

// "TYPE<TAB>ID<TAB>detail".
QString AnomalyLine(const LedgerAnomaly& anomaly);

} // namespace tessarel
