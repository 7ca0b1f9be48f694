#pragma once
// Look-ups that fill a TCodeTransferList with stock rows and the article data they move
// with: one product code here, the units of a package in stock/PackageCodes.

#include "stock/CodeTransferList.h"

#include <QString>

namespace tessarel {

class Statement;
class TDM;

// The stock row of one product code that still has stock, with its quantity and NEM.
// Clears the list; false (list empty) when there is no such row.
bool GetLagerTransferCode(TDM& dm, const QString& Code, TCodeTransferList& aCodeTransferList);

// The select of stock rows with their article and category, ahead of its WHERE clause
// (which must name only bound parameters).
QString TransferRowsSql(const QString& where);

// Adds every row of a statement made from TransferRowsSql to the list (merging by ID);
// returns how many rows were read.
int AddTransferRows(Statement& statement, TCodeTransferList& list);

} // namespace tessarel
