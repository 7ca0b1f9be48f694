#pragma once
// Quantities and NEM as exact whole numbers of 1/10000 units: the precision the database
// stores. Comparing doubles would let 0,0152 kg pass as 0,015.

#include "reports/Amount.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace tessarel {

// A stored value (REAL, INTEGER or numeric text) rounded to 1/10000; no value for NULL or
// other text.
std::optional<Amount> AmountFromStored(const QVariant& value);
// "2.5000": "." and exactly 4 decimals, no grouping (command-line output).
QString AmountText(Amount amount);

} // namespace tessarel
