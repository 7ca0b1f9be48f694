/*
 * Runs a prepared write, reads SQLite's changed-row count, resets the statement, and throws unless
 * exactly one row changed.
 */
#include "stock/StockTransaction.h"

#include <sqlite3.h>

namespace tessarel {

void ExecOneRow(Statement& statement, const QString& message) {
    statement.exec();
    const int changed = sqlite3_changes(sqlite3_db_handle(statement.handle()));
    statement.reset();
    if (changed != 1)
        throw TessarelError(message);
}

} // namespace tessarel
