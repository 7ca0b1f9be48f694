#pragma once
// The transaction of one stock movement: BEGIN IMMEDIATE takes the write lock at once, so
// a movement never fails half-way for want of it; rolled back on every path that does not
// reach commit().

#include "db/Connection.h"

namespace tessarel {

class StockTransaction {
public:
    explicit StockTransaction(Connection& connection) : connection_(connection) {
        connection_.exec("BEGIN IMMEDIATE;");
    }
    ~StockTransaction() {
        try {
            connection_.rollback();
        } catch (...) {
        }
    }
    StockTransaction(const StockTransaction&) = delete;
    StockTransaction& operator=(const StockTransaction&) = delete;
    void commit() { connection_.commit(); }

private:
    Connection& connection_;
};

// Runs a prepared write and insists that it changed exactly one row; otherwise throws
// `message`, which rolls the movement back.
void ExecOneRow(Statement& statement, const QString& message);

} // namespace tessarel
