/*
 * Amounts are fixed-point integers with four decimals, as the step tables and the four-digit
 * padding below assume: doubles are converted by rounding, user text with comma or point is parsed
 * under digit limits, and two formatters write decimal-comma text, one padding to a minimum of
 * decimals and one rounding to a fixed number.
 */
#include "reports/Amount.h"

#include <algorithm>
#include <cmath>

namespace tessarel {

Amount ToAmount(double value) {
    // llround rounds halves away from zero.
    return Amount(std::llround(value * double(kAmountScale)));
}

double AmountToDouble(Amount amount) {
    return double(amount) / double(kAmountScale);
}

std::optional<Amount> ParseAmount(const QString& input) {
    const QString text = input.trimmed();
    Amount whole = 0, fraction = 0;
    int wholeDigits = 0, fractionDigits = 0;
    bool mark = false;
    for (const QChar ch : text) {
        if (ch == ',' || ch == '.') {
            if (mark)
                return std::nullopt;
            mark = true;
        } else if (ch >= '0' && ch <= '9') {
            if (mark) {
                if (++fractionDigits > 4)
                    return std::nullopt;
                fraction = fraction * 10 + (ch.unicode() - '0');
            } else {
                // Leading zeros do not count towards the limit.
                whole = whole * 10 + (ch.unicode() - '0');
                // Leading zeros are not counted: "0001234567" fails with seven significant digits,
                // while "000123" passes.
                if (whole > 0 && ++wholeDigits > 6)
                    return std::nullopt;
            }
        } else {
            // Any sign, space inside or letter rejects the whole input.
            return std::nullopt;
        }
    }
    if (text.isEmpty() || text == "," || text == ".")
        return std::nullopt;
    // Scales the fraction to four places: "12,5" gives 12 and 5 after one digit, so 5000, and the
    // amount becomes 12 units plus 5000 ten-thousandths; "5," is accepted as 5.
    for (int i = fractionDigits; i < 4; ++i)
        fraction *= 10;
    const Amount amount = whole * kAmountScale + fraction;
    if (amount > kMaxAmount)
        return std::nullopt;
    return amount;
}

namespace {
QString Compose(Amount amount, int decimals) {
    const bool negative = amount < 0;
    const Amount a = negative ? -amount : amount;
    QString text = (negative ? "-" : "") + QString::number(a / kAmountScale);
    if (decimals > 0)
        text += ',' + QString::number(a % kAmountScale).rightJustified(4, '0').left(decimals);
    return text;
}
} // namespace

QString FormatAmount(Amount amount, int minDecimals) {
    int decimals = std::clamp(minDecimals, 0, 4);
    const Amount a = amount < 0 ? -amount : amount;
    static constexpr Amount kStep[5] = {10000, 1000, 100, 10, 1};
    // Adds decimals until the rest is zero: 12500 with minimum 0 fails at step 10000 and 1000,
    // stops at 100, and reads "1,25".
    while (decimals < 4 && a % kStep[decimals] != 0)
        ++decimals;
    return Compose(amount, decimals);
}

QString FormatAmountRounded(Amount amount, int decimals) {
    decimals = std::clamp(decimals, 0, 4);
    static constexpr Amount kStep[5] = {10000, 1000, 100, 10, 1};
    const Amount step = kStep[decimals];
    const Amount a = amount < 0 ? -amount : amount;
    // Rounds the magnitude, so halves go away from zero: 12550 with one decimal gives (12550 +
    // 500) / 1000 × 1000 = 13000, read as "1,3".
    const Amount rounded = (a + step / 2) / step * step;
    return Compose(amount < 0 ? -rounded : rounded, decimals);
}

} // namespace tessarel
