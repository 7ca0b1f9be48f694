/*
 * Checks the Qt message boxes behind the global prompter functions AskYesNo, ShowMessageBox and
 * ShowErrorMessage, driving each MessageBoxDialog through a WhenModal handler that is set up
 * before the call opening the box. A text is split at "\r\r" into the heading and the body, and
 * each remaining "\r" becomes a line break. Only boxes with a non-zero number offer the "Immer
 * zustimmen" tick. A ticked Yes is stored under that number and answered without a box afterwards,
 * while a ticked No is not kept. Further cases cover the keys that answer a question, the stop
 * picture, the wait cursor and text that looks like markup.
 */
#include "DialogDriver.h"

#include "app/ui/QtPrompter.h"
#include "base/MessageDialog.h"
#include "base/RememberedAnswers.h"
#include "support/TempDataFolder.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessarel;
using tessarel::test::TempDataFolder;
using tessarel::test::WhenModal;

namespace {

// Holds one "\r\r", so the heading is "Datensicherung" and the two sentences after it form a
// two-line body.
const QString kBackupQuestion = "Datensicherung\r\rFühren Sie regelmäßig Datensicherungen durch!"
                                "\rWollen Sie nun eine Sicherung durchführen?";

class QtBoxes : public ::testing::Test {
protected:
    // The fixture's prompter serves the free functions for this test only; TearDown sets it back
    // to null so no box handling leaks into later tests.
    void SetUp() override { SetPrompter(&prompter); }
    void TearDown() override { SetPrompter(nullptr); }

    // Answers the next box by ticking "Immer zustimmen" (when asked) and clicking button.
    void answerNext(const char* button, bool tick) {
        // Records what the box showed in the fields below, so the test can check them after the
        // call that opened the box has returned.
        WhenModal<MessageBoxDialog>(
            &context,
            [=, this](MessageBoxDialog* box) {
                seenCaption = box->windowTitle();
                seenHeading = box->findChild<QLabel*>("lblHeading")->text();
                seenBody = box->findChild<QLabel*>("lblBody")->text();
                auto* remember = box->findChild<QCheckBox*>("chkRemember");
                hadRememberBox = remember != nullptr;
                if (tick && remember)
                    QTest::mouseClick(remember, Qt::LeftButton);
                QTest::mouseClick(box->findChild<QPushButton*>(button), Qt::LeftButton);
            },
            &shown);
    }

    TempDataFolder folder;
    QtPrompter prompter;
    QObject context;
    bool shown = false;
    bool hadRememberBox = false;
    QString seenCaption, seenHeading, seenBody;
};

TEST_F(QtBoxes, YesWithTickIsRememberedAndNotAskedAgain) {
    answerNext("btnYes", true);
    EXPECT_TRUE(AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hadRememberBox);
    EXPECT_EQ(seenCaption, "Bestätigung");
    EXPECT_EQ(seenHeading, "Datensicherung");
    EXPECT_EQ(seenBody, "Führen Sie regelmäßig Datensicherungen durch!\nWollen Sie nun eine "
                        "Sicherung durchführen?");
    int result = 0;
    // Once an answer is stored under 300 the call returns false and puts it in result; after the
    // ticked No below it still returns true.
    EXPECT_FALSE(ReadRememberedAnswer(300, result));
    EXPECT_EQ(result, mrYes);

    shown = false;
    // If a box came, this handler would click No and AskYesNo would yield false, so a true result
    // together with shown staying false proves the stored Yes answered it.
    answerNext("btnNo", false); // would answer No, but no box may come
    EXPECT_TRUE(AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion));
    QTest::qWait(100);
    EXPECT_FALSE(shown);
}

TEST_F(QtBoxes, NoWithTickIsNeverRemembered) {
    answerNext("btnNo", true);
    EXPECT_FALSE(AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion));
    int result = 0;
    EXPECT_TRUE(ReadRememberedAnswer(300, result));

    shown = false;
    answerNext("btnYes", false);
    EXPECT_TRUE(AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion));
    EXPECT_TRUE(shown);
}

TEST_F(QtBoxes, EnterAnswersNo) {
    WhenModal<MessageBoxDialog>(
        &context, [](MessageBoxDialog* box) { QTest::keyClick(box, Qt::Key_Return); }, &shown);
    // Number 0 allows no remembering, and Return picks No here.
    EXPECT_FALSE(AskYesNo("Bestätigung", "Löschen?\r\rSind Sie sicher?", 0, mtQuestion));
    EXPECT_TRUE(shown);
}

TEST_F(QtBoxes, JAndNTypedAloneAnswerAQuestion) {
    for (const auto& [key, yes] : {std::pair{Qt::Key_J, true}, std::pair{Qt::Key_N, false}}) {
        shown = false;
        WhenModal<MessageBoxDialog>(
            &context, [key = key](MessageBoxDialog* box) { QTest::keyClick(box, key); }, &shown);
        EXPECT_EQ(AskYesNo("Bestätigung", "Abschließen?", 0, mtQuestion), yes);
        EXPECT_TRUE(shown);
    }
}

TEST_F(QtBoxes, UnnumberedBoxHasNoRememberBox) {
    // Preset to true so the test shows that the handler set it to false.
    hadRememberBox = true;
    answerNext("btnOk", false);
    ShowMessageBox("Information", "Alle Fragen werden wieder gestellt.", 0, mtInformation);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(hadRememberBox);
    // Without "\r\r" the whole text becomes the heading and the body stays empty.
    EXPECT_EQ(seenHeading, "Alle Fragen werden wieder gestellt.");
    EXPECT_EQ(seenBody, "");
}

TEST_F(QtBoxes, StopBoxShowsOwnPicture) {
    bool hasPicture = false;
    WhenModal<MessageBoxDialog>(
        &context,
        [&](MessageBoxDialog* box) {
            const QLabel* icon = box->findChild<QLabel*>("lblIcon");
            hasPicture = !icon->pixmap().isNull();
            QTest::mouseClick(box->findChild<QPushButton*>("btnNo"), Qt::LeftButton);
        },
        &shown);
    EXPECT_FALSE(
        AskYesNo("Bestätigung", "Produktcode automatisch formatieren\r\rFortfahren?", 0, mtStop));
    EXPECT_TRUE(hasPicture);
}

TEST(WindowToFront, RestoresAMinimisedWindowButLeavesAHiddenOneHidden) {
    QWidget hidden;
    // A widget that was never shown gets false and is not made visible.
    EXPECT_FALSE(BringWindowToFront(&hidden));
    EXPECT_FALSE(hidden.isVisible());

    QWidget minimised;
    minimised.showMinimized();
    BringWindowToFront(&minimised);
    EXPECT_TRUE(minimised.isVisible());
    EXPECT_FALSE(minimised.isMinimized());
}

TEST_F(QtBoxes, ErrorMessageResetsTheWaitCursor) {
    // The cursor is pushed twice so the test checks that the error box clears the whole override
    // stack, not just one level.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    answerNext("btnOk", false);
    ShowErrorMessage("Datenbank belegt");
    EXPECT_TRUE(shown);
    EXPECT_EQ(seenCaption, "Fehler");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtBoxes, TextFromDataIsNotMarkup) {
    answerNext("btnOk", false);
    ShowMessageBox("Fehler", "Fehler\r\r<b>Müller & Söhne</b>", 0, mtError);
    // The body shows the tags and the ampersand literally, so the label treats the data as plain
    // text.
    EXPECT_EQ(seenBody, "<b>Müller & Söhne</b>");
}

} // namespace
