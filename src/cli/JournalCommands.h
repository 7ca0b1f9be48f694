#pragma once
// tessarel-cli trace and journal: the life of one unit and the entries of the journal.

#include "cli/MasterDataCommands.h"

#include <QStringList>

namespace tessarel {
class TDM;
}

namespace tessarel::cli {

// "ZEIT VORGANG MENGE NEM LAGER PERSON BELEG" and one line per event of the unit (stored
// code or scan); 3 when the ledger never held the code, 2 for a usage error.
int RunTrace(TDM& dm, const QStringList& args, CommandOutput& output);
int CmdTrace(QStringList args);

// The journal's entries in order, with the column names first, narrowed by --from and
// --to (days, both included); 2 for a usage error.
int RunJournal(TDM& dm, const QStringList& args, CommandOutput& output);
int CmdJournal(QStringList args);

} // namespace tessarel::cli
