#pragma once
// tessarel-cli init / info: the start-up without windows and a look at the data folder.

#include <QStringList>

namespace tessarel::cli {

int CmdInit(QStringList args);
int CmdInfo(QStringList args);

} // namespace tessarel::cli
