/*
 * Holds the rows of one SQL select in a column store and shows them through a visible order that
 * maps each visible row to a store row. Around that order sit `gone_`, which marks store rows
 * deleted or no longer returned, and a key index built on first lookup. `open` reads on the
 * caller's thread, while `startLoad` and `startSort` run a Job on a worker thread, and `finishJob`
 * installs the job's result on the caller's thread. Editing goes through `buffer_` and
 * `modified_`, and `post` writes to `updatingTable_` before it changes the store, order and key
 * index. A running sort reads `store_`, so methods that change the store call `stopSort` first.
 */
#include "db/Dataset.h"

#include "base/Error.h"
#include "db/Connection.h"
#include "db/DatasetStore.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace tessarel {

// Only keeps the name, tag and connection; no rows are read until open or a load is installed.
Dataset::Dataset(QString name, int tag, Connection* connection)
    : name_(std::move(name)), tag_(tag), connection_(connection) {}

// What a select gave: its columns and rows, and the order to show them in (empty with
// `ordered` false: to be built from the store).
struct Dataset::Fetched {
    std::vector<Column> columns;
    // Holds every row read; install moves it into the dataset.
    std::unique_ptr<Store> store;
    // Store row indices in display order. With ordered true, install takes them as they are
    // instead of filtering and sorting again.
    std::vector<int> order;
    bool ordered = false;
};

namespace {

// Thrown inside a worker's sort to leave it when the job is cancelled.
struct SortCancelled {};

} // namespace

// One background load or sort. The worker writes `fetched` or `order` until done. The caller waits
// with waitFor and takes the result with finishJob. cancel may come from any thread.
class Dataset::Job : public DatasetJob {
public:
    Job(Dataset* dataset, bool sort) : dataset_(dataset), sort_(sort) {}
    // Cancels and joins before the members are destroyed, because the worker's lambda holds a raw
    // pointer to this job. A sort job still registered as its dataset's `sorting_` unregisters
    // itself, so stopSort never reaches a freed job.
    ~Job() override {
        cancel();
        if (worker_.joinable())
            worker_.join();
        if (dataset_ && dataset_->sorting_ == this)
            dataset_->sorting_ = nullptr;
    }

    // True once `done_` is set, false on timeout; the predicate also covers spurious wakeups.
    bool waitFor(int ms) override {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
    }
    void cancel() override {
        // The flag is set outside the lock so the worker's per-row and per-comparison checks see
        // it without locking. Under the lock, a reader registered by setReader is interrupted so a
        // running step returns at once.
        cancelled_ = true;
        std::lock_guard lock(mutex_);
        if (reader_)
            sqlite3_interrupt(reader_);
    }
    qint64 rows() const override { return rows_; }
    bool isSort() const override { return sort_; }

    // Runs work on the worker thread (or here, when `here`), catching what it throws.
    void run(std::function<void()> work, bool here) {
        // A failure is stored rather than let out, because an exception leaving a std::thread ends
        // the program; finish rethrows it on the caller's thread. SortCancelled is swallowed,
        // since a cancel is no failure.
        auto body = [this, work = std::move(work)] {
            try {
                work();
            } catch (const DatabaseError& e) {
                // DatabaseError derives from TessarelError, so it must be caught first or it would
                // be stored sliced to the base type.
                failure_ = std::make_unique<DatabaseError>(e);
            } catch (const TessarelError& e) {
                failure_ = std::make_unique<TessarelError>(e);
            } catch (const SortCancelled&) {
            } catch (const std::exception& e) {
                // Any other standard exception becomes a TessarelError carrying its message, read
                // in the local 8-bit encoding.
                failure_ = std::make_unique<TessarelError>(QString::fromLocal8Bit(e.what()));
            }
            // `done_` is set under the mutex after `failure_` is written, so a woken waitFor and
            // the later finish see the complete result.
            std::lock_guard lock(mutex_);
            done_ = true;
            ended_.notify_all();
        };
        // Run here, the body ends before run returns and `worker_` stays unjoinable, so finish
        // skips the join.
        if (here)
            body();
        else
            worker_ = std::thread(std::move(body));
    }
    // Registers the connection the worker is stepping, so cancel can interrupt it, and clears it
    // before that connection goes away. A cancel that came before registration is applied here
    // under the same mutex, so it is not lost.
    void setReader(sqlite3* db) {
        std::lock_guard lock(mutex_);
        reader_ = db;
        if (db && cancelled_)
            sqlite3_interrupt(db);
    }
    bool cancelled() const { return cancelled_; }
    // Relaxed, because it is only a progress count read by rows() and orders nothing else.
    void countRow() { rows_.fetch_add(1, std::memory_order_relaxed); }
    void setRows(qint64 n) { rows_ = n; }
    // Waits for the end and passes a failure on.
    void finish() {
        if (worker_.joinable())
            worker_.join();
        if (dataset_ && dataset_->sorting_ == this)
            dataset_->sorting_ = nullptr;
        if (cancelled_ || !failure_)
            return;
        // Rethrows a copy with its own type, so callers can still catch DatabaseError.
        if (auto* db = dynamic_cast<DatabaseError*>(failure_.get()))
            throw DatabaseError(*db);
        throw TessarelError(*failure_);
    }

    // Null for a load. For a sort, the dataset it sorts; stopSort clears it so finishJob will not
    // apply that order.
    Dataset* dataset_;
    const bool sort_;
    // A load: its query and what it read. A sort: its fields and the order it made.
    Query query;
    Fetched fetched;
    QString fields;
    std::vector<int> order;

private:
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    // Guarded by `mutex_`, since cancel reads it from another thread.
    sqlite3* reader_ = nullptr;
    std::atomic<bool> cancelled_{false};
    std::atomic<qint64> rows_{0};
    std::unique_ptr<TessarelError> failure_;
};

// A running sort reads `store_`, so it is stopped before the members go.
Dataset::~Dataset() {
    stopSort();
}

// Closes first, so rows never belong to SQL other than `sql_`.
void Dataset::setSQL(const QString& text) {
    if (isOpen())
        close();
    sql_ = text;
}

// Names are stored upper-cased and expandedSQL upper-cases the names it looks up, so macros match
// without regard to case. Setting one again overwrites it.
void Dataset::setMacro(const QString& macro, const QString& value) {
    macros_[macro.toUpper()] = value;
}

// An "&" followed by a letter or underscore starts a macro name running over letters, digits and
// underscores. The whole "&name" is replaced by the macro's value, or by an empty value when no
// such macro is set. For example, with ORDERBY set to "ORDER BY ID", "SELECT * FROM A &orderby;"
// becomes "SELECT * FROM A ORDER BY ID;". "&1" and a trailing "&" stay as they are.
QString Dataset::expandedSQL() const {
    QString out;
    out.reserve(sql_.size());
    const int n = int(sql_.size());
    for (int i = 0; i < n; ++i) {
        const QChar ch = sql_[i];
        if (ch == '&' && i + 1 < n && (sql_[i + 1].isLetter() || sql_[i + 1] == '_')) {
            int j = i + 1;
            while (j < n && (sql_[j].isLetterOrNumber() || sql_[j] == '_'))
                ++j;
            out += macros_.value(sql_.mid(i + 1, j - i - 1).toUpper());
            // The loop's ++i then continues at the first character after the name.
            i = j - 1;
        } else {
            out += ch;
        }
    }
    return out;
}

void Dataset::checkOpen() const {
    if (!isOpen())
        throw TessarelError(QString("Datenmenge %1 ist nicht geöffnet.").arg(name_));
}

void Dataset::checkEditing() const {
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw TessarelError(QString("Datenmenge %1 ist nicht im Bearbeitungsmodus.").arg(name_));
}

// Binds each parameter as ":name", describes every column and reads every row into a new Store of
// that width. A column gets an origin only when SQLite traces it to `updatingTable`, compared
// without case; writeRow writes only such columns, so computed columns are never written. The
// field type comes from `fieldTypes` by upper-cased column name, Auto otherwise. `cancelled` is
// asked after each row, and when it returns true, reading stops and the rows read so far are kept.
void Dataset::fetch(Connection& connection, const QString& sql,
                    const QHash<QString, QVariant>& params, const QString& updatingTable,
                    const QHash<QString, FieldType>& fieldTypes, Fetched& into,
                    const std::function<bool()>& cancelled) {
    Statement stmt(connection, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        stmt.bind((":" + it.key()).toUtf8().constData(), it.value());
    sqlite3_stmt* h = stmt.handle();
    into.columns.clear();
    const int n = stmt.columnCount();
    for (int c = 0; c < n; ++c) {
        Column col;
        col.name = stmt.columnName(c);
        col.declType = QString::fromUtf8(sqlite3_column_decltype(h, c));
        const char* table = sqlite3_column_table_name(h, c);
        const char* origin = sqlite3_column_origin_name(h, c);
        if (table && origin && !updatingTable.isEmpty() &&
            updatingTable.compare(QString::fromUtf8(table), Qt::CaseInsensitive) == 0)
            col.origin = QString::fromUtf8(origin);
        col.type = fieldTypes.value(col.name.toUpper(), FieldType::Auto);
        into.columns.push_back(col);
    }
    into.store = std::make_unique<Store>(n);
    while (stmt.step()) {
        into.store->appendFromStatement(h, into.columns);
        // startLoad's callback counts rows here too, since it is called exactly once per row read.
        if (cancelled && cancelled())
            return;
    }
}

// Takes over a fetched result. No row is marked gone, the key index is dropped to be rebuilt on
// the next lookup, and the state goes to Browse. The order comes from the fetch or is built from
// the filter and sort keys. The first row becomes current, or -1 with eof when empty. Nothing is
// notified here; callers do that.
void Dataset::install(Fetched& fetched) {
    columns_ = std::move(fetched.columns);
    store_ = std::move(fetched.store);
    gone_.assign(std::size_t(store_->rows()), false);
    keyIndex_.clear();
    keyIndexBuilt_ = false;
    state_ = DatasetState::Browse;
    if (fetched.ordered) {
        order_.assign(fetched.order, store_->rows());
        sortedByKeys_ = true;
    } else {
        rebuildOrder();
    }
    current_ = order_.empty() ? -1 : 0;
    eof_ = order_.empty();
}

// Reads synchronously on the dataset's own connection, with the expanded SQL and current
// parameters. Does nothing when already open.
void Dataset::open() {
    if (isOpen())
        return;
    if (!connection_)
        throw TessarelError(QString("Datenmenge %1 hat keine Verbindung.").arg(name_));
    Fetched fetched;
    // The empty callback never stops the read early.
    fetch(*connection_, expandedSQL(), params_, updatingTable_, fieldTypes_, fetched, {});
    install(fetched);
    notifyReset();
    notifyState();
}

void Dataset::close() {
    // Stopped even when already closed; a sort must never outlive the store it reads, which is
    // reset below.
    stopSort();
    if (!isOpen())
        return;
    state_ = DatasetState::Inactive;
    store_.reset();
    order_.clear();
    gone_.clear();
    dropIndexes();
    columns_.clear();
    buffer_.clear();
    modified_.clear();
    current_ = -1;
    eof_ = true;
    notifyReset();
    notifyState();
    // The hook runs last, after observers have seen the empty dataset.
    if (afterClose)
        afterClose(*this);
}

// Reads again with the same SQL, macros and parameters, dropping unposted edits. The row with the
// old current key becomes current if found. Otherwise the old position is kept, clamped into the
// new row count. Between disableControls and enableControls no notice goes out, so observers get
// one reset, state and current notice at the end instead of those of close and open.
void Dataset::refresh() {
    checkOpen();
    if (state_ != DatasetState::Browse)
        cancel();
    QVariant key;
    const int keyColumn = fieldIndex(keyField_);
    if (current_ >= 0 && keyColumn >= 0)
        key = value(current_, keyColumn);
    const int oldRow = current_;
    disableControls();
    // Reopen without the after-close hook: a refresh keeps the macros.
    auto hook = std::move(afterClose);
    afterClose = nullptr;
    try {
        close();
        open();
    } catch (...) {
        afterClose = std::move(hook);
        enableControls();
        throw;
    }
    afterClose = std::move(hook);
    // Example: the current key 42 sat at row 5. After the refresh 42 is gone and 3 rows remain, so
    // row 2 becomes current.
    if (!(key.isValid() && locate(keyField_, key)) && !order_.empty())
        current_ = std::clamp(oldRow, 0, rowCount() - 1);
    enableControls();
}

// Reads again only the rows with the given keys and patches store, order and key index in place,
// with row-level notices instead of a reset. A returned row is updated, moved when its filter
// result or sort position changed, or appended to the store when its key was unknown. A wanted key
// that is stored but no longer returned is marked gone and leaves the view.
void Dataset::refreshRows(const std::vector<qint64>& ids) {
    checkOpen();
    const int keyColumn = fieldIndex(keyField_);
    if (keyColumn < 0)
        throw TessarelError(QString("Datenmenge %1 hat kein Schlüsselfeld.").arg(name_));
    const QString keyName = columns_[keyColumn].name;
    // The key name is pasted into the SQL inside double quotes, so only plain identifiers are
    // accepted.
    static const QRegularExpression identifier("^[A-Za-z_][A-Za-z0-9_]*$");
    if (!identifier.match(keyName).hasMatch())
        throw TessarelError(QString("Datenmenge %1: ungültiges Schlüsselfeld.").arg(name_));
    if (ids.empty())
        return;
    // Rows are changed and appended below, which a running sort must not see.
    stopSort();
    if (state_ != DatasetState::Browse)
        cancel();

    // Sorted and deduplicated so storedRow can binary-search, e.g. {7, 3, 7} becomes {3, 7}.
    std::vector<qint64> wanted(ids);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // Store rows holding the wanted keys, through the key index (kept up to date from here
    // on): a scan costs its few rows, not a pass over a million.
    std::vector<int> stored(wanted.size(), -1);
    for (std::size_t i = 0; i < wanted.size(); ++i)
        stored[i] = storeRowOfKey(wanted[i], false);
    auto storedRow = [&](qint64 key) {
        const auto it = std::lower_bound(wanted.begin(), wanted.end(), key);
        return it != wanted.end() && *it == key ? stored[std::size_t(it - wanted.begin())] : -1;
    };

    const std::vector<SortKey> keys = sortKeys();
    const bool notify = !disabled_;
    // The current row's store row, to make it current again if it has to move.
    const int keepStore = current_ >= 0 ? order_[current_] : -1;
    int lostAt = -1; // visible row of the current row when it disappears
    // A removal above the current row shifts it up by one. Removing the current row itself
    // remembers where it was in `lostAt`.
    auto removeVisible = [&](int row) {
        if (notify)
            for (auto* o : observers_)
                o->rowAboutToBeRemoved(*this, row);
        order_.erase(row);
        if (current_ > row)
            --current_;
        else if (current_ == row) {
            lostAt = row;
            current_ = -1;
        }
        if (notify)
            for (auto* o : observers_)
                o->rowRemoved(*this, row);
    };
    // The new position is found by binary search in the present sort order. With no sort keys,
    // rowLess falls back to store index order. The current row, or `lostAt` while there is none,
    // is shifted so it still names the same row.
    auto insertVisible = [&](int s) {
        const int row =
            order_.lowerBound(s, [&](int a, int b) { return storeRowLess(a, b, keys); });
        order_.insert(row, s);
        if (current_ >= row)
            ++current_;
        else if (lostAt >= row)
            ++lostAt;
        if (notify)
            for (auto* o : observers_)
                o->rowInserted(*this, row);
    };
    // The filter is given store rows, not visible rows.
    auto visible = [&](int s) { return !rowFilter_ || rowFilter_(*this, s); };

    // The keys go in bound, in slices of a few hundred; the select keeps its macros, so a
    // row that no longer matches them is not found.
    QString select = expandedSQL().trimmed();
    // Trailing semicolons would break the select once it is wrapped as a subquery.
    while (select.endsWith(';'))
        select = select.chopped(1).trimmed();
    // Example: 1200 keys give slices of 500, 500 and 200. Each slice is bound to its own markers,
    // ":refresh_key0" up to one less than its size.
    constexpr std::size_t kSlice = 500;
    std::unordered_set<qint64> found;
    for (std::size_t from = 0; from < wanted.size(); from += kSlice) {
        const std::size_t count = std::min(kSlice, wanted.size() - from);
        QStringList marks;
        for (std::size_t i = 0; i < count; ++i)
            marks << QString(":refresh_key%1").arg(i);
        Statement stmt(*connection_, QString("SELECT * FROM (%1) WHERE \"%2\" IN (%3)")
                                         .arg(select, keyName, marks.join(',')));
        // The dataset's own parameters are bound too, since the inner select may use them.
        for (auto it = params_.cbegin(); it != params_.cend(); ++it)
            stmt.bind((":" + it.key()).toUtf8().constData(), it.value());
        for (std::size_t i = 0; i < count; ++i)
            stmt.bind(marks[qsizetype(i)].toUtf8().constData(), wanted[from + i]);
        // Rows are copied into the store by position, so a statement whose width changed since
        // opening is refused.
        if (stmt.columnCount() != fieldCount())
            throw TessarelError(
                QString("Datenmenge %1 hat andere Spalten als beim Öffnen.").arg(name_));
        sqlite3_stmt* h = stmt.handle();
        while (stmt.step()) {
            // A NULL key was never asked for and cannot be matched to a stored row.
            if (sqlite3_column_type(h, keyColumn) == SQLITE_NULL)
                continue;
            const qint64 key = sqlite3_column_int64(h, keyColumn);
            // Only the first row of each key counts. `found` also tells, after the loop, which
            // wanted keys still exist.
            if (!found.insert(key).second)
                continue;
            const int s = storedRow(key);
            // A key the store did not hold: the row is appended, `gone_` grows with it, and order
            // and key index learn the new store size and key.
            if (s < 0) {
                store_->appendFromStatement(h, columns_);
                gone_.push_back(false);
                const int added = store_->rows() - 1;
                order_.storeGrew(store_->rows());
                keyIndexAdd(added);
                if (visible(added))
                    insertVisible(added);
                continue;
            }
            const int row = rowOfStoreRow(s);
            store_->setRowFromStatement(s, h, columns_);
            // A stored row that was hidden by the filter may pass it after the update.
            if (row < 0) {
                if (visible(s))
                    insertVisible(s);
                continue;
            }
            // The row stays where it is when it still passes the filter and still sorts between
            // its neighbours; then observers only get rowChanged.
            const int last = rowCount() - 1;
            const bool inPlace = visible(s) &&
                                 (row == 0 || storeRowLess(order_[row - 1], s, keys)) &&
                                 (row == last || storeRowLess(s, order_[row + 1], keys));
            if (inPlace) {
                if (notify)
                    for (auto* o : observers_)
                        o->rowChanged(*this, row);
                continue;
            }
            // Otherwise it is taken out and put back at its new place. removeVisible cleared the
            // current row if this was it, so the current row is restored by store row.
            removeVisible(row);
            if (visible(s)) {
                insertVisible(s);
                if (s == keepStore)
                    current_ = rowOfStoreRow(s);
            }
        }
    }
    // Wanted keys with a stored row that no slice returned no longer match the select. They are
    // marked gone, which also keeps them out of storeRowOfKey, and are removed from view.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const int s = stored[i];
        if (s < 0 || found.count(wanted[i]))
            continue;
        gone_[std::size_t(s)] = true;
        const int row = rowOfStoreRow(s);
        if (row >= 0)
            removeVisible(row);
    }

    // When the current row vanished, the row now at its place becomes current, clamped. Example:
    // with the current row 9 of 10 removed, 9 rows remain and row 8 becomes current.
    if (current_ < 0 && !order_.empty())
        current_ = std::clamp(lostAt, 0, rowCount() - 1);
    eof_ = order_.empty();
    notifyCurrent();
}

// Prepares a read with the query's macros and parameters without changing the dataset; finishJob
// installs the result. Everything the worker needs is copied into its lambda, so the dataset may
// be used and changed while it runs.
std::unique_ptr<DatasetJob> Dataset::startLoad(const Query& query) {
    if (!connection_)
        throw TessarelError(QString("Datenmenge %1 hat keine Verbindung.").arg(name_));
    auto job = std::make_unique<Job>(nullptr, false); // reads nothing of the dataset
    job->query = query;
    QString sql = sql_;
    // expandedSQL reads `macros_`, so the query's macros are swapped in for the expansion and
    // straight back. The dataset keeps its own macros, and the job keeps the query's for
    // finishJob.
    std::swap(macros_, job->query.macros);
    sql = expandedSQL();
    std::swap(macros_, job->query.macros);
    // A second connection sees only what is committed, and only a file can be opened twice.
    const QString path = connection_->path();
    // Besides the cases named above, a SQLite library built without thread support also makes the
    // read run here, on the main connection and the caller's thread.
    const bool here = connection_->inTransaction() || path.isEmpty() || path == ":memory:" ||
                      sqlite3_threadsafe() == 0;
    if (!connection_->isOpen())
        throw TessarelError("Keine Verbindung zur Datenbank.");
    // The main connection is used only when `here` is true, i.e. on the caller's own thread.
    job->run(
        [job = job.get(), main = connection_, opening = connection_->readerOpening(), sql, here,
         fields = indexFieldNames_, filtered = bool(rowFilter_), params = job->query.params,
         table = updatingTable_, types = fieldTypes_] {
            // Away from the caller's thread, the read uses a connection of its own, registered
            // with the job so cancel can interrupt its statements. It is unregistered on both the
            // normal and the throwing path before the lambda ends.
            Connection reader;
            Connection* c = main;
            if (!here) {
                reader.openReader(opening);
                job->setReader(reader.handle());
                c = &reader;
            }
            // Called once per row read: counts it for rows() and reports a cancel.
            auto cancelled = [job] {
                job->countRow();
                return job->cancelled();
            };
            try {
                fetch(*c, sql, params, table, types, job->fetched, cancelled);
            } catch (...) {
                job->setReader(nullptr);
                throw;
            }
            job->setReader(nullptr);
            // A cancelled or filtered load leaves `ordered` false, so install builds the order on
            // the dataset's thread.
            if (job->cancelled() || filtered)
                return; // a row filter may only run on the dataset's own thread
            Fetched& f = job->fetched;
            // Identity order first, then sorted by the index fields captured when the load
            // started.
            f.order.resize(std::size_t(f.store->rows()));
            for (int i = 0; i < f.store->rows(); ++i)
                f.order[std::size_t(i)] = i;
            const std::vector<SortKey> keys = sortKeysOf(fields, f.columns);
            if (!keys.empty())
                sortStoreRows(*f.store, f.order, keys, [job] { return job->cancelled(); });
            f.ordered = true;
        },
        here);
    return job;
}

// Sorts a copy of the visible order on a worker thread while the dataset stays usable. Registering
// the job in `sorting_` lets stopSort cancel and wait for it; the worker reads `store_` through a
// raw pointer, so methods that change the store stop it first.
std::unique_ptr<DatasetJob> Dataset::startSort(const QString& fields) {
    checkOpen();
    stopSort();
    auto job = std::make_unique<Job>(this, true);
    job->fields = fields;
    job->order = order_.toVector();
    // rows() of a sort reports the number of rows being sorted, not progress.
    job->setRows(qint64(job->order.size()));
    const std::vector<SortKey> keys = sortKeysOf(fields, columns_);
    sorting_ = job.get();
    // The worker reads the store only; whatever would change it stops the sort first.
    job->run(
        [job = job.get(), store = store_.get(), keys] {
            // Without keys this restores store order, the same tie-break rowLess uses.
            if (keys.empty())
                std::sort(job->order.begin(), job->order.end());
            else
                sortStoreRows(*store, job->order, keys, [job] { return job->cancelled(); });
        },
        false);
    return job;
}

// Waits for the job; a stored failure is rethrown. Returns false when the job was cancelled, or
// when a sort no longer belongs to this open dataset. A sort takes over its fields and order,
// keeping the current store row current. A load adopts its macros and parameters, drops unposted
// edits and installs its rows. With `keepRow`, the current row is kept as refresh keeps it.
bool Dataset::finishJob(DatasetJob& done, bool keepRow) {
    auto& job = static_cast<Job&>(done);
    job.finish();
    if (job.cancelled())
        return false;
    if (job.isSort()) {
        // stopSort clears `dataset_`, and close stops the sort, so an order made for rows no
        // longer present is not applied.
        if (job.dataset_ != this || !isOpen())
            return false;
        indexFieldNames_ = job.fields;
        const int keep = current_ >= 0 ? order_[current_] : -1;
        order_.assign(job.order, store_->rows());
        sortedByKeys_ = true;
        const int row = keep >= 0 ? rowOfStoreRow(keep) : -1;
        current_ = row >= 0 ? row : (order_.empty() ? -1 : 0);
        notifyReset();
        notifyCurrent();
        return true;
    }
    // As refresh: the row with the same key (or at the same place) stays current.
    QVariant key;
    const int keyColumn = fieldIndex(keyField_);
    if (keepRow && current_ >= 0 && keyColumn >= 0)
        key = value(current_, keyColumn);
    const int oldRow = current_;
    const bool wasOpen = isOpen();
    // install replaces `store_`, which a running sort still reads.
    stopSort();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        cancel();
    macros_ = job.query.macros;
    params_ = job.query.params;
    buffer_.clear();
    modified_.clear();
    install(job.fetched);
    // Notices stay held while the current row is restored, so enableControls sends reset, state
    // and current together.
    disableControls();
    if (keepRow && !(key.isValid() && locate(keyField_, key)) && !order_.empty())
        current_ = std::clamp(oldRow, 0, rowCount() - 1);
    enableControls();
    if (!wasOpen)
        notifyState();
    return true;
}

// Does nothing without a running sort. Otherwise cancels it, waits for its thread and drops the
// link; the visible order stays as it was.
void Dataset::stopSort() {
    if (!sorting_)
        return;
    Job* job = sorting_;
    job->cancel();
    job->finish(); // waits; clears sorting_
    // A later finishJob with this job then returns false instead of applying its order.
    job->dataset_ = nullptr;
}

// Maps a visible row to its store row and throws when out of range, unlike value(), which returns
// an invalid value.
int Dataset::storeRow(int row) const {
    if (row < 0 || row >= rowCount())
        throw TessarelError(QString("Datenmenge %1: Zeile %2 gibt es nicht.").arg(name_).arg(row));
    return order_[row];
}

QStringList Dataset::fieldNames() const {
    QStringList names;
    for (const auto& c : columns_)
        names << c.name;
    return names;
}

// A linear search without regard to case; the first column of that name wins, and -1 means none.
int Dataset::fieldIndex(const QString& name) const {
    for (int i = 0; i < int(columns_.size()); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Moving to another row posts a pending edit first. If post throws, the current row stays
// unchanged.
bool Dataset::setCurrentRow(int row) {
    if (row < 0 || row >= rowCount())
        return false;
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        post();
    eof_ = false;
    if (row != current_) {
        current_ = row;
        notifyCurrent();
    }
    return true;
}

// At the last row only eof is set and the current row stays.
bool Dataset::next() {
    if (current_ + 1 < rowCount())
        return setCurrentRow(current_ + 1);
    eof_ = true;
    return false;
}

// Clears eof even at the first row, where it returns false without moving.
bool Dataset::prior() {
    eof_ = false;
    return current_ > 0 && setCurrentRow(current_ - 1);
}

// Out-of-range rows or columns, or no store, give an invalid value instead of throwing.
QVariant Dataset::value(int row, int column) const {
    if (!store_ || row < 0 || row >= rowCount() || column < 0 || column >= fieldCount())
        return QVariant();
    return store_->value(order_[row], column);
}

QVariant Dataset::value(int row, const QString& field) const {
    return value(row, fieldIndex(field));
}

// Addressed by store row, so it also reaches rows that are filtered away or gone.
QVariant Dataset::storeValue(int storeRow, int column) const {
    if (!store_ || storeRow < 0 || storeRow >= store_->rows() || column < 0 ||
        column >= fieldCount())
        return QVariant();
    return store_->value(storeRow, column);
}

// -1 for a store row that is filtered away, gone or out of range.
int Dataset::rowOfStoreRow(int storeRow) const {
    if (!store_ || storeRow < 0 || storeRow >= store_->rows())
        return -1;
    return order_.rowOf(storeRow);
}

// While editing, the buffer's value, which may not be written yet; otherwise the current row's
// stored value.
QVariant Dataset::field(int column) const {
    if (column < 0 || column >= fieldCount())
        throw TessarelError(QString("Feld Nr. %1 nicht gefunden.").arg(column));
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        return buffer_[column];
    return value(current_, column);
}

QVariant Dataset::field(const QString& name) const {
    const int column = fieldIndex(name);
    if (column < 0)
        throw TessarelError(QString("Feld '%1' nicht gefunden.").arg(name));
    return field(column);
}

// Posts a pending edit first, then starts an empty buffer. No row exists in the store until post.
void Dataset::append() {
    checkOpen();
    if (state_ != DatasetState::Browse)
        post();
    buffer_.assign(columns_.size(), QVariant());
    modified_.assign(columns_.size(), false);
    setState(DatasetState::Insert);
    notifyCurrent();
}

// Does nothing when already editing. Copies the current row into the buffer, with no column marked
// modified yet.
void Dataset::edit() {
    checkOpen();
    if (state_ != DatasetState::Browse)
        return;
    if (current_ < 0)
        throw TessarelError(QString("Datenmenge %1 ist leer.").arg(name_));
    buffer_.resize(columns_.size());
    for (int c = 0; c < fieldCount(); ++c)
        buffer_[c] = value(current_, c);
    modified_.assign(columns_.size(), false);
    setState(DatasetState::Edit);
}

void Dataset::setField(int column, const QVariant& value) {
    checkEditing();
    if (column < 0 || column >= fieldCount())
        throw TessarelError(QString("Feld Nr. %1 nicht gefunden.").arg(column));
    // Only columns marked here are written by writeRow; setting a value to what it already was
    // still marks it.
    buffer_[column] = value;
    modified_[column] = true;
    notifyCurrent();
}

void Dataset::setField(const QString& name, const QVariant& value) {
    const int column = fieldIndex(name);
    if (column < 0)
        throw TessarelError(QString("Feld '%1' nicht gefunden.").arg(name));
    setField(column, value);
}

// False outside editing, where `modified_` is empty.
bool Dataset::fieldModified(const QString& name) const {
    const int column = fieldIndex(name);
    return column >= 0 && column < int(modified_.size()) && modified_[column];
}

QVariant Dataset::coerce(const Column& column, const QVariant& value) const {
    if (!value.isValid() || value.isNull())
        return value;
    switch (column.type) {
    case FieldType::Integer:
        return QVariant(value.toLongLong());
    case FieldType::Decimal4:
        return QVariant(std::round(value.toDouble() * 10000.0) / 10000.0);
    case FieldType::Text:
        return QVariant(StorageText(value));
    default:
        return value;
    }
}

// Writes only modified columns that have an origin. An insert needs at least one such column. An
// update with none writes nothing. An update finds its row by the key column's origin and the key
// stored for the current row. Without a writable key, it matches every origin column to its stored
// value with IS, which also matches NULLs. Example: A and B changed, key column ID gives "UPDATE T
// SET A=?,B=? WHERE ID=?", bound as new values first, then the where values.
void Dataset::writeRow() {
    if (updatingTable_.isEmpty())
        throw TessarelError(QString("Datenmenge %1 kann nicht geschrieben werden.").arg(name_));
    QStringList names;
    QVariantList values;
    for (int c = 0; c < fieldCount(); ++c) {
        if (!columns_[c].origin.isEmpty() && modified_[c]) {
            names << columns_[c].origin;
            values << buffer_[c];
        }
    }
    if (state_ == DatasetState::Insert) {
        if (names.isEmpty())
            throw TessarelError(QString("Datenmenge %1: keine Werte zum Speichern.").arg(name_));
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << "?";
        Statement stmt(*connection_, QString("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(updatingTable_, names.join(','), marks.join(',')));
        for (int i = 0; i < values.size(); ++i)
            stmt.bind(i + 1, values[i]);
        stmt.exec();
        return;
    }
    if (names.isEmpty())
        return;
    QStringList sets;
    for (const auto& n : names)
        sets << n + "=?";
    QStringList where;
    QVariantList whereValues;
    const int keyColumn = fieldIndex(keyField_);
    if (keyColumn >= 0 && !columns_[keyColumn].origin.isEmpty()) {
        where << columns_[keyColumn].origin + "=?";
        whereValues << value(current_, keyColumn);
    } else {
        // No key: the row is the one holding all the old values.
        for (int c = 0; c < fieldCount(); ++c) {
            if (columns_[c].origin.isEmpty())
                continue;
            where << columns_[c].origin + " IS ?";
            whereValues << value(current_, c);
        }
    }
    Statement stmt(*connection_, QString("UPDATE %1 SET %2 WHERE %3")
                                     .arg(updatingTable_, sets.join(','), where.join(" AND ")));
    int i = 1;
    for (const auto& v : values)
        stmt.bind(i++, v);
    for (const auto& v : whereValues)
        stmt.bind(i++, v);
    stmt.exec();
}

// The beforePost hook may change the buffer, or throw to stop the post with nothing written.
// Values are then coerced and written to the database, and only after the write succeeds do the
// store, order and key index change. The sort is stopped after the write and before the store
// changes.
void Dataset::post() {
    checkOpen();
    if (state_ == DatasetState::Browse)
        return;
    if (beforePost)
        beforePost(*this);
    for (int c = 0; c < fieldCount(); ++c)
        buffer_[c] = coerce(columns_[c], buffer_[c]);
    writeRow();
    stopSort();
    if (state_ == DatasetState::Insert) {
        const int s = store_->appendRow(buffer_);
        gone_.push_back(false);
        order_.storeGrew(store_->rows());
        keyIndexAdd(s);
        // A row hidden by the filter stays in the store only and does not become current.
        const bool visible = !rowFilter_ || rowFilter_(*this, s);
        if (visible) {
            // A posted row goes last, whatever the order: the next sort puts it in place.
            order_.insert(rowCount(), s);
            current_ = rowCount() - 1;
            // The order still counts as sorted only when there are no sort keys, since the new row
            // sits last, not in its sort place.
            sortedByKeys_ = sortedByKeys_ && sortKeys().empty();
        }
        setState(DatasetState::Browse);
        if (visible && !disabled_)
            for (auto* o : observers_)
                o->rowInserted(*this, current_);
    } else {
        const int s = order_[current_];
        const int keyColumn = fieldIndex(keyField_);
        // Only integer or real keys are in the index, matching how storeRowOfKey builds it.
        const auto kind = keyColumn >= 0 ? store_->kind(s, keyColumn) : Store::Null;
        const bool keyed = kind == Store::Int || kind == Store::Real;
        // Out of the key index under its old key before the row changes, in again after.
        if (keyed)
            keyIndexRemove(s, store_->integerAt(s, keyColumn));
        store_->setRow(s, buffer_);
        keyIndexAdd(s);
        setState(DatasetState::Browse);
        if (!disabled_)
            for (auto* o : observers_)
                o->rowChanged(*this, current_);
    }
    eof_ = false;
    buffer_.clear();
    modified_.clear();
    notifyCurrent();
}

// Drops the buffer only. Nothing was written yet, so an insert leaves no row behind.
void Dataset::cancel() {
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    buffer_.clear();
    modified_.clear();
    setState(DatasetState::Browse);
    notifyCurrent();
}

// During an insert only the new row is discarded. During an edit the edits are dropped and the
// current row is deleted. The database row is deleted by its key, the store row is marked gone and
// the visible row is removed. The next row takes its place, or the new last one: with 5 rows,
// deleting row 4 makes row 3 current.
void Dataset::deleteRow() {
    checkOpen();
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DatasetState::Edit)
        cancel();
    if (current_ < 0)
        throw TessarelError(QString("Datenmenge %1 ist leer.").arg(name_));
    const int keyColumn = fieldIndex(keyField_);
    if (updatingTable_.isEmpty() || keyColumn < 0 || columns_[keyColumn].origin.isEmpty())
        throw TessarelError(QString("Datenmenge %1 kann nicht gelöscht werden.").arg(name_));
    Statement stmt(
        *connection_,
        QString("DELETE FROM %1 WHERE %2=?").arg(updatingTable_, columns_[keyColumn].origin));
    stmt.bind(1, value(current_, keyColumn));
    stmt.exec();
    const int removed = current_;
    // A sort or filter rebuilds the order from the store: the row must stay out of it.
    gone_[std::size_t(order_[removed])] = true;
    if (!disabled_)
        for (auto* o : observers_)
            o->rowAboutToBeRemoved(*this, removed);
    order_.erase(removed);
    if (!disabled_)
        for (auto* o : observers_)
            o->rowRemoved(*this, removed);
    current_ = order_.empty() ? -1 : std::min(removed, rowCount() - 1);
    eof_ = order_.empty();
    notifyCurrent();
}

// Scans the visible rows from the top, and the first match becomes current, which posts a pending
// edit. A number is compared as a double, so 42 also matches 42.0 or the text "42". Anything else
// compares the cell's text with the value's stored text. NULL cells never match.
bool Dataset::locate(const QString& fieldName, const QVariant& wanted, bool caseInsensitive) {
    checkOpen();
    const int column = fieldIndex(fieldName);
    if (column < 0)
        return false;
    const VariantKind kind = KindOf(wanted);
    const bool numeric = kind == VariantKind::Integer || kind == VariantKind::Real;
    const QString wantedText = StorageText(wanted);
    for (int row = 0; row < rowCount(); ++row) {
        const QVariant v = value(row, column);
        if (v.isNull())
            continue;
        bool match;
        if (numeric) {
            bool ok = false;
            const double d = v.toDouble(&ok);
            match = ok && d == wanted.toDouble();
        } else {
            match = v.toString().compare(wantedText, caseInsensitive ? Qt::CaseInsensitive
                                                                     : Qt::CaseSensitive) == 0;
        }
        if (match)
            return setCurrentRow(row);
    }
    return false;
}

// Fields are given as "Name CIS;Date DESC", as sortKeysOf reads them. The order is rebuilt, with
// filter and sort, keeping the current store row current, unless the dataset is closed.
void Dataset::setIndexFieldNames(const QString& fields) {
    stopSort();
    // Rows read (or sorted on a worker thread) in this order already stay as they are.
    const bool same = isOpen() && sortedByKeys_ && sortKeysOf(fields, columns_) == sortKeys();
    indexFieldNames_ = fields;
    if (!isOpen() || same)
        return;
    const int keep = current_ >= 0 ? order_[current_] : -1;
    rebuildOrder();
    const int row = keep >= 0 ? rowOfStoreRow(keep) : -1;
    current_ = row >= 0 ? row : (order_.empty() ? -1 : 0);
    notifyReset();
    notifyCurrent();
}

// The filter is called with store row numbers, on the dataset's own thread only. Setting it drops
// unposted edits and rebuilds the order, keeping the current store row when it still passes.
void Dataset::setRowFilter(std::function<bool(const Dataset&, int)> filter) {
    stopSort();
    rowFilter_ = std::move(filter);
    if (!isOpen())
        return;
    if (state_ != DatasetState::Browse)
        cancel();
    const int keep = current_ >= 0 ? order_[current_] : -1;
    rebuildOrder();
    const int row = keep >= 0 ? rowOfStoreRow(keep) : -1;
    current_ = row >= 0 ? row : (order_.empty() ? -1 : 0);
    eof_ = order_.empty();
    notifyReset();
    notifyCurrent();
}

// Every store row not gone that passes the filter, sorted by the present keys. This also puts rows
// appended last by post into their sort place.
void Dataset::rebuildOrder() {
    const int n = store_ ? store_->rows() : 0;
    std::vector<int> rows;
    rows.reserve(std::size_t(n));
    for (int s = 0; s < n; ++s)
        if (!gone_[std::size_t(s)] && (!rowFilter_ || rowFilter_(*this, s)))
            rows.push_back(s);
    const std::vector<SortKey> keys = sortKeys();
    if (!keys.empty())
        sortStoreRows(*store_, rows, keys, {});
    order_.assign(rows, n);
    sortedByKeys_ = true;
}

// Parts are split at ';'. A part's first word names a column, without regard to case, and the
// words after it may be DESC and CIS in any order; other words are ignored. Parts naming no column
// are skipped. Example: "Name CIS;Date desc" gives Name ascending without case, then Date
// descending. An empty string gives no keys.
std::vector<Dataset::SortKey> Dataset::sortKeysOf(const QString& fields,
                                                  const std::vector<Column>& columns) {
    std::vector<SortKey> keys;
    for (const QString& part : fields.split(';', Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(' ');
        int column = -1;
        for (int i = 0; i < int(columns.size()) && column < 0; ++i)
            if (columns[std::size_t(i)].name.compare(words.value(0), Qt::CaseInsensitive) == 0)
                column = i;
        if (column < 0)
            continue;
        SortKey k{column, false, false};
        for (int i = 1; i < words.size(); ++i) {
            k.desc = k.desc || words[i].compare("DESC", Qt::CaseInsensitive) == 0;
            k.caseInsensitive =
                k.caseInsensitive || words[i].compare("CIS", Qt::CaseInsensitive) == 0;
        }
        keys.push_back(k);
    }
    return keys;
}

std::vector<Dataset::SortKey> Dataset::sortKeys() const {
    return sortKeysOf(indexFieldNames_, columns_);
}

// Keys are tried in turn and the first one telling the rows apart decides, with DESC reversing it.
// Full ties fall back to store index, so the order is strict and the same on every run.
bool Dataset::rowLess(const Store& store, int a, int b, const std::vector<SortKey>& keys) {
    for (const SortKey& k : keys) {
        const int r = store.compare(a, b, k.column, k.caseInsensitive);
        if (r != 0)
            return k.desc ? r > 0 : r < 0;
    }
    return a < b;
}

bool Dataset::storeRowLess(int a, int b, const std::vector<SortKey>& keys) const {
    return rowLess(*store_, a, b, keys);
}

// Without a cancel callback this is a plain sort.
void Dataset::sortStoreRows(const Store& store, std::vector<int>& rows,
                            const std::vector<SortKey>& keys,
                            const std::function<bool()>& cancelled) {
    if (!cancelled) {
        std::sort(rows.begin(), rows.end(),
                  [&](int a, int b) { return rowLess(store, a, b, keys); });
        return;
    }
    // A cancelled sort is left by an exception from the comparison, looked at now and then.
    unsigned calls = 0;
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        // The callback is asked once every 4096 comparisons, since the low twelve bits of the
        // count are zero only then. The half-sorted rows are thrown away, because run swallows
        // SortCancelled and finish returns quietly.
        if ((++calls & 0xfff) == 0 && cancelled())
            throw SortCancelled{};
        return rowLess(store, a, b, keys);
    });
}

void Dataset::addObserver(DatasetObserver* observer) {
    // An observer is added at most once.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void Dataset::removeObserver(DatasetObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Dataset::enableControls() {
    // Controls are disabled by a counter. Calls at zero do nothing. Dropping to zero sends reset,
    // state and current, in that order.
    if (disabled_ > 0 && --disabled_ == 0) {
        notifyReset();
        notifyState();
        notifyCurrent();
    }
}

void Dataset::notifyReset() {
    if (!disabled_)
        for (auto* o : observers_)
            o->datasetReset(*this);
}

void Dataset::notifyCurrent() {
    if (!disabled_)
        for (auto* o : observers_)
            o->currentChanged(*this);
}

void Dataset::notifyState() {
    if (!disabled_)
        for (auto* o : observers_)
            o->stateChanged(*this);
}

void Dataset::setState(DatasetState state) {
    // No notice when the state does not change.
    if (state_ == state)
        return;
    state_ = state;
    notifyState();
}

std::size_t Dataset::memoryUsage() const {
    // Counts the store and the visible order; the key index and column descriptions are not
    // included.
    return (store_ ? store_->memory() : 0) + order_.memory();
}

void Dataset::dropIndexes() {
    // Also frees the memory; the next key lookup builds the index again.
    keyIndex_.clear();
    keyIndex_.shrink_to_fit();
    keyIndexBuilt_ = false;
}

CellType Dataset::cellType(int row, int column) const {
    if (!store_ || row < 0 || row >= rowCount() || column < 0 || column >= fieldCount())
        return CellType::Null;
    switch (store_->kind(order_[row], column)) {
    case Store::Int:
        return CellType::Integer;
    case Store::Real:
        return CellType::Real;
    case Store::Text:
        return CellType::Text;
    case Store::Blob:
        return CellType::Blob;
    default:
        return CellType::Null;
    }
}

// 0 for text, blob or NULL cells, and for out-of-range cells.
qint64 Dataset::integerValue(int row, int column) const {
    const CellType t = cellType(row, column);
    return t == CellType::Integer || t == CellType::Real ? store_->integerAt(order_[row], column)
                                                         : 0;
}

double Dataset::realValue(int row, int column) const {
    const CellType t = cellType(row, column);
    return t == CellType::Integer || t == CellType::Real ? store_->realAt(order_[row], column)
                                                         : 0.0;
}

// A fixed-point amount with four decimals. Integer 12 gives 120000; real 1.23456 gives
// llround(12345.6) = 12346.
qint64 Dataset::amountValue(int row, int column) const {
    const CellType t = cellType(row, column);
    if (t == CellType::Integer)
        return store_->integerAt(order_[row], column) * 10000;
    if (t == CellType::Real)
        return std::llround(store_->realAt(order_[row], column) * 10000.0);
    return 0;
}

std::string_view Dataset::textBytes(int row, int column) const {
    return cellType(row, column) == CellType::Text ? store_->textAt(order_[row], column)
                                                   : std::string_view();
}

QString Dataset::valueText(int row, int column) const {
    switch (cellType(row, column)) {
    case CellType::Integer:
        return QString::number(integerValue(row, column));
    case CellType::Real: {
        // Reals are shown from the four-decimal amount with a decimal comma and no trailing zeros.
        // -1.5 gives -15000, so whole 1 and fraction "5000" becomes "5", giving "-1,5". 0.05 gives
        // 500, padded to "0500" and cut to "05", giving "0,05".
        const qint64 units = amountValue(row, column);
        const qint64 whole = (units < 0 ? -units : units) / 10000;
        qint64 frac = (units < 0 ? -units : units) % 10000;
        QString text = (units < 0 ? "-" : "") + QString::number(whole);
        if (frac) {
            QString digits = QString::number(frac).rightJustified(4, '0');
            while (digits.endsWith('0'))
                digits.chop(1);
            text += ',' + digits;
        }
        return text;
    }
    case CellType::Text: {
        const std::string_view v = textBytes(row, column);
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    }
    case CellType::Blob:
        return value(row, column).toString();
    default:
        return QString();
    }
}

// -1 when there is no key field or the key cell is NULL.
qint64 Dataset::keyOfRow(int row) const {
    const int keyColumn = fieldIndex(keyField_);
    return keyColumn < 0 || isNull(row, keyColumn) ? -1 : integerValue(row, keyColumn);
}

// The index is built on the first lookup. It holds the store rows whose key cell is an integer or
// real, sorted by integer key; the stable sort keeps rows of equal key in store order. A lookup
// binary-searches the first row with the key. With `visible`, it returns the first such row in the
// view; otherwise it returns the first not marked gone. -1 when there is no key field, no store or
// no such row.
int Dataset::storeRowOfKey(qint64 id, bool visible) const {
    const int keyColumn = fieldIndex(keyField_);
    if (!store_ || keyColumn < 0)
        return -1;
    auto keyOf = [&](int s) { return store_->integerAt(s, keyColumn); };
    if (!keyIndexBuilt_) {
        keyIndex_.clear();
        keyIndex_.reserve(std::size_t(store_->rows()));
        for (int s = 0; s < store_->rows(); ++s) {
            const auto kind = store_->kind(s, keyColumn);
            if (kind == Store::Int || kind == Store::Real)
                keyIndex_.push_back(s);
        }
        // Keys usually arrive in order; sorting is then a single pass.
        if (!std::is_sorted(keyIndex_.begin(), keyIndex_.end(),
                            [&](int a, int b) { return keyOf(a) < keyOf(b); }))
            std::stable_sort(keyIndex_.begin(), keyIndex_.end(),
                             [&](int a, int b) { return keyOf(a) < keyOf(b); });
        keyIndexBuilt_ = true;
    }
    auto it = std::lower_bound(keyIndex_.begin(), keyIndex_.end(), id,
                               [&](int s, qint64 v) { return keyOf(s) < v; });
    // Rows filtered away may share nothing with visible ones; take the first visible match.
    for (; it != keyIndex_.end() && keyOf(*it) == id; ++it)
        if (visible ? rowOfStoreRow(*it) >= 0 : !gone_[std::size_t(*it)])
            return *it;
    return -1;
}

// Does nothing before the index is built, since the build will pick the row up. Rows without a
// numeric key stay out, as in the build.
void Dataset::keyIndexAdd(int storeRow) const {
    const int keyColumn = fieldIndex(keyField_);
    if (!keyIndexBuilt_ || keyColumn < 0)
        return;
    const auto kind = store_->kind(storeRow, keyColumn);
    if (kind != Store::Int && kind != Store::Real)
        return;
    const qint64 key = store_->integerAt(storeRow, keyColumn);
    // After the rows of the same key (a new row's key is mostly the largest: no move).
    const auto at = std::upper_bound(keyIndex_.begin(), keyIndex_.end(), key, [&](qint64 v, int s) {
        return v < store_->integerAt(s, keyColumn);
    });
    keyIndex_.insert(at, storeRow);
}

// The old key is passed in because the row may already hold or be about to hold a new one. The
// search starts at the first entry of that key and walks forward to the exact store row; it does
// nothing when the row is not there.
void Dataset::keyIndexRemove(int storeRow, qint64 key) const {
    const int keyColumn = fieldIndex(keyField_);
    if (!keyIndexBuilt_ || keyColumn < 0)
        return;
    auto it = std::lower_bound(keyIndex_.begin(), keyIndex_.end(), key, [&](int s, qint64 v) {
        return store_->integerAt(s, keyColumn) < v;
    });
    for (; it != keyIndex_.end(); ++it)
        if (*it == storeRow) {
            keyIndex_.erase(it);
            return;
        }
}

int Dataset::rowOfKey(qint64 id) const {
    const int s = storeRowOfKey(id);
    return s < 0 ? -1 : rowOfStoreRow(s);
}

namespace {

// Plain ASCII means no byte has its high bit set.
bool IsAscii(std::string_view v) {
    for (const unsigned char c : v)
        if (c & 0x80)
            return false;
    return true;
}

// Upper-cases a to z only and leaves every other byte, including UTF-8 sequences, as it is.
char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Only the hay is folded; the needle is expected to be upper-case already.
bool EqualsAscii(std::string_view hay, std::string_view needle) {
    if (hay.size() != needle.size())
        return false;
    for (std::size_t i = 0; i < hay.size(); ++i)
        if (FoldAscii(hay[i]) != needle[i])
            return false;
    return true;
}

// The needle must not be empty, since its first byte is read; findRow rejects empty text before
// calling this.
bool ContainsAscii(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size())
        return false;
    const char first = needle[0];
    const std::size_t last = hay.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (FoldAscii(hay[i]) != first)
            continue;
        std::size_t j = 1;
        while (j < needle.size() && FoldAscii(hay[i + j]) == needle[j])
            ++j;
        if (j == needle.size())
            return true;
    }
    return false;
}

} // namespace

// Searches forward from visible row `from`, negative counting as 0, and returns the first matching
// visible row or -1. It matches the whole value, or a part of it with `contains`, without regard
// to case. Numbers and blobs are matched on their shown text, so 1.5 matches "1,5".
int Dataset::findRow(int column, const QString& text, bool contains, int from) const {
    if (!store_ || column < 0 || column >= fieldCount() || text.isEmpty())
        return -1;
    const QString upper = text.toUpper();
    const QByteArray needleBytes = upper.toUtf8();
    const std::string_view needle(needleBytes.constData(), std::size_t(needleBytes.size()));
    const bool asciiNeedle = IsAscii(needle);
    auto matchText = [&](const QString& value) {
        return contains ? value.toUpper().contains(upper)
                        : value.compare(text, Qt::CaseInsensitive) == 0;
    };
    // Texts a column repeats (articles, names) are stored once: each is judged once.
    std::unordered_map<const char*, bool> judged;
    for (int row = std::max(from, 0); row < rowCount(); ++row) {
        const int s = order_[row];
        switch (store_->kind(s, column)) {
        case Store::Text: {
            const std::string_view hay = store_->textAt(s, column);
            // Texts of plain ASCII compare byte by byte; anything else goes through Qt's
            // case rules, since some letters beyond ASCII fold onto ASCII ones. An upper-case
            // needle beyond ASCII is never part of an upper-cased ASCII text.
            if (IsAscii(hay)) {
                // An ASCII needle is compared byte by byte with the folded text. A needle beyond
                // ASCII can still equal such a text by Qt's rules, but is never contained in it.
                if (asciiNeedle
                        ? (contains ? ContainsAscii(hay, needle) : EqualsAscii(hay, needle))
                        : !contains &&
                              matchText(QString::fromLatin1(hay.data(), qsizetype(hay.size()))))
                    return row;
                break;
            }
            // The map is keyed by the text's address. A repeated text stored once has one address,
            // so its judgement is reused for every row that shares it.
            auto [at, added] = judged.try_emplace(hay.data(), false);
            if (added)
                at->second = matchText(QString::fromUtf8(hay.data(), qsizetype(hay.size())));
            if (at->second)
                return row;
            break;
        }
        case Store::Int:
        case Store::Real:
        case Store::Blob:
            if (matchText(valueText(row, column)))
                return row;
            break;
        default:
            break;
        }
    }
    return -1;
}

} // namespace tessarel
