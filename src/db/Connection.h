#pragma once
// One SQLCipher database file: RAII over sqlite3*, statements with bound parameters, and
// the transaction guard. Errors are TessarelError with SQLite's own text.

#include "base/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tessarel {

// A failure reported by SQLite: its own (English) text, its primary result code and the
// file it happened in, so callers can tell a damaged file from other failures.
class DatabaseError : public TessarelError {
public:
    DatabaseError(const QString& text, int code, const QString& path)
        : TessarelError(text), code_(code), path_(path) {}
    int code() const { return code_; }
    const QString& path() const { return path_; }
    // The file is damaged or is not a database under this key (SQLITE_CORRUPT, SQLITE_NOTADB).
    bool isDamage() const;

private:
    int code_;
    QString path_;
};

// The settings every connection runs with, read back at open (see Connection::settings).
struct ConnectionSettings {
    QString journalMode;    // "delete": a rollback journal beside the file
    int synchronous = -1;   // 2 = FULL: every commit reaches the disk before it returns
    int foreignKeys = -1;   // 1 on data.db, 0 on logos.db
    int cipherUseHmac = -1; // 1: every page carries an authentication code
    int cipherPageSize = 0;
    int kdfIter = 0;
    QString cipher;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens (creating when missing) the file under key and confirms the key by reading
    // sqlite_master. An empty key opens a plain file. Throws on failure, leaving the
    // connection closed.
    void open(const QString& path, const QByteArray& key, bool foreignKeys);
    // Opens an existing file for reading only; the file is never written to.
    void openReadOnly(const QString& path, const QByteArray& key);
    // What a second reader of the same file needs, taken from the open connection on its
    // own thread; openReader opens it for reading only (on any thread).
    struct ReaderOpening {
        QString path;
        QByteArray key;
        int pageSize = 0;
    };
    ReaderOpening readerOpening() const { return {path_, key_, pageSize_}; }
    void openReader(const ReaderOpening& opening);
    void close();
    // How long a statement waits for another connection's lock before it fails (2 s unless
    // set).
    void setBusyTimeout(int milliseconds);
    // The settings as the library reports them now.
    ConnectionSettings settings() const;
    bool isOpen() const { return db_ != nullptr; }
    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    // Runs one or more statements without parameters (program-built text only).
    void exec(const QString& sql);
    // Rows changed by the last statement.
    int changes() const;

    bool inTransaction() const;
    void startTransaction();
    void commit();
    void rollback();

    // Throws the connection's current error (with context) as TessarelError.
    [[noreturn]] void raise(int rc) const;

    // Runs once just before the file is closed: helpers that keep statements prepared on
    // the connection finalize them there, so the file really closes.
    void atClose(std::function<void()> handler) { closeHandlers_.push_back(std::move(handler)); }

private:
    // pageSize < 0: the file's own, found out first.
    void openWith(const QString& path, const QByteArray& key, bool foreignKeys, int flags,
                  int pageSize = -1);

    sqlite3* db_ = nullptr;
    QString path_;
    std::vector<std::function<void()>> closeHandlers_;
    QByteArray key_; // while open, for a second reader of the same file
    int pageSize_ = 0;
};

// A prepared statement. Parameters are bound by name (":ID") or 1-based index.
class Statement {
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(const char* name, const QVariant& value);
    Statement& bind(int index, const QVariant& value);

    // Advances to the next row; false when done.
    bool step();
    // Runs to completion (for statements without result rows).
    void exec();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QVariant value(int column) const;
    int columnIndex(const QString& name) const; // -1 when missing

    sqlite3_stmt* handle() const { return stmt_; }

private:
    Connection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Rolls back on destruction unless committed: every exit path of an action that
// changes stock leaves the database as it was or with the whole change.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& connection_;
    bool active_ = false;
};

// Part of the caller's transaction when one is open, else a transaction of its own: for
// writes that stand alone as well as inside a larger all-or-nothing step.
class JoinedTransaction {
public:
    explicit JoinedTransaction(Connection& connection) {
        if (!connection.inTransaction())
            own_.emplace(connection);
    }
    void commit() {
        if (own_)
            own_->commit();
    }

private:
    std::optional<Transaction> own_;
};

// How a QVariant is stored in SQLite: the one place that maps Qt's types.
enum class VariantKind { Null, Integer, Real, Blob, Text };
VariantKind KindOf(const QVariant& value);
// The text stored for a Text value: dates and times in the database's forms
// ("yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "HH:mm:ss"), everything else as Qt writes it.
QString StorageText(const QVariant& value);

// Names (tables, columns, "alias.column" when qualified) reach SQL text only after this
// check; values never do. Returns the name; throws TessarelError for anything else.
const QString& CheckIdentifier(const QString& name, bool qualified = false);

// Cipher page size of files the program creates (and of the encrypted copy it makes of a
// plain file); files written with 1,024-byte pages keep them.
inline constexpr int kNewCipherPageSize = 4096;

// True when the linked library encrypts (PRAGMA cipher_version answers).
bool LibraryEncrypts();

} // namespace tessarel
