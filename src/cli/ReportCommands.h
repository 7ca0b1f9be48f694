#pragma once
// tessarel-cli report: the printouts of the stock listing as PDF files, through the same
// run as the preview window; --archive counts as printed.

#include <QStringList>

#include <functional>

namespace tessarel {
class TDM;
}

namespace tessarel::cli {

struct ReportOutput {
    std::function<void(const QString&)> out;
    std::function<void(const QString&)> err;
};

// The run over an open data module (args without the command name); the exit code.
int RunReport(TDM& dm, const QStringList& args, const ReportOutput& output);
// Usage check, start-up with login, run.
int CmdReport(QStringList args);

} // namespace tessarel::cli
