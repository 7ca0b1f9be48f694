// tessarel-cli: start-up, maintenance and batch commands over the same core as the
// desktop program, without windows.

#include "base/Version.h"
#include "cli/CliClock.h"
#include "cli/CliCommon.h"
#include "cli/Commands.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

using namespace tessarel::cli;

namespace {
// The command word: the first argument that is not a global option ("--user NAME",
// "--now TIME").
QString CommandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--user" || QByteArray(argv[i]) == "--now") {
            ++i;
            continue;
        }
        return QString::fromLocal8Bit(argv[i]);
    }
    return {};
}

// `report`, and `stocktake` asked for its printouts.
bool PrintsPdf(int argc, char** argv) {
    const QString command = CommandWord(argc, argv);
    if (command == QLatin1String("report"))
        return true;
    if (command != QLatin1String("stocktake"))
        return false;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--report" || QByteArray(argv[i]) == "--loss-report")
            return true;
    return false;
}
} // namespace

int main(int argc, char** argv) {
    // Printouts lay out and draw text, which needs the GUI application; without a display
    // it runs on the offscreen platform.
    std::unique_ptr<QCoreApplication> application;
    if (PrintsPdf(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    QStringList args = app.arguments().mid(1);
    QString user;
    if (TakeOption(args, "--user", user))
        SetCliUser(user);
    QString now;
    const bool fixedClock = TakeOption(args, "--now", now);
    const auto& commands = CliCommands();
    if (args.size() == 1 && args.first() == QLatin1String("--version")) {
        PrintOut(QStringLiteral("tessarel-cli %1").arg(QLatin1String(tessarel::kFullVersion)));
        return 0;
    }
    if (args.size() == 1 && (args.first() == QLatin1String("--help") || args.first() == "-h")) {
        PrintOut(CliUsage());
        return 0;
    }
    if (args.isEmpty() || !commands.count(args.first())) {
        PrintErr(CliUsage());
        return 2;
    }
    const QString command = args.takeFirst();
    QString error;
    if (fixedClock && !SetFixedClock(command, now, error)) {
        PrintErr(error);
        return 2;
    }
    return commands.at(command)(args);
}
