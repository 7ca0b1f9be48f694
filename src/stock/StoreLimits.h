#pragma once
// The most a store may hold under its storage permit: NEM in kg and, optionally, the number
// of detonators. A receipt that takes a store over its limit is stored all the same (the
// record must say what arrived); the limit only warns.

#include "base/Amount.h"

#include <QString>

#include <optional>
#include <vector>

namespace tessarel {

class TDM;

struct StoreStock {
    int store = 0;
    Amount nem = 0;    // NEM in stock, in 1/10000 kg
    qint64 pieces = 0; // detonators in stock
    std::optional<Amount> limitNem;
    std::optional<qint64> limitPieces;
    bool over() const {
        return (limitNem && nem > *limitNem) || (limitPieces && pieces > *limitPieces);
    }
};

inline constexpr const char* kLimitNemText = "Die Grenze der NEM muss über 0 kg liegen.";
inline constexpr const char* kLimitPiecesText = "Die Grenze der Zünder muss über 0 liegen.";

// Sets a store's limit; the NEM must be above 0, the pieces (where given) above 0. Part of
// the caller's transaction when one is open (the options keep every limit or none). The
// limits are settings, not ledger rows: the journal does not cover them.
void SetStoreLimit(TDM& dm, int store, Amount nem, std::optional<qint64> pieces);
// Removes a store's limit (nothing when it has none); part of an open transaction as above.
void ClearStoreLimit(TDM& dm, int store);

// Every store the storekeepers name or that has a limit, by number.
std::vector<StoreStock> StoreStocks(TDM& dm);

// The store of a storekeeper (0 when unknown).
int StoreOfStorekeeper(TDM& dm, int storekeeper);

// "Warnung: ..." naming the store, its stock and the limit, when the store is over its
// limit; empty when it is within it or has none.
QString StoreLimitWarning(TDM& dm, int store);

// The warnings of the stores that the receipt rows lagerIds lie in (the units of a return,
// which may come from several stores), one per store over its limit, by store number.
QStringList StoreLimitWarningsOf(TDM& dm, const std::vector<qint64>& lagerIds);

} // namespace tessarel
