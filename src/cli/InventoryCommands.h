#pragma once
// tessarel-cli stocktake, store-limit and stores: stocktaking by scan and the stores'
// limits under their storage permits.

#include "cli/MasterDataCommands.h"

#include <QStringList>

#include <istream>

namespace tessarel {
class TDM;
}

namespace tessarel::cli {

// "BEFUND PRODUKTCODE ARTIKEL LAGER" for every scan (from FILE or, without one, one per
// line of `in`) and every unit of the store that was not scanned; the stocktaking is kept
// and closed, no stock row is written. 3 when any finding is not VORHANDEN, 2 for a usage
// error.
int RunStocktake(TDM& dm, const QStringList& args, std::istream& in, CommandOutput& output);
int CmdStocktake(QStringList args);

// Sets a store's limit: --nem KG (above 0) and optionally --pieces N (above 0).
int RunStoreLimit(TDM& dm, const QStringList& args, CommandOutput& output);
int CmdStoreLimit(QStringList args);

// "LAGER BESTAND_NEM GRENZE_NEM BESTAND_STUECK GRENZE_STUECK" per store; 3 when any store
// is over its limit.
int RunStores(TDM& dm, const QStringList& args, CommandOutput& output);
int CmdStores(QStringList args);

} // namespace tessarel::cli
