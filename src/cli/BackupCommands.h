#pragma once
// tessarel-cli backup / restore: the same archive as the main window's backup, and putting
// one back.

#include <QStringList>

namespace tessarel::cli {

int CmdBackup(QStringList args);
int CmdRestore(QStringList args);

} // namespace tessarel::cli
