#pragma once
// What a loss report says of each unit a stocktaking found missing: its article, quantity and
// NEM as the book held them, its last movement in the ledger and when an earlier stocktaking
// last saw it. Everything is taken as it stood when the stocktaking was closed, so the report of
// an old stocktaking reads the same when it is printed again.

#include "base/Amount.h"
#include "stock/Stocktaking.h"

#include <QString>

#include <vector>

namespace tessarel {

class TDM;

struct LostUnit {
    qint64 lagerId = 0;
    QString code;
    QString article;
    Amount menge = 0;     // the unit's quantity in the book at the stocktaking
    QString unit;         // of the quantity: the category's unit (kg, m, Stk)
    Amount nem = 0;       // the unit's NEM in the book at the stocktaking
    QString lastMovement; // "yyyy-MM-dd HH:mm:ss" of its last event up to the stocktaking
    QString lastAction;   // that event: EINGANG, AUSGANG, RUECKGABE, ...
    QString lastFound;    // when the last earlier closed stocktaking found it VORHANDEN, else empty
};

// The units found missing (FEHLT), in the order of the findings. A unit whose journal holds
// no event (a ledger older than its journal) has its receipt as last movement.
std::vector<LostUnit> LostUnits(TDM& dm, qint64 stocktakeId);
// The same from the stocktaking and its findings as the caller has them already.
std::vector<LostUnit> LostUnits(TDM& dm, const StocktakeInfo& info,
                                const std::vector<StocktakeFinding>& findings);

} // namespace tessarel
