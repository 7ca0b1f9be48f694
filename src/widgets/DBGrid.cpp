/*
 * Shows a Dataset in a read-only table through a DatasetModel and keeps the two in step. The
 * dataset's current row becomes the selected row, a row picked in the view becomes the dataset's
 * current row, and syncing_ stops each side echoing the other. The layout is a list of GridColumn
 * entries (columns_, or the defaults while allFields_ is set). applyColumns writes that list onto
 * the header after every model reset, and columns() reads it back. Header clicks sort the dataset
 * and set the marker, while ctrl- and shift-clicks set row marks that MarkDelegate paints.
 */
#include "widgets/DBGrid.h"

#include "base/IniFile.h"
#include "base/MessageDialog.h"
#include "db/Dataset.h"
#include "widgets/DatasetModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace tessarel {

namespace {

// These limits apply only to widths measured by fitColumns.
constexpr int kMinWidth = 50;
constexpr int kMaxWidth = 350;
constexpr int kDefaultWidth = 100;
constexpr int kCellPadding = 12;

// Paints marked rows in a lighter shade of the selection colour, so the current row and
// the marks stay apart.
class MarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only rows that are not selected get the tint. An alpha of 90 out of 255 lets the base
        // colour show through the highlight.
        if (!(option->state & QStyle::State_Selected) &&
            index.data(DatasetModel::MarkedRole).toBool()) {
            QColor c = option->palette.color(QPalette::Highlight);
            c.setAlpha(90);
            option->backgroundBrush = c;
        }
    }
};

} // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
    setObjectName("DBGrid");
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new MarkDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The rows have a fixed height of the font height plus 6 pixels, which rowHeight() returns.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DBGrid::onTitleClicked);
}

DBGrid::~DBGrid() {
    // model_ is destroyed before the QTableView base, so the view lets go of the model first.
    setModel(nullptr);
}

void DBGrid::setDataset(Dataset* dataset) {
    // The old model lives in old until the method returns, after setModel has moved the view to
    // the new model or to none.
    std::unique_ptr<DatasetModel> old = std::move(model_);
    if (dataset) {
        model_ = std::make_unique<DatasetModel>(*dataset);
        setModel(model_.get());
        // A model with no columns has no layout to keep, so columns_ stays as it was.
        connect(model_.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            // Remember what the user made of the columns; the reset forgets it.
            if (model_->columnCount() > 0) {
                columns_ = columns();
                allFields_ = false;
            }
        });
        // The layout is restored before the current row, because followDataset picks a column that
        // is not hidden.
        connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] {
            applyColumns();
            showSortMarker();
            followDataset(model_->dataset().currentRow());
        });
        connect(model_.get(), &DatasetModel::currentRowChanged, this, &DBGrid::followDataset);
        applyColumns();
        followDataset(dataset->currentRow());
    } else {
        setModel(nullptr);
    }
}

Dataset* DBGrid::dataset() const {
    return model_ ? &model_->dataset() : nullptr;
}

int DBGrid::columnOfField(const QString& field) const {
    return model_ ? model_->columnOfField(field) : -1;
}

QString DBGrid::fieldOfColumn(int column) const {
    return model_ ? model_->fieldName(column) : QString();
}

QString DBGrid::currentField() const {
    return fieldOfColumn(currentIndex().column());
}

// Explicit defaults_ take precedence. Without them every model field is listed under its own name,
// visible and with width 0, so fitColumns sizes it.
GridColumns DBGrid::defaultColumns() const {
    if (!defaults_.empty() || !model_)
        return defaults_;
    GridColumns all;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString f = model_->fieldName(c);
        all.push_back({f, f, 0, true}); // no width: fitted to the rows
    }
    return all;
}

GridColumns DBGrid::columns() const {
    GridColumns out;
    if (!model_)
        return out;
    // The header is walked in visual order, so the list follows the user's arrangement, with
    // fields matched without regard to case. Fields missing from the active list are left out. A
    // hidden column reports its listed width, at least 1, and a shown column reports its current
    // section size.
    const GridColumns active = allFields_ ? defaultColumns() : columns_;
    const QHeaderView* h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        const QString field = fieldOfColumn(logical);
        auto it = std::find_if(active.begin(), active.end(), [&](const GridColumn& c) {
            return c.field.compare(field, Qt::CaseInsensitive) == 0;
        });
        if (it == active.end())
            continue;
        const bool hidden = h->isSectionHidden(logical);
        out.push_back({field, model_->title(logical),
                       hidden ? std::max(it->width, 1) : h->sectionSize(logical), !hidden});
    }
    return out;
}

void DBGrid::setColumns(const GridColumns& columns) {
    columns_ = columns;
    allFields_ = false;
    applyColumns();
}

void DBGrid::applyColumns() {
    if (!model_)
        return;
    // Each wanted field is moved to the next visual position, then titled, sized and shown or
    // hidden. Fields that are unknown or listed twice are skipped, and every model column left
    // over is hidden. Example: wanted B, A with model fields A, B, C gives B, A, C, with C hidden.
    const GridColumns wanted = allFields_ ? defaultColumns() : columns_;
    QHeaderView* h = horizontalHeader();
    const int count = model_->columnCount();
    std::vector<bool> placed(std::size_t(count), false);
    int visual = 0;
    unsized_.clear();
    for (const GridColumn& c : wanted) {
        const int logical = columnOfField(c.field);
        if (logical < 0 || placed[std::size_t(logical)])
            continue;
        placed[std::size_t(logical)] = true;
        model_->setTitle(c.field, shownTitle(c));
        h->moveSection(h->visualIndex(logical), visual++);
        // The section is shown for the resize and hidden again when the entry is not visible.
        h->setSectionHidden(logical, false);
        h->resizeSection(logical, c.width > 0 ? c.width : kDefaultWidth);
        h->setSectionHidden(logical, !c.visible);
        // Columns without a width are remembered by field, so fitColumns sizes only those.
        if (c.width <= 0)
            unsized_ << c.field;
    }
    for (int logical = 0; logical < count; ++logical)
        if (!placed[std::size_t(logical)])
            h->setSectionHidden(logical, true);
}

// Example: {NAME, NAME} with a default title "Name" shows "Name", while {NAME, Kunde} keeps
// "Kunde".
QString DBGrid::shownTitle(const GridColumn& column) const {
    // A title that is still the bare field name was never given: the default title stands.
    if (column.title.isEmpty() || column.title == column.field)
        for (const GridColumn& d : defaults_)
            if (d.field.compare(column.field, Qt::CaseInsensitive) == 0 && !d.title.isEmpty())
                return d.title;
    return column.title;
}

bool DBGrid::restoreLayout(const IniFile& ini, const QString& section) {
    if (!model_)
        return false;
    // If no stored layout is read, the grid falls back to all fields and returns false.
    if (auto stored = ReadGridLayout(ini, section, model_->dataset().fieldNames())) {
        setColumns(*stored);
        return true;
    }
    columns_.clear();
    allFields_ = true;
    applyColumns();
    return false;
}

void DBGrid::saveLayout(IniFile& ini, const QString& section) const {
    // An empty layout is not written.
    const GridColumns cols = columns();
    if (!cols.empty())
        WriteGridLayout(ini, section, cols);
}

void DBGrid::fitColumns() {
    if (!model_)
        return;
    QHeaderView* h = horizontalHeader();
    const QFontMetrics titleMetrics(h->font());
    const QFontMetrics cellMetrics(font());
    // At most 50 rows are sampled, starting at the top visible one. rowAt gives -1 when no row is
    // laid out yet, and then the sample starts at 0.
    const int first = std::max(rowAt(0), 0);
    const int last = std::min(model_->rowCount(), first + 50);
    for (int logical = 0; logical < model_->columnCount(); ++logical) {
        if (h->isSectionHidden(logical) ||
            !unsized_.contains(model_->fieldName(logical), Qt::CaseInsensitive))
            continue;
        // The width is the larger of the title plus two paddings and the widest sampled cell plus
        // one padding, clamped to 50..350. Example: a 40 px title and a 380 px cell give 392,
        // which is cut to 350.
        int w = titleMetrics.horizontalAdvance(model_->title(logical)) + 2 * kCellPadding;
        for (int row = first; row < last; ++row)
            w = std::max(w, cellMetrics.horizontalAdvance(model_->displayText(row, logical)) +
                                kCellPadding);
        h->resizeSection(logical, std::clamp(w, kMinWidth, kMaxWidth));
    }
}

// --- sort ------------------------------------------------------------------------------------

void DBGrid::setSortMarker(const QString& field, SortMarker marker) {
    // sortField_ and sortMarker_ are set together or cleared together.
    sortField_ = marker == SortMarker::None ? QString() : field;
    sortMarker_ = sortField_.isEmpty() ? SortMarker::None : marker;
    showSortMarker();
}

void DBGrid::showSortMarker() {
    QHeaderView* h = horizontalHeader();
    const int column = columnOfField(sortField_);
    if (sortMarker_ == SortMarker::None || column < 0)
        h->setSortIndicator(-1, Qt::AscendingOrder);
    else
        h->setSortIndicator(column, sortMarker_ == SortMarker::Descending ? Qt::DescendingOrder
                                                                          : Qt::AscendingOrder);
}

void DBGrid::sortBy(const QString& field, bool clear) {
    Dataset* ds = dataset();
    if (!ds || !ds->isOpen())
        return;
    QString markField;
    SortMarker marker = SortMarker::None;
    // Clear, "*" or an unknown field removes the sort. Clicking the field that is sorted ascending
    // turns it descending, and any other click sorts ascending. Example: three clicks on NAME give
    // ascending, descending, ascending.
    if (!(clear || field == "*" || columnOfField(field) < 0)) {
        const bool same = sortField_.compare(field, Qt::CaseInsensitive) == 0;
        marker = same && sortMarker_ == SortMarker::Ascending ? SortMarker::Descending
                                                              : SortMarker::Ascending;
        markField = fieldOfColumn(columnOfField(field));
    }
    const QString fields = markField.isEmpty()
                               ? QString()
                               : SortOrderText({{markField, marker == SortMarker::Descending}});
    // On failure sortField_ and sortMarker_ keep their values, and showSortMarker undoes the
    // marker the header changed on the click.
    if (!applySort(*ds, fields)) {
        showSortMarker(); // a cancelled sort leaves order and marker as they were
        return;
    }
    setSortMarker(markField, marker);
    showSortMarker();
    ds->first();
    emit sorted();
}

bool DBGrid::applySort(Dataset& ds, const QString& fields) {
    // Without a job waiter the index fields are set directly. With one, the sort runs as a job and
    // succeeds only when the waiter returns true and finishJob succeeds.
    if (!jobWaiter_) {
        ds.setIndexFieldNames(fields);
        return true;
    }
    const std::unique_ptr<DatasetJob> job = ds.startSort(fields);
    return jobWaiter_(*job) && ds.finishJob(*job);
}

bool DBGrid::restoreSortOrder(const QString& stored) {
    Dataset* ds = dataset();
    if (!ds)
        return false;
    // Only keys naming fields of the dataset are set on it, and only the first key gets the header
    // marker.
    const std::vector<SortField> keys = ParseSortOrder(stored, ds->fieldNames());
    ds->setIndexFieldNames(SortOrderText(keys));
    if (keys.empty()) {
        setSortMarker(QString(), SortMarker::None);
        // An empty stored order counts as success. A non-empty one with no usable field returns
        // false.
        return stored.trimmed().isEmpty();
    }
    setSortMarker(keys.front().field,
                  keys.front().descending ? SortMarker::Descending : SortMarker::Ascending);
    return true;
}

void DBGrid::onTitleClicked(int section) {
    const QString field = fieldOfColumn(section);
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    emit titleClicked(field, mods);
    // Ctrl-click removes the sort, but only while the grid's window is active.
    if (sortOnTitleClick_)
        sortBy(field, (mods & Qt::ControlModifier) && isActiveWindow());
    else
        showSortMarker(); // the header flips its marker by itself; ours holds
}

// --- current row -----------------------------------------------------------------------------

void DBGrid::followDataset(int row) {
    // syncing_ blocks the echo from currentChanged, and rows outside the model are ignored.
    if (syncing_ || !model_ || row < 0 || row >= model_->rowCount())
        return;
    // The current column is kept while it is shown. Otherwise the first visual column is taken,
    // and the visual order is walked until a shown column turns up.
    int column = currentIndex().column();
    if (column < 0 || isColumnHidden(column))
        column = horizontalHeader()->logicalIndex(0);
    for (int v = 0; column >= 0 && isColumnHidden(column) && v < horizontalHeader()->count(); ++v)
        column = horizontalHeader()->logicalIndex(v);
    const QModelIndex idx = model_->index(row, std::max(column, 0));
    syncing_ = true;
    // Moving the current index fires currentChanged, which returns at once because syncing_ is
    // set.
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
    scrollTo(idx);
    syncing_ = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    Dataset* ds = dataset();
    // Only a move of the view to a different row is passed on to the dataset.
    if (syncing_ || !ds || !current.isValid() || current.row() == ds->currentRow())
        return;
    syncing_ = true;
    // If the dataset throws, syncing_ is reset and the error is shown. The view stays on the row
    // it moved to.
    try {
        ds->setCurrentRow(current.row());
    } catch (const std::exception& e) {
        syncing_ = false;
        ShowErrorMessage(e);
        return;
    }
    syncing_ = false;
}

int DBGrid::currentScreenRow() const {
    const Dataset* ds = dataset();
    if (!ds || ds->currentRow() < 0)
        return -1;
    // This is the current row's offset from the top visible row, never negative. Example: current
    // row 25 with row 20 at the top gives 5.
    return std::max(ds->currentRow() - std::max(rowAt(0), 0), 0);
}

void DBGrid::setCurrentScreenRow(int screenRow) {
    const Dataset* ds = dataset();
    if (!ds || ds->currentRow() < 0 || screenRow < 0)
        return;
    // This reverses currentScreenRow: current row 25 with screenRow 5 puts row 20 at the top.
    followDataset(ds->currentRow());
    // Per-item scrolling: the scroll bar's value is the top row.
    verticalScrollBar()->setValue(std::max(ds->currentRow() - screenRow, 0));
}

int DBGrid::rowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

// --- marks -----------------------------------------------------------------------------------

void DBGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (multiSelect_ && model_ && idx.isValid() && event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (mods & (Qt::ControlModifier | Qt::ShiftModifier)) {
            // Shift-click marks every row from the dataset's current row (0 if none) to the
            // clicked row, both included. Ctrl-click toggles one row. In both cases the clicked
            // row becomes current and the press is not passed on to the view, while a plain left
            // click first clears all marks.
            if (mods & Qt::ShiftModifier) {
                const int from = std::max(dataset()->currentRow(), 0);
                for (int row = std::min(from, idx.row()); row <= std::max(from, idx.row()); ++row)
                    model_->setMarked(row, true);
            } else {
                model_->toggleMarked(idx.row());
            }
            selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
            return;
        }
        model_->clearMarks();
    }
    QTableView::mousePressEvent(event);
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    // With multi-select on, the select-all key marks every row instead of selecting.
    if (multiSelect_ && model_ && event->matches(QKeySequence::SelectAll)) {
        model_->markAll();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DBGrid::viewportEvent(QEvent* event) {
    // Tooltips are handled completely here, and returning true keeps the view's own tooltip from
    // showing.
    if (event->type() == QEvent::ToolTip && model_) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex idx = indexAt(help->pos());
        const QString text =
            idx.isValid() ? model_->displayText(idx.row(), idx.column()) : QString();
        // Only a cell whose text does not fit shows it whole.
        if (!text.isEmpty() &&
            fontMetrics().horizontalAdvance(text) + kCellPadding > columnWidth(idx.column()))
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(idx));
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

} // namespace tessarel
