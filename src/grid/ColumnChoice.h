#pragma once
// What the column chooser lists and how the user's choice maps back onto the grid's
// columns. Entries are matched by field name, never by list position, so columns the
// chooser leaves out (keys "ID_...", the unit EINHEIT, on request ID) keep their place.

#include "grid/GridLayout.h"

#include <vector>

namespace tessarel {

struct ColumnChoiceEntry {
    QString field;
    QString title;
    bool checked = true;
    bool operator==(const ColumnChoiceEntry&) const = default;
};
using ColumnChoice = std::vector<ColumnChoiceEntry>;

// True for the columns the chooser offers.
bool ColumnOffered(const QString& field, bool hideId);
// The chooser's entries for the grid's columns, in display order.
ColumnChoice ColumnChoiceFor(const GridColumns& columns, bool hideId);
// An edited title without "." and ",", trimmed; the field name when nothing is left.
QString CleanColumnTitle(const QString& edited, const QString& field);
// True when at least one entry is checked (an empty choice is refused).
bool AnyColumnChecked(const ColumnChoice& choice);
// The grid's columns after the choice: the offered columns take the entries' order,
// titles and visibility in the places offered columns held; the others stay where they
// were. Entries naming no offered column are ignored; offered columns the entries miss
// follow in their old order.
GridColumns ApplyColumnChoice(const GridColumns& columns, const ColumnChoice& choice, bool hideId);

} // namespace tessarel
