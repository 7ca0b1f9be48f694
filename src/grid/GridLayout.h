#pragma once
// The column layout of a list grid and its sort order as kept in the settings file:
// one key "DBGrid.<FIELD>" per column with "position,width,title" (",0" added for a
// column the user switched off) and "ColCount". Readers are tolerant: a layout or sort
// order that names a field the list no longer has, or that cannot be read, is ignored as
// a whole so the grid opens with its defaults.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tessarel {

class IniFile;

struct GridColumn {
    QString field;
    QString title; // as the user gave it; the field name by default
    int width = 0;
    bool visible = true;
    bool operator==(const GridColumn&) const = default;
};
using GridColumns = std::vector<GridColumn>;

// Columns in display order; fieldNames are the list's fields (names as the list spells them).
std::optional<GridColumns> ReadGridLayout(const IniFile& ini, const QString& section,
                                          const QStringList& fieldNames);
// Replaces the section with the columns.
void WriteGridLayout(IniFile& ini, const QString& section, const GridColumns& columns);

// One sort key of a grid: the field and its direction.
struct SortField {
    QString field;
    bool descending = false;
    bool operator==(const SortField&) const = default;
};

// Reads a stored sort order ("ARTIKEL DESC;ID", also older forms with quotes or "ASC",
// "'ARTIKEL' DESC"); empty when it is empty, garbled or names a field the list lacks.
std::vector<SortField> ParseSortOrder(const QString& stored, const QStringList& fieldNames);
// The dataset's index field names for these keys ("ARTIKEL DESC;ID").
QString SortOrderText(const std::vector<SortField>& keys);

} // namespace tessarel
