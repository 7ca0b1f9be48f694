/*
 * Converts stored numbers to exact Amount counts and formats an Amount as plain command-line text.
 */
#include "masterdata/Amount.h"

#include <cmath>

namespace tessarel {

std::optional<Amount> AmountFromStored(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integers are whole units and are scaled up, so 3 becomes 30000.
        return value.toLongLong() * kAmountScale;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The 1e14 bound keeps d times the scale at most 1e18, inside long long, and llround makes
        // 0.0152 exactly 152.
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
    // Sign and magnitude are split so the remainder is never negative: -12345 gives "-1.2345", and
    // 5 is zero-padded to "0.0005".
    const bool negative = amount < 0;
    const Amount a = negative ? -amount : amount;
    return QStringLiteral("%1%2.%3")
        .arg(negative ? "-" : "")
        .arg(a / kAmountScale)
        .arg(a % kAmountScale, 4, 10, QChar(u'0'));
}

} // namespace tessarel
