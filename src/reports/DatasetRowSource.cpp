/*
 * Serves report rows from a dataset, either every row by position or a list that maps each report
 * row to a dataset row. Field names are resolved to column indexes once and cached; an unknown
 * field or a row out of range gives an empty QVariant.
 */
#include "reports/DatasetRowSource.h"

#include "db/Dataset.h"

namespace tessarel::report {

DatasetRowSource::DatasetRowSource(const Dataset& dataset) : dataset_(dataset) {}

DatasetRowSource::DatasetRowSource(const Dataset& dataset, std::vector<int> rows)
    : dataset_(dataset), rows_(std::move(rows)), allRows_(false) {}

qsizetype DatasetRowSource::rowCount() const {
    return allRows_ ? dataset_.rowCount() : qsizetype(rows_.size());
}

int DatasetRowSource::column(const QString& field) const {
    auto it = columns_.constFind(field);
    if (it == columns_.constEnd())
        it = columns_.insert(field, dataset_.fieldIndex(field));
    return *it;
}

QVariant DatasetRowSource::value(qsizetype row, const QString& field) const {
    const int c = column(field);
    if (c < 0 || row < 0 || row >= rowCount())
        return {};
    const int datasetRow = allRows_ ? int(row) : rows_[size_t(row)];
    // A listed row is checked against the dataset's current row count, because the list may hold
    // rows that are gone.
    if (datasetRow < 0 || datasetRow >= dataset_.rowCount())
        return {};
    return dataset_.value(datasetRow, c);
}

} // namespace tessarel::report
