#pragma once
// tessarel-cli receive / issue / return / book / unbook / delete-receipts: stock movements
// for scripts, over the same core functions as the scanner dialog and the stock listing.

#include <QStringList>

#include <functional>
#include <istream>

namespace tessarel {
class TDM;
}

namespace tessarel::cli {

// Where a stock command writes: receipts and issues commit item by item, so each result
// line goes out as soon as its item is stored.
struct StockOutput {
    std::function<void(const QString&)> out;
    std::function<void(const QString&)> err;
};

// The runs over an open data module; args without the command name; items come from the
// arguments or, when there are none, one per line of `in`. Each returns the exit code.
int RunReceive(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output);
int RunIssue(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output);
int RunReturn(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output);
int RunBook(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output);
int RunUnbook(TDM& dm, const QStringList& args, std::istream& in, const StockOutput& output);
int RunDeleteReceipts(TDM& dm, const QStringList& args, std::istream& in,
                      const StockOutput& output);

// The commands: usage check, start-up with login, run on standard input and output.
int CmdReceive(QStringList args);
int CmdIssue(QStringList args);
int CmdReturn(QStringList args);
int CmdBook(QStringList args);
int CmdUnbook(QStringList args);
int CmdDeleteReceipts(QStringList args);

} // namespace tessarel::cli
