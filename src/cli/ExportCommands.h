#pragma once
// tessarel-cli export: a listing written as xlsx, XML spreadsheet, ODS or CSV, with the
// columns of its stored grid layout, its view or store, and the date filter.

#include "cli/MasterDataCommands.h"

#include <QStringList>

namespace tessarel {
class TDM;
}

namespace tessarel::cli {

// The run over an open data module; args without the command name. 0 written, 1 failed,
// 2 usage, 3 nothing to export.
int RunExport(TDM& dm, const QStringList& args, CommandOutput& output);
int CmdExport(QStringList args);

} // namespace tessarel::cli
