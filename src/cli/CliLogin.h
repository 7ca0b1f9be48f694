#pragma once
// The login for tessarel-cli: while the login is switched on, every command that shows
// or changes ledger data needs "--user NAME" and reads the password from standard input
// (never from the command line, where other users could see it).

#include <QStringList>

#include <istream>

#include <functional>

namespace tessarel {
class TDM;
struct ProgramSettings;
} // namespace tessarel

namespace tessarel::cli {

// Takes "--user NAME" out of args and, when the login is on, checks it with the password
// read as one line from input. True when the command may go on; false after printing why.
bool CliLogin(TDM& dm, QStringList& args, std::istream& input);
bool CliLogin(TDM& dm, QStringList& args);
// The same against settings read without the data module (a ledger another program has
// open); a password still stored in plain text is accepted and left as it is.
bool CliLogin(const ProgramSettings& settings, QStringList& args, std::istream& input);

} // namespace tessarel::cli
