/*
 * Shared start-up and terminal output for the tessarel-cli commands. Start-up builds in layers:
 * StartFolders installs a Prompter that answers on standard error, then StartDataModule creates
 * the data module, then StartLedger adds the login with the name kept from SetCliUser.
 * LedgerCommand wraps that chain with help, usage check, the run and the release of the folder.
 * Because StartLedger reads the file-scope user name, SetCliUser must be called before any command
 * starts the ledger. The remaining helpers parse and take apart command-line arguments and format
 * input and output lines.
 */
#include "cli/CliCommon.h"

#include <istream>

#include "app/Startup.h"
#include "base/Error.h"
#include "base/Prompter.h"
#include "cli/CliLogin.h"
#include "db/TDM.h"

#include <QRegularExpression>

#include <cstdio>

namespace tessarel::cli {

namespace {
// Boxes go to standard error; questions are answered No, since nobody can be asked.
class TerminalPrompter : public Prompter {
public:
    // Only a dialog with just an Ok button is answered Ok; every other button set gets No. For
    // example, heading "A" with body "B" prints "caption: A" and "B" on two lines.
    DialogReply showDialog(const DialogRequest& r) override {
        PrintErr(r.caption + ": " +
                 ForTerminal(r.body.isEmpty() ? r.heading : r.heading + "\r" + r.body));
        return {r.buttons == DialogButtons::Ok ? mrOk : mrNo, false};
    }
};

// A file-scope object, so the pointer handed to SetPrompter stays valid for the whole process.
TerminalPrompter terminalPrompter;
// Empty when no --user was given.
QString cliUser;
} // namespace

QString ForTerminal(const QString& text) {
    QString t = text;
    // CRLF is replaced first so that the pair becomes one line break rather than two: "a\r\nb\rc"
    // gives "a\nb\nc".
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

namespace {
// Whole lines, also when the text holds a NUL.
void PrintLine(const QString& text, FILE* stream) {
    // The length is passed explicitly and each line is flushed at once, so standard output and
    // standard error keep their order when both go to one terminal.
    const QByteArray bytes = (text + "\n").toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

void PrintOut(const QString& text) {
    PrintLine(text, stdout);
}

void PrintErr(const QString& text) {
    PrintLine(text, stderr);
}

bool StartFolders(MissingLedger missing) {
    // Set before InitFolders, so a box raised while the folders are set up goes to standard error
    // and never waits for a window.
    SetPrompter(&terminalPrompter);
    SetProcessFormats();
    return InitFolders(missing);
}

std::unique_ptr<TDM> StartDataModule(const QStringList& dataModuleArguments,
                                     MissingLedger missing) {
    if (!StartFolders(missing))
        return nullptr;
    auto dm = std::make_unique<TDM>();
    try {
        dm->DataModuleCreate(dataModuleArguments);
    } catch (const std::exception& e) {
        // A TessarelError gives its own message; any other exception prints what() decoded as
        // local 8-bit text.
        const auto* te = dynamic_cast<const TessarelError*>(&e);
        PrintErr(ForTerminal(te ? te->message() : QString::fromLocal8Bit(e.what())));
        SetStartupFailed(true);
        return nullptr;
    }
    return dm;
}

void SetCliUser(const QString& user) {
    cliUser = user;
}

QString CliUser() {
    return cliUser;
}

std::unique_ptr<TDM> StartLedger() {
    auto dm = StartDataModule();
    if (!dm)
        return nullptr;
    // CliLogin takes the name from an argument list, so "--user NAME" is rebuilt here; with no
    // name the list stays empty, and CliLogin refuses only when the login is on.
    QStringList userArgs;
    if (!cliUser.isEmpty())
        userArgs << "--user" << cliUser;
    if (!CliLogin(*dm, userArgs))
        return nullptr;
    return dm;
}

bool StartLedgerFolder() {
    return StartLedger() != nullptr;
}

int LedgerCommand(const QStringList& args, const char* help,
                  const std::function<QString(const QStringList&)>& usage,
                  const std::function<int(TDM&)>& run) {
    if (args.contains("--help")) {
        PrintOut(ForTerminal(help));
        return 0;
    }
    // Checked before StartLedger, so bad arguments never open the ledger or ask for a password.
    if (const QString error = usage(args); !error.isEmpty()) {
        PrintErr(error);
        return 2;
    }
    auto dm = StartLedger();
    if (!dm)
        return 1;
    // Stays 1 when the run throws. Only TessarelError is caught here.
    int code = 1;
    try {
        code = run(*dm);
    } catch (const TessarelError& e) {
        // Compiled once; every run of CR and LF becomes one space, so "Fehler\r\nZeile" prints as
        // "Fehler Zeile".
        static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
        PrintErr(QString(e.message()).replace(breaks, QStringLiteral(" ")).trimmed());
    }
    // The data module is destroyed before the folders are released.
    dm.reset();
    FinishFolders();
    return code;
}

QDate ParseCliDate(const QString& text) {
    // ISO is tried first; "04.03.2025" fails it and is read by the second pattern; text matching
    // neither gives an invalid date.
    const QDate iso = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return iso.isValid() ? iso : QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

bool TakeFlag(QStringList& args, const QString& flag) {
    // Removes every occurrence, so "--log --log" leaves none behind.
    return args.removeAll(flag) > 0;
}

bool TakeOption(QStringList& args, const QString& name, QString& value) {
    // Only the first occurrence is taken. A name in last place has no value, so nothing is removed
    // and the result is false. The value may itself begin with "--".
    const int i = int(args.indexOf(name));
    if (i < 0 || i + 1 >= args.size())
        return false;
    value = args.at(i + 1);
    args.remove(i, 2);
    return true;
}

// A text value for one TSV field: backslash, TAB, CR and LF written as escapes.
QString TsvText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The items of an input: one per line, trailing CR dropped, blank lines skipped.
QStringList ReadItems(std::istream& in) {
    QStringList items;
    std::string bytes;
    // Read as bytes with an explicit length, so a NUL inside a line is kept.
    while (std::getline(in, bytes)) {
        if (!bytes.empty() && bytes.back() == '\r')
            bytes.pop_back();
        const QString line = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        // A line of only whitespace is skipped, but the lines that are kept are not trimmed.
        if (!line.trimmed().isEmpty())
            items << line;
    }
    return items;
}

} // namespace tessarel::cli
