// tessarel-cli: the login of ledger commands and the exit codes of init.

#include "app/Login.h"
#include "base/AppPaths.h"
#include "base/ProgramSettings.h"
#include "cli/CliLogin.h"
#include "cli/DataCommands.h"
#include "support/DataModuleFixture.h"

#include <QFile>
#include <sstream>

using namespace tessarel;
using namespace tessarel::test;

class CliLoginTest : public DataModuleTest {
protected:
    // LoadSettings runs after both writes, so the settings read from dsEinstellung include the
    // login flag, the user and the stored password.
    void SwitchLoginOn() {
        dm->Connection.exec("UPDATE EINSTELLUNG SET LOGIN=1, LOGINUSER='Chef'");
        StoreLoginPassword(*dm, "Geheim");
        LoadSettings(dm->dsEinstellung);
    }
    // Takes args by value, so if CliLogin removes --user from the list, the caller never sees it.
    // A test that inspects the arguments afterwards has to call CliLogin itself, as
    // ChecksUserAndPasswordFromInput does.
    bool Login(QStringList args, const std::string& input) {
        std::istringstream in(input);
        return cli::CliLogin(*dm, args, in);
    }
};

TEST_F(CliLoginTest, NeedsNothingWhileTheLoginIsOff) {
    EXPECT_TRUE(Login({}, ""));
}

TEST_F(CliLoginTest, ChecksUserAndPasswordFromInput) {
    SwitchLoginOn();
    EXPECT_FALSE(Login({}, "Geheim\n")) << "no --user";
    EXPECT_FALSE(Login({"--user", "Chef"}, "geheim\n")) << "password differs in case";
    EXPECT_FALSE(Login({"--user", "Chef"}, "")) << "no password line";
    // The user name matches regardless of case, CHEF against Chef. The password is compared
    // case-sensitively, and the \r of a Windows line ending is not taken as part of it.
    EXPECT_TRUE(Login({"--user", "CHEF"}, "Geheim\r\n"));
    QStringList args{"info", "--user", "Chef"};
    std::istringstream in("Geheim\n");
    EXPECT_TRUE(cli::CliLogin(*dm, args, in));
    EXPECT_EQ(args, QStringList{"info"}) << "--user is taken out of the arguments";
}

TEST_F(CliLoginTest, PasswordFromInputKeepsEveryCharacter) {
    dm->Connection.exec("UPDATE EINSTELLUNG SET LOGIN=1, LOGINUSER='Chef'");
    // The password has umlauts, both quote kinds, 180 'k' characters and a trailing blank. It has
    // to survive the UTF-8 input line unchanged, with only the line ending stripped.
    const QString password = QString::fromUtf8("Größe \"a'b\" ") + QString(180, QChar('k')) + " ";
    StoreLoginPassword(*dm, password);
    LoadSettings(dm->dsEinstellung);
    EXPECT_TRUE(Login({"--user", "Chef"}, (password + "\r\n").toStdString()));
    EXPECT_FALSE(Login({"--user", "Chef"}, (password.chopped(1) + "\n").toStdString()))
        << "the trailing blank is part of the password";
}

// Exit 2 for an unknown option and 0 for a fresh ledger. Exit 1 once the file has been overwritten
// with 4096 'x' bytes, and 1 again with --reset-login on that same file.
TEST(CliInitTest, ExitCodes) {
    TempDataFolder folder;
    EXPECT_EQ(cli::CmdInit({"--bogus"}), 2);
    EXPECT_EQ(cli::CmdInit({}), 0);
    EXPECT_TRUE(QFile::exists(Paths().databaseFile()));
    QFile db(Paths().databaseFile());
    ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
    db.write(QByteArray(4096, 'x'));
    db.close();
    EXPECT_EQ(cli::CmdInit({}), 1);
    EXPECT_EQ(cli::CmdInit({"--reset-login"}), 1);
}
