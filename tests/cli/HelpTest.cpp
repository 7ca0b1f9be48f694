// The command table against what tells the user about it: the usage text, the manual page
// and the shell completion name every command, so a new command cannot go undocumented.

#include "cli/Commands.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tessarel::cli;

namespace {

QString SourceFile(const QString& path) {
    QFile file(QStringLiteral(TESSAREL_FIXTURES "/../../") + path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

TEST(CliHelp, EveryCommandIsInTheUsageTheManualAndTheCompletion) {
    const QString usage = QString::fromUtf8(CliUsage());
    // Manual sections start with the command word, dashes escaped for troff.
    QString manual = SourceFile("docs/man/tessarel-cli.1");
    manual.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const QString completion = SourceFile("resources/completion/tessarel-cli");
    const QRegularExpression completionList(QStringLiteral("local commands=\"([^\"]*)\""));
    const QStringList completed = completionList.match(completion)
                                      .captured(1)
                                      .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    for (const auto& [word, run] : CliCommands()) {
        SCOPED_TRACE(word.toStdString());
        EXPECT_TRUE(
            usage.contains(QRegularExpression("\\n  " + QRegularExpression::escape(word) + "\\b")));
        EXPECT_TRUE(manual.contains(
            QRegularExpression("\\n\\.SS " + QRegularExpression::escape(word) + "\\b")));
        EXPECT_TRUE(completed.contains(word));
    }
    EXPECT_EQ(completed.size(), qsizetype(CliCommands().size())) << "no command that is gone";
}

} // namespace
