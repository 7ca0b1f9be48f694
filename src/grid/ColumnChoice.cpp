/*
 * Builds the column chooser's entries from a grid's columns and maps the edited entries back onto
 * those columns. ColumnOffered is the filter for both directions, so a column left out of the
 * chooser is also left where it was when the choice is applied.
 */
#include "grid/ColumnChoice.h"

namespace tessarel {

bool ColumnOffered(const QString& field, bool hideId) {
    if (field.startsWith("ID_", Qt::CaseInsensitive) ||
        field.compare("EINHEIT", Qt::CaseInsensitive) == 0)
        return false;
    return !(hideId && field.compare("ID", Qt::CaseInsensitive) == 0);
}

ColumnChoice ColumnChoiceFor(const GridColumns& columns, bool hideId) {
    ColumnChoice choice;
    for (const GridColumn& c : columns)
        if (ColumnOffered(c.field, hideId))
            choice.push_back({c.field, c.title, c.visible});
    return choice;
}

QString CleanColumnTitle(const QString& edited, const QString& field) {
    QString title = edited;
    title.remove('.').remove(',');
    title = title.trimmed();
    return title.isEmpty() ? field : title;
}

bool AnyColumnChecked(const ColumnChoice& choice) {
    for (const ColumnChoiceEntry& e : choice)
        if (e.checked)
            return true;
    return false;
}

GridColumns ApplyColumnChoice(const GridColumns& columns, const ColumnChoice& choice, bool hideId) {
    GridColumns offered;
    // used marks each grid column already taken by an entry, so a repeated entry for one field
    // matches a further column of that name or, when there is none, is dropped.
    std::vector<bool> used(columns.size(), false);
    for (const ColumnChoiceEntry& e : choice) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (used[i] || columns[i].field != e.field || !ColumnOffered(e.field, hideId))
                continue;
            GridColumn c = columns[i];
            c.title = CleanColumnTitle(e.title, c.field);
            c.visible = e.checked;
            offered.push_back(c);
            used[i] = true;
            break;
        }
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!used[i] && ColumnOffered(columns[i].field, hideId))
            offered.push_back(columns[i]);
    GridColumns result;
    std::size_t next = 0;
    // Each offered column lands in offered exactly once, either matched or appended, so next stays
    // in range. For example, columns A, ID_X, B, C with entries C, A give offered C, A, B and the
    // result C, ID_X, A, B.
    for (const GridColumn& c : columns)
        result.push_back(ColumnOffered(c.field, hideId) ? offered[next++] : c);
    return result;
}

} // namespace tessarel
