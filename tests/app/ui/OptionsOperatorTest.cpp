// The operator's identity in the options: its own tab, kept only with "Ok".

#include "OptionsFixture.h"

#include "masterdata/OperatorIdentity.h"
#include "widgets/DateEdit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace tessarel;

namespace {

// Each helper looks its widget up by object name on the current dialog, so it keeps working after
// open() has replaced the dialog.
class OptionsOperator : public test::OptionsDialogTest {
protected:
    QLineEdit* edit(const char* name) {
        auto* e = dialog->findChild<QLineEdit*>(name);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void; the object name is added to the failure.
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    void type(const char* name, const QString& text) {
        // The edit is cleared first so the typed text replaces, rather than extends, what the
        // dialog loaded.
        edit(name)->clear();
        QTest::keyClicks(edit(name), text);
    }
    void click(const char* name) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    void fillIn() {
        type("edBetreiberName", "Steinbruch [Number] GmbH");
        type("edBetreiberStrasse", "Bergweg 5");
        type("edBetreiberPLZ", "01067");
        type("edBetreiberOrt", "Dresden");
        type("edBetreiberLand", "Deutschland");
        // The spaces around the permit number let the test check that they are trimmed on saving
        // ("E-123").
        type("edBetreiberErlaubnis", " E-123 ");
        type("edBetreiberErlaubnisDatum", "01.04.2025");
        type("edBetreiberAussteller", "Landesdirektion");
    }
};

} // namespace

TEST_F(OptionsOperator, FifthTabKeepsTheIdentityWithOkOnly) {
    open();
    auto* tabs = dialog->findChild<QTabWidget*>("tabOptions");
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->tabText(4), " Betreiber ");
    tabs->setCurrentIndex(4);
    fillIn();
    click("btnCancel");
    // Cancel leaves the stored identity default-constructed, as before the dialog opened.
    EXPECT_EQ(LoadOperatorIdentity(dm->Connection), OperatorIdentity{});

    open();
    fillIn();
    click("btnOk");
    EXPECT_FALSE(dialog->isVisible());
    const OperatorIdentity o = LoadOperatorIdentity(dm->Connection);
    EXPECT_EQ(o.name, "Steinbruch [Number] GmbH");
    EXPECT_EQ(o.erlaubnis, "E-123");
    EXPECT_EQ(o.erlaubnisDatum, QDate(2025, 4, 1));
    EXPECT_EQ(o.erlaubnisAussteller, "Landesdirektion");

    // A fresh dialog loads the saved identity back, with the date shown as dd.MM.yyyy.
    open();
    EXPECT_EQ(edit("edBetreiberOrt")->text(), "Dresden");
    EXPECT_EQ(edit("edBetreiberErlaubnisDatum")->text(), "01.04.2025");
}

TEST_F(OptionsOperator, ADateThatIsNoDateKeepsTheDialogAndWritesNothing) {
    open();
    fillIn();
    // The 31st of February does not exist, so Ok must keep the dialog open on the fifth tab, warn,
    // and write nothing.
    type("edBetreiberErlaubnisDatum", "31.02.2025");
    edit("edBetreiberOrt")->setFocus();
    click("btnOk");
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().caption, "Warnung");
    EXPECT_EQ(dialog->findChild<QTabWidget*>("tabOptions")->currentIndex(), 4);
    EXPECT_EQ(LoadOperatorIdentity(dm->Connection), OperatorIdentity{});
}
