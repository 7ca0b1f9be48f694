#pragma once
// The tools every list window uses around its DBGrid: display texts, title-click sort,
// freezing and refreshing without moving the current row on screen, and marking a row by
// its ID. Sorting and searching work on the dataset's stored rows, never through SQL.

#include <QtGlobal>

class QString;

namespace tessarel {

class DBGrid;

// Takes the decimals from the program's settings and fits the shown columns' widths
// once into 50..350 pixels.
void MakeGetText(DBGrid& grid);
// The title click: "*" or clear removes the sort, otherwise the field is sorted
// ascending, or turned round when it is sorted already. Goes to the first row.
void DoSort(DBGrid& grid, const QString& field, bool clear = false);
// Freeze and thaw the grid's dataset; the current row returns to its place on screen.
void GridDisableControls(DBGrid& grid);
void GridEnableControls(DBGrid& grid);
// Re-reads the grid's dataset (when open) and keeps the current row at its place on
// screen, also when the refresh fails (the error then passes on).
void GridRefresh(DBGrid& grid);
// Moves to the row with that ID and marks it; false when no row has it.
bool MarkRowByID(DBGrid& grid, qint64 id);

} // namespace tessarel
