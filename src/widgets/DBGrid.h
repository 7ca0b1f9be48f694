#pragma once
// The read-only list grid over a Dataset that every listing uses: whole-row selection
// that follows the dataset's current row, fixed row height, columns chosen, ordered,
// titled and sized by field name (kept in the settings file, read tolerantly), a sort
// marker on the titles with title-click sort on the dataset's stored rows, rows marked
// by ID (Ctrl+click, Shift+click, Ctrl+A) painted as marked, and the whole text of a
// clipped cell in its tooltip.

#include "grid/GridLayout.h"

#include <QTableView>

#include <functional>
#include <memory>

namespace tessarel {

class Dataset;
class DatasetJob;
class DatasetModel;
class IniFile;

class DBGrid : public QTableView {
    Q_OBJECT
public:
    enum class SortMarker { None, Ascending, Descending };

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    // Shows the dataset through a model of the grid's own; nullptr detaches.
    void setDataset(Dataset* dataset);
    Dataset* dataset() const;
    DatasetModel* datasetModel() const { return model_.get(); }

    // --- columns by field name --------------------------------------------------------------
    // Columns in display order, with their titles, widths and visibility.
    GridColumns columns() const;
    // Shows exactly these columns; fields the dataset lacks are skipped.
    void setColumns(const GridColumns& columns);
    // The layout used when none is stored (or a stored one is ignored); empty means every
    // field of the dataset in its order. Their titles also stand for a stored title that is
    // still the bare field name (what older versions stored).
    void setDefaultColumns(const GridColumns& columns) { defaults_ = columns; }
    GridColumns defaultColumns() const;
    // Applies a stored layout; false when there is none or it does not fit the dataset,
    // and the defaults are shown instead. Call with the dataset open.
    bool restoreLayout(const IniFile& ini, const QString& section);
    void saveLayout(IniFile& ini, const QString& section) const;
    // Fits the shown columns that have no width of their own (neither stored nor given by
    // the defaults) to their title and the texts of the rows on screen, within 50..350
    // pixels; a width the user or the defaults gave is kept.
    void fitColumns();
    // The title a column has unless the user gave it one.
    QString defaultTitle(const QString& field) const { return shownTitle({field, field, 0, true}); }
    // Model column of a field (-1 when missing); field of a model column.
    int columnOfField(const QString& field) const;
    QString fieldOfColumn(int column) const;
    // Field of the grid's current column (empty when none).
    QString currentField() const;

    // --- sort ---------------------------------------------------------------------------------
    SortMarker sortMarker() const { return sortMarker_; }
    const QString& sortField() const { return sortField_; }
    // Sets the marker only (restoring a stored sort order).
    void setSortMarker(const QString& field, SortMarker marker);
    // The title click: the same field again turns the order round, another field sorts
    // ascending; clear (or the field "*") removes the sort. Sorts the stored rows and goes
    // to the first row.
    void sortBy(const QString& field, bool clear = false);
    // Applies a stored sort order (the dataset's index field names) and shows its first
    // field's marker; a stale or garbled order is ignored (false) and the rows keep the
    // query's order.
    bool restoreSortOrder(const QString& stored);
    // Title clicks sort by themselves unless switched off (the window then handles
    // titleClicked).
    void setSortOnTitleClick(bool on) { sortOnTitleClick_ = on; }
    // Sorts run on a worker thread and the window waits for them through this (showing
    // progress, offering to cancel: false); without one a sort runs here.
    void setJobWaiter(std::function<bool(DatasetJob&)> waiter) { jobWaiter_ = std::move(waiter); }

    // --- marks ------------------------------------------------------------------------------
    // With multi-selection Ctrl+click toggles a row's mark, Shift+click marks a range and
    // Ctrl+A marks every row; a plain click clears the marks.
    void setMultiSelect(bool on) { multiSelect_ = on; }
    bool multiSelect() const { return multiSelect_; }

    // --- position on screen -------------------------------------------------------------
    // The current row's place among the rows on screen (0 = top row); -1 without one.
    int currentScreenRow() const;
    // Scrolls so the current row sits at that place (as far as the rows allow).
    void setCurrentScreenRow(int screenRow);
    int rowHeight() const;

signals:
    void titleClicked(const QString& field, Qt::KeyboardModifiers modifiers);
    void sorted();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void onTitleClicked(int section);
    void followDataset(int row);
    void applyColumns();
    QString shownTitle(const GridColumn& column) const;
    void showSortMarker();
    // Orders the dataset by fields; false when the sort was cancelled (nothing changed).
    bool applySort(Dataset& ds, const QString& fields);

    std::unique_ptr<DatasetModel> model_;
    GridColumns columns_; // what setColumns asked for, re-applied after every model reset
    bool allFields_ = true;
    GridColumns defaults_;
    QStringList unsized_; // shown fields without a width of their own
    QString sortField_;
    SortMarker sortMarker_ = SortMarker::None;
    bool sortOnTitleClick_ = true;
    bool multiSelect_ = false;
    bool syncing_ = false;
    std::function<bool(DatasetJob&)> jobWaiter_;
};

} // namespace tessarel
