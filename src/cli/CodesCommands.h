#pragma once
// tessarel-cli normalize / clean-scanlog: product codes and the scan log from a terminal.

#include <QStringList>

namespace tessarel::cli {

// normalize [--mode 0|1] [--log] [TEXT...]: one line "code<TAB>manufacturer code" per
// text, "REJECTED<TAB>text" for a rejected one (exit 1); without TEXT one text per line
// of standard input.
int CmdNormalize(const QStringList& args);

// clean-scanlog [--block-size N] [FILE]: cleans FILE (default: the data folder's scan log)
// and prints the program's message (exit 0) or the error text (exit 1).
int CmdCleanScanLog(const QStringList& args);

} // namespace tessarel::cli
