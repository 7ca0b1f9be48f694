#include "db/Connection.h"

#include "app/Error.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace tessarel {

namespace {
QString ErrorText(sqlite3* db, int rc) {
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}
} // namespace

Connection::~Connection() {
    close();
}

void Connection::open(const QString& path, const QByteArray& key, bool foreignKeys) {
    close();
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    int rc =
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = ErrorText(db, rc);
        sqlite3_close(db);
        throw TessarelError(text);
    }
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, 2000);
    if (!key.isEmpty()) {
        rc = sqlite3_key(db, key.constData(), int(key.size()));
        if (rc != SQLITE_OK) {
            const QString text = ErrorText(db, rc);
            sqlite3_close(db);
            throw TessarelError(text);
        }
    }
    // Reading the schema is what proves the key (or that a plain file is a database).
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && foreignKeys)
        rc = sqlite3_exec(db, "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = ErrorText(db, rc);
        sqlite3_close(db);
        throw TessarelError(text);
    }
    db_ = db;
    path_ = path;
}

void Connection::close() {
    if (!db_)
        return;
    if (inTransaction())
        sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Connection::raise(int rc) const {
    throw TessarelError(ErrorText(db_, rc));
}

void Connection::exec(const QString& sql) {
    if (!db_)
        throw TessarelError("Keine Verbindung zur Datenbank.");
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(db_, text.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
}

int Connection::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

bool Connection::inTransaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

void Connection::startTransaction() {
    exec("BEGIN;");
}

void Connection::commit() {
    if (inTransaction())
        exec("COMMIT;");
}

void Connection::rollback() {
    if (inTransaction())
        exec("ROLLBACK;");
}

Statement::Statement(Connection& connection, const QString& sql) : connection_(connection) {
    if (!connection.isOpen())
        throw TessarelError("Keine Verbindung zur Datenbank.");
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(connection.handle(), text.constData(), int(text.size()),
                                      &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        connection.raise(rc);
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(const char* name, const QVariant& value) {
    int index = sqlite3_bind_parameter_index(stmt_, name);
    if (index == 0)
        throw TessarelError(QString("Parameter %1 nicht gefunden.").arg(name));
    return bind(index, value);
}

Statement& Statement::bind(int index, const QVariant& value) {
    int rc;
    switch (KindOf(value)) {
    case VariantKind::Null:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    case VariantKind::Integer:
        rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
        break;
    case VariantKind::Real:
        rc = sqlite3_bind_double(stmt_, index, value.toDouble());
        break;
    case VariantKind::Blob: {
        const QByteArray bytes = value.toByteArray();
        rc =
            sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        rc = sqlite3_bind_text(stmt_, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
    if (rc != SQLITE_OK)
        connection_.raise(rc);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(stmt_);
    connection_.raise(rc);
}

void Statement::exec() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

QString Statement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column)) : QString();
}

QVariant Statement::value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return QVariant(QByteArray(p, sqlite3_column_bytes(stmt_, column)));
    }
    default:
        return QVariant();
    }
}

int Statement::columnIndex(const QString& name) const {
    for (int i = 0; i < columnCount(); ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    connection_.startTransaction();
    active_ = true;
}

Transaction::~Transaction() {
    if (active_) {
        try {
            connection_.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    connection_.commit();
    active_ = false;
}

VariantKind KindOf(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return VariantKind::Null;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return VariantKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return VariantKind::Real;
    case QMetaType::QByteArray:
        return VariantKind::Blob;
    default:
        return VariantKind::Text;
    }
}

const QString& CheckIdentifier(const QString& name, bool qualified) {
    static const QRegularExpression plain("^[A-Za-z_][A-Za-z0-9_]*$");
    static const QRegularExpression dotted("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$");
    if (!(qualified ? dotted : plain).match(name).hasMatch())
        throw TessarelError(QString("Ungültiger Name '%1'.").arg(name));
    return name;
}

bool LibraryEncrypts() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool encrypts = false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA cipher_version;", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* v = sqlite3_column_text(stmt, 0);
        encrypts = v && *v;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return encrypts;
}

} // namespace tessarel
