// The window answers to a movement's questions: the partial quantity comes from the
// dialog the user confirms.

#include "stock/ui/WindowStockQuestions.h"

#include "stock/ui/EditTeilmenge.h"
#include "support/DataModuleFixture.h"
#include "widgets/AmountEdit.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tessarel;

// The quantity typed into the partial-quantity dialog replaces the movement's quantity once the
// user presses OK; a zero-delay timer plays the user, because EditTeilmenge blocks in the modal
// dialog.
TEST(WindowStockQuestions, ThePartialQuantityIsWhatTheUserConfirms) {
    test::TempDataFolder folder;
    TDM dm;
    dm.DataModuleCreate();
    TCodeTransferList list;
    list.AddEx(3, 1, "DE0338000000000000003", "1.1D", "H1", "Schnur", 500, 5, "m", "MTR", "0065",
               "1.4S");
    WindowStockQuestions questions(dm, nullptr);
    // The timer only fires once the dialog's own event loop runs, so activeModalWidget is the open
    // form by then; a failed ASSERT_NE only leaves the lambda.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TFormEditTeilmenge*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        auto* menge = form->findChild<AmountEdit*>("edMenge");
        // Cleared first, so the keys give 100 instead of being added to the amount already shown.
        menge->clear();
        QTest::keyClicks(menge, "100");
        QTest::mouseClick(form->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    EXPECT_TRUE(questions.EditTeilmenge(tdsLagerausgang, list));
    // The entry started at 500, so 100 can only come from the confirmed dialog.
    EXPECT_DOUBLE_EQ(list[0].Menge, 100.0);
    EXPECT_DOUBLE_EQ(list[0].NEM, 1.0);
}
