/*
 * Tests the login dialog and DoLogin against a test data module whose settings row is switched to
 * login on, with user "Müller" and a hashed password, before each test. Most cases fill the user
 * and password fields of a shown dialog, press Ok and then check two things: whether the dialog
 * closed accepted, and which German messages the fixture's prompter recorded. Other tests cover
 * the Ok button's enabling, password masking, button placement, repeated attempts, an empty stored
 * password and the rewrite of a plain-text stored password as an argon2id hash. The last tests
 * show that Cancel or a switched-off login decides DoLogin's result.
 */
#include "DialogDriver.h"

#include "app/Login.h"
#include "app/ui/LoginDialog.h"
#include "base/ProgramSettings.h"
#include "support/DataModuleFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace tessarel;

namespace {

// Reads the password column straight from the settings table and yields an empty QString when the
// table has no row.
QString StoredPassword(TDM& dm) {
    Statement stmt(dm.Connection, "SELECT LOGINPASSWORD FROM EINSTELLUNG");
    return stmt.step() ? stmt.text(0) : QString();
}

class Login : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // Every test starts with login on and a hash stored, so single tests only need switchOn
        // when they want another stored value.
        switchOn("Müller", HashLoginPassword("Geheim1"));
    }
    // Stores any value as given, plain text included, then reloads settings so CurrentSettings
    // matches the row that was just written.
    void switchOn(const QString& user, const QString& stored) {
        Statement stmt(dm->Connection,
                       "UPDATE EINSTELLUNG SET LOGIN=1, LOGINUSER=:U, LOGINPASSWORD=:P");
        stmt.bind(":U", user).bind(":P", stored).exec();
        LoadSettings(dm->dsEinstellung);
    }
    // Types into a fresh dialog and presses "Ok"; true when the dialog closed.
    bool tryLogin(LoginDialog& dialog, const QString& user, const QString& password) {
        auto* userEdit = dialog.findChild<QLineEdit*>("edtUser");
        auto* passwordEdit = dialog.findChild<QLineEdit*>("edtPassword");
        // setText: QTest types ASCII only, and the names have umlauts.
        userEdit->setText(user);
        passwordEdit->setText(password);
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        // A refused attempt leaves the dialog visible, so the same dialog can be tried again, as
        // WrongAttemptsThenRightOneGetsIn does.
        return !dialog.isVisible() && dialog.result() == QDialog::Accepted;
    }
};

struct LoginCase {
    const char* name;
    QString user;
    QString password;
    bool accepted;
};
// Makes gtest print only the case name for a failing parameter instead of the struct's raw bytes.
void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class LoginRules : public Login, public ::testing::WithParamInterface<LoginCase> {};

// A refusal must record exactly one "Fehler" message and keep the dialog open; an accepted login
// must record none.
TEST_P(LoginRules, ChecksUserIgnoringCaseAndPasswordExactly) {
    LoginDialog dialog(*dm);
    dialog.show();
    EXPECT_EQ(tryLogin(dialog, GetParam().user, GetParam().password), GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_TRUE(prompter.shown.empty());
    } else {
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].caption, "Fehler");
        EXPECT_EQ(prompter.lastText(),
                  "Login Fehlgeschlagen\rBenutzername und/oder Passwort ungültig!");
        EXPECT_TRUE(dialog.isVisible());
    }
}

// The user name is matched ignoring case and surrounding blanks, so "MÜLLER" and " Müller  " get
// in, while the password must match exactly, so "geheim1" is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginRules,
    ::testing::Values(LoginCase{"Exact", "Müller", "Geheim1", true},
                      LoginCase{"UserInCapitals", "MÜLLER", "Geheim1", true},
                      LoginCase{"BlanksAroundUser", " Müller  ", "Geheim1", true},
                      LoginCase{"PasswordCaseDiffers", "Müller", "geheim1", false},
                      LoginCase{"OtherUser", "Meier", "Geheim1", false},
                      LoginCase{"EmptyPassword", "Müller", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Login, OkNeedsAUserNameOnly) {
    LoginDialog dialog(*dm);
    dialog.show();
    auto* ok = dialog.findChild<QPushButton*>("btnOk");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>("edtUser"));
    QTest::keyClicks(dialog.findChild<QLineEdit*>("edtPassword"), "Geheim1");
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(dialog.findChild<QLineEdit*>("edtUser"), "m");
    EXPECT_TRUE(ok->isEnabled());
}

TEST_F(Login, PasswordIsMaskedWithAsterisks) {
    LoginDialog dialog(*dm);
    dialog.show();
    auto* password = dialog.findChild<QLineEdit*>("edtPassword");
    QTest::keyClicks(password, "Geheim1");
    EXPECT_EQ(password->displayText(), QString("*******"));
    EXPECT_EQ(password->text(), QString("Geheim1"));
}

TEST_F(Login, ButtonsStandClearOfTheTabs) {
    LoginDialog dialog(*dm);
    dialog.show();
    const QRect tabs = dialog.findChild<QTabWidget*>("tabLogin")->geometry();
    for (const char* name : {"btnOk", "btnCancel"})
        EXPECT_GE(dialog.findChild<QPushButton*>(name)->geometry().top() - tabs.bottom(), 6)
            << name;
}

// Three refusals record three messages and still let the right password in afterwards, here with
// the user typed in lower case.
TEST_F(Login, WrongAttemptsThenRightOneGetsIn) {
    LoginDialog dialog(*dm);
    dialog.show();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tryLogin(dialog, "Müller", "falsch"));
    EXPECT_TRUE(tryLogin(dialog, "müller", "Geheim1"));
    EXPECT_EQ(prompter.shown.size(), 3u);
}

TEST_F(Login, EmptyStoredPasswordTakesEmptyEntry) {
    switchOn("Müller", HashLoginPassword(""));
    LoginDialog dialog(*dm);
    dialog.show();
    EXPECT_TRUE(tryLogin(dialog, "Müller", ""));
}

// The plain value "alt" is still accepted once; afterwards both the table and CurrentSettings hold
// the same hash, and that hash still accepts "alt".
TEST_F(Login, OldPlainTextPasswordIsReplacedByItsHash) {
    switchOn("Müller", "alt");
    LoginDialog dialog(*dm);
    dialog.show();
    EXPECT_TRUE(tryLogin(dialog, "Müller", "alt"));
    const QString stored = StoredPassword(*dm);
    EXPECT_TRUE(stored.startsWith("$argon2id$")) << stored.toStdString();
    EXPECT_EQ(CurrentSettings().loginPassword, stored);
    EXPECT_EQ(CheckLoginCredentials("Müller", "alt", CurrentSettings()), LoginResult::Accepted);
}

// DoLogin blocks in the dialog, so the watch's timer clicks Cancel from the event loop; the
// watch's timer is parented to the local context, so it dies with the test.
TEST_F(Login, CancelEndsTheProgram) {
    QObject context;
    test::WhenModal<LoginDialog>(&context, [](LoginDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(DoLogin(*dm));
}

// No watch is set here; if DoLogin showed the dialog anyway, nothing would close it.
TEST_F(Login, SwitchedOffAsksNothing) {
    switchOn("Müller", "x");
    dm->Connection.exec("UPDATE EINSTELLUNG SET LOGIN=0");
    LoadSettings(dm->dsEinstellung);
    EXPECT_TRUE(DoLogin(*dm)); // a dialog would block here
}

} // namespace
