#pragma once
// The commands of tessarel-cli and the usage text that lists them: one table, so the help,
// the manual page and the shell completion can be checked against it.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace tessarel::cli {

// Every command by its word; each takes the arguments after the word and returns the exit
// code.
const std::map<QString, std::function<int(QStringList)>>& CliCommands();
// The German usage text of "tessarel-cli --help": every command with a one-line summary.
const char* CliUsage();

} // namespace tessarel::cli
