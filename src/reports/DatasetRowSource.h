#pragma once
// The rows of an open dataset as a report's rows: all visible rows in the dataset's order,
// or the given rows (the marked ones) in the order given.

#include "reports/ReportPages.h"

#include <QHash>

#include <vector>

namespace tessarel {
class Dataset;
}

namespace tessarel::report {

class DatasetRowSource final : public RowSource {
public:
    explicit DatasetRowSource(const Dataset& dataset);
    DatasetRowSource(const Dataset& dataset, std::vector<int> rows);

    qsizetype rowCount() const override;
    // NULL for a field the dataset does not have.
    QVariant value(qsizetype row, const QString& field) const override;

private:
    int column(const QString& field) const;

    const Dataset& dataset_;
    std::vector<int> rows_;
    bool allRows_ = true;
    mutable QHash<QString, int> columns_;
};

} // namespace tessarel::report
