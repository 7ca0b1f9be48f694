#pragma once
// tessarel-cli list lagereingang / lagerbestand / lagerausgang: the rows of a stock
// listing's view, read through the same datasets and view macros as the window.

#include "cli/MasterDataCommands.h"

#include <QStringList>

namespace tessarel {
class TDM;
}

namespace tessarel::cli {

// True for the kinds this command lists (lagereingang, lagerbestand, lagerausgang).
bool IsStockListKind(const QString& name);

// The run over an open data module; args without "list" (the kind first). Usage errors
// give 2 before anything is read.
int RunStockList(TDM& dm, const QStringList& args, CommandOutput& output);

// "list": the stock kinds here, every other kind through the master-data listing.
int CmdListAny(QStringList args);

} // namespace tessarel::cli
