// Record numbering: every numbered table takes its IDs from a counter row in NEWNUMBER,
// written on the caller's connection so a rolled-back transaction gives the number back.

#include "base/Error.h"
#include "db/TDM.h"

namespace tessarel {

// Bumps the counter before reading it back, so the value read is the new number. When the table
// has no counter row yet, the UPDATE changes nothing, the SELECT finds no row, and a row holding 1
// is inserted; a table's first number is therefore 1. Every path returns true.
bool TDM::GetNextNumber(tessarel::Connection& connection, const QString& tableName, int& index) {
    Statement update(connection,
                     "UPDATE NEWNUMBER SET lastnumber=lastnumber+1 WHERE tablename=:searchtable");
    update.bind(":searchtable", tableName).exec();
    Statement select(connection, "SELECT lastnumber FROM NEWNUMBER WHERE tablename=:searchtable");
    select.bind(":searchtable", tableName);
    if (select.step()) {
        index = int(select.int64(0));
        return true;
    }
    Statement insert(connection,
                     "INSERT INTO NEWNUMBER (tablename,lastnumber) VALUES(:searchtable,1)");
    insert.bind(":searchtable", tableName).exec();
    index = 1;
    return true;
}

int TDM::GetNextNumber(tessarel::Connection& connection, const QString& tableName) {
    int index = 0;
    GetNextNumber(connection, tableName, index);
    return index;
}

// Only a dataset in Insert state gets an ID, drawn on the main Connection; in any other state the
// ID field is left as it is.
void TDM::SetNextNumber(Dataset& dataset, const QString& tableName) {
    if (dataset.state() != DatasetState::Insert)
        return;
    dataset.setField("ID", GetNextNumber(Connection, tableName));
}

// Does nothing when no such table exists. Otherwise it sets the counter to the table's highest ID,
// or 0 when the table is empty, so the next GetNextNumber yields MAX+1; IDs up to 41 give 42.
void TDM::SetLastNumber(const QString& tableName) {
    Statement exists(Connection,
                     "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
    exists.bind(1, tableName);
    if (!exists.step() || exists.int64(0) == 0)
        return;
    // The table name is formatted into the SQL text because it cannot be bound, so it is checked
    // first.
    CheckIdentifier(tableName);
    Statement max(Connection, Fmt("SELECT IFNULL(MAX(ID),0) AS LASTNUMBER FROM %s", {tableName}));
    const qint64 last = max.step() ? max.int64(0) : 0;
    // REPLACE creates the counter row or overwrites an existing one.
    Statement replace(Connection, "REPLACE INTO NEWNUMBER (TABLENAME, LASTNUMBER) VALUES(?1, ?2)");
    replace.bind(1, tableName).bind(2, last).exec();
}

} // namespace tessarel
