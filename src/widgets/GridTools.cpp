/*
 * Helpers around a DBGrid and its dataset; freezing keeps its state in two dynamic properties on
 * the grid, so GridDisableControls and GridEnableControls are meant to be called in pairs.
 */
#include "widgets/GridTools.h"

#include "base/ProgramSettings.h"
#include "db/Dataset.h"
#include "widgets/DBGrid.h"
#include "widgets/DatasetModel.h"

#include <QApplication>
#include <QCursor>

namespace tessarel {

namespace {
const char* kRowTop = "gridRowTop";
const char* kFrozen = "gridFrozen";
} // namespace

void MakeGetText(DBGrid& grid) {
    if (DatasetModel* model = grid.datasetModel())
        model->setDecimals(CurrentSettings().decimalsMenge, CurrentSettings().decimalsNem);
    grid.fitColumns();
}

void DoSort(DBGrid& grid, const QString& field, bool clear) {
    Dataset* ds = grid.dataset();
    if (!ds || !ds->isOpen())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    grid.sortBy(field, clear);
    QApplication::restoreOverrideCursor();
}

void GridDisableControls(DBGrid& grid) {
    Dataset* ds = grid.dataset();
    if (!ds)
        return;
    grid.setProperty(kRowTop, grid.currentScreenRow());
    // Only a freeze made here is recorded in kFrozen, so thawing never lifts a freeze that was
    // already in place.
    if (!ds->controlsDisabled()) {
        ds->disableControls();
        grid.setProperty(kFrozen, true);
    }
}

void GridEnableControls(DBGrid& grid) {
    Dataset* ds = grid.dataset();
    if (!ds)
        return;
    if (grid.property(kFrozen).toBool()) {
        grid.setProperty(kFrozen, false);
        ds->enableControls();
    }
    // The screen row is restored even when nothing was frozen here.
    grid.setCurrentScreenRow(grid.property(kRowTop).toInt());
}

void GridRefresh(DBGrid& grid) {
    Dataset* ds = grid.dataset();
    if (!ds || !ds->isOpen())
        return;
    GridDisableControls(grid);
    try {
        ds->refresh();
    } catch (...) {
        GridEnableControls(grid);
        throw;
    }
    GridEnableControls(grid);
}

bool MarkRowByID(DBGrid& grid, qint64 id) {
    Dataset* ds = grid.dataset();
    DatasetModel* model = grid.datasetModel();
    if (!ds || !model || !ds->isOpen())
        return false;
    const int row = ds->rowOfKey(id);
    // Fails when the dataset refuses to move to the row; the row is marked only once it is
    // current.
    if (row < 0 || !ds->setCurrentRow(row))
        return false;
    grid.setMultiSelect(true);
    model->setMarked(row, true);
    return true;
}

} // namespace tessarel
