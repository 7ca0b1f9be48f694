#pragma once
// The stock totals kept per article and storekeeper (LAGERSUMME), so that the stock
// listing, its printout and export cost the number of articles instead of a pass over
// every receipt. Triggers on LAGER and SPRENGMITTEL keep them in the same statement as the
// change, whoever writes: the program, an import, an upgrade or another SQLite tool. The
// store of a row comes from its storekeeper when the totals are read, so moving a
// storekeeper to another store needs no trigger.

#include <QString>

#include <vector>

namespace tessarel {

class Connection;

// The totals of one article and storekeeper: receipts with NEM left, of them whole units
// and partly used ones, and the remaining quantity and NEM in whole 1/10000 units.
struct StockTotalsRow {
    QString article;     // ID_SPRENGMITTEL as stored (text, so any stored value compares)
    QString storekeeper; // ID_LAGERVERWALTER
    qint64 units = 0, whole = 0, loose = 0, menge = 0, nem = 0;

    bool operator==(const StockTotalsRow&) const = default;
};

// Creates the totals table, its index and triggers where one is missing or differs from
// this program's, and then builds the totals from every receipt. Runs inside the caller's
// transaction (the start-up's). True when the totals were built.
bool EnsureStockTotals(Connection& connection);

// Builds the totals again from every receipt (the triggers stay).
void RebuildStockTotals(Connection& connection);

// The totals as kept and as a full pass over LAGER gives them, each ordered by article and
// storekeeper, without rows that hold nothing.
std::vector<StockTotalsRow> KeptStockTotals(Connection& connection);
std::vector<StockTotalsRow> RecomputedStockTotals(Connection& connection);

// Where the kept totals differ from the recomputed ones: the kept row (or an empty one
// with the keys) and the right one.
struct StockTotalsDrift {
    StockTotalsRow kept, right;
};
std::vector<StockTotalsDrift> StockTotalsDrifts(Connection& connection);

} // namespace tessarel
