#pragma once
// A query dataset: a select text with macros, fetched whole into compact row storage,
// with a current row, browse/edit/insert state, post to one updating table, client-side
// sort order and row filter, and change notifications that windows' models listen to.

#include "db/RowOrder.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace tessarel {

class Connection;
class Dataset;

enum class DatasetState { Inactive, Browse, Edit, Insert };

// Result column types that a dataset forces on what SQLite returns.
enum class FieldType { Auto, Integer, Decimal4, Text };

// Notifications of a dataset; a Qt model implements this to follow it.
class DatasetObserver {
public:
    virtual ~DatasetObserver() = default;
    // Rows, order or columns changed wholesale (open, close, refresh, sort, filter).
    virtual void datasetReset(Dataset&) {}
    // Visible row `row` was changed by a post.
    virtual void rowChanged(Dataset&, int /*row*/) {}
    // A posted insert appears as visible row `row`; a deleted row disappears.
    virtual void rowInserted(Dataset&, int /*row*/) {}
    virtual void rowRemoved(Dataset&, int /*row*/) {}
    // The current row moved (or its edit buffer changed while editing).
    virtual void currentChanged(Dataset&) {}
    // Browse/edit/insert state changed.
    virtual void stateChanged(Dataset&) {}
    // Visible row `row` is about to disappear (before rowRemoved; lets a model announce it
    // while the row can still be read).
    virtual void rowAboutToBeRemoved(Dataset&, int /*row*/) {}
};

// A read or sort of a dataset that runs on a worker thread (Dataset::startLoad and
// startSort) while the window that asked for it stays responsive and may cancel it.
class DatasetJob {
public:
    virtual ~DatasetJob() = default;
    // True once the job has ended (done, failed or cancelled); waits at most ms for it.
    virtual bool waitFor(int ms) = 0;
    // Asks the job to stop; it ends soon after and changes nothing.
    virtual void cancel() = 0;
    // Rows read so far (a load) or the rows being ordered (a sort).
    virtual qint64 rows() const = 0;
    virtual bool isSort() const = 0;
};

// What a stored cell holds, read without building a QVariant.
enum class CellType { Null, Integer, Real, Text, Blob };

class Dataset {
public:
    Dataset(QString name, int tag, Connection* connection = nullptr);
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const QString& name() const { return name_; }
    int tag() const { return tag_; }
    Connection* connection() const { return connection_; }
    void setConnection(Connection* connection) { connection_ = connection; }

    // --- select text and macros -----------------------------------------------------
    // Setting the text of an open dataset closes it first.
    void setSQL(const QString& text);
    const QString& sql() const { return sql_; }
    // Assigns a whole clause with its keyword ("WHERE GEBUCHT=0"). Macro texts must be
    // built from the program's own constants and integers, never from user input.
    void setMacro(const QString& macro, const QString& value);
    QString macro(const QString& macro) const { return macros_.value(macro.toUpper()); }
    void clearMacro(const QString& macro) { macros_.remove(macro.toUpper()); }
    // The select text with every "&NAME" replaced by its value (or nothing).
    QString expandedSQL() const;
    // Values for named parameters of the select text (":ID").
    void setParam(const QString& name, const QVariant& value) { params_[name] = value; }
    void clearParams() { params_.clear(); }

    // Table that post/delete write to (columns originating elsewhere are never written)
    // and its key column ("ID"; without one, rows are found by all their old values).
    void setUpdatingTable(const QString& table) { updatingTable_ = table; }
    const QString& updatingTable() const { return updatingTable_; }
    void setKeyField(const QString& field) { keyField_ = field; }
    void setFieldType(const QString& field, FieldType type) { fieldTypes_[field.toUpper()] = type; }

    // The macros and parameters the select runs with.
    struct Query {
        QHash<QString, QString> macros;
        QHash<QString, QVariant> params;
    };
    Query query() const { return {macros_, params_}; }

    // --- open / close ----------------------------------------------------------------
    void open();
    void close();
    bool isOpen() const { return state_ != DatasetState::Inactive; }
    // Runs the select again and returns to the row with the same key (or the same index).
    void refresh();
    // Runs the select again (macros and parameters kept) for the rows whose key is in ids
    // only: a row found replaces the stored row with its key or is added at its place in
    // the order; a stored row no longer found disappears. Each change is announced row by
    // row, so a listing of a million rows shows a stored scan without being read again.
    void refreshRows(const std::vector<qint64>& ids);

    // --- reading and ordering on a worker thread ------------------------------------------
    // Starts reading the select under `query`, ordered by the index fields, on a worker
    // thread with a read-only connection of its own. Where that connection could not see
    // what this one sees (a transaction open, no file) the rows are read here, before the
    // call returns. The dataset goes on showing what it showed until finishJob.
    std::unique_ptr<DatasetJob> startLoad(const Query& query);
    // Starts ordering the shown rows by `fields` (as setIndexFieldNames) on a worker thread.
    // Until the job has ended or finishJob has taken it over, changing the dataset's rows
    // first stops it.
    std::unique_ptr<DatasetJob> startSort(const QString& fields);
    // Takes over what an ended job made: the query and rows of a load (as open, or as
    // refresh with keepRow), the order of a sort. False, with nothing changed, when the job
    // was cancelled; a load's database error is thrown.
    bool finishJob(DatasetJob& job, bool keepRow = false);

    // --- columns ---------------------------------------------------------------------
    int fieldCount() const { return int(columns_.size()); }
    QString fieldName(int column) const { return columns_.at(column).name; }
    QStringList fieldNames() const;
    int fieldIndex(const QString& name) const; // -1 when missing; ignores case
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // Declared type of the column ("int(11)", "decimal(21, 4)", "datetime", ...), empty for
    // expressions.
    QString fieldDeclType(int column) const { return columns_.at(column).declType; }
    // Type forced on the column by setFieldType (Auto when none).
    FieldType fieldType(int column) const { return columns_.at(column).type; }
    // True when the column is written by post (originates from the updating table).
    bool fieldWritable(int column) const { return !columns_.at(column).origin.isEmpty(); }

    // --- rows ------------------------------------------------------------------------
    int rowCount() const { return int(order_.size()); }
    int currentRow() const { return current_; } // -1 when empty
    bool setCurrentRow(int row);
    bool isEmpty() const { return order_.empty(); }
    void first() { setCurrentRow(0); }
    void last() { setCurrentRow(rowCount() - 1); }
    bool next();
    bool prior();
    bool eof() const { return current_ < 0 || eof_; }

    // Value of a visible row.
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& field) const;
    // Value of the current row (the edit buffer while editing/inserting).
    QVariant field(const QString& name) const;
    QVariant field(int column) const;
    // Stable identity of a visible row (survives sort and filter, not refresh).
    int storeRow(int row) const;
    int rowOfStoreRow(int storeRow) const;
    QVariant storeValue(int storeRow, int column) const;

    // --- typed reads of visible rows (no QVariant; for grids, sort and search) -----------
    CellType cellType(int row, int column) const;
    bool isNull(int row, int column) const { return cellType(row, column) == CellType::Null; }
    // Integers as stored, reals rounded; 0 for anything else.
    qint64 integerValue(int row, int column) const;
    // Numbers as double; 0 for anything else.
    double realValue(int row, int column) const;
    // A number in whole 1/10000 units, the exact form of the stored 4-decimal amounts.
    qint64 amountValue(int row, int column) const;
    // UTF-8 bytes of a text cell (empty for any other cell); valid until rows change.
    std::string_view textBytes(int row, int column) const;
    // The cell as plain text: numbers with a decimal comma and no more than 4 decimals
    // (trailing zeros dropped), texts as stored, NULL empty.
    QString valueText(int row, int column) const;

    // --- finding rows by key and by text ---------------------------------------------------
    const QString& keyField() const { return keyField_; }
    // Key of a visible row (integer of the key field); -1 without a key field.
    qint64 keyOfRow(int row) const;
    // Visible row whose key field holds id; -1 when no visible row has it.
    int rowOfKey(qint64 id) const;
    // First visible row from `from` on whose cell in `column` holds the text: with
    // `contains` the upper-cased value contains the upper-cased text, otherwise both are
    // equal ignoring case. The text is plain text, never a pattern. -1 when none.
    int findRow(int column, const QString& text, bool contains, int from = 0) const;

    // --- editing ---------------------------------------------------------------------
    DatasetState state() const { return state_; }
    void append();
    void edit();
    void setField(const QString& name, const QVariant& value);
    void setField(int column, const QVariant& value);
    bool fieldModified(const QString& name) const;
    void post();
    void cancel();
    void deleteRow();

    std::function<void(Dataset&)> beforePost;
    std::function<void(Dataset&)> afterClose;

    // --- navigation helpers -------------------------------------------------------------
    // Moves to the first visible row whose field equals value; false leaves the row.
    bool locate(const QString& field, const QVariant& value, bool caseInsensitive = false);

    // --- client-side order and filter ---------------------------------------------------
    // "FIELD[ DESC][ CIS];FIELD2..."; empty restores the order of the select.
    void setIndexFieldNames(const QString& fields);
    const QString& indexFieldNames() const { return indexFieldNames_; }
    // Keeps only rows for which the predicate (dataset, store row) is true; empty = all.
    void setRowFilter(std::function<bool(const Dataset&, int)> filter);

    // --- notifications ------------------------------------------------------------------
    void addObserver(DatasetObserver* observer);
    void removeObserver(DatasetObserver* observer);
    // Suspends notifications (nestable); the last enable sends one reset.
    void disableControls() { ++disabled_; }
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }

    // Bytes held for rows (for benchmarks).
    std::size_t memoryUsage() const;

private:
    struct Column {
        QString name;
        QString declType;
        QString origin; // column name in the updating table, empty when not written
        FieldType type = FieldType::Auto;
    };
    class Store;
    class Job;
    struct Fetched;
    struct SortKey {
        int column;
        bool desc;
        bool caseInsensitive;
        bool operator==(const SortKey&) const = default;
    };

    void checkOpen() const;
    void checkEditing() const;
    void rebuildOrder();
    std::vector<SortKey> sortKeys() const;
    // Order of two store rows under the sort keys, ties in the order of the select.
    bool storeRowLess(int a, int b, const std::vector<SortKey>& keys) const;
    // The columns and rows of a select, read through `connection`.
    static void fetch(Connection& connection, const QString& sql,
                      const QHash<QString, QVariant>& params, const QString& updatingTable,
                      const QHash<QString, FieldType>& fieldTypes, Fetched& into,
                      const std::function<bool()>& cancelled);
    // Takes over fetched rows as the open dataset's.
    void install(Fetched& fetched);
    // Order of two store rows of `store` under the sort keys, ties in the order of the select.
    static bool rowLess(const Store& store, int a, int b, const std::vector<SortKey>& keys);
    static std::vector<SortKey> sortKeysOf(const QString& fields,
                                           const std::vector<Column>& columns);
    // Orders `rows` (store rows) by `keys`; throws out of the sort once `cancelled` says so.
    static void sortStoreRows(const Store& store, std::vector<int>& rows,
                              const std::vector<SortKey>& keys,
                              const std::function<bool()>& cancelled);
    void stopSort();
    void keyIndexAdd(int storeRow) const;
    void keyIndexRemove(int storeRow, qint64 key) const;
    void notifyReset();
    void notifyCurrent();
    void notifyState();
    void setState(DatasetState state);
    QVariant coerce(const Column& column, const QVariant& value) const;
    void writeRow();
    void dropIndexes();
    // A store row holding key id: the first shown one (visible), else the first not deleted.
    int storeRowOfKey(qint64 id, bool visible = true) const;

    QString name_;
    int tag_;
    Connection* connection_;
    QString sql_;
    QHash<QString, QString> macros_;
    QHash<QString, QVariant> params_;
    QString updatingTable_;
    QString keyField_ = "ID";
    QHash<QString, FieldType> fieldTypes_;

    std::vector<Column> columns_;
    std::unique_ptr<Store> store_;
    RowOrder order_;         // visible rows -> store rows
    std::vector<bool> gone_; // store rows deleted since the select (never shown again)
    int current_ = -1;
    bool eof_ = false;
    DatasetState state_ = DatasetState::Inactive;
    std::vector<QVariant> buffer_;
    std::vector<bool> modified_;

    QString indexFieldNames_;
    std::function<bool(const Dataset&, int)> rowFilter_;
    std::vector<DatasetObserver*> observers_;
    int disabled_ = 0;

    // Store rows with a key, sorted by key: built on first use, then kept as rows come
    // and change (a deleted row stays in it, marked in gone_).
    mutable std::vector<int> keyIndex_;
    mutable bool keyIndexBuilt_ = false;
    Job* sorting_ = nullptr;   // a sort running on a worker thread over the store
    bool sortedByKeys_ = true; // the shown rows stand in the order of the index fields
};

} // namespace tessarel
