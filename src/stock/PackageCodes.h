#pragma once
// Package codes: an outer package's own code stands for all of its units that are still
// in stock.

#include "db/DatasetKind.h"
#include "stock/CodeTransferList.h"

#include <QString>

namespace tessarel {

class TDM;

// True when Code is the code of a package (exact text comparison, no normalisation) in
// the table of aDatasetType (callers pass tdsVerpackung).
bool IsVerpackungCode(TDM& dm, tDatasetType aDatasetType, const QString& Code);

// Clears the list and fills it with the units of the package Code that still have stock
// (each with its remaining quantity and NEM). False, with the list empty, when Code is
// no package code or nothing of the package is left. aDatasetType names what to expand
// to; only tdsLagereingang (stock units) is offered.
bool GetVerpackungCodes(TDM& dm, tDatasetType aDatasetType, const QString& Code,
                        TCodeTransferList& aCodeTransferList);

} // namespace tessarel
