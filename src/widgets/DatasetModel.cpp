/*
 * Adapts a Dataset to Qt's table model without copying rows: cells, alignment and titles are read
 * from the dataset and DisplayTexts only when a view asks. Row and column counts are cached in
 * rows_ and columns_ and change only between the begin/end calls made from the dataset's observer
 * notifications. Marks are key IDs in marks_, read through allMarked_ as either the marked or the
 * unmarked set.
 */
#include "widgets/DatasetModel.h"

#include "base/ProgramSettings.h"

namespace tessarel {

DatasetModel::DatasetModel(Dataset& dataset, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset),
      decimalsMenge_(CurrentSettings().decimalsMenge), decimalsNem_(CurrentSettings().decimalsNem) {
    // Columns and rows are read before registering as observer; from then on every change of them
    // goes through the notification handlers below.
    readColumns();
    rows_ = dataset_.rowCount();
    dataset_.addObserver(this);
}

DatasetModel::~DatasetModel() {
    dataset_.removeObserver(this);
}

qint64 DatasetModel::idOf(int row) const {
    // -1 when the dataset has no key column or the row's key is null; such rows can never be
    // marked.
    if (keyColumn_ < 0 || dataset_.isNull(row, keyColumn_))
        return -1;
    return dataset_.integerValue(row, keyColumn_);
}

void DatasetModel::readColumns() {
    columns_ = dataset_.fieldCount();
    keyColumn_ = dataset_.fieldIndex(dataset_.keyField());
    texts_.build(dataset_, decimalsMenge_, decimalsNem_);
    titles_.clear();
    fields_ = dataset_.fieldNames();
    for (int c = 0; c < columns_; ++c)
        titles_ << titleByField_.value(dataset_.fieldName(c).toUpper(), dataset_.fieldName(c));
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QString DatasetModel::displayText(int row, int column) const {
    return texts_.text(dataset_, row, column);
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    // While the dataset's controls are off, rows may already differ from what the view
    // knows; such cells read as empty until the reset arrives.
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_ ||
        index.row() >= dataset_.rowCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        // Numbers stand right, also counts and keys that come without a rule of their own.
        const CellType cell = dataset_.cellType(index.row(), index.column());
        const bool number = texts_.rightAligned(index.column()) ||
                            (texts_.rule(index.column()) == DisplayRule::Plain &&
                             (cell == CellType::Integer || cell == CellType::Real));
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case MarkedRole:
        return isMarked(index.row());
    case FieldNameRole:
        return fields_.value(index.column());
    default:
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columns_)
            return QVariant();
        if (role == Qt::DisplayRole)
            return titles_.value(section);
        if (role == FieldNameRole)
            return fields_.value(section);
        return QVariant();
    }
    if (role == Qt::DisplayRole)
        return section + 1;
    return QVariant();
}

void DatasetModel::setTitle(const QString& field, const QString& title) {
    // Stored even when no column has the field yet, so it takes effect at the next readColumns; an
    // empty title stands for the field name.
    titleByField_.insert(field.toUpper(), title.isEmpty() ? field : title);
    const int c = columnOfField(field);
    if (c >= 0 && c < columns_) {
        titles_[c] = title.isEmpty() ? fields_[c] : title;
        emit headerDataChanged(Qt::Horizontal, c, c);
    }
}

int DatasetModel::columnOfField(const QString& field) const {
    for (int c = 0; c < fields_.size(); ++c)
        if (fields_[c].compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString DatasetModel::title(int column) const {
    return titles_.value(column);
}

void DatasetModel::setDecimals(int menge, int nem) {
    decimalsMenge_ = menge;
    decimalsNem_ = nem;
    texts_.build(dataset_, decimalsMenge_, decimalsNem_);
    // Only display texts depend on the decimals, so the whole table is reported for DisplayRole
    // alone; an empty table emits nothing.
    if (rows_ > 0 && columns_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
}

// --- marks ---------------------------------------------------------------------------------

bool DatasetModel::isMarked(int row) const {
    const qint64 id = idOf(row);
    if (id < 0)
        return false;
    // allMarked_ flips the meaning of marks_. Example: allMarked_ true and marks_ {7} leaves ID 7
    // unmarked and every other keyed row marked.
    return allMarked_ != (marks_.count(id) > 0);
}

void DatasetModel::rowsMarkChanged(int first, int last) {
    if (first <= last && columns_ > 0)
        emit dataChanged(index(first, 0), index(last, columns_ - 1), {MarkedRole});
    emit marksChanged();
}

void DatasetModel::setMarked(int row, bool marked) {
    if (row < 0 || row >= rows_ || isMarked(row) == marked)
        return;
    const qint64 id = idOf(row);
    if (id < 0)
        return;
    // The ID goes into the set exactly when the wanted state differs from allMarked_: marking with
    // allMarked_ false adds it, unmarking with allMarked_ true adds it as an exception.
    if (marked != allMarked_)
        marks_.insert(id);
    else
        marks_.erase(id);
    rowsMarkChanged(row, row);
}

void DatasetModel::toggleMarked(int row) {
    setMarked(row, !isMarked(row));
}

bool DatasetModel::markId(qint64 id, bool marked) {
    const int row = dataset_.rowOfKey(id);
    if (row < 0 || row >= rows_)
        return false;
    setMarked(row, marked);
    return true;
}

void DatasetModel::markAll() {
    marks_.clear();
    allMarked_ = true;
    rowsMarkChanged(0, rows_ - 1);
}

void DatasetModel::clearMarks() {
    // hasMarks counts only present rows, so when none of them is marked the call returns without
    // touching the set or emitting.
    if (!hasMarks())
        return;
    marks_.clear();
    allMarked_ = false;
    rowsMarkChanged(0, rows_ - 1);
}

bool DatasetModel::hasMarks() const {
    return markedCount() > 0;
}

int DatasetModel::markedCount() const {
    // IDs of rows that have gone since they were marked do not count.
    int present = 0;
    for (const qint64 id : marks_)
        present += dataset_.rowOfKey(id) >= 0 ? 1 : 0;
    // Example: allMarked_ with 100 rows and marks_ {7, 9}, where ID 9 has no row any more, gives
    // present 1 and 99 marked.
    return allMarked_ ? dataset_.rowCount() - present : present;
}

std::vector<qint64> DatasetModel::markedIds() const {
    std::vector<qint64> ids;
    if (!allMarked_ && marks_.empty())
        return ids;
    // Walks the dataset's rows in order, so the IDs come in row order; rows without a key are
    // never marked and add no -1.
    for (int row = 0; row < dataset_.rowCount(); ++row)
        if (isMarked(row))
            ids.push_back(idOf(row));
    return ids;
}

std::size_t DatasetModel::memoryUsage() const {
    std::size_t bytes = sizeof(*this) + marks_.bucket_count() * sizeof(void*) +
                        marks_.size() * (sizeof(qint64) + 2 * sizeof(void*));
    for (const QString& t : titles_ + fields_)
        bytes += sizeof(QString) + std::size_t(t.capacity()) * sizeof(QChar);
    return bytes + std::size_t(columns_) * sizeof(DisplayRule);
}

// --- dataset notifications -----------------------------------------------------------------

void DatasetModel::datasetReset(Dataset&) {
    beginResetModel();
    readColumns();
    rows_ = dataset_.rowCount();
    endResetModel();
}

void DatasetModel::rowChanged(Dataset&, int row) {
    if (row >= 0 && row < rows_ && columns_ > 0)
        emit dataChanged(index(row, 0), index(row, columns_ - 1));
}

void DatasetModel::rowInserted(Dataset&, int row) {
    // A position outside 0..rows_ cannot be described as one insert, so the whole model resets
    // instead.
    if (row < 0 || row > rows_)
        return datasetReset(dataset_);
    beginInsertRows(QModelIndex(), row, row);
    rows_ = dataset_.rowCount();
    endInsertRows();
}

void DatasetModel::rowAboutToBeRemoved(Dataset&, int row) {
    if (row < 0 || row >= rows_)
        return;
    // The row is still readable: forget its mark, so a new row never inherits it.
    const qint64 id = idOf(row);
    // With allMarked_ set an erased ID was an unmarked exception, so removing it emits nothing.
    if (id >= 0 && marks_.erase(id) && !allMarked_)
        emit marksChanged();
    beginRemoveRows(QModelIndex(), row, row);
    // removing_ pairs this call with rowRemoved; a removal announced out of range leaves it false,
    // and the following rowRemoved then resets the model.
    removing_ = true;
}

void DatasetModel::rowRemoved(Dataset&, int) {
    if (!removing_)
        return datasetReset(dataset_);
    removing_ = false;
    rows_ = dataset_.rowCount();
    endRemoveRows();
}

void DatasetModel::currentChanged(Dataset&) {
    emit currentRowChanged(dataset_.currentRow());
}

void DatasetModel::stateChanged(Dataset&) {
    emit stateChanged();
}

} // namespace tessarel
