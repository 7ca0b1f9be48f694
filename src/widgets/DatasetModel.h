#pragma once
// The one Qt table model over a Dataset, shared by every grid. It is lazy: it keeps no
// copy of the rows and makes a cell's text only when a view asks for it, so a listing of
// a million rows costs the model nothing per row. It follows the dataset's notifications
// with proper begin/end calls and keeps the user's marked rows as a set of IDs, which
// survives sorting, filtering and refreshing. Marking every row is one flag, not a set.

#include "db/Dataset.h"
#include "grid/DisplayTexts.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <unordered_set>
#include <vector>

namespace tessarel {

class DatasetModel : public QAbstractTableModel, private DatasetObserver {
    Q_OBJECT
public:
    // Roles beyond Qt's own.
    enum Role { MarkedRole = Qt::UserRole + 1, FieldNameRole };

    explicit DatasetModel(Dataset& dataset, QObject* parent = nullptr);
    ~DatasetModel() override;

    Dataset& dataset() const { return dataset_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Column titles by field name (the field name when none is set).
    void setTitle(const QString& field, const QString& title);
    QString title(int column) const;
    // Field of a column as the model last read it (still known while a reset is announced).
    QString fieldName(int column) const { return fields_.value(column); }
    int columnOfField(const QString& field) const;
    // Decimals of quantities and masses; the program's settings by default.
    void setDecimals(int menge, int nem);
    const DisplayTexts& displayTexts() const { return texts_; }
    // The display text of a cell, as painted.
    QString displayText(int row, int column) const;

    // --- marks by ID ----------------------------------------------------------------------
    bool isMarked(int row) const;
    void setMarked(int row, bool marked);
    void toggleMarked(int row);
    bool markId(qint64 id, bool marked = true);
    void markAll();
    void clearMarks();
    bool hasMarks() const;
    int markedCount() const;
    // IDs of the marked visible rows in their row order.
    std::vector<qint64> markedIds() const;

    // Bytes the model holds beyond the dataset (for benchmarks).
    std::size_t memoryUsage() const;

signals:
    void currentRowChanged(int row);
    void stateChanged();
    void marksChanged();

private:
    void datasetReset(Dataset&) override;
    void rowChanged(Dataset&, int row) override;
    void rowInserted(Dataset&, int row) override;
    void rowAboutToBeRemoved(Dataset&, int row) override;
    void rowRemoved(Dataset&, int row) override;
    void currentChanged(Dataset&) override;
    void stateChanged(Dataset&) override;

    void readColumns();
    qint64 idOf(int row) const;
    void rowsMarkChanged(int first, int last);

    Dataset& dataset_;
    int rows_ = 0;
    int columns_ = 0;
    int keyColumn_ = -1;
    bool removing_ = false;
    DisplayTexts texts_;
    QStringList titles_;
    QStringList fields_;
    QHash<QString, QString> titleByField_;
    int decimalsMenge_;
    int decimalsNem_;
    // Marked IDs, or with allMarked_ the IDs left unmarked.
    std::unordered_set<qint64> marks_;
    bool allMarked_ = false;
};

} // namespace tessarel
