#include "cli/CodesCommands.h"

#include "app/ScanLogCleaner.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "cli/CliCommon.h"
#include "codes/ProductCode.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace tessarel::cli {

namespace {

// Reads an integer option; false (message printed) when it is there but no integer.
bool TakeIntOption(QStringList& args, const QString& name, int& value) {
    if (!args.contains(name))
        return true;
    QString text;
    bool ok = TakeOption(args, name, text);
    if (ok)
        value = text.toInt(&ok);
    if (!ok)
        PrintErr(name + " erwartet eine Zahl.");
    return ok;
}

// True when all that is left are plain arguments (message printed otherwise).
bool OnlyPlainArguments(const QStringList& args) {
    for (const QString& arg : args) {
        if (arg.startsWith("--")) {
            PrintErr("Unbekanntes Argument: " + arg);
            return false;
        }
    }
    return true;
}

// One line of standard input without its line end; false at the end of input. Read as
// bytes, so that a NUL inside a line neither ends it early nor joins it to the next.
bool ReadStdinLine(QString& line) {
    std::string bytes;
    if (!std::getline(std::cin, bytes))
        return false;
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    line = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return true;
}

// One result line with every character of the text, a NUL included.
void PrintResult(const QString& text) {
    const QByteArray bytes = (text + "\n").toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int CmdNormalize(const QStringList& arguments) {
    QStringList args = arguments;
    int mode = 1;
    if (!TakeIntOption(args, "--mode", mode))
        return 2;
    const bool log = TakeFlag(args, "--log");
    if (!OnlyPlainArguments(args))
        return 2;
    if (log && !StartLedgerFolder())
        return 1;

    bool allAccepted = true;
    auto normalize = [&](const QString& text) {
        QString code = text;
        QString herstellercode;
        if (NormalizeCode(code, herstellercode, mode, false, log)) {
            PrintResult(code + "\t" + herstellercode);
        } else {
            PrintResult("REJECTED\t" + text);
            allAccepted = false;
        }
    };
    try {
        if (!args.isEmpty()) {
            for (const QString& text : args)
                normalize(text);
        } else {
            QString line;
            while (ReadStdinLine(line))
                normalize(line);
        }
    } catch (const TessarelError& e) {
        PrintErr(ForTerminal(e.message()));
        return 1;
    }
    return allAccepted ? 0 : 1;
}

int CmdCleanScanLog(const QStringList& arguments) {
    QStringList args = arguments;
    int blockSize = 500000;
    if (!TakeIntOption(args, "--block-size", blockSize))
        return 2;
    if (!OnlyPlainArguments(args))
        return 2;
    if (args.size() > 1) {
        PrintErr("Nur eine Datei erwartet.");
        return 2;
    }
    QString file;
    if (args.isEmpty()) {
        if (!StartLedgerFolder())
            return 1;
        file = Paths().scanLogFile();
    } else {
        file = args.first();
    }

    const ScanLogCleanResult r = CleanScanLogFile(file, blockSize);
    if (!r.success) {
        PrintErr(ForTerminal(r.message));
        return 1;
    }
    PrintOut(ForTerminal(r.message));
    return 0;
}

} // namespace tessarel::cli
