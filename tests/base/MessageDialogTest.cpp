/*
 * Tests the message boxes and the answers a user may have remembered for them. A ScriptedPrompter
 * takes the place of the screen: each answer() queues a result together with the state of the
 * remember box, shown records every displayed request, and beeps counts the beeps. A box with a
 * nonzero number offers the remember box. An ok or yes given with the box ticked is written as
 * BoxN under ModalResults in the messages file of the temporary data folder. The next box with
 * that number then returns the stored answer without showing anything.
 */
#include "base/MessageDialog.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/IniFile.h"
#include "base/RememberedAnswers.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tessarel;
using tessarel::test::ScriptedPrompter;
using tessarel::test::TempDataFolder;

namespace {

const QString kBackupQuestion = QString::fromUtf8("Datensicherung starten?\r\rDer Datenordner "
                                                  "wird in eine Zip-Datei gesichert.");

class MessageDialogTest : public ::testing::Test {
protected:
    // Reads the stored answer straight from the file, so an empty string means there is no entry
    // for that box.
    QString stored(int number) const {
        return IniFile(Paths().messagesFile())
            .readString("ModalResults", QString("Box%1").arg(number));
    }
    TempDataFolder folder;
    ScriptedPrompter prompter;
};

TEST_F(MessageDialogTest, YesWithTickedBoxIsRememberedAndAnswersTheNextQuestion) {
    prompter.answer(mrYes, true);
    EXPECT_TRUE(AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(prompter.shown[0].showRememberBox);
    EXPECT_EQ(prompter.shown[0].buttons, DialogButtons::YesNo);
    EXPECT_EQ(stored(300), "6");

    // This second call shows nothing, because the stored 6 answers it.
    EXPECT_TRUE(AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion));
    EXPECT_EQ(prompter.shown.size(), 1u); // answered from memory
    EXPECT_EQ(stored(210), "");           // other questions are still asked
}

// stored is the text expected under Box300 after the reply: the result's number for yes or ok with
// the box ticked, and nothing otherwise.
struct ReplyCase {
    const char* name;
    int result;
    bool remember;
    QString stored;
};
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class RememberRule : public MessageDialogTest, public ::testing::WithParamInterface<ReplyCase> {};

// MessageDialog returns the scripted result whether or not it is stored.
TEST_P(RememberRule, OnlyOkAndYesWithTickedBoxAreStored) {
    prompter.answer(GetParam().result, GetParam().remember);
    EXPECT_EQ(MessageDialog("Bestätigung", kBackupQuestion, DialogButtons::YesNo, mtQuestion, 300),
              GetParam().result);
    EXPECT_EQ(stored(300), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Replies, RememberRule,
                         ::testing::Values(ReplyCase{"YesTicked", mrYes, true, "6"},
                                           ReplyCase{"OkTicked", mrOk, true, "1"},
                                           ReplyCase{"YesUnticked", mrYes, false, ""},
                                           ReplyCase{"NoTicked", mrNo, true, ""},
                                           ReplyCase{"ClosedTicked", mrCancel, true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// No is not stored even with the box ticked, so each call uses up one scripted answer and no
// messages file is created.
TEST_F(MessageDialogTest, NoIsAskedAgainEveryTime) {
    prompter.answer(mrNo, true);
    prompter.answer(mrNo, true);
    EXPECT_FALSE(AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion));
    EXPECT_FALSE(AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion));
    EXPECT_EQ(prompter.shown.size(), 2u);
    EXPECT_FALSE(QFile::exists(Paths().messagesFile()));
}

TEST_F(MessageDialogTest, OkBoxWithNumberIsShownOnceWhenRemembered) {
    prompter.answer(mrOk, true);
    ShowMessageBox("Information", "Export beendet.", 360, mtInformation);
    ShowMessageBox("Information", "Export beendet.", 360, mtInformation);
    EXPECT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(stored(360), "1");
}

TEST_F(MessageDialogTest, BoxesWithoutNumberNeverOfferOrStoreAnAnswer) {
    prompter.answer(mrYes, true);
    EXPECT_TRUE(AskYesNo("Bestätigung", "Weiter?", 0, mtQuestion));
    EXPECT_FALSE(prompter.shown[0].showRememberBox);
    EXPECT_FALSE(QFile::exists(Paths().messagesFile()));
}

// A stored 7 and a value that is no number do not answer the box, so both questions are shown.
TEST_F(MessageDialogTest, HandEditedAnswersOtherThanOkOrYesMeanAsk) {
    IniFile ini;
    ini.setPath(Paths().messagesFile());
    ini.writeString("ModalResults", "Box300", "7");
    ini.writeString("ModalResults", "Box350", "kaputt");
    ASSERT_TRUE(ini.save());
    AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion);
    AskYesNo("Bestätigung", kBackupQuestion, 350, mtQuestion);
    EXPECT_EQ(prompter.shown.size(), 2u);
}

TEST_F(MessageDialogTest, ForgetDeletesTheAnswersAndSaysSo) {
    WriteRememberedAnswer(300, mrYes);
    ASSERT_TRUE(QFile::exists(Paths().messagesFile()));
    // Deletes the whole file, then shows an information box; it shows that box even when there is
    // no file.
    ForgetRememberedAnswers();
    EXPECT_FALSE(QFile::exists(Paths().messagesFile()));

    ForgetRememberedAnswers(); // no file: still says so
    ASSERT_EQ(prompter.shown.size(), 2u);
    for (const DialogRequest& r : prompter.shown) {
        EXPECT_EQ(r.caption, "Information");
        EXPECT_EQ(r.heading, "Alle Fragen werden wieder gestellt.");
        EXPECT_EQ(r.type, mtInformation);
    }
    prompter.answer(mrYes);
    // After forgetting, the backup question is shown again and uses the newly queued answer.
    EXPECT_TRUE(AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion));
    EXPECT_EQ(prompter.shown.size(), 3u);
}

TEST_F(MessageDialogTest, WriteZeroDeletesTheKey) {
    WriteRememberedAnswer(300, mrYes);
    WriteRememberedAnswer(250, mrYes);
    // Writing mrNone removes only the key for box 300, and box 250 keeps its answer.
    WriteRememberedAnswer(300, mrNone);
    EXPECT_EQ(stored(300), "");
    EXPECT_EQ(stored(250), "6");
}

TEST_F(MessageDialogTest, TextIsSplitIntoHeadingAndTrimmedBody) {
    // The text before the first empty line, two CRs, becomes the heading. The rest becomes the
    // body with blanks and line ends cut from both ends, while the single CR inside it stays. A
    // text with no empty line is all heading.
    ShowMessageBox("Warnung", "Kopfzeile\r\r  Erste Zeile\rZweite Zeile \r\n", 0, mtWarning);
    ShowMessageBox("Warnung", "Nur eine Zeile", 0, mtWarning);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].caption, "Warnung");
    EXPECT_EQ(prompter.shown[0].heading, "Kopfzeile");
    EXPECT_EQ(prompter.shown[0].body, "Erste Zeile\rZweite Zeile");
    EXPECT_EQ(prompter.shown[0].type, mtWarning);
    EXPECT_EQ(prompter.shown[1].heading, "Nur eine Zeile");
    EXPECT_EQ(prompter.shown[1].body, "");
}

// The stop box beeps when it is shown but stays silent when answered from memory, and the error
// box does not beep.
TEST_F(MessageDialogTest, StopBoxBeepsOnlyWhenShown) {
    prompter.answer(mrOk, true);
    ShowMessageBox("Fehler", "Halt!", 230, mtStop);
    ShowMessageBox("Fehler", "Halt!", 230, mtStop);
    ShowMessageBox("Fehler", "Kein Halt.", 0, mtError);
    EXPECT_EQ(prompter.beeps, 1);
}

TEST_F(MessageDialogTest, ErrorBoxesShowTheErrorsText) {
    // A TessarelError's message is split into heading and body. A runtime_error carrying a library
    // text gets the German database heading. An empty QString shows nothing, so only two boxes
    // appear.
    ShowErrorMessage(TessarelError("Datei fehlt.\r\rBitte prüfen."));
    ShowErrorMessage(std::runtime_error("disk I/O error"));
    ShowErrorMessage(QString());
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    EXPECT_EQ(prompter.shown[0].type, mtError);
    // The library's English text comes after a German sentence, on a line of its own.
    EXPECT_EQ(prompter.shown[1].heading, "Der Zugriff auf die Datenbank ist fehlgeschlagen.");
    EXPECT_TRUE(prompter.shown[1].body.endsWith("\r\rMeldung der Datenbank: disk I/O error"))
        << prompter.shown[1].body.toStdString();
    EXPECT_EQ(prompter.shown[0].body, QString::fromUtf8("Bitte prüfen."));
}

} // namespace
