#pragma once
// The rule for a part of a unit (issue) or of an issue row (return): which quantity may
// move and the NEM that moves with it. Amounts are whole 1/10000 units, so that a part
// equal to the whole moves the record's exact amounts and nothing is left behind.

#include "base/Amount.h"

#include <QString>

namespace tessarel {

enum class PartialRefusal {
    None,
    NotPositive,   // zero or less
    MoreThanStock, // more than the record holds
    NoNem,         // the part would carry no NEM
    Residue,       // the rest would keep quantity without NEM
};

struct PartialAmounts {
    PartialRefusal refusal = PartialRefusal::None;
    Amount menge = 0; // quantity that moves
    Amount nem = 0;   // NEM that moves: in proportion, rounded to 1/10000
    bool ok() const { return refusal == PartialRefusal::None; }
};

// The part `menge` of a record holding fullMenge with fullNem. The whole quantity moves
// fullNem exactly; a record without quantity keeps its NEM (factor 1).
PartialAmounts PartialPart(Amount fullMenge, Amount fullNem, Amount menge);

// German reason for a refused part; empty for None.
QString PartialRefusalText(PartialRefusal refusal);

} // namespace tessarel

namespace tessarel {

// A stored or listed double as whole 1/10000 units (rounded half away from zero).
Amount AmountOf(double value);

} // namespace tessarel
