#pragma once
// tessarel-cli list / add / check-recipients: master data for scripts, changing over from
// spreadsheets, and the audit of recipients' permits and identity cards.

#include <QDate>
#include <QStringList>

#include <iostream>

namespace tessarel {
class TDM;
}

namespace tessarel::cli {

// What a command run wrote: lines for standard output and standard error.
struct CommandOutput {
    QStringList out;
    QStringList err;
};

// A program message on one line: every run of line breaks becomes one blank.
QString OneLine(const QString& text);
// Prints what a run wrote (standard output, then standard error) and hands on the exit code.
int Print(const CommandOutput& output, int code);

// The runs over an open data module; args without the command name. Each returns the
// exit code; usage errors (2) come before anything is read or written.
int RunList(TDM& dm, const QStringList& args, CommandOutput& output);
// Without FIELD=VALUE and --file, add reads its rows file from input.
int RunAdd(TDM& dm, const QStringList& args, const QDate& today, CommandOutput& output,
           std::istream& input = std::cin);
int RunCheckRecipients(TDM& dm, const QStringList& args, const QDate& today, CommandOutput& output);

// The commands: usage check, start-up with login, run, print.
int CmdList(QStringList args);
int CmdAdd(QStringList args);
int CmdCheckRecipients(QStringList args);

} // namespace tessarel::cli
