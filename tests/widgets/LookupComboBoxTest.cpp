/*
 * Exercises LookupComboBox, FreeTextComboBox and the typing-limit helpers inside a live dialog
 * whose default button accepts it, so any key that leaks out of a box shows up as a changed dialog
 * result. Each test builds a fresh BoxWindow, drives it with simulated keys and checks the chosen
 * id, the owner callback, the delayed change signal or the dialog state. The parameterized suites
 * hold one key per case and name each case after its key. The delayed-change tests need the window
 * active and focus moved away, since the change is only expected after the list has closed.
 */
#include "widgets/LookupComboBox.h"
#include "widgets/FreeTextComboBox.h"
#include "widgets/TextLimit.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "support/QtPrinters.h"
#include <gtest/gtest.h>

#include <memory>

using namespace tessarel;

namespace {

// A dialog with a default button, so keys that escape the box would close it.
class BoxWindow {
public:
    // Builds a lookup box with tag 30 and two rows (ids 7 and 3), a free-text box with two entries
    // and a default Ok button wired to accept. It then waits until the window is active, so later
    // key clicks reach the focused lookup box.
    BoxWindow() {
        auto* layout = new QVBoxLayout(&dialog);
        box = new LookupComboBox(&dialog);
        box->setTag(30);
        box->setItems({{7, "Bauer, Weg 1, 12345 Dorf"}, {3, "Maier, Hof 2, 54321 Stadt"}});
        text = new FreeTextComboBox(&dialog);
        text->addItems({"Berlin", "Bremen"});
        auto* ok = new QPushButton("Ok", &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        layout->addWidget(box);
        layout->addWidget(text);
        layout->addWidget(ok);
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        box->setFocus();
    }
    // Closes any popup a test left open while the box still exists, before the dialog and its
    // children are destroyed.
    ~BoxWindow() { box->hidePopup(); }

    // The dialog owns the boxes and the button through Qt parenting, so the raw pointers below are
    // valid only as long as it lives.
    QDialog dialog;
    LookupComboBox* box;
    FreeTextComboBox* text;
};

struct PagingKey {
    const char* name;
    Qt::Key key;
};
// Makes gtest print the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const PagingKey& c, std::ostream* os) {
    *os << c.name;
}

class LookupPagingKey : public ::testing::TestWithParam<PagingKey> {};

// Every paging key must open the closed list but leave id 3 chosen, so opening it by keyboard
// never changes the value by itself.
TEST_P(LookupPagingKey, OpensTheClosedListWithoutMovingTheChoice) {
    BoxWindow w;
    w.box->selectId(3);
    QTest::keyClick(w.box, GetParam().key);
    EXPECT_TRUE(w.box->view()->isVisible());
    EXPECT_EQ(w.box->currentId(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LookupPagingKey,
    ::testing::Values(PagingKey{"PageDown", Qt::Key_PageDown}, PagingKey{"PageUp", Qt::Key_PageUp},
                      PagingKey{"Down", Qt::Key_Down}, PagingKey{"Up", Qt::Key_Up},
                      PagingKey{"Home", Qt::Key_Home}, PagingKey{"End", Qt::Key_End}),
    [](const auto& info) { return std::string(info.param.name); });

struct EditKey {
    const char* name;
    int tag;
    int selectedId; // -1 none, 0 the file entry
    Qt::Key key;
    // The owner callback count expected for the key; expectedInsert is checked only when this is
    // nonzero.
    int expectedCalls;
    bool expectedInsert;
};
void PrintTo(const EditKey& c, std::ostream* os) {
    *os << c.name;
}

class LookupEditKey : public ::testing::TestWithParam<EditKey> {};

// Ctrl+Insert asks for an insert even on an empty box. Ctrl+Return or Ctrl+Enter asks for an edit
// only on a real row, not on the file entry with id 0. A tag of 0 suppresses both.
TEST_P(LookupEditKey, AsksTheOwnerOnlyWhereTheBoxHasARow) {
    const EditKey& p = GetParam();
    BoxWindow w;
    w.box->setTag(p.tag);
    w.box->addFileEntry();
    w.box->selectId(p.selectedId);
    int calls = 0;
    bool insert = false;
    w.box->editRequested = [&](LookupComboBox&, bool i) {
        ++calls;
        insert = i;
    };
    QTest::keyClick(w.box, p.key, Qt::ControlModifier);
    EXPECT_EQ(calls, p.expectedCalls);
    if (calls) {
        EXPECT_EQ(insert, p.expectedInsert);
    }
    // A result of 0 means the default button was never triggered, so the box consumed the key.
    EXPECT_EQ(w.dialog.result(), 0) << "the key reached the window";
    EXPECT_TRUE(w.dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LookupEditKey,
    ::testing::Values(EditKey{"InsertOnEmptyBox", 30, -1, Qt::Key_Insert, 1, true},
                      EditKey{"InsertOnRow", 30, 7, Qt::Key_Insert, 1, true},
                      EditKey{"EnterOnRow", 30, 7, Qt::Key_Return, 1, false},
                      EditKey{"EnterOnEmptyBox", 30, -1, Qt::Key_Return, 0, false},
                      EditKey{"EnterOnFileEntry", 30, 0, Qt::Key_Return, 0, false},
                      EditKey{"InsertInBoxWithoutTag", 0, 7, Qt::Key_Insert, 0, false},
                      EditKey{"EnterInBoxWithoutTag", 0, 7, Qt::Key_Enter, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Escape in the open list must not emit delayedChange at once. Only after focus has moved to the
// free-text box does the change arrive, exactly once, and focus returns to the lookup box.
TEST(LookupComboBox, EscapeInTheOpenListRunsTheChangeLaterAndRefocuses) {
    BoxWindow w;
    QSignalSpy changed(w.box, &LookupComboBox::delayedChange);
    w.box->showPopup();
    QTest::keyClick(w.box->view(), Qt::Key_Escape);
    EXPECT_EQ(changed.count(), 0) << "the change waits until the list is gone";
    w.box->hidePopup(); // the offscreen platform leaves the popup active
    w.dialog.activateWindow();
    w.text->setFocus();
    // The spy's wait runs the event loop, so the deferred change can actually fire within the 3 s
    // limit.
    ASSERT_TRUE(changed.wait(3000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(w.box->hasFocus());
}

// Destroying the window while a change is pending must cancel it. Waiting twice kDelayMs gives a
// surviving timer ample time to fire and be counted.
TEST(LookupComboBox, PendingChangeEndsWithTheBox) {
    auto w = std::make_unique<BoxWindow>();
    int calls = 0;
    QObject::connect(w->box, &LookupComboBox::delayedChange, [&] { ++calls; });
    w->box->startDelayedChange(true);
    w.reset();
    QTest::qWait(LookupComboBox::kDelayMs * 2);
    EXPECT_EQ(calls, 0);
}

// The second call adds nothing, so there are three rows in all. The entry sits at index 0 with id
// 0, and putting it at the top must not move the choice off id 3.
TEST(LookupComboBox, FileEntryIsAddedOnceAndKeepsTheChoice) {
    BoxWindow w;
    w.box->selectId(3);
    w.box->addFileEntry();
    w.box->addFileEntry();
    EXPECT_EQ(w.box->count(), 3);
    EXPECT_EQ(w.box->itemText(0), "--- aus Datei lesen ---");
    EXPECT_EQ(w.box->itemData(0).toInt(), 0);
    EXPECT_EQ(w.box->currentId(), 3);
    EXPECT_TRUE(w.box->selectId(0));
    EXPECT_EQ(w.box->currentText(), "--- aus Datei lesen ---");
}

// setItems keeps the choice by id, not by index, and keeps the file entry across the reload.
TEST(LookupComboBox, NewLinesKeepTheChosenIdWhereverItMoved) {
    BoxWindow w;
    w.box->addFileEntry();
    w.box->selectId(3);
    // A renamed party sorts first now, and a new one came in between.
    w.box->setItems({{3, "Abel, Hof 2, 54321 Stadt"}, {9, "Bach, Weg 3, 1 X"}, {7, "Bauer"}});
    EXPECT_EQ(w.box->currentId(), 3);
    EXPECT_TRUE(w.box->hasFileEntry());
    // Id 3 is gone now, so nothing is current rather than whichever row took its old position.
    w.box->setItems({{9, "Bach"}});
    EXPECT_EQ(w.box->currentId(), -1) << "a vanished row is never replaced by a neighbour";
    // An unknown id reports failure and leaves no row current.
    EXPECT_FALSE(w.box->selectId(42));
    EXPECT_EQ(w.box->currentIndex(), -1);
}

// The opened list must be at least 120 px wider than the box, and the box must show up to 20 rows.
TEST(LookupComboBox, ListIsWiderThanTheBoxAndShowsTwentyLines) {
    BoxWindow w;
    w.box->showPopup();
    EXPECT_GE(w.box->view()->width(), w.box->width() + 120);
    EXPECT_EQ(w.box->maxVisibleItems(), 20);
}

struct ConfirmKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
void PrintTo(const ConfirmKey& c, std::ostream* os) {
    *os << c.name;
}

class FreeTextKey : public ::testing::TestWithParam<ConfirmKey> {};

// Enter and Escape in the edit field must both confirm "Bonn" exactly once and keep it as the
// current text. The list must keep its two entries, and the dialog must stay open and unaccepted.
TEST_P(FreeTextKey, StaysInTheBoxAndConfirmsTheText) {
    BoxWindow w;
    // Index -1 clears the edit, so the typed keys yield exactly "Bonn".
    w.text->setCurrentIndex(-1);
    w.text->setFocus();
    QSignalSpy confirmed(w.text, &FreeTextComboBox::textConfirmed);
    QTest::keyClicks(w.text->lineEdit(), "Bonn");
    QTest::keyClick(w.text->lineEdit(), GetParam().key, GetParam().modifiers);
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(w.text->currentText(), "Bonn");
    EXPECT_EQ(w.text->count(), 2) << "typed text is no new list entry";
    EXPECT_TRUE(w.dialog.isVisible());
    EXPECT_EQ(w.dialog.result(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, FreeTextKey,
                         ::testing::Values(ConfirmKey{"Enter", Qt::Key_Return, Qt::NoModifier},
                                           ConfirmKey{"Escape", Qt::Key_Escape, Qt::NoModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

// The edit ends as "Hamburger" after typing. Escape in the open list must put back the restore
// text "Hamburg", close the list and leave the dialog open.
TEST(FreeTextComboBox, EscapeInTheOpenListPutsBackTheFieldValue) {
    BoxWindow w;
    w.text->setEditText("Hamburg");
    w.text->setRestoreText("Hamburg");
    w.text->setFocus();
    QTest::keyClicks(w.text->lineEdit(), "er");
    w.text->showPopup();

    QTest::keyClick(w.text->view(), Qt::Key_Escape);
    EXPECT_EQ(w.text->currentText(), "Hamburg");
    EXPECT_FALSE(w.text->view()->isVisible());
    EXPECT_TRUE(w.dialog.isVisible());
}

// With a limit of 5, typing "abcdefg" stops at "abcde".
TEST(TextLimit, TypingStopsAtTheLimitButALoadedLongerTextStaysWhole) {
    BoxWindow w;
    auto* edit = new QLineEdit(&w.dialog);
    LimitTyping(edit, 5);
    edit->show();
    edit->setFocus();
    QTest::keyClicks(edit, "abcdefg");
    EXPECT_EQ(edit->text(), "abcde");
    EXPECT_FALSE(OverTypingLimit(edit));

    // setText loads 7 characters uncut and flags them as over the limit. Two backspaces bring the
    // text to 5, and typing "6" is then refused because it would pass the limit again.
    edit->setText("1234567");
    EXPECT_EQ(edit->text(), "1234567") << "loading never cuts";
    EXPECT_TRUE(OverTypingLimit(edit));
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "12345");
    EXPECT_FALSE(OverTypingLimit(edit));
    QTest::keyClicks(edit, "6");
    EXPECT_EQ(edit->text(), "12345");
}

// With a limit of 4, the loaded 6 characters stay whole and typing "x" at the end is refused. Two
// backspaces bring the text to 4 characters, which is no longer over the limit.
TEST(TextLimit, MemoKeepsALoadedLongerTextAndRefusesGrowth) {
    BoxWindow w;
    auto* memo = new QPlainTextEdit(&w.dialog);
    LimitTyping(memo, 4);
    memo->setPlainText("123456");
    memo->show();
    memo->setFocus();
    EXPECT_EQ(memo->toPlainText(), "123456");
    EXPECT_TRUE(OverTypingLimit(memo));
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "x");
    EXPECT_EQ(memo->toPlainText(), "123456");
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_FALSE(OverTypingLimit(memo));
}

} // namespace
