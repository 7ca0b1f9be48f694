#pragma once
// The journal of the ledger: every change the program makes to the stock rows (LAGER,
// AUSGANG, VERPACKUNG), to the master rows of suppliers, storekeepers, recipients and
// articles, and to the stocktakings and their findings appends one entry to JOURNAL in the same
// transaction, with the row as it was and as it is afterwards, chained to the entry before it by a
// SHA-256 hash. Entries are only ever appended.
//
// The writes are caught on the program's own connection (temporary triggers that live
// only as long as the connection), so no write path of the program can miss its entry,
// and a change made with another tool writes none and is found by the check.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace tessarel {

class Connection;
class Statement;

// The actions (VORGANG) of the journal.
namespace journal {
inline constexpr const char* kOpening = "ANFANGSBESTAND"; // the row as found
inline constexpr const char* kReceipt = "EINGANG";
inline constexpr const char* kIssue = "AUSGANG";
inline constexpr const char* kReturn = "RUECKGABE";
inline constexpr const char* kBooking = "BUCHUNG";
inline constexpr const char* kUnbooking = "ENTBUCHUNG";
inline constexpr const char* kNew = "NEU";
inline constexpr const char* kChange = "AENDERUNG";
inline constexpr const char* kDeletion = "LOESCHUNG";
// A stocktaking begun or closed, and each of its findings: it changes no stock, but what
// it found is part of the record an inspector relies on.
inline constexpr const char* kStocktaking = "INVENTUR";
} // namespace journal

// The tables the journal covers, in the order their opening entries are written.
const QStringList& JournaledTables();

// One entry as stored. `before` and `after` are the row's canonical texts; empty where
// there is no row (before an insert, after a delete).
struct JournalEntry {
    qint64 nr = 0;
    QString time; // "yyyy-MM-dd HH:mm:ss"
    QString user;
    QString action;
    QString table;
    qint64 row = 0;
    qint64 lagerId = 0; // the receipt a LAGER or AUSGANG entry belongs to, else 0
    QString code;       // that receipt's product code when the entry was written
    QString before;
    QString after;
    QString document;
    qint64 event = 0; // the number of the first entry of the same action
    QString hash;     // 64 lower-case hex digits
};

bool HasJournal(Connection& connection);

// Makes sure the ledger has a journal: a ledger without one (an older file, a restored old
// backup) gets the table and one opening entry per row of every journaled table, so the
// chain starts from the state as found. Then attaches it. Part of the caller's
// transaction; returns the number of opening entries written.
qint64 OpenJournal(Connection& connection);

// Starts recording on this connection when the ledger has a journal (at every open, and
// again after the tables were rebuilt). Does nothing for a ledger without one.
void AttachJournal(Connection& connection);

// Names what the program does while it lives: the action given to the stock rows' entries
// (issue, return, ...) and the document they belong to (delivery file, delivery note,
// import file). Every entry written meanwhile belongs to one event. Scopes nest; the
// innermost names the action, and the document of an outer scope stays when an inner one
// names none.
class JournalScope {
public:
    explicit JournalScope(const char* action, const QString& document = {});
    ~JournalScope();
    JournalScope(const JournalScope&) = delete;
    JournalScope& operator=(const JournalScope&) = delete;

    struct State; // what the scope names, and the event once it has one

private:
    State* state_;
};

// Writes a deletion entry for every row of `oldTable` (a copy of `table` about to be
// dropped) whose ID is no longer in `table`: rows that a rebuild of the table did not
// take over. Returns how many.
int JournalDroppedRows(Connection& connection, const QString& table, const QString& oldTable,
                       const QString& document);

// The canonical text of one row: "NAME=value" per column in table order, joined by ';';
// a NULL is the name alone; amounts (quantities and NEM) in whole 1/10000 units; texts as
// stored with '\', ';', TAB, CR and LF written as \\, \;, \t, \r, \n.
QString CanonicalRow(const Statement& row);
// The fields of a canonical text by column name (values unescaped; NULL as a null string).
QHash<QString, QString> ParseCanonicalRow(const QString& text);

// The hash of an entry chained to the hash of the entry before it (empty for the first).
QString JournalHash(const QString& previousHash, const JournalEntry& entry);

// Reads entries in order of their number; `where` (program text, may be empty) narrows
// them with the bound values. The callback returns false to stop.
void ReadJournal(Connection& connection, const QString& where, const QVariantList& values,
                 const std::function<bool(const JournalEntry&)>& entry);

// How many entries the journal holds and the hash of the last: printed on the lists, it
// pins the state of the ledger on the day of printing.
struct JournalSeal {
    qint64 entries = 0;
    QString lastHash;
    // "Journal: 1234 Einträge, letzte Prüfsumme 0123456789abcdef" (16 hex digits).
    QString text() const;
};
JournalSeal CurrentJournalSeal(Connection& connection);

} // namespace tessarel
