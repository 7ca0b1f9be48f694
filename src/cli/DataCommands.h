#pragma once
// tessarel-cli init / info / check: the start-up without windows and a look at the data folder.

#include <QStringList>

namespace tessarel::cli {

int CmdInit(QStringList args);
int CmdInfo(QStringList args);
// Reads every page of both databases and checks version and counters: "ok" (exit 0) or
// one German line per problem (exit 3).
int CmdCheck(QStringList args);

} // namespace tessarel::cli
