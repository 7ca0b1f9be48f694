#pragma once
// Quantities and masses held exactly as the database stores them: whole 1/10000 units.
// Parsing, the texts shown in edits and grids and the reading of stored values work on
// these units, so nothing is rounded by a binary double on its way between screen and
// database, and comparing never lets 0,0152 kg pass as 0,015.

#include <QString>
#include <QVariant>

#include <optional>

namespace tessarel {

using Amount = qint64; // 1/10000 units

inline constexpr Amount kAmountScale = 10000;
// 999.999,9999: the largest amount an edit accepts.
inline constexpr Amount kMaxAmount = 9999999999;

Amount ToAmount(double value);
double AmountToDouble(Amount amount);

// Result of reading typed amount text.
struct AmountParse {
    std::optional<Amount> value; // set when the text is an amount
    QString error;               // German reason otherwise
};

// Digits with at most one decimal mark, "," or "." both meaning decimal, at most 4
// decimals, no sign, no grouping, at most kMaxAmount. Blanks around are ignored; an empty
// text or anything else gives no value, with the reason. "2.500" is 2,5.
AmountParse ParseAmountText(const QString& text);
// The same without the reason (edits that only need to know whether the text is valid).
std::optional<Amount> ParseAmount(const QString& text);

// Decimal comma, no grouping, at least minDecimals (clamped to 0..4) and more when the
// amount has them: (25000, 3) "2,500"; (125, 3) "0,0125".
QString FormatAmount(Amount amount, int minDecimals);
// Rounded half away from zero to exactly `decimals` (0..4): (125, 3) "0,013".
QString FormatAmountRounded(Amount amount, int decimals);

// A stored value (REAL, INTEGER or numeric text) rounded to 1/10000; no value for NULL or
// other text.
std::optional<Amount> AmountFromStored(const QVariant& value);
// "2.5000": "." and exactly 4 decimals, no grouping (command-line output).
QString AmountText(Amount amount);

} // namespace tessarel
