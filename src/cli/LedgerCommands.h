#pragma once
// tessarel-cli check-ledger: the auditor's check of the stock ledger before a closing.

#include "cli/MasterDataCommands.h"

#include <QStringList>

namespace tessarel {
class TDM;
}

namespace tessarel::cli {

// One line per anomaly, "TYPE<TAB>ID<TAB>detail"; 0 when there is none, 3 when there are,
// 2 for arguments it does not know (nothing read).
int RunCheckLedger(TDM& dm, const QStringList& args, CommandOutput& output);

// The command: usage check, start-up with login, run, print.
int CmdCheckLedger(QStringList args);

} // namespace tessarel::cli
