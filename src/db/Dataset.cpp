#include "db/Dataset.h"

#include "base/Error.h"
#include "db/Connection.h"
#include "db/DatasetStore.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tessarel {

Dataset::Dataset(QString name, int tag, Connection* connection)
    : name_(std::move(name)), tag_(tag), connection_(connection) {}

Dataset::~Dataset() = default;

void Dataset::setSQL(const QString& text) {
    if (isOpen())
        close();
    sql_ = text;
}

void Dataset::setMacro(const QString& macro, const QString& value) {
    macros_[macro.toUpper()] = value;
}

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

void Dataset::open() {
    if (isOpen())
        return;
    if (!connection_)
        throw TessarelError(QString("Datenmenge %1 hat keine Verbindung.").arg(name_));
    Statement stmt(*connection_, expandedSQL());
    for (auto it = params_.cbegin(); it != params_.cend(); ++it)
        stmt.bind((":" + it.key()).toUtf8().constData(), it.value());
    sqlite3_stmt* h = stmt.handle();
    columns_.clear();
    const int n = stmt.columnCount();
    for (int c = 0; c < n; ++c) {
        Column col;
        col.name = stmt.columnName(c);
        col.declType = QString::fromUtf8(sqlite3_column_decltype(h, c));
        const char* table = sqlite3_column_table_name(h, c);
        const char* origin = sqlite3_column_origin_name(h, c);
        if (table && origin && !updatingTable_.isEmpty() &&
            updatingTable_.compare(QString::fromUtf8(table), Qt::CaseInsensitive) == 0)
            col.origin = QString::fromUtf8(origin);
        col.type = fieldTypes_.value(col.name.toUpper(), FieldType::Auto);
        columns_.push_back(col);
    }
    store_ = std::make_unique<Store>(n);
    while (stmt.step())
        store_->appendFromStatement(h, columns_);
    gone_.assign(std::size_t(store_->rows()), false);
    state_ = DatasetState::Browse;
    rebuildOrder();
    current_ = order_.empty() ? -1 : 0;
    eof_ = order_.empty();
    notifyReset();
    notifyState();
}

void Dataset::close() {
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
    if (afterClose)
        afterClose(*this);
}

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
    if (!(key.isValid() && locate(keyField_, key)) && !order_.empty())
        current_ = std::clamp(oldRow, 0, rowCount() - 1);
    enableControls();
}

void Dataset::refreshRows(const std::vector<qint64>& ids) {
    checkOpen();
    const int keyColumn = fieldIndex(keyField_);
    if (keyColumn < 0)
        throw TessarelError(QString("Datenmenge %1 hat kein Schlüsselfeld.").arg(name_));
    const QString keyName = columns_[keyColumn].name;
    static const QRegularExpression identifier("^[A-Za-z_][A-Za-z0-9_]*$");
    if (!identifier.match(keyName).hasMatch())
        throw TessarelError(QString("Datenmenge %1: ungültiges Schlüsselfeld.").arg(name_));
    if (ids.empty())
        return;
    if (state_ != DatasetState::Browse)
        cancel();

    std::vector<qint64> wanted(ids);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // Store rows holding the wanted keys: one pass, whatever the size of the store.
    std::unordered_map<qint64, int> stored;
    for (int s = 0; s < store_->rows(); ++s) {
        const auto kind = store_->kind(s, keyColumn);
        if (gone_[std::size_t(s)] || (kind != Store::Int && kind != Store::Real))
            continue;
        const qint64 key = store_->integerAt(s, keyColumn);
        if (std::binary_search(wanted.begin(), wanted.end(), key))
            stored.emplace(key, s);
    }

    const std::vector<SortKey> keys = sortKeys();
    const bool notify = !disabled_;
    const int keepStore = current_ >= 0 ? order_[std::size_t(current_)] : -1;
    int lostAt = -1; // visible row of the current row when it disappears
    auto removeVisible = [&](int row) {
        if (notify)
            for (auto* o : observers_)
                o->rowAboutToBeRemoved(*this, row);
        order_.erase(order_.begin() + row);
        dropIndexes();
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
    auto insertVisible = [&](int s) {
        const auto at = std::lower_bound(order_.begin(), order_.end(), s,
                                         [&](int a, int b) { return storeRowLess(a, b, keys); });
        const int row = int(at - order_.begin());
        order_.insert(at, s);
        dropIndexes();
        if (current_ >= row)
            ++current_;
        else if (lostAt >= row)
            ++lostAt;
        if (notify)
            for (auto* o : observers_)
                o->rowInserted(*this, row);
    };
    auto visible = [&](int s) { return !rowFilter_ || rowFilter_(*this, s); };

    // The keys go in bound, in slices of a few hundred; the select keeps its macros, so a
    // row that no longer matches them is not found.
    QString select = expandedSQL().trimmed();
    while (select.endsWith(';'))
        select = select.chopped(1).trimmed();
    constexpr std::size_t kSlice = 500;
    std::unordered_set<qint64> found;
    for (std::size_t from = 0; from < wanted.size(); from += kSlice) {
        const std::size_t count = std::min(kSlice, wanted.size() - from);
        QStringList marks;
        for (std::size_t i = 0; i < count; ++i)
            marks << QString(":refresh_key%1").arg(i);
        Statement stmt(*connection_, QString("SELECT * FROM (%1) WHERE \"%2\" IN (%3)")
                                         .arg(select, keyName, marks.join(',')));
        for (auto it = params_.cbegin(); it != params_.cend(); ++it)
            stmt.bind((":" + it.key()).toUtf8().constData(), it.value());
        for (std::size_t i = 0; i < count; ++i)
            stmt.bind(marks[qsizetype(i)].toUtf8().constData(), wanted[from + i]);
        if (stmt.columnCount() != fieldCount())
            throw TessarelError(
                QString("Datenmenge %1 hat andere Spalten als beim Öffnen.").arg(name_));
        sqlite3_stmt* h = stmt.handle();
        while (stmt.step()) {
            if (sqlite3_column_type(h, keyColumn) == SQLITE_NULL)
                continue;
            const qint64 key = sqlite3_column_int64(h, keyColumn);
            if (!found.insert(key).second)
                continue;
            const auto it = stored.find(key);
            if (it == stored.end()) {
                store_->appendFromStatement(h, columns_);
                gone_.push_back(false);
                const int s = store_->rows() - 1;
                if (visible(s))
                    insertVisible(s);
                continue;
            }
            const int s = it->second;
            const int row = rowOfStoreRow(s);
            store_->setRowFromStatement(s, h, columns_);
            dropIndexes();
            if (row < 0) {
                if (visible(s))
                    insertVisible(s);
                continue;
            }
            const int last = rowCount() - 1;
            const bool inPlace =
                visible(s) && (row == 0 || storeRowLess(order_[std::size_t(row - 1)], s, keys)) &&
                (row == last || storeRowLess(s, order_[std::size_t(row + 1)], keys));
            if (inPlace) {
                if (notify)
                    for (auto* o : observers_)
                        o->rowChanged(*this, row);
                continue;
            }
            removeVisible(row);
            if (visible(s)) {
                insertVisible(s);
                if (s == keepStore)
                    current_ = rowOfStoreRow(s);
            }
        }
    }
    for (const qint64 key : wanted) {
        const auto it = stored.find(key);
        if (it == stored.end() || found.count(key))
            continue;
        const int s = it->second;
        gone_[std::size_t(s)] = true;
        const int row = rowOfStoreRow(s);
        if (row >= 0)
            removeVisible(row);
    }

    if (current_ < 0 && !order_.empty())
        current_ = std::clamp(lostAt, 0, rowCount() - 1);
    eof_ = order_.empty();
    notifyCurrent();
}

QStringList Dataset::fieldNames() const {
    QStringList names;
    for (const auto& c : columns_)
        names << c.name;
    return names;
}

int Dataset::fieldIndex(const QString& name) const {
    for (int i = 0; i < int(columns_.size()); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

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

bool Dataset::next() {
    if (current_ + 1 < rowCount())
        return setCurrentRow(current_ + 1);
    eof_ = true;
    return false;
}

bool Dataset::prior() {
    eof_ = false;
    return current_ > 0 && setCurrentRow(current_ - 1);
}

QVariant Dataset::value(int row, int column) const {
    if (!store_ || row < 0 || row >= rowCount() || column < 0 || column >= fieldCount())
        return QVariant();
    return store_->value(order_[row], column);
}

QVariant Dataset::value(int row, const QString& field) const {
    return value(row, fieldIndex(field));
}

QVariant Dataset::storeValue(int storeRow, int column) const {
    if (!store_ || storeRow < 0 || storeRow >= store_->rows() || column < 0 ||
        column >= fieldCount())
        return QVariant();
    return store_->value(storeRow, column);
}

int Dataset::rowOfStoreRow(int storeRow) const {
    if (!store_ || storeRow < 0 || storeRow >= store_->rows())
        return -1;
    if (visibleIndex_.empty()) {
        visibleIndex_.assign(std::size_t(store_->rows()), -1);
        for (int row = 0; row < int(order_.size()); ++row)
            visibleIndex_[std::size_t(order_[row])] = row;
    }
    return visibleIndex_[std::size_t(storeRow)];
}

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

void Dataset::append() {
    checkOpen();
    if (state_ != DatasetState::Browse)
        post();
    buffer_.assign(columns_.size(), QVariant());
    modified_.assign(columns_.size(), false);
    setState(DatasetState::Insert);
    notifyCurrent();
}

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

void Dataset::post() {
    checkOpen();
    if (state_ == DatasetState::Browse)
        return;
    if (beforePost)
        beforePost(*this);
    for (int c = 0; c < fieldCount(); ++c)
        buffer_[c] = coerce(columns_[c], buffer_[c]);
    writeRow();
    dropIndexes();
    if (state_ == DatasetState::Insert) {
        const int s = store_->appendRow(buffer_);
        gone_.push_back(false);
        const bool visible = !rowFilter_ || rowFilter_(*this, s);
        if (visible) {
            order_.push_back(s);
            current_ = rowCount() - 1;
        }
        setState(DatasetState::Browse);
        if (visible && !disabled_)
            for (auto* o : observers_)
                o->rowInserted(*this, current_);
    } else {
        store_->setRow(order_[current_], buffer_);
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

void Dataset::cancel() {
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    buffer_.clear();
    modified_.clear();
    setState(DatasetState::Browse);
    notifyCurrent();
}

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
    order_.erase(order_.begin() + removed);
    dropIndexes();
    if (!disabled_)
        for (auto* o : observers_)
            o->rowRemoved(*this, removed);
    current_ = order_.empty() ? -1 : std::min(removed, rowCount() - 1);
    eof_ = order_.empty();
    notifyCurrent();
}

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

void Dataset::setIndexFieldNames(const QString& fields) {
    indexFieldNames_ = fields;
    if (!isOpen())
        return;
    const int keep = current_ >= 0 ? order_[current_] : -1;
    rebuildOrder();
    const int row = keep >= 0 ? rowOfStoreRow(keep) : -1;
    current_ = row >= 0 ? row : (order_.empty() ? -1 : 0);
    notifyReset();
    notifyCurrent();
}

void Dataset::setRowFilter(std::function<bool(const Dataset&, int)> filter) {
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

void Dataset::rebuildOrder() {
    dropIndexes();
    order_.clear();
    const int n = store_ ? store_->rows() : 0;
    order_.reserve(n);
    for (int s = 0; s < n; ++s)
        if (!gone_[std::size_t(s)] && (!rowFilter_ || rowFilter_(*this, s)))
            order_.push_back(s);
    sortOrder();
}

std::vector<Dataset::SortKey> Dataset::sortKeys() const {
    std::vector<SortKey> keys;
    for (const QString& part : indexFieldNames_.split(';', Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(' ');
        const int column = fieldIndex(words.value(0));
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

bool Dataset::storeRowLess(int a, int b, const std::vector<SortKey>& keys) const {
    for (const SortKey& k : keys) {
        const int r = store_->compare(a, b, k.column, k.caseInsensitive);
        if (r != 0)
            return k.desc ? r > 0 : r < 0;
    }
    return a < b;
}

void Dataset::sortOrder() {
    const std::vector<SortKey> keys = sortKeys();
    if (keys.empty()) {
        if (!std::is_sorted(order_.begin(), order_.end()))
            std::sort(order_.begin(), order_.end());
        return;
    }
    std::sort(order_.begin(), order_.end(), [&](int a, int b) { return storeRowLess(a, b, keys); });
}

void Dataset::addObserver(DatasetObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void Dataset::removeObserver(DatasetObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Dataset::enableControls() {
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
    if (state_ == state)
        return;
    state_ = state;
    notifyState();
}

std::size_t Dataset::memoryUsage() const {
    return (store_ ? store_->memory() : 0) + order_.capacity() * sizeof(int);
}

void Dataset::dropIndexes() {
    keyIndex_.clear();
    keyIndex_.shrink_to_fit();
    visibleIndex_.clear();
    visibleIndex_.shrink_to_fit();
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

qint64 Dataset::keyOfRow(int row) const {
    const int keyColumn = fieldIndex(keyField_);
    return keyColumn < 0 || isNull(row, keyColumn) ? -1 : integerValue(row, keyColumn);
}

int Dataset::storeRowOfKey(qint64 id) const {
    const int keyColumn = fieldIndex(keyField_);
    if (!store_ || keyColumn < 0)
        return -1;
    auto keyOf = [&](int s) { return store_->integerAt(s, keyColumn); };
    if (keyIndex_.empty()) {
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
    }
    auto it = std::lower_bound(keyIndex_.begin(), keyIndex_.end(), id,
                               [&](int s, qint64 v) { return keyOf(s) < v; });
    // Rows filtered away may share nothing with visible ones; take the first visible match.
    for (; it != keyIndex_.end() && keyOf(*it) == id; ++it)
        if (rowOfStoreRow(*it) >= 0)
            return *it;
    return -1;
}

int Dataset::rowOfKey(qint64 id) const {
    const int s = storeRowOfKey(id);
    return s < 0 ? -1 : rowOfStoreRow(s);
}

namespace {

bool IsAscii(std::string_view v) {
    for (const unsigned char c : v)
        if (c & 0x80)
            return false;
    return true;
}

char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool EqualsAscii(std::string_view hay, std::string_view needle) {
    if (hay.size() != needle.size())
        return false;
    for (std::size_t i = 0; i < hay.size(); ++i)
        if (FoldAscii(hay[i]) != needle[i])
            return false;
    return true;
}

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
    for (int row = std::max(from, 0); row < rowCount(); ++row) {
        const int s = order_[row];
        switch (store_->kind(s, column)) {
        case Store::Text: {
            const std::string_view hay = store_->textAt(s, column);
            // Texts of plain ASCII compare byte by byte; anything else goes through Qt's
            // case rules, since some letters beyond ASCII fold onto ASCII ones.
            if (asciiNeedle && IsAscii(hay)) {
                if (contains ? ContainsAscii(hay, needle) : EqualsAscii(hay, needle))
                    return row;
            } else if (matchText(QString::fromUtf8(hay.data(), qsizetype(hay.size())))) {
                return row;
            }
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
