/*
 * Works out the NEM that moves with a partial quantity and assigns the part one refusal or none.
 * The refusals are checked in a fixed order, and the first that applies is kept.
 */
#include "stock/PartialQuantity.h"

namespace tessarel {

PartialAmounts PartialPart(Amount fullMenge, Amount fullNem, Amount menge) {
    PartialAmounts part;
    part.menge = menge;
    if (menge == fullMenge) {
        part.nem = fullNem;
    } else if (fullMenge != 0) {
        // fullNem * menge can exceed 64 bits for the largest accepted amounts.
        const __int128 scaled = __int128(fullNem) * menge;
        const __int128 half = fullMenge / 2;
        // Adding half the divisor before the truncating division rounds half away from zero. For
        // example, fullMenge 30000, fullNem 10000 and menge 10000 give (100000000 + 15000) / 30000
        // = 3333.
        part.nem = Amount((scaled >= 0 ? scaled + half : scaled - half) / fullMenge);
    } else {
        part.nem = fullNem;
    }
    // Example of Residue: with fullMenge 30000, fullNem 1 and menge 20000, the part rounds to NEM
    // 1 and leaves 0 behind.
    if (menge <= 0)
        part.refusal = PartialRefusal::NotPositive;
    else if (menge > fullMenge)
        part.refusal = PartialRefusal::MoreThanStock;
    else if (part.nem <= 0)
        part.refusal = PartialRefusal::NoNem;
    else if (menge < fullMenge && fullNem - part.nem <= 0)
        part.refusal = PartialRefusal::Residue;
    return part;
}

QString PartialRefusalText(PartialRefusal refusal) {
    switch (refusal) {
    case PartialRefusal::None:
        return {};
    case PartialRefusal::NotPositive:
        return QStringLiteral("Die Teilmenge muss größer als 0 sein.");
    case PartialRefusal::MoreThanStock:
        return QStringLiteral("Die Teilmenge ist größer als die vorhandene Menge.");
    case PartialRefusal::NoNem:
        return QStringLiteral("Die Teilmenge hat keine NEM.");
    case PartialRefusal::Residue:
        return QStringLiteral("Nach dieser Teilmenge bliebe eine Menge ohne NEM zurück.");
    }
    return {};
}

} // namespace tessarel

#include <cmath>

namespace tessarel {

Amount AmountOf(double value) {
    // For example, llround turns 1.23456 * 10000 = 12345.6 into 12346.
    return Amount(std::llround(value * double(kAmountScale)));
}

} // namespace tessarel
