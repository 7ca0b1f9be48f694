/*
 * Keeps an append-only, hash-chained record of row changes in the JOURNAL table. For each
 * connection, a Recorder reads the columns of the journaled tables, registers the SQL function
 * journal_row, and installs temporary triggers that pass it the old and new values of each insert,
 * update and delete. record turns these values into canonical "NAME=value;..." texts and picks an
 * action from the innermost JournalScope or from the change itself. append then numbers the entry
 * and hashes it together with the previous entry's hash. A connection must go through OpenJournal
 * or AttachJournal before its changes are recorded; the other functions read, parse and summarise
 * the chain.
 */
#include "db/Journal.h"

#include "base/Amount.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "db/Connection.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace tessarel {

namespace {

// IF NOT EXISTS lets this run on every open; NR, as INTEGER PRIMARY KEY, is the rowid.
const char* const kCreateJournal =
    "CREATE TABLE IF NOT EXISTS JOURNAL (NR INTEGER NOT NULL PRIMARY KEY,ZEIT datetime NOT "
    "NULL,BENUTZER varchar(60),VORGANG varchar(20) NOT NULL,TABELLE varchar(20) NOT NULL,ZEILE "
    "int(11) NOT NULL,LAGER_ID int(11),PRODUKTCODE varchar(80),VORHER text,NACHHER text,BELEG "
    "varchar(255),EREIGNIS int(11) NOT NULL,HASH varchar(64) NOT NULL);\n"
    // The life of a unit is found by its code, then by its receipt (whose code may have
    // been rewritten); master rows carry neither.
    "CREATE INDEX IF NOT EXISTS IDX_JOURNAL_PRODUKTCODE ON JOURNAL (PRODUKTCODE) WHERE "
    "PRODUKTCODE IS NOT NULL;\n"
    "CREATE INDEX IF NOT EXISTS IDX_JOURNAL_LAGER_ID ON JOURNAL (LAGER_ID) WHERE LAGER_ID IS "
    "NOT NULL;";

// EntryOf reads the columns by position in this order, from 0 for NR to 12 for HASH.
const char* const kJournalColumns = "NR, ZEIT, BENUTZER, VORGANG, TABELLE, ZEILE, LAGER_ID, "
                                    "PRODUKTCODE, VORHER, NACHHER, BELEG, EREIGNIS, HASH";

// Quantity columns are written through ToAmount of their double value, so a quantity stored once
// as integer 5 and once as real 5.0 gives the same text and no spurious change.
bool IsAmountColumn(const QByteArray& name) {
    return name == "LAGER_MENGE" || name == "LAGER_NEM" || name == "AUSGANG_MENGE" ||
           name == "AUSGANG_NEM" || name == "MENGE" || name == "NEM";
}

// Escapes the separators of both formats, ';' between canonical fields and newline between hashed
// fields, plus backslash, tab and CR, so no value can end a field early. '=' is left as it is.
void AppendEscaped(QByteArray& out, const char* text, int size) {
    for (int i = 0; i < size; ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ';':
            out += "\\;";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
}

void AppendEscaped(QByteArray& out, const QByteArray& text) {
    AppendEscaped(out, text.constData(), int(text.size()));
}

// A NULL cell is written as the bare name with no '=', which keeps it apart from an empty text
// ("NAME="). Reals use 17 significant digits so the double round-trips; blobs become "=x" followed
// by lowercase hex.
void AppendValue(QByteArray& out, const QByteArray& name, sqlite3_value* value) {
    out += name;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        out += '=';
        if (IsAmountColumn(name))
            out += QByteArray::number(ToAmount(sqlite3_value_double(value)));
        else if (sqlite3_value_type(value) == SQLITE_INTEGER)
            out += QByteArray::number(sqlite3_value_int64(value));
        else
            out += QByteArray::number(sqlite3_value_double(value), 'g', 17);
        return;
    case SQLITE_BLOB: {
        out += "=x";
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
        out += QByteArray(bytes, sqlite3_value_bytes(value)).toHex();
        return;
    }
    default: {
        out += '=';
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        AppendEscaped(out, text, sqlite3_value_bytes(value));
    }
    }
}

// names and values run in parallel and must have the same length. For ID 7, NAME "A;B" and a NULL
// NOTIZ, the text is ID=7;NAME=A\;B;NOTIZ.
QByteArray Canonical(const std::vector<QByteArray>& names, sqlite3_value** values) {
    QByteArray out;
    out.reserve(256);
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += ';';
        AppendValue(out, names[i], values[i]);
    }
    return out;
}

QString Hex(const unsigned char* bytes, size_t size) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)).toHex());
}

// The bytes an entry's hash is taken over: the hash before it, then every field.
QByteArray HashInput(const QByteArray& previousHash, const JournalEntry& e) {
    QByteArray data;
    data.reserve(previousHash.size() + e.before.size() + e.after.size() + 160);
    data += previousHash;
    // Every field, an empty one included, starts with a newline and is escaped, so shifting text
    // from one field into the next changes the hashed bytes.
    const auto field = [&](const QByteArray& value) {
        data += '\n';
        AppendEscaped(data, value);
    };
    field(QByteArray::number(e.nr));
    field(e.time.toUtf8());
    field(e.user.toUtf8());
    field(e.action.toUtf8());
    field(e.table.toUtf8());
    field(QByteArray::number(e.row));
    // A lagerId of 0 is hashed as an empty field, matching the NULL that append binds for it.
    field(e.lagerId ? QByteArray::number(e.lagerId) : QByteArray());
    field(e.code.toUtf8());
    field(e.before.toUtf8());
    field(e.after.toUtf8());
    field(e.document.toUtf8());
    field(QByteArray::number(e.event));
    return data;
}

// The digest as 64 lowercase hex characters, the form stored in HASH.
QString Sha256Hex(const QByteArray& data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.constData()),
                       quint64(data.size()));
    return Hex(digest, sizeof digest);
}

} // namespace

// --- what the program is doing -----------------------------------------------------------

struct JournalScope::State {
    QString action;
    QString document;
    // Stays 0 until the first entry is written under the scope; record then sets it to that
    // entry's NR, so later entries of the same scope share it.
    qint64 event = 0;
};

namespace {

using ScopeState = JournalScope::State;

// The innermost scope is last. There is one stack for the whole process, shared by every
// connection's recorder.
std::vector<ScopeState*>& Scopes() {
    static std::vector<ScopeState*> scopes;
    return scopes;
}

// --- one journaled table ------------------------------------------------------------------

struct TableInfo {
    QString name;
    std::vector<QByteArray> columns;
    // Each of these fields is an index into columns, -1 when the column is absent or the role does
    // not apply; load fills the roles below only for LAGER and AUSGANG.
    int id = -1;
    int code = -1;        // PRODUKTCODE of a receipt
    int lager = -1;       // the receipt: ID of LAGER, ID_LAGEREINGANG of AUSGANG
    int storekeeper = -1; // the storekeeper acting: ID_LAGERVERWALTER, ID_AUSGEBER
    int booked = -1;      // GEBUCHT
    int amounts[2] = {-1, -1};
    bool stock = false; // a stock table: entries take the action of the scope

    int column(const char* name) const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == name)
                return int(i);
        return -1;
    }
};

QByteArray TextOf(sqlite3_value* value) {
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return QByteArray(text, sqlite3_value_bytes(value));
}

// The recording on one connection: the tables' columns and the statements every entry
// needs, prepared once.
class Recorder {
public:
    explicit Recorder(Connection& connection) : connection_(connection) {}

    void load();
    const TableInfo* table(const QString& name) const {
        for (const TableInfo& t : tables_)
            if (t.name == name)
                return &t;
        return nullptr;
    }
    const std::vector<TableInfo>& tables() const { return tables_; }

    // Fills number, event and hash and stores the entry.
    void append(JournalEntry& entry);
    // The entry for a row change written by the program (op 'I', 'U' or 'D').
    void record(const TableInfo& table, char op, sqlite3_value** values);
    QString codeOfReceipt(qint64 lagerId);
    QString storekeeperName(qint64 id);
    QString nowText() const {
        return CurrentClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

private:
    // Prepares the statement on first use and keeps it, so each query is compiled once per
    // connection.
    Statement& prepared(std::unique_ptr<Statement>& slot, const char* sql) {
        if (!slot)
            slot = std::make_unique<Statement>(connection_, sql);
        return *slot;
    }

    Connection& connection_;
    std::vector<TableInfo> tables_;
    std::unique_ptr<Statement> last_, insert_, code_, name_;
};

void Recorder::load() {
    tables_.clear();
    for (const QString& name : JournaledTables()) {
        TableInfo t;
        t.name = name;
        Statement info(connection_, QStringLiteral("PRAGMA table_info(%1)").arg(name));
        while (info.step())
            t.columns.push_back(CheckIdentifier(info.text(1)).toUtf8());
        if (t.columns.empty())
            continue; // no such table in this file
        t.id = t.column("ID");
        t.stock = name == "LAGER" || name == "AUSGANG" || name == "VERPACKUNG";
        if (name == "LAGER") {
            t.code = t.column("PRODUKTCODE");
            t.lager = t.id;
            t.storekeeper = t.column("ID_LAGERVERWALTER");
            t.amounts[0] = t.column("LAGER_MENGE");
            t.amounts[1] = t.column("LAGER_NEM");
        } else if (name == "AUSGANG") {
            t.lager = t.column("ID_LAGEREINGANG");
            t.storekeeper = t.column("ID_AUSGEBER");
            t.booked = t.column("GEBUCHT");
            t.amounts[0] = t.column("AUSGANG_MENGE");
            t.amounts[1] = t.column("AUSGANG_NEM");
        }
        tables_.push_back(std::move(t));
    }
}

void Recorder::append(JournalEntry& entry) {
    // The chain continues from the highest NR; the very first entry gets NR 1 and an empty
    // previous hash.
    Statement& last = prepared(last_, "SELECT NR, HASH FROM JOURNAL ORDER BY NR DESC LIMIT 1");
    QByteArray previous;
    entry.nr = 1;
    if (last.step()) {
        entry.nr = last.int64(0) + 1;
        previous = last.text(1).toUtf8();
    }
    last.reset();
    // Without an event from a scope, the entry starts its own event, numbered like itself.
    if (!entry.event)
        entry.event = entry.nr;
    entry.hash = Sha256Hex(HashInput(previous, entry));

    Statement& insert = prepared(insert_, "INSERT INTO JOURNAL (NR, ZEIT, BENUTZER, VORGANG, "
                                          "TABELLE, ZEILE, LAGER_ID, PRODUKTCODE, VORHER, NACHHER, "
                                          "BELEG, EREIGNIS, HASH) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                                          "?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    // Empty texts are stored as NULL rather than as ''; the hash has already been taken over the
    // texts themselves.
    const auto text = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    insert.bind(1, entry.nr)
        .bind(2, entry.time)
        .bind(3, text(entry.user))
        .bind(4, entry.action)
        .bind(5, entry.table)
        .bind(6, entry.row)
        .bind(7, entry.lagerId ? QVariant(entry.lagerId) : QVariant())
        .bind(8, text(entry.code))
        .bind(9, text(entry.before))
        .bind(10, text(entry.after))
        .bind(11, text(entry.document))
        .bind(12, entry.event)
        .bind(13, entry.hash);
    insert.exec();
    insert.reset();
}

QString Recorder::codeOfReceipt(qint64 lagerId) {
    Statement& s = prepared(code_, "SELECT PRODUKTCODE FROM LAGER WHERE ID=?1");
    s.bind(1, lagerId);
    const QString code = s.step() ? s.text(0) : QString();
    s.reset();
    return code;
}

QString Recorder::storekeeperName(qint64 id) {
    Statement& s = prepared(name_, "SELECT NAME FROM LAGERVERWALTER WHERE ID=?1");
    s.bind(1, id);
    const QString name = s.step() ? s.text(0) : QString();
    s.reset();
    return name;
}

// The action of a change when no scope names one: what the change itself says.
QString DerivedAction(const TableInfo& t, char op, sqlite3_value** before, sqlite3_value** after) {
    // Every table whose name starts with INVENTUR counts as stocktaking, whatever the operation.
    if (t.name.startsWith(QLatin1String("INVENTUR")))
        return journal::kStocktaking;
    if (op == 'I')
        return t.name == "LAGER"     ? journal::kReceipt
               : t.name == "AUSGANG" ? journal::kIssue
                                     : journal::kNew;
    if (op == 'D')
        return t.name == "AUSGANG" ? journal::kReturn : journal::kDeletion;
    // For an update of AUSGANG, GEBUCHT going from 0 to 1 is a booking and from 1 to 0 an
    // unbooking. Otherwise a lower AUSGANG_MENGE or AUSGANG_NEM, say 10 down to 8, is a return.
    // Any other update is a plain change.
    if (t.name == "AUSGANG") {
        if (t.booked >= 0) {
            const qint64 was = sqlite3_value_int64(before[t.booked]);
            const qint64 is = sqlite3_value_int64(after[t.booked]);
            if (was == 0 && is == 1)
                return journal::kBooking;
            if (was == 1 && is == 0)
                return journal::kUnbooking;
        }
        for (const int c : t.amounts)
            if (c >= 0 && ToAmount(sqlite3_value_double(after[c])) <
                              ToAmount(sqlite3_value_double(before[c])))
                return journal::kReturn;
    }
    return journal::kChange;
}

// values holds the new row for 'I' and the old row for 'D'. For 'U' it holds the n old values
// followed by the n new ones, the layout that TriggerSql builds.
void Recorder::record(const TableInfo& t, char op, sqlite3_value** values) {
    const size_t n = t.columns.size();
    sqlite3_value** before = op == 'I' ? nullptr : values;
    sqlite3_value** after = op == 'D' ? nullptr : (op == 'U' ? values + n : values);
    JournalEntry entry;
    if (before)
        entry.before = QString::fromUtf8(Canonical(t.columns, before));
    if (after)
        entry.after = QString::fromUtf8(Canonical(t.columns, after));
    // The texts are compared in canonical form, so writing 5 over 5 records nothing.
    if (op == 'U' && entry.before == entry.after)
        return; // written, but nothing changed
    sqlite3_value** row = after ? after : before;
    const ScopeState* scope = Scopes().empty() ? nullptr : Scopes().back();
    // A scope's action replaces the derived one only for LAGER, AUSGANG and VERPACKUNG; master
    // tables keep what the change itself says.
    entry.action = scope && t.stock && !scope->action.isEmpty()
                       ? scope->action
                       : DerivedAction(t, op, before, after);
    entry.table = t.name;
    entry.row = t.id >= 0 ? sqlite3_value_int64(row[t.id]) : 0;
    if (t.lager >= 0)
        entry.lagerId = sqlite3_value_int64(row[t.lager]);
    if (t.code >= 0)
        entry.code = QString::fromUtf8(TextOf(row[t.code]));
    else if (entry.lagerId)
        entry.code = codeOfReceipt(entry.lagerId);
    const ProgramSettings& settings = CurrentSettings();
    // When settings.login is non-zero, loginUser is recorded. Otherwise the storekeeper named by
    // the row is recorded for LAGER and AUSGANG, and no user for other tables.
    if (settings.login != 0)
        entry.user = settings.loginUser;
    else if (t.storekeeper >= 0)
        entry.user = storekeeperName(sqlite3_value_int64(row[t.storekeeper]));
    // The innermost scope that names a document supplies it, so an outer scope's document carries
    // into inner scopes that name none.
    for (auto it = Scopes().rbegin(); it != Scopes().rend() && entry.document.isEmpty(); ++it)
        entry.document = (*it)->document;
    entry.time = nowText();
    if (scope)
        entry.event = scope->event;
    append(entry);
    // The first entry of a scope fixes its event. With event 0 and NR 41, the entry gets event 41
    // and the scope takes 41; the next change, NR 42, also carries event 41.
    if (scope && !scope->event)
        Scopes().back()->event = entry.nr;
}

// One recorder per open connection, keyed by the connection's address and removed when it closes.
std::map<Connection*, std::unique_ptr<Recorder>>& Recorders() {
    static std::map<Connection*, std::unique_ptr<Recorder>> recorders;
    return recorders;
}

// journal_row(table, op, values...): called by the temporary triggers.
void RecordFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* recorder = static_cast<Recorder*>(sqlite3_user_data(context));
    try {
        if (argc < 2)
            throw TessarelError(QStringLiteral("journal_row: zu wenige Angaben"));
        const QString name = QString::fromUtf8(TextOf(argv[0]));
        const QByteArray op = TextOf(argv[1]);
        const TableInfo* table = recorder->table(name);
        if (!table || op.size() != 1)
            throw TessarelError(QStringLiteral("journal_row: unbekannte Tabelle %1").arg(name));
        // An update passes old and new values, twice the column count. A count that no longer fits
        // means the table changed after its triggers were built.
        const size_t expected = table->columns.size() * (op == "U" ? 2 : 1);
        if (size_t(argc - 2) != expected)
            throw TessarelError(
                QStringLiteral("journal_row: die Spalten der Tabelle %1 haben sich geändert")
                    .arg(name));
        recorder->record(*table, op[0], argv + 2);
    } catch (const DatabaseError& e) {
        const QByteArray text = QStringLiteral("Das Journal konnte nicht geschrieben werden: %1")
                                    .arg(e.message())
                                    .toUtf8();
        sqlite3_result_error(context, text.constData(), int(text.size()));
        sqlite3_result_error_code(context, e.code() ? e.code() : SQLITE_ERROR);
    } catch (const TessarelError& e) {
        const QByteArray text = QStringLiteral("Das Journal konnte nicht geschrieben werden: %1")
                                    .arg(e.message())
                                    .toUtf8();
        sqlite3_result_error(context, text.constData(), int(text.size()));
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

// Drops and recreates the three triggers of one table. For LAGER with columns ID and NAME, the
// update trigger runs SELECT journal_row('LAGER','U',OLD.ID,OLD.NAME,NEW.ID,NEW.NAME); inserts
// pass only NEW values and deletes only OLD ones.
QString TriggerSql(const TableInfo& t) {
    QStringList oldValues, newValues;
    for (const QByteArray& c : t.columns) {
        oldValues << "OLD." + QString::fromUtf8(c);
        newValues << "NEW." + QString::fromUtf8(c);
    }
    const QString call = QStringLiteral("SELECT journal_row('%1','%2',%3);");
    // TEMP triggers belong to this connection alone, so every connection that writes must be
    // attached itself.
    const QString head = QStringLiteral("CREATE TEMP TRIGGER journal_%1_%2 AFTER %3 ON main.%1 "
                                        "BEGIN ");
    QString sql;
    for (const char* kind : {"insert", "update", "delete"})
        sql += QStringLiteral("DROP TRIGGER IF EXISTS temp.journal_%1_%2;\n").arg(t.name, kind);
    sql += head.arg(t.name, "insert", "INSERT") + call.arg(t.name, "I", newValues.join(',')) +
           " END;\n";
    sql += head.arg(t.name, "update", "UPDATE") +
           call.arg(t.name, "U", (oldValues + newValues).join(',')) + " END;\n";
    sql += head.arg(t.name, "delete", "DELETE") + call.arg(t.name, "D", oldValues.join(',')) +
           " END;\n";
    return sql;
}

// Reuses the connection's recorder or creates one. In either case the table list is reloaded and
// the function and triggers are built again, so they match the file's current columns.
Recorder& AttachedRecorder(Connection& connection) {
    auto& recorders = Recorders();
    auto it = recorders.find(&connection);
    if (it == recorders.end()) {
        it = recorders.emplace(&connection, std::make_unique<Recorder>(connection)).first;
        Connection* key = &connection;
        // The statements go before the file closes; the function goes with the file.
        connection.atClose([key] { Recorders().erase(key); });
    }
    Recorder& recorder = *it->second;
    recorder.load();
    // The -1 lets journal_row take any number of arguments; RecordFunction checks the counts.
    const int rc = sqlite3_create_function_v2(connection.handle(), "journal_row", -1, SQLITE_UTF8,
                                              &recorder, RecordFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        connection.raise(rc);
    QString sql;
    for (const TableInfo& t : recorder.tables())
        sql += TriggerSql(t);
    // The program never changes an entry once written; a slip of its own is stopped here.
    sql += "DROP TRIGGER IF EXISTS temp.journal_keep_update;\n"
           "DROP TRIGGER IF EXISTS temp.journal_keep_delete;\n"
           "CREATE TEMP TRIGGER journal_keep_update BEFORE UPDATE ON main.JOURNAL BEGIN SELECT "
           "RAISE(ABORT, 'Journaleinträge werden nie geändert.'); END;\n"
           "CREATE TEMP TRIGGER journal_keep_delete BEFORE DELETE ON main.JOURNAL BEGIN SELECT "
           "RAISE(ABORT, 'Journaleinträge werden nie gelöscht.'); END;\n";
    connection.exec(sql);
    return recorder;
}

JournalEntry EntryOf(const Statement& s) {
    JournalEntry e;
    e.nr = s.int64(0);
    e.time = s.text(1);
    e.user = s.text(2);
    e.action = s.text(3);
    e.table = s.text(4);
    e.row = s.int64(5);
    e.lagerId = s.int64(6);
    e.code = s.text(7);
    e.before = s.text(8);
    e.after = s.text(9);
    e.document = s.text(10);
    e.event = s.int64(11);
    e.hash = s.text(12);
    return e;
}

} // namespace

const QStringList& JournaledTables() {
    static const QStringList tables{"LIEFERANT",    "LAGERVERWALTER", "EMPFAENGER",
                                    "SPRENGMITTEL", "VERPACKUNG",     "LAGER",
                                    "AUSGANG",      "INVENTUR",       "INVENTUR_BEFUND"};
    return tables;
}

bool HasJournal(Connection& connection) {
    Statement s(connection, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='JOURNAL'");
    return s.step();
}

// Existence is checked before CREATE, so only a newly made journal gets opening entries. Each row
// of each journaled table is then written in ID order as an opening entry, with its values as
// after, no user and an event of its own. Returns how many entries were written, 0 for an existing
// journal.
qint64 OpenJournal(Connection& connection) {
    const bool existed = HasJournal(connection);
    connection.exec(kCreateJournal);
    Recorder& recorder = AttachedRecorder(connection);
    if (existed)
        return 0;
    qint64 written = 0;
    const QString now = recorder.nowText();
    for (const TableInfo& t : recorder.tables()) {
        Statement rows(connection, QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(t.name));
        std::vector<sqlite3_value*> values(t.columns.size());
        while (rows.step()) {
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = sqlite3_column_value(rows.handle(), int(i));
            JournalEntry entry;
            entry.time = now;
            entry.action = journal::kOpening;
            entry.table = t.name;
            entry.row = rows.int64(t.id);
            entry.after = QString::fromUtf8(Canonical(t.columns, values.data()));
            if (t.lager >= 0)
                entry.lagerId = sqlite3_value_int64(values[size_t(t.lager)]);
            if (t.code >= 0)
                entry.code = rows.text(t.code);
            else if (entry.lagerId)
                entry.code = recorder.codeOfReceipt(entry.lagerId);
            recorder.append(entry);
            ++written;
        }
    }
    return written;
}

// Attaches only to a file that already has a journal; it never creates one.
void AttachJournal(Connection& connection) {
    if (HasJournal(connection))
        AttachedRecorder(connection);
}

// Pushed as the innermost scope for as long as the object lives; its event starts at 0.
JournalScope::JournalScope(const char* action, const QString& document)
    : state_(new ScopeState{QString::fromLatin1(action), document, 0}) {
    Scopes().push_back(state_);
}

JournalScope::~JournalScope() {
    auto& scopes = Scopes();
    // Removed by pointer, so scopes that end out of order still leave the others in place.
    scopes.erase(std::remove(scopes.begin(), scopes.end(), state_), scopes.end());
    delete state_;
}

// Journals, as deletions, the rows of oldTable whose ID no longer appears in table. oldTable must
// have table's columns in the same order, since its values are named by table's column list and
// only the count is checked. Returns 0 when the connection has no recorder or the table is not
// journaled.
int JournalDroppedRows(Connection& connection, const QString& table, const QString& oldTable,
                       const QString& document) {
    auto it = Recorders().find(&connection);
    if (it == Recorders().end())
        return 0;
    Recorder& recorder = *it->second;
    const TableInfo* t = recorder.table(table);
    if (!t)
        return 0;
    Statement rows(connection,
                   QStringLiteral("SELECT * FROM %1 o WHERE NOT EXISTS (SELECT 1 FROM %2 n WHERE "
                                  "n.ID = o.ID) ORDER BY o.ID")
                       .arg(CheckIdentifier(oldTable), CheckIdentifier(table)));
    if (size_t(rows.columnCount()) != t->columns.size())
        throw TessarelError(
            QStringLiteral("Die Spalten der Tabelle %1 passen nicht zum Journal.").arg(table));
    // The scope's action applies to stock tables; elsewhere DerivedAction also gives a deletion
    // for 'D'. All rows share the event of the first one.
    JournalScope scope(journal::kDeletion, document);
    int written = 0;
    std::vector<sqlite3_value*> values(t->columns.size());
    while (rows.step()) {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = sqlite3_column_value(rows.handle(), int(i));
        recorder.record(*t, 'D', values.data());
        ++written;
    }
    return written;
}

// The names come from the statement's own columns, so a SELECT * of a journaled table yields the
// same text as the journal's before and after fields.
QString CanonicalRow(const Statement& row) {
    std::vector<QByteArray> names;
    std::vector<sqlite3_value*> values;
    for (int i = 0; i < row.columnCount(); ++i) {
        names.push_back(row.columnName(i).toUtf8());
        values.push_back(sqlite3_column_value(row.handle(), i));
    }
    return QString::fromUtf8(Canonical(names, values.data()));
}

// Reverses Canonical: "A=1;B;C=" gives A = "1", B a null QString and C an empty one. Escapes
// become tab, CR and LF, or else the following character; a backslash that ends the text is kept
// as is. A later duplicate name replaces an earlier one, and blob values stay as their "x" hex
// text.
QHash<QString, QString> ParseCanonicalRow(const QString& text) {
    QHash<QString, QString> fields;
    QString name, value;
    bool inValue = false, isNull = true;
    const auto finish = [&] {
        if (!name.isEmpty())
            fields.insert(name, isNull ? QString() : value);
        name.clear();
        value.clear();
        inValue = false;
        isNull = true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text[++i];
            const QChar plain = n == u't' ? u'\t' : n == u'r' ? u'\r' : n == u'n' ? u'\n' : n;
            (inValue ? value : name) += plain;
        } else if (c == u';') {
            finish();
        } else if (c == u'=' && !inValue) {
            // Only the first unescaped '=' separates name from value; any later one belongs to the
            // value.
            inValue = true;
            isNull = false;
            value = QStringLiteral(""); // an empty text is not NULL
        } else {
            (inValue ? value : name) += c;
        }
    }
    finish();
    return fields;
}

// Lets a reader recompute an entry's hash from the previous HASH and compare it with the stored
// one.
QString JournalHash(const QString& previousHash, const JournalEntry& entry) {
    return Sha256Hex(HashInput(previousHash.toUtf8(), entry));
}

// where is put into the SQL as given, and values bind to ?1, ?2 and onward. Entries arrive in NR
// order, and a false from the callback stops the reading.
void ReadJournal(Connection& connection, const QString& where, const QVariantList& values,
                 const std::function<bool(const JournalEntry&)>& entry) {
    Statement s(connection, QStringLiteral("SELECT %1 FROM JOURNAL %2 ORDER BY NR")
                                .arg(QLatin1String(kJournalColumns), where));
    for (int i = 0; i < values.size(); ++i)
        s.bind(i + 1, values[i]);
    while (s.step())
        if (!entry(EntryOf(s)))
            return;
}

// Shows only the first 16 hex characters of the last hash.
QString JournalSeal::text() const {
    return QStringLiteral("Journal: %1 Einträge, letzte Prüfsumme %2")
        .arg(entries)
        .arg(lastHash.left(16));
}

// Without a JOURNAL table, the seal keeps its default values.
JournalSeal CurrentJournalSeal(Connection& connection) {
    JournalSeal seal;
    if (!HasJournal(connection))
        return seal;
    Statement count(connection, "SELECT COUNT(*) FROM JOURNAL");
    if (count.step())
        seal.entries = count.int64(0);
    Statement last(connection, "SELECT HASH FROM JOURNAL ORDER BY NR DESC LIMIT 1");
    if (last.step())
        seal.lastHash = last.text(0);
    return seal;
}

} // namespace tessarel
