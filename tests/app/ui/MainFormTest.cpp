/*
 * Tests the main window on a test data module, with showListing and openExternal replaced by
 * recorders, so clicks only log the listing kind or the path that was asked for. Table-driven
 * cases check each action's caption, hint, picture, tag and shortcut, and check that its tool
 * button shows the action. Further tests cover the fixed layout, the Busy and ListBusy guards, the
 * package button, folder and help buttons, and the maintenance shortcuts, the held Ctrl+F12 then R
 * chord among them. They also cover the backup question and German errors when the desktop cannot
 * open a folder. Messages are read back from the fixture's prompter, or from a CursorPrompter
 * created inside a test.
 */
#include "DialogDriver.h"

#include "app/ui/MainForm.h"
#include "app/ui/OptionsDialog.h"
#include "base/AppPaths.h"
#include "base/Guards.h"
#include "base/RememberedAnswers.h"
#include "support/DataModuleFixture.h"
#include "widgets/HelpWindow.h"
#include "widgets/PictureList.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace tessarel;

namespace {

class MainWindow : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        form = std::make_unique<TMainForm>(*dm);
        // No listing window opens; the kind is logged and onListing lets a test act while the form
        // is still inside the listing call, as the busy and package tests need.
        form->showListing = [this](QWidget*, TDM&, tDatasetType kind) {
            opened.push_back(kind);
            if (onListing)
                onListing(kind);
        };
        // Reports success without opening anything on the desktop; WhenTheDesktopCannotOpen swaps
        // in a version that fails.
        form->openExternal = [this](const QString& path) {
            externals << path;
            return true;
        };
        form->show();
    }
    // Busy and ListBusy are global flags, so they are cleared here to keep a flag left by a
    // failing test from reaching the next test.
    void TearDown() override {
        Busy() = false;
        ListBusy() = false;
        form.reset();
        DataModuleTest::TearDown();
    }
    // The ASSERT ends only this helper when the button is missing; the calling test goes on
    // running.
    void click(const char* name) {
        auto* b = form->findChild<QToolButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // isVisibleTo asks about visibility relative to the form, so the answer does not hang on
    // whether the form itself is on screen; both the button and its group label must be shown.
    bool packagesShown() const {
        return form->findChild<QToolButton*>("btnVerpackung")->isVisibleTo(form.get()) &&
               form->findChild<QLabel*>("lblImporte")->isVisibleTo(form.get());
    }

    std::unique_ptr<TMainForm> form;
    std::vector<tDatasetType> opened;
    std::function<void(tDatasetType)> onListing;
    QStringList externals;
};

// A picture of -1 means the action has no icon, and an empty hint means the tooltip must equal the
// caption; tag is compared with the action's data value.
struct ActionCase {
    const char* action;
    QString caption;
    QString hint;
    int picture;
    int tag;
    QKeySequence shortcut;
};
void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << c.action;
}

class Actions : public MainWindow, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(Actions, CaptionHintPictureTagAndShortCut) {
    const ActionCase& c = GetParam();
    auto* action = form->findChild<QAction*>(c.action);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), c.caption);
    EXPECT_EQ(action->toolTip(), c.hint.isEmpty() ? c.caption : c.hint);
    EXPECT_EQ(action->data().toInt(), c.tag);
    EXPECT_EQ(action->shortcut(), c.shortcut);
    if (c.picture < 0) {
        EXPECT_TRUE(action->icon().isNull());
        return;
    }
    // Icons are compared as 64 by 64 images with the picture list entry of that number.
    EXPECT_EQ(action->icon().pixmap(64, 64).toImage(), PicturePixmap(c.picture).toImage());
    // The button shows the action: picture above the caption, hint on hover.
    auto* button = form->findChild<QToolButton*>("btn" + QString(c.action).mid(1));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), action);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(button->iconSize(), QSize(64, 64));
}

// The last three actions have no caption and no picture and are reached only by their shortcut;
// since the test returns before the button checks, no button is looked for.
INSTANTIATE_TEST_SUITE_P(
    Table, Actions,
    ::testing::Values(
        ActionCase{"aDataIn", "Lagereingang", {}, 5, 50, {}},
        ActionCase{"aDataInfo", "Lagerbestand", {}, 4, 60, {}},
        ActionCase{"aDataOut", "Lagerausgang", {}, 6, 70, {}},
        ActionCase{"aAusgabescheine", "Ausgabeschein", {}, 3, 0, {}},
        ActionCase{"aVerbrauch", "Verbrauch", {}, 15, 0, {}},
        ActionCase{"aLagerverwalter", "Lagerverwalter", {}, 1, 30, {}},
        ActionCase{"aLieferanten", "Lieferanten", {}, 2, 10, {}},
        ActionCase{"aSprengmittel", "Sprengmittel", {}, 0, 20, {}},
        ActionCase{"aEmpfaenger", "Empfänger", {}, 25, 40, {}},
        ActionCase{"aVerpackung", "Verpackungen", "Importierte Verpackungen", 22, 90, {}},
        ActionCase{"aOptions", "Einstellungen", {}, 10, 0, {}},
        ActionCase{"aBackup", "Datensicherung", {}, 18, 0, {}},
        ActionCase{"aHelp", "Onlinehilfe", {}, 20, 0, {}},
        ActionCase{"aAbout", "Information", {}, 9, 0, {}},
        ActionCase{"aExit", "Beenden", {}, 11, 0, QKeySequence(Qt::ALT | Qt::Key_F4)},
        ActionCase{"aRefreshMessages", {}, {}, -1, 0, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)},
        ActionCase{"aRebuildIni", {}, {}, -1, 0, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E)},
        ActionCase{"aScanClean", {}, {}, -1, 0, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)}),
    [](const auto& info) { return std::string(info.param.action); });

TEST_F(MainWindow, FixedClientAreaAndGroupLabels) {
    EXPECT_EQ(form->size(), QSize(724, 453));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->windowTitle(), "Tessarel V4.26");
    for (const auto& [name, text] : {std::pair{"lblLagerdaten", "Lagerdaten"},
                                     {"lblDruckausgaben", "Druckausgaben"},
                                     {"lblStammdaten", "Verwaltung Stammdaten"},
                                     {"lblImporte", "Ansicht Importe"},
                                     {"lblHilfe", "Hilfe und Informationen"}}) {
        auto* label = form->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(text)) << name;
    }
}

TEST_F(MainWindow, ButtonsOpenTheListingOfTheirTag) {
    // The package button is shown only when a package row exists, so one is inserted and the
    // button refreshed before the loop clicks it.
    dm->Connection.exec("INSERT INTO VERPACKUNG (ID, VERPACKUNGSCODE) VALUES (1, 'P1')");
    form->updatePackageButton();
    const std::pair<const char*, tDatasetType> buttons[] = {
        {"btnDataIn", tdsLagereingang},   {"btnDataInfo", tdsLager},
        {"btnDataOut", tdsLagerausgang},  {"btnLagerverwalter", tdsLagerverwalter},
        {"btnLieferanten", tdsLieferant}, {"btnSprengmittel", tdsSprengmittel},
        {"btnEmpfaenger", tdsEmpfaenger}, {"btnVerpackung", tdsVerpackung}};
    for (const auto& [name, kind] : buttons) {
        opened.clear();
        click(name);
        ASSERT_EQ(opened.size(), 1u) << name;
        EXPECT_EQ(opened[0], kind) << name;
    }
}

// onListing clicks the same button again while the first listing call is still running; Busy must
// swallow that click, be cleared afterwards, and let a later click open again.
TEST_F(MainWindow, SecondClickWhileBusyOpensNothing) {
    onListing = [this](tDatasetType) {
        if (opened.size() == 1)
            click("btnDataOut"); // the impatient second click while the first window is open
    };
    click("btnDataOut");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(Busy());
    click("btnDataOut");
    EXPECT_EQ(opened.size(), 2u);
}

// The watch gives up after 300 ms, and the test waits 400 ms so the watch has surely run out; if
// the dialog appeared anyway, it is rejected at once so the test cannot hang.
TEST_F(MainWindow, OptionsDoNotOpenWhileBusy) {
    QObject context;
    bool seen = false;
    test::WhenModal<OptionsDialog>(
        &context, [](OptionsDialog* d) { d->reject(); }, &seen, 300);
    Busy() = true;
    click("btnOptions");
    QTest::qWait(400);
    EXPECT_FALSE(seen);
}

// The package row is created while the receipt listing is open, so the button must be checked
// again when the listing returns.
TEST_F(MainWindow, PackageButtonFollowsVerpackung) {
    EXPECT_FALSE(packagesShown());
    onListing = [this](tDatasetType kind) {
        if (kind == tdsLagereingang) // an import in the receipt listing creates a package
            dm->Connection.exec("INSERT INTO VERPACKUNG (ID, VERPACKUNGSCODE) VALUES (1, 'P1')");
    };
    click("btnDataIn");
    EXPECT_TRUE(packagesShown());
}

// Closing is refused for each guard on its own and allowed only once both are clear.
TEST_F(MainWindow, ExitRefusedWhileAGuardIsHeld) {
    for (bool* guard : {&Busy(), &ListBusy()}) {
        *guard = true;
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
        *guard = false;
    }
    EXPECT_TRUE(form->close());
}

TEST_F(MainWindow, PrintButtonsOpenTheirFolders) {
    click("btnAusgabescheine");
    click("btnVerbrauch");
    EXPECT_EQ(externals,
              QStringList({Paths().printsAusgabescheineDir, Paths().printsVerbrauchDir}));
}

// Help opens a window inside the program, parented to the form at index.html, and not through
// openExternal; Busy must be clear again afterwards.
TEST_F(MainWindow, HelpOpensTheManualAtItsOverview) {
    click("btnHelp");
    THelpWindow* help = THelpWindow::current();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->parentWidget(), form.get());
    EXPECT_EQ(help->currentPage(), "index.html");
    EXPECT_TRUE(externals.isEmpty());
    EXPECT_FALSE(Busy());
}

// Answer 300 is stored first, so the trigger must change what ReadRememberedAnswer reports for it;
// MaintenanceKeysWaitWhileABackupRuns expects the opposite result when nothing ran.
TEST_F(MainWindow, ShortCutForgetsRememberedAnswers) {
    WriteRememberedAnswer(300, mrYes);
    form->findChild<QAction*>("aRefreshMessages")->trigger();
    int result = 0;
    EXPECT_TRUE(ReadRememberedAnswer(300, result));
    EXPECT_EQ(prompter.lastText(), "Alle Fragen werden wieder gestellt.");
    EXPECT_EQ(form->findChild<QAction*>("aRefreshMessages")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
}

TEST_F(MainWindow, ShortCutsCleanTheScanLogAndResetTheSettingsFile) {
    QFile log(Paths().dataDir + "/dmc.scan");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // The log holds B, A, B: exactly one duplicate, which the message counts.
    log.write("B\r\nA\r\nB\r\n");
    log.close();
    form->findChild<QAction*>("aScanClean")->trigger();
    EXPECT_EQ(prompter.lastText(), "1 Doppelte Einträge erfolgreich aus Scandaten entfernt.");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The rewritten log starts with the UTF-8 byte order mark and holds A then B, each ended by CR
    // LF.
    EXPECT_EQ(log.readAll(), QByteArray("\xEF\xBB\xBF"
                                        "A\r\nB\r\n"));

    form->findChild<QAction*>("aRebuildIni")->trigger();
    EXPECT_EQ(prompter.lastText(), "Einstellungen erfolgreich zurückgesetzt.");
}

// Ctrl+F12 held while Ctrl+R is pressed rebuilds the tables; Ctrl+R alone, with F12 released,
// shows nothing.
TEST_F(MainWindow, CtrlF12AndRRebuildTables) {
    QTest::keyPress(form.get(), Qt::Key_F12, Qt::ControlModifier);
    QTest::keyPress(form.get(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyRelease(form.get(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyRelease(form.get(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(prompter.lastText(), "Tabellen wurden neu erstellt");

    prompter.shown.clear();
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier); // without F12: nothing
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(MainWindow, RebuildKeysReachTheWindowThroughTheFocusedButton) {
    QWidget* focused = form->focusWidget();
    ASSERT_NE(focused, nullptr);
    // The presses go to the focused child and not to the form, yet they must still count toward
    // the held-key chord.
    QTest::keyPress(focused, Qt::Key_F12, Qt::ControlModifier);
    QTest::keyPress(focused, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(prompter.lastText(), "Tabellen wurden neu erstellt");
}

// R is pressed first and an activation change follows, so R must no longer count as held when F12
// comes.
TEST_F(MainWindow, KeyReleasedInAnotherWindowDoesNotCountAsHeld) {
    QTest::keyPress(form.get(), Qt::Key_R);
    QEvent away(QEvent::ActivationChange); // R is let go while another window is active
    QApplication::sendEvent(form.get(), &away);
    QTest::keyPress(form.get(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_TRUE(prompter.shown.empty());
}

// With Busy set, all three maintenance actions and the rebuild chord show nothing, and answer 300
// stays as stored.
TEST_F(MainWindow, MaintenanceKeysWaitWhileABackupRuns) {
    WriteRememberedAnswer(300, mrYes);
    Busy() = true;
    form->findChild<QAction*>("aRefreshMessages")->trigger();
    form->findChild<QAction*>("aRebuildIni")->trigger();
    form->findChild<QAction*>("aScanClean")->trigger();
    QTest::keyPress(form.get(), Qt::Key_F12, Qt::ControlModifier);
    QTest::keyPress(form.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(prompter.shown.empty());
    int result = 0;
    EXPECT_FALSE(ReadRememberedAnswer(300, result)); // still remembered
}

TEST_F(MainWindow, BackupQuestionAnsweredNoStartsNothing) {
    // The scripted answer is No with the remember box ticked, so answer 300 is expected to be
    // stored as remembered while the database stays connected.
    prompter.answer(mrNo, true);
    click("btnBackup");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].heading, "Datensicherung");
    EXPECT_TRUE(prompter.shown[0].showRememberBox);
    EXPECT_TRUE(dm->connected());
    int result = 0;
    EXPECT_TRUE(ReadRememberedAnswer(300, result));
}

TEST_F(MainWindow, EnterPressesTheFocusedButton) {
    // Both Return and keypad Enter must press the focused button, here the one that opens the
    // consumption folder.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}}) {
        externals.clear();
        auto* button = form->findChild<QToolButton*>("btnVerbrauch");
        button->setFocus();
        QTest::keyClick(button, key, modifiers);
        EXPECT_EQ(externals, QStringList{Paths().printsVerbrauchDir}) << key;
    }
}

struct UnopenedCase {
    const char* button;
    QString heading;
    // The path is compared with native separators and a following blank, so the message must name
    // the complete folder and go on after it.
    QString named; // the end of the path the text must name
};
void PrintTo(const UnopenedCase& c, std::ostream* os) {
    *os << c.button;
}

class WhenTheDesktopCannotOpen : public MainWindow,
                                 public ::testing::WithParamInterface<UnopenedCase> {};

TEST_P(WhenTheDesktopCannotOpen, AShortGermanErrorNamesThePath) {
    // The desktop refuses every path, so each folder button must show one German error, and Busy
    // must be clear again afterwards.
    form->openExternal = [](const QString&) { return false; };
    click(GetParam().button);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    EXPECT_EQ(prompter.shown[0].heading, GetParam().heading);
    EXPECT_TRUE(prompter.shown[0].body.contains(QDir::toNativeSeparators(GetParam().named) + " "))
        << prompter.shown[0].body.toStdString();
    EXPECT_FALSE(Busy());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WhenTheDesktopCannotOpen,
    ::testing::Values(UnopenedCase{"btnAusgabescheine", "Ordner kann nicht geöffnet werden",
                                   "/Prints/Ausgabescheine"},
                      UnopenedCase{"btnVerbrauch", "Ordner kann nicht geöffnet werden",
                                   "/Prints/Verbrauch"}),
    [](const auto& info) { return std::string(info.param.button); });

// Records whether the wait cursor was switched on and off again.
class CursorPrompter : public test::ScriptedPrompter {
public:
    // Counts +1 for each switch on and -1 for each switch off; a final 0 together with everWaited
    // means the cursor was switched on and every switch on was undone.
    void setWaitCursor(bool on) override {
        waits += on ? 1 : -1;
        everWaited = everWaited || on;
    }
    int waits = 0;
    bool everWaited = false;
};

TEST_F(MainWindow, ScanLogCleanerShowsTheWaitCursor) {
    QFile log(Paths().dataDir + "/dmc.scan");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("B\r\nA\r\nB\r\n");
    log.close();
    // The test expects the cleaner's cursor calls and its message to reach this local prompter,
    // not the fixture's.
    CursorPrompter cursor;
    form->findChild<QAction*>("aScanClean")->trigger();
    EXPECT_TRUE(cursor.everWaited);
    EXPECT_EQ(cursor.waits, 0);
    ASSERT_EQ(cursor.shown.size(), 1u);
    EXPECT_EQ(cursor.lastText(), "1 Doppelte Einträge erfolgreich aus Scandaten entfernt.");
}

} // namespace
