/*
 * Picks one display rule per dataset column and turns cell values into grid texts by that rule.
 * build caches the rules, a right-alignment flag per column and the index of the EINHEIT column.
 * rule, rightAligned and text only read that cache, so build has to run again whenever the
 * dataset's columns change. Columns outside the cache count as Plain.
 */
#include "grid/DisplayTexts.h"

#include "base/Amount.h"
#include "base/Formats.h"
#include "db/Dataset.h"

#include <algorithm>

namespace tessarel {

namespace {

// Compares by prefix on the lower-cased type, so declarations with precision such as
// "decimal(15,4)" count too.
bool IsFloatType(const QString& declType) {
    const QString t = declType.toLower();
    return t.startsWith("decimal") || t.startsWith("numeric") || t.startsWith("real") ||
           t.startsWith("float") || t.startsWith("double");
}

} // namespace

DisplayRule DisplayRuleFor(const Dataset& dataset, int column) {
    const QString name = dataset.fieldName(column);
    static const QStringList kQuantities{"MENGE", "LAGER_MENGE", "AUSGANG_MENGE", "GESAMT_MENGE",
                                         "INHALT_MENGE"};
    static const QStringList kCounts{"INHALT", "BESTAND", "LOSE"};
    const QString decl = dataset.fieldDeclType(column).toLower();
    const FieldType forced = dataset.fieldType(column);
    // Quantities are named exactly; their type may be lost in an expression column.
    if (kQuantities.contains(name))
        return DisplayRule::Quantity;
    // The checks run in order. Quantity names win over everything. A forced Integer or Text type
    // then wins over a float declaration, and only after that are the declared types looked at.
    if (forced == FieldType::Integer || forced == FieldType::Text)
        return DisplayRule::Plain;
    // Names here are compared with case, unlike the list in build. INHALT, BESTAND and LOSE are
    // shown without decimals; any other decimal column is shown as a mass.
    if (forced == FieldType::Decimal4 || IsFloatType(decl))
        return kCounts.contains(name) ? DisplayRule::Whole : DisplayRule::Mass;
    if (decl == "text" || decl == "memo" || decl == "clob")
        return DisplayRule::Memo;
    if (decl == "date")
        return DisplayRule::Date;
    if (decl == "datetime" || decl == "timestamp")
        return DisplayRule::DateTime;
    return DisplayRule::Plain;
}

void DisplayTexts::build(const Dataset& dataset, int decimalsMenge, int decimalsNem) {
    // Counts and store numbers are numbers whatever type an expression column reports.
    static const QStringList kNumbers{"LAGER", "BESTAND", "LOSE", "INHALT"};
    // Both vectors get one entry per dataset column, in column order, so a column index reads
    // both.
    rules_.clear();
    numbers_.clear();
    for (int c = 0; c < dataset.fieldCount(); ++c) {
        rules_.push_back(DisplayRuleFor(dataset, c));
        numbers_.push_back(kNumbers.contains(dataset.fieldName(c), Qt::CaseInsensitive));
    }
    unitColumn_ = dataset.fieldIndex("EINHEIT");
    decimalsMenge_ = std::clamp(decimalsMenge, 0, 4);
    decimalsNem_ = std::clamp(decimalsNem, 0, 4);
}

// The decimals are kept, and afterwards rule gives Plain for every column.
void DisplayTexts::clear() {
    rules_.clear();
    numbers_.clear();
    unitColumn_ = -1;
}

DisplayRule DisplayTexts::rule(int column) const {
    return column >= 0 && column < int(rules_.size()) ? rules_[column] : DisplayRule::Plain;
}

bool DisplayTexts::rightAligned(int column) const {
    // The numbers_ flag right-aligns a column even when its rule is Plain, for example an integer
    // LAGER column.
    if (column >= 0 && column < int(numbers_.size()) && numbers_[size_t(column)])
        return true;
    const DisplayRule r = rule(column);
    return r == DisplayRule::Quantity || r == DisplayRule::Whole || r == DisplayRule::Mass;
}

QString DisplayTexts::text(const Dataset& dataset, int row, int column) const {
    const CellType type = dataset.cellType(row, column);
    if (type == CellType::Null)
        return QString();
    // Quantity, Whole and Mass format only cells that hold a number. A text in such a column
    // breaks out of the switch and is shown as stored.
    const bool number = type == CellType::Integer || type == CellType::Real;
    switch (rule(column)) {
    case DisplayRule::Quantity:
        if (!number)
            break;
        // The unit is padded to at least three characters so the amounts line up, e.g. "l" becomes
        // "l  ". Without an EINHEIT column the amount stands alone.
        if (unitColumn_ >= 0)
            return FormatAmount(dataset.amountValue(row, column), decimalsMenge_) + ' ' +
                   dataset.valueText(row, unitColumn_).leftJustified(3, ' ');
        return FormatAmount(dataset.amountValue(row, column), decimalsMenge_);
    case DisplayRule::Whole:
        if (!number)
            break;
        return FormatAmountRounded(dataset.amountValue(row, column), 0);
    case DisplayRule::Mass:
        if (!number)
            break;
        return FormatAmount(dataset.amountValue(row, column), decimalsNem_) + " kg";
    case DisplayRule::Memo:
        return dataset.valueText(row, column).replace("\r\n", " | ");
    case DisplayRule::Date:
    case DisplayRule::DateTime: {
        const QString stored = dataset.valueText(row, column);
        // A full date-time is tried first, and a Date column then shows only its date part. When
        // that fails, a plain date is tried.
        const QDateTime dt = ParseDbDateTime(stored);
        if (dt.isValid())
            return rule(column) == DisplayRule::Date ? FormatDate(dt.date())
                                                     : dt.toString("dd.MM.yyyy hh:mm:ss");
        const QDate d = ParseDbDate(stored);
        // A stored text that is no date is shown as it is rather than hidden.
        return d.isValid() ? FormatDate(d) : stored;
    }
    case DisplayRule::Plain:
        break;
    }
    return dataset.valueText(row, column);
}

} // namespace tessarel
