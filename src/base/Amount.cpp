/*
 * Converts between doubles, typed text, stored database values and display strings, all through
 * qint64 counts of 1/10000 units. Parsing builds the whole and fractional parts digit by digit
 * with integer arithmetic only. Formatting splits an amount into a quotient and a remainder by
 * kAmountScale, and only the conversions from stored values go through a double.
 */
#include "base/Amount.h"

#include <algorithm>
#include <cmath>

namespace tessarel {

Amount ToAmount(double value) {
    // llround rounds half away from zero, so 2.5 becomes 25000.
    return Amount(std::llround(value * double(kAmountScale)));
}

double AmountToDouble(Amount amount) {
    return double(amount) / double(kAmountScale);
}

// Example "2.500": whole 2, fraction 500 with 3 decimals, padded to 5000, result 25000. ",5" is
// accepted as 5000 and "5," as 50000.
AmountParse ParseAmountText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {std::nullopt, QStringLiteral("Keine Zahl angegeben.")};
    Amount whole = 0;
    Amount fraction = 0;
    int decimals = 0;
    int digits = 0;
    bool afterMark = false;
    for (const QChar c : t) {
        if (c == u',' || c == u'.') {
            if (afterMark)
                return {std::nullopt, QStringLiteral("Nur ein Dezimalzeichen erlaubt: %1").arg(t)};
            afterMark = true;
        } else if (c >= u'0' && c <= u'9') {
            ++digits;
            if (afterMark) {
                if (++decimals > 4)
                    return {std::nullopt,
                            QStringLiteral("Höchstens 4 Nachkommastellen erlaubt: %1").arg(t)};
                fraction = fraction * 10 + (c.unicode() - u'0');
            } else {
                whole = whole * 10 + (c.unicode() - u'0');
                // kMaxAmount / kAmountScale is 999999, so the whole part is refused at its seventh
                // digit, before it can grow. 999999 plus a 9999 fraction reaches exactly
                // kMaxAmount.
                if (whole > kMaxAmount / kAmountScale)
                    return {std::nullopt,
                            QStringLiteral("Höchstens 999.999,9999 erlaubt: %1").arg(t)};
            }
        } else {
            return {std::nullopt, QStringLiteral("Keine gültige Zahl: %1").arg(t)};
        }
    }
    // A lone "," or "." passes the loop but has no digit.
    if (digits == 0)
        return {std::nullopt, QStringLiteral("Keine gültige Zahl: %1").arg(t)};
    // Scales the fraction to four places: "0,15" has fraction 15 with 2 decimals, which becomes
    // 1500.
    for (int i = decimals; i < 4; ++i)
        fraction *= 10;
    return {whole * kAmountScale + fraction, QString()};
}

std::optional<Amount> ParseAmount(const QString& text) {
    return ParseAmountText(text).value;
}

namespace {
// Works on the magnitude and puts the sign in front. The remainder is padded to four digits and
// cut, not rounded: 125 with 3 decimals gives "0125", then "012", so "0,012".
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
    // Adds decimals while the remainder by kStep[decimals] is not zero: (125, 3) fails at step 10
    // and stops at step 1, giving 4 decimals, so "0,0125".
    while (decimals < 4 && a % kStep[decimals] != 0)
        ++decimals;
    return Compose(amount, decimals);
}

QString FormatAmountRounded(Amount amount, int decimals) {
    decimals = std::clamp(decimals, 0, 4);
    static constexpr Amount kStep[5] = {10000, 1000, 100, 10, 1};
    const Amount step = kStep[decimals];
    const Amount a = amount < 0 ? -amount : amount;
    // Rounds the magnitude, which makes halves go away from zero for negatives too: (125, 3) uses
    // step 10, so (125 + 5) / 10 * 10 = 130 and "0,013".
    const Amount rounded = (a + step / 2) / step * step;
    return Compose(amount < 0 ? -rounded : rounded, decimals);
}

std::optional<Amount> AmountFromStored(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integer columns hold whole units, so 3 becomes 30000.
        return value.toLongLong() * kAmountScale;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The 1e14 limit keeps d * 10000 at or below 1e18, within qint64.
        if (!std::isfinite(d) || std::fabs(d) > 1e14)
            return std::nullopt;
        return Amount(std::llround(d * double(kAmountScale)));
    }
    default: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d) || std::fabs(d) > 1e14)
            return std::nullopt;
        return Amount(std::llround(d * double(kAmountScale)));
    }
    }
}

QString AmountText(Amount amount) {
    const bool negative = amount < 0;
    const Amount a = negative ? -amount : amount;
    return QStringLiteral("%1%2.%3")
        .arg(negative ? "-" : "")
        .arg(a / kAmountScale)
        .arg(a % kAmountScale, 4, 10, QChar(u'0'));
}

} // namespace tessarel
