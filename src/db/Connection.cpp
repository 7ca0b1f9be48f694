#include "db/Connection.h"

#include "base/Error.h"
#include "base/Formats.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <utility>

#include <sqlite3.h>

namespace tessarel {

namespace {
// Prefers the handle's message, which describes the latest failure on that connection; without a
// handle only the generic text for rc is available.
QString ErrorText(sqlite3* db, int rc) {
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}
} // namespace

Connection::~Connection() {
    close();
}

// code_ is stored already reduced to the primary code, so extended corruption codes match here
// too.
bool DatabaseError::isDamage() const {
    return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB;
}

namespace {
// The encryption settings of every file the program has written. Fixed here rather than
// left to the library's defaults, so a newer SQLCipher still opens the older files; the
// compatibility switch is ignored by libraries that do not know it. The page size is
// the file's own: new files get 4,096-byte pages (grouped sums over the ledger decrypt a
// third less), files of earlier versions keep their 1,024-byte pages.
QByteArray CipherSettings(int pageSize) {
    return QByteArray("PRAGMA cipher_compatibility = 3;"
                      "PRAGMA cipher_page_size = ") +
           QByteArray::number(pageSize) +
           ";"
           "PRAGMA kdf_iter = 64000;"
           "PRAGMA cipher_use_hmac = ON;";
}
const int kOldPageSize = 1024;
// Must equal the kdf_iter in CipherSettings, since openWith compares the value read back against
// this constant.
const int kKdfIter = 64000;

// The page size of the journal a crash left beside the file, 0 when there is none: its
// header is not encrypted and names the page size of the file it belongs to.
int HotJournalPageSize(const QString& path) {
    QFile journal(path + "-journal");
    if (!journal.open(QIODevice::ReadOnly))
        return 0;
    // The page size is a big-endian 32-bit field at bytes 24 to 27 of the header, so a header
    // shorter than 28 bytes is treated as no journal.
    const QByteArray header = journal.read(28);
    static const char magic[] = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
    if (header.size() < 28 || !header.startsWith(QByteArray(magic, 8)))
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(header.constData()) + 24;
    // Example: bytes 00 00 10 00 give (0x10 << 8) = 4096.
    return int((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]);
}

// True when the key opens the file with pages of that size. Reads without locking or
// looking at a journal, so a wrong guess never touches the file.
bool OpensWithPageSize(const QString& path, const QByteArray& key, int pageSize) {
    // File URIs need an absolute path, hence the conversion before the query is added.
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery("immutable=1");
    const QByteArray uri = url.toString(QUrl::FullyEncoded).toUtf8();
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(uri.constData(), &db,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                              nullptr) == SQLITE_OK &&
              sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK &&
              sqlite3_exec(db, CipherSettings(pageSize).constData(), nullptr, nullptr, nullptr) ==
                  SQLITE_OK &&
              sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) ==
                  SQLITE_OK;
    // Runs whichever step failed, including a failed open, so the probe never leaks a handle.
    sqlite3_close(db);
    return ok;
}

// The cipher page size of an encrypted file: new (missing or empty) files get the new
// size; a file whose length is no multiple of 4,096 bytes can only have the old one;
// otherwise a crash journal names it, or the key opens it with one of the two sizes.
// When nothing opens it (wrong key, damage) the old size stands, and the real open
// reports what is wrong as it always has.
int CipherPageSizeOf(const QString& path, const QByteArray& key) {
    const QFileInfo info(path);
    // An in-memory database, an unnamed temporary one and a file not yet written all get the new
    // size.
    if (path == ":memory:" || path.isEmpty() || !info.exists() || info.size() == 0)
        return kNewCipherPageSize;
    // Example: 5,120 bytes leaves 1,024 over, so only 1,024-byte pages fit; 8,192 bytes fits both
    // sizes and needs the further tests.
    if (info.size() % kNewCipherPageSize != 0)
        return kOldPageSize;
    // Any other journal value, including 0 for no usable journal, is ignored.
    if (const int journal = HotJournalPageSize(path);
        journal == kOldPageSize || journal == kNewCipherPageSize)
        return journal;
    // Only the new size is probed; when it fails, the old size is returned without a second probe.
    if (OpensWithPageSize(path, key, kNewCipherPageSize))
        return kNewCipherPageSize;
    return kOldPageSize;
}

QString PragmaText(sqlite3* db, const char* pragma) {
    sqlite3_stmt* stmt = nullptr;
    QString value;
    if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* p = sqlite3_column_text(stmt, 0);
        value = p ? QString::fromUtf8(reinterpret_cast<const char*>(p)) : QString();
    }
    sqlite3_finalize(stmt);
    return value;
}

// A missing or non-numeric answer becomes -1, which never equals an expected setting.
int PragmaInt(sqlite3* db, const char* pragma) {
    bool ok = false;
    const int v = PragmaText(db, pragma).toInt(&ok);
    return ok ? v : -1;
}
} // namespace

void Connection::open(const QString& path, const QByteArray& key, bool foreignKeys) {
    openWith(path, key, foreignKeys, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void Connection::openReadOnly(const QString& path, const QByteArray& key) {
    openWith(path, key, false, SQLITE_OPEN_READONLY);
}

void Connection::openReader(const ReaderOpening& opening) {
    // The page size comes from the open connection, so a reader never probes the file.
    openWith(opening.path, opening.key, false, SQLITE_OPEN_READONLY, opening.pageSize);
}

void Connection::openWith(const QString& path, const QByteArray& key, bool foreignKeys, int flags,
                          int knownPageSize) {
    close();
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    // Captures db by reference, so it reports and closes whatever handle sqlite3_open_v2 left,
    // even one from a failed open.
    auto fail = [&](int rc) {
        const QString text = ErrorText(db, rc);
        const int code = db ? sqlite3_errcode(db) : rc;
        sqlite3_close(db);
        // Only the primary code is kept, e.g. SQLITE_IOERR_READ (266) & 0xff gives SQLITE_IOERR
        // (10).
        throw DatabaseError(text, code & 0xff, path);
    };
    // 0 marks a plain file; a size of 0 or more comes from openReader, and -1 means probe the
    // file.
    const int pageSize = key.isEmpty()        ? 0
                         : knownPageSize >= 0 ? knownPageSize
                                              : CipherPageSizeOf(path, key);
    // Connections are used from the thread that opened them only: no locking per call.
    int rc = sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    // Off, so sqlite3_errcode returns primary codes that DatabaseError::isDamage can compare
    // directly.
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, 2000);
    if (!key.isEmpty()) {
        rc = sqlite3_key(db, key.constData(), int(key.size()));
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, CipherSettings(pageSize).constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
    }
    // Reading the schema is what proves the key (or that a plain file is a database).
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && !(flags & SQLITE_OPEN_READONLY)) {
        const QByteArray pragmas =
            QByteArray("PRAGMA journal_mode = DELETE;"
                       "PRAGMA synchronous = FULL;") +
            (foreignKeys ? "PRAGMA foreign_keys = ON;" : "PRAGMA foreign_keys = OFF;");
        rc = sqlite3_exec(db, pragmas.constData(), nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
        fail(rc);
    // Stored before settings() is called, because settings() returns an empty result while db_ is
    // null.
    db_ = db;
    path_ = path;
    key_ = key;
    pageSize_ = pageSize;
    // A setting the library did not take would silently weaken every commit: refuse.
    const ConnectionSettings s = settings();
    QString wrong;
    if (!(flags & SQLITE_OPEN_READONLY)) {
        // An in-memory database has no journal file to keep: SQLite keeps it in memory.
        const bool inMemory = path == ":memory:" || path.isEmpty();
        // For an in-memory database SQLite reports "memory" whatever mode was asked for, so that
        // is the expected value there.
        if (s.journalMode != (inMemory ? "memory" : "delete"))
            wrong = "journal_mode " + s.journalMode;
        else if (s.synchronous != 2)
            wrong = "synchronous " + QString::number(s.synchronous);
        else if (s.foreignKeys != (foreignKeys ? 1 : 0))
            wrong = "foreign_keys " + QString::number(s.foreignKeys);
    }
    // The cipher checks apply to read-only connections as well; e.g. a library that ignored
    // kdf_iter would report a different value and be refused.
    if (wrong.isEmpty() && !key.isEmpty()) {
        if (s.cipherUseHmac != 1)
            wrong = "cipher_use_hmac " + QString::number(s.cipherUseHmac);
        else if (s.cipherPageSize != pageSize)
            wrong = "cipher_page_size " + QString::number(s.cipherPageSize);
        else if (s.kdfIter != kKdfIter)
            wrong = "kdf_iter " + QString::number(s.kdfIter);
    }
    if (!wrong.isEmpty()) {
        // close() clears db_ and the key, so the refused file leaves the connection closed like
        // any other failed open.
        close();
        throw TessarelError(QString("Tessarel\r\rDie Datenbank %1 kann nicht mit den nötigen "
                                    "Einstellungen geöffnet werden.\r%2")
                                .arg(path, wrong));
    }
}

ConnectionSettings Connection::settings() const {
    ConnectionSettings s;
    if (!db_)
        return s;
    // Lowercased so the comparison with "delete" and "memory" does not depend on how the library
    // spells the mode.
    s.journalMode = PragmaText(db_, "PRAGMA journal_mode;").toLower();
    s.synchronous = PragmaInt(db_, "PRAGMA synchronous;");
    s.foreignKeys = PragmaInt(db_, "PRAGMA foreign_keys;");
    s.cipherUseHmac = PragmaInt(db_, "PRAGMA cipher_use_hmac;");
    s.cipherPageSize = PragmaInt(db_, "PRAGMA cipher_page_size;");
    s.kdfIter = PragmaInt(db_, "PRAGMA kdf_iter;");
    s.cipher = PragmaText(db_, "PRAGMA cipher;");
    return s;
}

void Connection::setBusyTimeout(int milliseconds) {
    if (db_)
        sqlite3_busy_timeout(db_, milliseconds);
}

void Connection::close() {
    if (!db_)
        return;
    // The handlers are moved out before they run, so each runs at most once and the list is empty
    // for the next open.
    for (const auto handlers = std::exchange(closeHandlers_, {}); const auto& handler : handlers)
        handler();
    // Any open transaction is rolled back explicitly before the handle is released.
    if (inTransaction())
        sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    // path_ and pageSize_ stay; only the key is dropped once the file is closed.
    key_.clear();
}

void Connection::raise(int rc) const {
    const int code = db_ ? sqlite3_errcode(db_) : rc;
    // Used by Statement too, so every failure carries the connection's current text and code and
    // the file's path.
    throw DatabaseError(ErrorText(db_, rc), code & 0xff, path_);
}

void Connection::exec(const QString& sql) {
    if (!db_)
        throw TessarelError("Keine Verbindung zur Datenbank.");
    const QByteArray text = sql.toUtf8();
    // Runs the statements in order and stops at the first failing one.
    const int rc = sqlite3_exec(db_, text.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
}

int Connection::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

bool Connection::inTransaction() const {
    // SQLite leaves autocommit mode only between BEGIN and the end of that transaction.
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

void Connection::startTransaction() {
    // Fails with a DatabaseError when a transaction is already open; JoinedTransaction covers the
    // nested case.
    exec("BEGIN;");
}

void Connection::commit() {
    // Does nothing outside a transaction, e.g. after SQLite has already rolled back following an
    // error.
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
        // The constructor throws next, so the destructor will not run; the partial statement is
        // finalized here instead.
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
    // 0 means the SQL has no such parameter; the name must include its prefix, as in ":ID".
    if (index == 0)
        throw TessarelError(QString("Parameter %1 nicht gefunden.").arg(name));
    return bind(index, value);
}

Statement& Statement::bind(int index, const QVariant& value) {
    int rc;
    // Integers and booleans are bound as 64-bit, so a bool true is stored as 1.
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
        const QByteArray text = StorageText(value).toUtf8();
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
    // Resets so the statement can be stepped again after the caller handles the exception.
    sqlite3_reset(stmt_);
    connection_.raise(rc);
}

void Statement::exec() {
    // Any result rows are discarded.
    while (step()) {
    }
}

void Statement::reset() {
    // Keeps the bound values, so the statement can run again with only the changed parameters
    // rebound.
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
    // A NULL column reads as 0, so callers use isNull to tell the two apart.
    return sqlite3_column_int64(stmt_, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

QString Statement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count refers to the
    // UTF-8 form just produced.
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
    // Matching ignores case, and the first match wins.
    for (int i = 0; i < columnCount(); ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    connection_.startTransaction();
    // Set only after BEGIN succeeds; if BEGIN throws, no object exists to roll back.
    active_ = true;
}

Transaction::~Transaction() {
    if (active_) {
        // Exceptions are swallowed because a destructor may be running during unwinding from
        // another exception.
        try {
            connection_.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    // If COMMIT throws, active_ stays true and the destructor rolls back.
    connection_.commit();
    active_ = false;
}

VariantKind KindOf(const QVariant& value) {
    // A typed null, such as a null QString, is also stored as NULL rather than as empty text.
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
    // Types not listed, such as QString or dates, are stored as text through StorageText.
    default:
        return VariantKind::Text;
    }
}

QString StorageText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return DbDateTime(value.toDateTime());
    case QMetaType::QDate:
        return DbDate(value.toDate());
    case QMetaType::QTime:
        // Example: a time of 14:05:09 is stored as "14:05:09", without milliseconds.
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

const QString& CheckIdentifier(const QString& name, bool qualified) {
    static const QRegularExpression plain("^[A-Za-z_][A-Za-z0-9_]*$");
    static const QRegularExpression dotted("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$");
    // Example: "L.ID" passes only when qualified, while "a.b.c", "1x" and "x-y" never pass.
    if (!(qualified ? dotted : plain).match(name).hasMatch())
        throw TessarelError(QString("Ungültiger Name '%1'.").arg(name));
    return name;
}

bool LibraryEncrypts() {
    sqlite3* db = nullptr;
    // Not all failed opens return a null handle, so it is closed even on failure.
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
