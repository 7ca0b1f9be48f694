/*
 * Tests the options dialog opened on the settings dataset. The cases cover how the inputs enable
 * Ok and the password mismatch note, saving to EINSTELLUNG with settings reloaded, password
 * hashing and keeping the stored hash while the fields stay empty, and the code normalisation
 * question. They also cover loading and deleting logos in the separate logo database, Enter and
 * Escape in the user box, German database errors and the window geometry kept in the settings
 * file. The fixture holds at most one dialog, reads columns back with plain SQL and writes its PNG
 * files into a temporary directory. Child lookups record a failure that names the control, but do
 * not stop the test.
 */
#include "app/ui/OptionsDialog.h"
#include "app/Login.h"
#include "base/AppPaths.h"
#include "base/Guards.h"
#include "base/IniFile.h"
#include "base/ProgramSettings.h"
#include "support/DataModuleFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

using namespace tessarel;

namespace {

// What older versions stored for an empty password: a real hash of "".
QString OldHashOfEmptyPassword() {
    // The buffer is sized by libsodium for a complete hash string; sodium_init must succeed before
    // crypto_pwhash_str hashes the empty password with the interactive limits.
    char hash[crypto_pwhash_STRBYTES];
    EXPECT_EQ(sodium_init() >= 0 &&
                  crypto_pwhash_str(hash, "", 0, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                    crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0,
              true);
    // The hash string is plain ASCII, so Latin-1 decoding keeps it unchanged.
    return QString::fromLatin1(hash);
}

class Options : public test::DataModuleTest {
protected:
    void SetUp() override { DataModuleTest::SetUp(); }
    // The dialog is destroyed before the fixture tears down the data module it was built on.
    void TearDown() override {
        dialog.reset();
        DataModuleTest::TearDown();
    }
    void open() {
        // The old dialog is destroyed before the new one is built, because a dialog holds the
        // settings row.
        dialog.reset(); // one dialog at a time, as the program has it
        dialog = std::make_unique<OptionsDialog>(*dm, tdsEinstellung);
        dialog->show();
    }
    // Uses EXPECT and not ASSERT, so a missing control is named in the failure and the caller gets
    // nullptr.
    template <class W> W* child(const char* name) {
        W* w = dialog->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void typePassword(const char* field, const QString& text) {
        // keyClicks appends to whatever the field already holds.
        QTest::keyClicks(child<QLineEdit>(field), text);
    }
    void storeLogin(int on, const QString& user, const QString& password) {
        Statement(dm->Connection, "UPDATE EINSTELLUNG SET LOGIN=:L, LOGINUSER=:U, "
                                  "LOGINPASSWORD=:P")
            .bind(":L", on)
            .bind(":U", user)
            .bind(":P", password)
            .exec();
        LoadSettings(dm->dsEinstellung);
    }
    QString placeholder(const char* field) { return child<QLineEdit>(field)->placeholderText(); }
    QPushButton* ok() { return child<QPushButton>("btnOk"); }
    void clickOk() { QTest::mouseClick(ok(), Qt::LeftButton); }
    void clickCancel() { QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton); }
    // The column name is put into the SQL text, since column names cannot be bound; the result is
    // a null QVariant when no row exists.
    QVariant stored(const char* column) {
        Statement stmt(dm->Connection, QString("SELECT %1 FROM EINSTELLUNG").arg(column));
        return stmt.step() ? stmt.value(0) : QVariant();
    }
    QVariant storedLogo(int id) {
        Statement stmt(dm->ConnectionLogos, "SELECT ICONHEX FROM LOGOS WHERE ID=:ID");
        stmt.bind(":ID", id);
        // "missing" tells a row that does not exist apart from a row whose ICONHEX is NULL, which
        // is what the tests expect after Cancel or a delete.
        return stmt.step() ? stmt.value(0) : QVariant("missing");
    }
    // Picks a logo row in the grid by its name; its ID.
    int pickLogo(const QString& name) {
        // Moves dsLogos to the row of that name; loadLogo then acts on that row, as
        // LoadedLogoIsKeptOnlyWithOk shows by reading the same ID back.
        dm->dsLogos.locate("NAME", name);
        return dm->dsLogos.field("ID").toInt();
    }
    QString pngFile(QSize size = QSize(8, 6)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The file name carries the size, so files of different sizes do not overwrite each other
        // in the temporary directory.
        const QString path =
            tmp.path() + QString("/logo%1x%2.png").arg(size.width()).arg(size.height());
        image.save(path, "PNG");
        return path;
    }

    std::unique_ptr<OptionsDialog> dialog;
    QTemporaryDir tmp;
};

struct EnablingCase {
    const char* name;
    bool login;
    QString user;
    QString password, repeat;
    int decimalsMenge, decimalsNem;
    bool okEnabled, mismatchShown;
};
void PrintTo(const EnablingCase& c, std::ostream* os) {
    *os << c.name;
}

class Enabling : public Options, public ::testing::WithParamInterface<EnablingCase> {};

TEST_P(Enabling, OkAndMismatchNoteFollowTheInputs) {
    const EnablingCase& c = GetParam();
    open();
    // The checkbox is set before typing, since the password field is enabled only when login is
    // on.
    child<QCheckBox>("dbeLOGIN")->setChecked(c.login);
    child<QComboBox>("dbeLOGINUSER")->setCurrentText(c.user);
    typePassword("dbeLOGINPASSWORD", c.password);
    typePassword("edtPasswordRepeat", c.repeat);
    child<QSpinBox>("dbeDECIMALS_MENGE")->setValue(c.decimalsMenge);
    child<QSpinBox>("dbeDECIMALS_NEM")->setValue(c.decimalsNem);
    EXPECT_EQ(ok()->isEnabled(), c.okEnabled);
    EXPECT_EQ(child<QLabel>("lblPasswordMismatch")->isVisible(), c.mismatchShown);
    EXPECT_EQ(child<QLineEdit>("dbeLOGINPASSWORD")->isEnabled(), c.login);
}

// With login on, Ok needs a user that is not blank and two equal passwords; with login off, the
// password fields are ignored; both decimal counts must be above 0; the mismatch note appears only
// when login is on.
INSTANTIATE_TEST_SUITE_P(
    Cases, Enabling,
    ::testing::Values(EnablingCase{"LoginOff", false, "", "", "", 3, 3, true, false},
                      EnablingCase{"LoginOnWithoutUser", true, "", "", "", 3, 3, false, false},
                      EnablingCase{"LoginOnWithUser", true, "Chef", "", "", 3, 3, true, false},
                      EnablingCase{"LoginOnWithBlankUser", true, "   ", "", "", 3, 3, false, false},
                      EnablingCase{"PasswordsDiffer", true, "Chef", "abc", "abd", 3, 3, false,
                                   true},
                      EnablingCase{"PasswordsEqual", true, "Chef", "abc", "abc", 3, 3, true, false},
                      EnablingCase{"DifferButLoginOff", false, "", "abc", "x", 3, 3, true, false},
                      EnablingCase{"QuantityDecimalsZero", false, "", "", "", 0, 3, false, false},
                      EnablingCase{"NemDecimalsZero", false, "", "", "", 3, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Options, SavesInputsAndReloadsSettings) {
    open();
    // Focus starts on the login checkbox.
    EXPECT_EQ(dialog->focusWidget(), child<QCheckBox>("dbeLOGIN"));
    child<QSpinBox>("dbeDECIMALS_MENGE")->setValue(2);
    child<QCheckBox>("dbeSUBSET")->setChecked(false);
    child<QLineEdit>("dbeFOOTER_RIGHT_HEADER")->setText("Kontakt");
    clickOk();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(stored("DECIMALS_MENGE").toInt(), 2);
    EXPECT_EQ(stored("SUBSET").toInt(), 0);
    // Saving also reloads the settings, so CurrentSettings shows the new values without another
    // LoadSettings.
    EXPECT_EQ(CurrentSettings().decimalsMenge, 2);
    EXPECT_EQ(CurrentSettings().footerRightHeader, "Kontakt");
}

TEST_F(Options, StorekeepersAreOfferedAsUserNames) {
    // Zeller is inserted before Adam, yet Adam must be offered first, so the names come sorted.
    dm->Connection.exec(
        "INSERT INTO LAGERVERWALTER VALUES (1, 'Zeller', 'S', '1', 'O', 'Deutschland', '', 1);"
        "INSERT INTO LAGERVERWALTER VALUES (2, 'Adam', 'S', '2', 'O', 'Deutschland', '', 1);");
    open();
    auto* user = child<QComboBox>("dbeLOGINUSER");
    QStringList offered;
    for (int i = 0; i < user->count(); ++i)
        offered << user->itemText(i);
    EXPECT_EQ(offered, QStringList({"Adam", "Zeller"}));
    // Filling the list must not put its first name into the box.
    EXPECT_EQ(user->currentText(), ""); // the stored user, not the first name offered
}

// The dialog never shows the stored hash, and Ok with the field left empty must write back exactly
// the same hash.
TEST_F(Options, UntouchedPasswordKeepsTheStoredHash) {
    const QString hash = HashLoginPassword("Geheim1");
    Statement(dm->Connection, "UPDATE EINSTELLUNG SET LOGIN=1, LOGINUSER='Chef', LOGINPASSWORD=:P")
        .bind(":P", hash)
        .exec();
    LoadSettings(dm->dsEinstellung);
    open();
    EXPECT_TRUE(child<QLineEdit>("dbeLOGINPASSWORD")->text().isEmpty()); // no secret shown
    EXPECT_TRUE(ok()->isEnabled());
    clickOk();
    EXPECT_EQ(stored("LOGINPASSWORD").toString(), hash);
}

TEST_F(Options, PasswordFieldsAreMaskedWithAsterisks) {
    open();
    child<QCheckBox>("dbeLOGIN")->setChecked(true);
    for (const char* field : {"dbeLOGINPASSWORD", "edtPasswordRepeat"}) {
        typePassword(field, "abc");
        EXPECT_EQ(child<QLineEdit>(field)->displayText(), QString("***")) << field;
    }
}

TEST_F(Options, TypedPasswordIsStoredAsHash) {
    open();
    child<QCheckBox>("dbeLOGIN")->setChecked(true);
    child<QComboBox>("dbeLOGINUSER")->setCurrentText("Chef");
    typePassword("dbeLOGINPASSWORD", "Neu2");
    typePassword("edtPasswordRepeat", "Neu2");
    clickOk();
    const QString stored = this->stored("LOGINPASSWORD").toString();
    EXPECT_TRUE(IsLoginPasswordHash(stored)) << stored.toStdString();
    // The new hash accepts the lower-case user "chef", the same case rule as at login.
    EXPECT_EQ(CheckLoginCredentials("chef", "Neu2", CurrentSettings()), LoginResult::Accepted);
}

// Code normalisation is off and one stock row exists; turning it on asks a stop question with a
// beep, and normalizeCodes is replaced, so the test sees whether it ran without changing any data.
TEST_F(Options, NormalisationQuestionAnsweredNoKeepsDialogOpen) {
    dm->Connection.exec("UPDATE EINSTELLUNG SET NORMALIZE_CODE=0");
    dm->Connection.exec("INSERT INTO LAGER (ID, PRODUKTCODE, ID_SPRENGMITTEL, LAGER_MENGE, "
                        "LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, ID_VERPACKUNG) VALUES "
                        "(1, 'DE0338000196207005326', 1, 1, 1, 1, 1, 0)");
    LoadSettings(dm->dsEinstellung);
    open();
    bool normalised = false;
    dialog->normalizeCodes = [&](TDM&) { normalised = true; };
    child<QCheckBox>("dbeNORMALIZE_CODE")->setChecked(true);
    prompter.answer(mrNo);
    clickOk();
    // On No, the dialog stays open on tab 1 with the box still ticked, and nothing is stored.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(child<QCheckBox>("dbeNORMALIZE_CODE")->isChecked());
    EXPECT_EQ(child<QTabWidget>("tabOptions")->currentIndex(), 1);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].type, mtStop);
    EXPECT_EQ(prompter.shown[0].heading, "Produktcode automatisch formatieren");
    EXPECT_EQ(prompter.beeps, 1);
    EXPECT_FALSE(normalised);
    EXPECT_EQ(stored("NORMALIZE_CODE").toInt(), 0);

    // On Yes, the same Ok runs the normalisation and stores 1.
    prompter.answer(mrYes);
    clickOk();
    EXPECT_TRUE(normalised);
    EXPECT_EQ(stored("NORMALIZE_CODE").toInt(), 1);
}

TEST_F(Options, LoadedLogoIsKeptOnlyWithOk) {
    open();
    // The loaded logo is shown in the preview at once, but only Ok writes it, as upper-case hex of
    // the file's bytes.
    const int id = pickLogo("Verbrauch");
    EXPECT_TRUE(dialog->loadLogo(pngFile()));
    EXPECT_FALSE(child<QLabel>("imgLogo")->pixmap().isNull());
    clickCancel();
    EXPECT_TRUE(storedLogo(id).isNull());

    open();
    pickLogo("Verbrauch");
    EXPECT_TRUE(dialog->loadLogo(pngFile()));
    clickOk();
    EXPECT_TRUE(storedLogo(id).toString().startsWith("89504E47")); // PNG signature
}

TEST_F(Options, PickedRowShowsItsLogoAndDeleteClearsIt) {
    QFile png(pngFile());
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The PNG is stored for the Verbrauch row the same way the dialog stores it: the file's bytes
    // as upper-case hex.
    Statement(dm->ConnectionLogos, "UPDATE LOGOS SET ICONHEX=:H WHERE NAME='Verbrauch'")
        .bind(":H", QString::fromLatin1(png.readAll().toHex().toUpper()))
        .exec();
    open();
    child<QTabWidget>("tabOptions")->setCurrentIndex(3);
    auto* grid = child<QTableWidget>("grdLogos");
    auto* preview = child<QLabel>("imgLogo");
    // Clicks the centre of the grid cell with that exact text, the way a user picks a row.
    const auto pick = [&](const QString& name) {
        const QList<QTableWidgetItem*> found = grid->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(found[0]).center());
    };
    // Picking a row shows that row's logo, and picking a row without a logo clears the preview.
    pick("Verbrauch");
    EXPECT_FALSE(preview->pixmap().isNull());
    pick("Ausgabeschein");
    EXPECT_TRUE(preview->pixmap().isNull());
    pick("Verbrauch");
    QTest::mouseClick(child<QPushButton>("btnDeleteLogo"), Qt::LeftButton);
    EXPECT_TRUE(preview->pixmap().isNull());
    clickOk();
    EXPECT_TRUE(storedLogo(20).isNull());
}

// The file ends in .png but starts like a GIF, so loadLogo looks at the content; it returns false,
// shows one error and leaves the row empty after Ok.
TEST_F(Options, FileThatIsNoPngIsRefused) {
    open();
    const int id = pickLogo("Ausgabeschein");
    const QString path = tmp.path() + "/kein.png";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("GIF89a not a png");
    f.close();
    EXPECT_FALSE(dialog->loadLogo(path));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    clickOk();
    EXPECT_TRUE(storedLogo(id).isNull());
}

TEST_F(Options, RefusesToCloseWhileListBusy) {
    open();
    {
        // GuardFlag holds ListBusy only inside this scope, so Cancel is refused in here and works
        // after the scope ends.
        GuardFlag busy(ListBusy());
        clickCancel();
        EXPECT_TRUE(dialog->isVisible());
    }
    clickCancel();
    EXPECT_FALSE(dialog->isVisible());
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class UserNameKeys : public Options, public ::testing::WithParamInterface<KeyCase> {};

// Enter used to save at once (before a password was typed) and Escape to drop every tab.
TEST_P(UserNameKeys, StayInTheBoxAndCloseNothing) {
    // The spin box change shows that no other tab was saved or dropped either: the stored value
    // must stay 3 while the box shows 2.
    open();
    child<QSpinBox>("dbeDECIMALS_MENGE")->setValue(2);
    child<QCheckBox>("dbeLOGIN")->setChecked(true);
    auto* user = child<QComboBox>("dbeLOGINUSER");
    user->setFocus();
    QTest::keyClicks(user, "Chef");
    // Return, keypad Enter and Escape pressed in the user box must leave the dialog open with the
    // typed name, store nothing and show no message.
    QTest::keyClick(user, GetParam().key, GetParam().modifiers);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(user->currentText(), "Chef");
    EXPECT_EQ(stored("LOGIN").toInt(), 0);
    EXPECT_EQ(stored("DECIMALS_MENGE").toInt(), 3);
    EXPECT_TRUE(prompter.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, UserNameKeys,
                         ::testing::Values(KeyCase{"Enter", Qt::Key_Return, Qt::NoModifier},
                                           KeyCase{"KeypadEnter", Qt::Key_Enter,
                                                   Qt::KeypadModifier},
                                           KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty value and the old hash of an empty password both count as no password; a real hash and
// plain text both count as unchanged; both fields show the same placeholder.
TEST_F(Options, PlaceholderTellsWhetherAPasswordIsStored) {
    for (const auto& [stored, shown] :
         {std::pair{QString(), "(kein Passwort gesetzt)"},
          {OldHashOfEmptyPassword(), "(kein Passwort gesetzt)"},
          {HashLoginPassword("Geheim1"), "(unverändert)"},
          {QString("alt"), "(unverändert)"}}) { // plain text before the first login
        dialog.reset();                         // it holds the settings row
        storeLogin(0, "Chef", stored);
        open();
        for (const char* field : {"dbeLOGINPASSWORD", "edtPasswordRepeat"})
            EXPECT_EQ(placeholder(field), QString(shown)) << field << " " << stored.toStdString();
    }
}

// Typing in the first field clears the repeat's placeholder and disables Ok until the repeat is
// given; emptying both fields brings back "(unverändert)", and Ok keeps the stored hash.
TEST_F(Options, EmptyingBothFieldsKeepsTheStoredPasswordAgain) {
    const QString hash = HashLoginPassword("Geheim1");
    storeLogin(1, "Chef", hash);
    open();
    typePassword("dbeLOGINPASSWORD", "ab");
    EXPECT_TRUE(placeholder("edtPasswordRepeat").isEmpty());
    EXPECT_FALSE(ok()->isEnabled()); // the repeat is missing
    for (const char* field : {"dbeLOGINPASSWORD", "edtPasswordRepeat"}) {
        typePassword(field, "x");
        child<QLineEdit>(field)->clear();
    }
    EXPECT_EQ(placeholder("dbeLOGINPASSWORD"), "(unverändert)");
    EXPECT_TRUE(ok()->isEnabled());
    clickOk();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(stored("LOGINPASSWORD").toString(), hash);
}

// Login with no password at all is refused with a message, and the dialog switches to tab 0 with
// nothing stored; once a password is typed twice, the same Ok saves.
TEST_F(Options, LoginWithoutAnyPasswordIsRefused) {
    open();
    child<QCheckBox>("dbeLOGIN")->setChecked(true);
    child<QComboBox>("dbeLOGINUSER")->setCurrentText("Chef");
    child<QTabWidget>("tabOptions")->setCurrentIndex(1);
    clickOk();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].heading, "Login ohne Passwort");
    EXPECT_EQ(child<QTabWidget>("tabOptions")->currentIndex(), 0);
    EXPECT_EQ(stored("LOGIN").toInt(), 0);

    typePassword("dbeLOGINPASSWORD", "Neu2");
    typePassword("edtPasswordRepeat", "Neu2");
    clickOk();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(stored("LOGIN").toInt(), 1);
}

TEST_F(Options, UserNameIsStoredWithoutBlanksAround) {
    open();
    child<QCheckBox>("dbeLOGIN")->setChecked(true);
    child<QComboBox>("dbeLOGINUSER")->setCurrentText("  Chef ");
    typePassword("dbeLOGINPASSWORD", "Neu2");
    typePassword("edtPasswordRepeat", "Neu2");
    clickOk();
    // Blanks around the user name are trimmed before storing, so "  Chef " is stored as "Chef".
    EXPECT_EQ(stored("LOGINUSER").toString(), "Chef");
}

TEST_F(Options, DatabaseErrorOnSaveIsToldInGerman) {
    open();
    child<QSpinBox>("dbeDECIMALS_MENGE")->setValue(2);
    // query_only makes SQLite refuse every write with "attempt to write a readonly database"; it
    // is switched off again right after the click so later writes work.
    dm->Connection.exec("PRAGMA query_only=ON");
    clickOk();
    dm->Connection.exec("PRAGMA query_only=OFF");
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    // The heading names the database file, and the body ends with SQLite's own text after a CR.
    EXPECT_TRUE(prompter.shown[0].heading.startsWith("Die Einstellungen konnten nicht"))
        << prompter.shown[0].heading.toStdString();
    EXPECT_TRUE(prompter.shown[0].heading.contains("data.db"));
    EXPECT_TRUE(prompter.shown[0].body.startsWith("Die Datenbankdatei ist schreibgeschützt"))
        << prompter.shown[0].body.toStdString();
    EXPECT_TRUE(prompter.shown[0].body.endsWith(
        "\rMeldung der Datenbank: attempt to write a readonly database"));
}

// Even a dialog closed with Cancel writes its place and size under FormEditEinstellung, and the
// next dialog opens at that place and size.
TEST_F(Options, PlaceAndSizeReachTheSettingsFileWhenTheDialogCloses) {
    open();
    dialog->resize(600, 480);
    dialog->move(40, 30);
    // The window's own area, without the frame the window manager adds.
    const QPoint at = dialog->geometry().topLeft();
    clickCancel();
    IniFile onDisk;
    onDisk.setPath(Paths().settingsFile());
    ASSERT_TRUE(onDisk.load());
    EXPECT_EQ(onDisk.readInteger("FormEditEinstellung", "Left", -1), at.x());
    EXPECT_EQ(onDisk.readInteger("FormEditEinstellung", "Top", -1), at.y());
    EXPECT_EQ(onDisk.readInteger("FormEditEinstellung", "Width", -1), 600);
    EXPECT_EQ(onDisk.readInteger("FormEditEinstellung", "Height", -1), 480);

    open(); // comes back where it was left
    EXPECT_EQ(dialog->geometry().topLeft(), at);
    EXPECT_EQ(dialog->size(), QSize(600, 480));
}

TEST_F(Options, LogoPreviewFitsLargePicturesAndNeverEnlargesSmallOnes) {
    open();
    child<QTabWidget>("tabOptions")->setCurrentIndex(3);
    auto* preview = child<QLabel>("imgLogo");
    pickLogo("Verbrauch");
    ASSERT_TRUE(dialog->loadLogo(pngFile(QSize(8, 6))));
    // An 8 by 6 picture is shown at its own size and not enlarged.
    EXPECT_EQ(preview->pixmap().size(), QSize(8, 6));

    // A 1600 by 400 picture must fit inside the label's contents, fill its width to within 12 px
    // and keep the 4:1 ratio to within 4 px.
    ASSERT_TRUE(dialog->loadLogo(pngFile(QSize(1600, 400))));
    const auto fits = [&] {
        const QSize shown = preview->pixmap().size();
        const QSize box = preview->contentsRect().size();
        EXPECT_LE(shown.width(), box.width());
        EXPECT_LE(shown.height(), box.height());
        EXPECT_GE(shown.width(), box.width() - 12); // fills the box's width, 4:1 kept
        EXPECT_NEAR(shown.width(), 4 * shown.height(), 4);
    };
    fits();
    dialog->resize(dialog->width() + 120, dialog->height());
    // Lets the resize and layout events run, so the preview is scaled again for the wider box
    // before the second check.
    QApplication::processEvents();
    fits();
}

} // namespace
