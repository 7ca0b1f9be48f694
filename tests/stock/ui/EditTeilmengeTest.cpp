// The partial-quantity dialog: Ok follows the core's rule for a part, the NEM shown moves
// with the quantity, and only Ok writes record 0 of the list.

#include "stock/ui/EditTeilmenge.h"

#include "stock/CodeTransferList.h"
#include "support/DataModuleFixture.h"
#include "widgets/AmountEdit.h"

#include <QPushButton>
#include <QTest>

#include <memory>
#include <ostream>

using namespace tessarel;

namespace {

// One row of the table below: menge and nem fill record 0, typed goes into the quantity field, ok
// is the expected state of the Ok button and shownNem the NEM field's amount. Amounts count
// ten-thousandths, as the whole 25 reads back as 250000 in the next test. So 10 of 25 with NEM 20
// shows 10 × 20 / 25 = 8, that is 80000.
struct PartCase {
    const char* name;
    double menge; // the record's whole amounts
    double nem;
    const char* typed;
    bool ok;
    Amount shownNem;
};

// Lets gtest name a failing case by its name rather than by its bytes.
void PrintTo(const PartCase& c, std::ostream* os) {
    *os << c.name;
}

class EditTeilmengeFixture : public test::DataModuleTest {
protected:
    // The dialog is destroyed before the base fixture's teardown, while everything it was built on
    // still exists.
    void TearDown() override {
        form.reset();
        DataModuleTest::TearDown();
    }
    void open(double menge, double nem, tDatasetType kind = tdsLagerausgang) {
        list.AddEx(7, 1, "DE0338000000000000007", "1.1D", "H1", "Sprengschnur", menge, nem, "m",
                   "MTR", "0065", "1.1D");
        form = std::make_unique<TFormEditTeilmenge>(kind, list);
        form->show();
    }
    template <class W = QWidget> W* child(const char* name) {
        W* w = form->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Clearing first makes each call replace the text. The key clicks go through the field's own
    // input handling, which, as the cases show, drops a minus sign and reads a dot as a decimal
    // mark.
    void type(const QString& text) {
        auto* edit = child<AmountEdit>("edMenge");
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    TCodeTransferList list;
    std::unique_ptr<TFormEditTeilmenge> form;
};

class EditTeilmengePart : public EditTeilmengeFixture,
                          public ::testing::WithParamInterface<PartCase> {};

} // namespace

TEST_P(EditTeilmengePart, OkFollowsTheRuleAndNemMovesAlong) {
    const PartCase& c = GetParam();
    open(c.menge, c.nem);
    type(c.typed);
    EXPECT_EQ(child<QPushButton>("btnOk")->isEnabled(), c.ok);
    // value_or(-1) makes an empty NEM field fail against every expected value, as none is
    // negative. Rounding shows in FourthDecimal, where 1 × 20 / 25 = 0.8 ten-thousandths shows as
    // 1, and in MoreThanStock, where 250001 × 0.8 = 200000.8 shows as 200001.
    EXPECT_EQ(child<AmountEdit>("edNEM")->amount().value_or(-1), c.shownNem);
}

// In ResidueWithoutNem, half of 1 with NEM 0.0001 gives 0.5 ten-thousandths, shown rounded up to
// the record's whole 1, so the half left behind would keep no NEM and Ok stays off.
INSTANTIATE_TEST_SUITE_P(
    Parts, EditTeilmengePart,
    ::testing::Values(PartCase{"Whole", 25, 20, "25", true, 200000},
                      PartCase{"TenOfTwentyFive", 25, 20, "10", true, 80000},
                      PartCase{"FourthDecimal", 25, 20, "0,0001", true, 1},
                      PartCase{"FifthDecimalIsRefused", 25, 20, "0,00001", false, 0},
                      PartCase{"Zero", 25, 20, "0", false, 0},
                      PartCase{"NegativeSignIsNotTaken", 25, 20, "-1", true, 8000},
                      PartCase{"DotIsADecimalMark", 25, 20, "1.000", true, 8000},
                      PartCase{"NotANumber", 25, 20, "x", false, 0},
                      PartCase{"MoreThanStock", 25, 20, "25,0001", false, 200001},
                      PartCase{"WholeQuantityZero", 0, 5, "0", false, 50000},
                      PartCase{"NemZero", 25, 0, "10", false, 0},
                      PartCase{"ResidueWithoutNem", 1, 0.0001, "0,5", false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTeilmengeFixture, OkWritesThePartAndTheWholeMovesTheExactAmounts) {
    open(25, 20);
    // The quantity field starts at the whole 25, read back in ten-thousandths, and holds the focus
    // so the user can type at once.
    EXPECT_EQ(child<AmountEdit>("edMenge")->amount(), 250000) << "starts with the whole";
    EXPECT_EQ(form->focusWidget(), child<QWidget>("edMenge"));
    type("10");
    QTest::mouseClick(child<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(list[0].Menge, 10.0);
    EXPECT_DOUBLE_EQ(list[0].NEM, 8.0);

    // A whole that the field shows rounded still moves every last bit of the record.
    list.Clear();
    // The text 0,3333 is the whole third as the field rounds it. Ok must then move the record's
    // exact 1/3 and 2/3, which is why the checks below compare doubles with EXPECT_EQ and no
    // tolerance.
    open(1.0 / 3.0, 2.0 / 3.0);
    type("0,3333");
    QTest::mouseClick(child<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(list[0].Menge, 1.0 / 3.0);
    EXPECT_EQ(list[0].NEM, 2.0 / 3.0);
}

TEST_F(EditTeilmengeFixture, CancelAndADisabledOkLeaveTheListAlone) {
    open(25, 20, tdsLagereingang);
    EXPECT_EQ(form->windowTitle(), "Lagereingang hinzufügen");
    // The 30 typed is above the 25 in stock, so Ok is disabled and the click leaves the dialog
    // open.
    type("30");
    QTest::mouseClick(child<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_TRUE(form->isVisible());
    type("5");
    QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(list[0].Menge, 25.0);
    EXPECT_EQ(list[0].NEM, 20.0);
}
