/*
 * The command-line login takes "--user" out of the arguments, does nothing more while
 * settings.login is 0, and otherwise reads one password line, with echo off on a terminal. It
 * hands name and password to a check function. The overloads differ only in that check: CheckLogin
 * through the data module, or CheckLoginCredentials against settings alone, where any result but
 * Rejected passes. An exception from the check is printed and counts as a refusal.
 */
#include "cli/CliLogin.h"

#include "app/Login.h"
#include "base/ProgramSettings.h"
#include "cli/CliCommon.h"

#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace tessarel::cli {

namespace {

// Keeps a typed password off the screen when standard input is a terminal.
class HiddenInput {
public:
    explicit HiddenInput(std::istream& input) {
#ifdef Q_OS_UNIX
        // Only std::cin on a real terminal whose settings could be read; piped input is left alone
        // and gets no prompt.
        if (&input == &std::cin && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old_) == 0) {
            termios quiet = old_;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // True only when the change took effect, so the destructor restores exactly what was
            // altered.
            active_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
            std::fputs("Passwort: ", stderr);
        }
#else
        (void)input;
#endif
    }
    ~HiddenInput() {
#ifdef Q_OS_UNIX
        if (active_) {
            tcsetattr(STDIN_FILENO, TCSANOW, &old_);
            std::fputs("\n", stderr);
        }
#endif
    }

private:
#ifdef Q_OS_UNIX
    termios old_{};
#endif
    bool active_ = false;
};

} // namespace

namespace {

// check: whether user and password are accepted (and what an accepted one changes).
bool LoginWith(const ProgramSettings& settings, QStringList& args, std::istream& input,
               const std::function<bool(const QString&, const QString&)>& check) {
    QString user;
    // Taken out even while the login is off, so the command never sees "--user" as an unknown
    // argument.
    const bool haveUser = TakeOption(args, "--user", user);
    if (settings.login == 0)
        return true;
    if (!haveUser || user.isEmpty()) {
        PrintErr("Anmeldung erforderlich: --user NAME angeben; das Passwort wird von der "
                 "Standardeingabe gelesen.");
        return false;
    }
    std::string line;
    {
        // This block restores echo as soon as the line is read, before the check runs or prints
        // anything.
        HiddenInput hidden(input);
        std::getline(input, line);
    }
    QString password = QString::fromUtf8(line.data(), qsizetype(line.size()));
    // Drops the CR of a password line that ends with CRLF.
    if (password.endsWith('\r'))
        password.chop(1);
    try {
        if (check(user, password))
            return true;
        PrintErr(ForTerminal(kLoginFailedText));
    } catch (const std::exception& e) {
        PrintErr(ForTerminal(QString::fromUtf8(e.what())));
    }
    return false;
}

} // namespace

bool CliLogin(TDM& dm, QStringList& args, std::istream& input) {
    return LoginWith(CurrentSettings(), args, input,
                     [&](const QString& user, const QString& password) {
                         return CheckLogin(dm, user, password);
                     });
}

bool CliLogin(const ProgramSettings& settings, QStringList& args, std::istream& input) {
    return LoginWith(settings, args, input, [&](const QString& user, const QString& password) {
        return CheckLoginCredentials(user, password, settings) != LoginResult::Rejected;
    });
}

bool CliLogin(TDM& dm, QStringList& args) {
    return CliLogin(dm, args, std::cin);
}

} // namespace tessarel::cli
