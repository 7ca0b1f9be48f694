#pragma once
// The indexes that the stock look-ups need on large ledgers: stock totals per article,
// the units of a package, and the issues of a receipt. Created at start and again after
// every table rebuild, which drops them with their table.

namespace tessarel {

class Connection;

// Creates the missing indexes (IF NOT EXISTS); existing ones are left alone.
void CreateStockIndexes(Connection& connection);

} // namespace tessarel
