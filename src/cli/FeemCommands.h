#pragma once
// tessarel-cli feem-dump / feem-import-receipt: delivery files read as the windows read
// them, for comparing files by content and for booking deliveries that arrive by mail.

#include <QStringList>

#include <functional>

namespace tessarel {
class TDM;
}

namespace tessarel::cli {

struct FeemOutput {
    std::function<void(const QString&)> out;
    std::function<void(const QString&)> err;
};

// The runs; args without the command name; each returns the exit code.
int RunFeemDump(const QStringList& args, const FeemOutput& output);
int RunFeemImportReceipt(TDM& dm, const QStringList& args, const FeemOutput& output);

int CmdFeemDump(QStringList args);
int CmdFeemImportReceipt(QStringList args);

} // namespace tessarel::cli
