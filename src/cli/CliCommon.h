#pragma once
// What every tessarel-cli command shares: the start-up without windows, a Prompter that
// writes boxes to standard error, and printing of the program's texts.

#include "app/Startup.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <iosfwd>

#include <functional>
#include <memory>

namespace tessarel {

class TDM;

namespace cli {

// Program text for a terminal: "\r" becomes a line break.
QString ForTerminal(const QString& text);
void PrintOut(const QString& text); // one line to standard output
void PrintErr(const QString& text); // one line to standard error
// A text value for one output field: backslash, TAB, CR and LF written as escapes.
QString TsvText(const QString& text);

// Formats and folders as at program start. False (message printed) when that fails.
// Only init makes a new ledger where an existing settings file names a folder without
// data.db; every other command refuses there, naming the folder.
bool StartFolders(MissingLedger missing = MissingLedger::Refuse);

// Formats, folders and the data module with its upgrades. nullptr after printing the
// error text when the data module cannot be created.
std::unique_ptr<TDM> StartDataModule(const QStringList& dataModuleArguments = {},
                                     MissingLedger missing = MissingLedger::Refuse);

// The user name given with "--user NAME" for the login of ledger commands.
void SetCliUser(const QString& user);
QString CliUser();
// The data module as StartDataModule, then the login check while the login is switched
// on (password from standard input). nullptr after printing why.
std::unique_ptr<TDM> StartLedger();
// For commands that touch ledger files without the database (the scan log): the same
// checks, then the data folder is released again.
bool StartLedgerFolder();

// The frame of a command on the ledger: "--help" prints the help (exit 0); a usage error,
// the text `usage` returns for the arguments, is printed before anything is read (exit
// 2); otherwise the start-up with login, the run, and the folder released again. A
// TessarelError of the run is printed on one line (exit 1).
int LedgerCommand(const QStringList& args, const char* help,
                  const std::function<QString(const QStringList&)>& usage,
                  const std::function<int(TDM&)>& run);

// A date as the command line takes it, "yyyy-mm-dd" or "dd.mm.yyyy"; invalid otherwise.
QDate ParseCliDate(const QString& text);

// The items of an input (standard input, a list file): one per line, trailing CR dropped,
// blank lines skipped; bytes that are no UTF-8 stay (as replacement characters).
QStringList ReadItems(std::istream& in);

// Removes a flag from args; true when it was there.
bool TakeFlag(QStringList& args, const QString& flag);
// Removes "--name VALUE" from args; true with value set when it was there.
bool TakeOption(QStringList& args, const QString& name, QString& value);

} // namespace cli
} // namespace tessarel
