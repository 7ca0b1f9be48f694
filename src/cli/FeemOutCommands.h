#pragma once
// tessarel-cli feem-import-issue, feem-export, feem-pass-on: issues named by a delivery file
// or a list of scans, and delivery files written for issues, over the same core as the
// issue import window and the issue listing.

#include <QStringList>

namespace tessarel {
class TDM;
}

namespace tessarel::cli {

// What a command run wrote: lines for standard output and standard error.
struct FeemLines {
    QStringList out;
    QStringList err;
};

// The run over an open data module; args without the command name. Returns the exit
// code; usage errors (2) come before anything is read or written.
int RunFeemImportIssue(TDM& dm, const QStringList& args, FeemLines& output);
int RunFeemExport(TDM& dm, const QStringList& args, FeemLines& output);
int RunFeemPassOn(TDM& dm, const QStringList& args, FeemLines& output);

// The command: usage check, start-up with login, run, print.
int CmdFeemImportIssue(QStringList args);
int CmdFeemExport(QStringList args);
int CmdFeemPassOn(QStringList args);

} // namespace tessarel::cli
