// The stores' limits in the options: refused with a box naming the store when a value is no
// limit (and then nothing of the dialog is saved), kept with "Ok" only.

#include "OptionsFixture.h"

#include "base/ProgramSettings.h"
#include "stock/StoreLimits.h"
#include "widgets/AmountEdit.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <ostream>

using namespace tessarel;

namespace {

// Storekeepers name stores 1 and 2, and store 7 has only a limit, so the limits tab lists three
// stores.
class OptionsStoreLimits : public test::OptionsDialogTest {
protected:
    void SetUp() override {
        OptionsDialogTest::SetUp();
        dm->Connection.exec("INSERT INTO LAGERVERWALTER (ID, NAME, STRASSE, PLZ, ORT, LAND, LAGER) "
                            "VALUES (1, 'Nord', 'Weg 1', '01067', 'Dresden', 'DE', 1),"
                            "(2, 'Süd', 'Weg 2', '01067', 'Dresden', 'DE', 2)");
        // 500000 in 1/10000 kg is 50 kg, which the edit shows as "50,000"; 40 is the detonators'
        // limit.
        SetStoreLimit(*dm, 7, 500000, 40); // a store no storekeeper names any more
    }
    AmountEdit* edit(const QString& name) {
        auto* e = dialog->findChild<AmountEdit*>(name);
        EXPECT_NE(e, nullptr) << name.toStdString();
        return e;
    }
    void enter(int store, const QString& nem, const QString& pieces) {
        // setText: what a paste or an old value can leave, past the edit's own filter
        edit(QString("edLimitNem%1").arg(store))->setText(nem);
        edit(QString("edLimitPieces%1").arg(store))->setText(pieces);
    }
    void click(const char* name) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    // Store -> "nem/pieces" in whole 1/10000 kg and pieces ("-" for none).
    std::map<int, QString> limits() {
        std::map<int, QString> out;
        // A store without a NEM limit maps to an empty string, the same value operator[] gives for
        // a store that is missing, so both read as "".
        for (const StoreStock& s : StoreStocks(*dm))
            out[s.store] = s.limitNem
                               ? QString("%1/%2")
                                     .arg(*s.limitNem)
                                     .arg(s.limitPieces ? QString::number(*s.limitPieces) : "-")
                               : QString();
        return out;
    }
};

// name only labels the instance, both in PrintTo and in the generated test name.
struct RefusedCase {
    const char* name;
    QString nem, pieces;
    QString reason;
};

// Makes gtest print the case's name instead of the bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedLimit : public OptionsStoreLimits,
                     public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedLimit, NamesTheStoreAndSavesNothing) {
    const RefusedCase& c = GetParam();
    const auto before = limits();
    open();
    // Store 1 gets a valid limit and the decimals change to 2, so the test proves that a refusal
    // for store 2 also drops these valid changes: limits unchanged and decimals still 3.
    dialog->findChild<QSpinBox*>("dbeDECIMALS_MENGE")->setValue(2);
    enter(1, "12", "");
    enter(2, c.nem, c.pieces);
    click("btnOk");
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().caption, "Warnung");
    // The heading names store 2, and after "\r" comes the case's reason.
    EXPECT_EQ(prompter.lastText(), "Lagergrenze von Lager 2\r" + c.reason);
    // The dialog switches to the sixth tab, where the limits are.
    EXPECT_EQ(dialog->findChild<QTabWidget*>("tabOptions")->currentIndex(), 5);
    EXPECT_EQ(limits(), before);
    EXPECT_EQ(CurrentSettings().decimalsMenge, 3);
}

// Zero, zero written with decimals, and negative NEM are all refused as not above 0 kg; "1,23456"
// has five decimals, one more than the four that whole 1/10000 kg allow. Detonators need a NEM
// limit and must be a whole number above 0; the trailing lambda names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLimit,
    ::testing::Values(
        RefusedCase{"NemZero", "0", "", "Die Grenze der NEM muss über 0 kg liegen."},
        RefusedCase{"NemZeroWithDecimals", "0,0000", "10",
                    "Die Grenze der NEM muss über 0 kg liegen."},
        RefusedCase{"NemNegative", "-5", "", "Die Grenze der NEM muss über 0 kg liegen."},
        RefusedCase{"NemUnreadable", "12kg", "", "\"12kg\" ist keine Menge in kg."},
        RefusedCase{"NemTooPrecise", "1,23456", "", "\"1,23456\" ist keine Menge in kg."},
        RefusedCase{"PiecesWithoutNem", "", "5", "Für eine Grenze ist die NEM in kg anzugeben."},
        RefusedCase{"PiecesZero", "10", "0", "Die Grenze der Zünder muss über 0 liegen."},
        RefusedCase{"PiecesNegative", "10", "-3", "Die Grenze der Zünder muss über 0 liegen."},
        RefusedCase{"PiecesPartOfOne", "10", "2,5", "\"2,5\" ist keine ganze Zahl von Zündern."},
        RefusedCase{"PiecesUnreadable", "10", "x", "\"x\" ist keine ganze Zahl von Zündern."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsStoreLimits, ListsTheNamedStoresAndThoseWithALimit) {
    open();
    auto* tabs = dialog->findChild<QTabWidget*>("tabOptions");
    EXPECT_EQ(tabs->tabText(5), " Lagergrenzen ");
    auto* grid = dialog->findChild<QTableWidget*>("grdStoreLimits");
    // The rows run by store number: 1 and 2 from the storekeepers, then 7 from its limit alone.
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 0)->text(), "1");
    EXPECT_EQ(grid->item(2, 0)->text(), "7");
    EXPECT_EQ(grid->item(2, 1)->text(), "0,000");
    EXPECT_EQ(edit("edLimitNem1")->text(), "");
    EXPECT_EQ(edit("edLimitNem7")->text(), "50,000");
    EXPECT_EQ(edit("edLimitPieces7")->text(), "40");
}

TEST_F(OptionsStoreLimits, SetsChangesAndRemovesWithOkOnly) {
    open();
    // Cancel must drop the entry, so store 1 stays without a limit.
    enter(1, "1500,5", "200");
    click("btnCancel");
    EXPECT_EQ(limits()[1], "");

    open();
    enter(1, "1500,5", "200");
    enter(2, "0,25", "");
    click("btnOk");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(prompter.shown.empty());
    // 1500,5 kg is 15005000 and 0,25 kg is 2500 in 1/10000 kg; an empty pieces field stores no
    // detonators' limit ("-"), and store 7 keeps its seeded limit.
    EXPECT_EQ(limits(),
              (std::map<int, QString>{{1, "15005000/200"}, {2, "2500/-"}, {7, "500000/40"}}));

    open();
    // The saved value comes back with the three decimals of the settings.
    EXPECT_EQ(edit("edLimitNem1")->text(), "1500,500");
    EXPECT_EQ(edit("edLimitPieces1")->text(), "200");
    enter(1, "800", ""); // the detonators' limit dropped, the NEM changed
    auto* grid = dialog->findChild<QTableWidget*>("grdStoreLimits");
    // Selects store 7's row, so the clear button empties both of its edits; Ok then removes its
    // limit.
    grid->setCurrentCell(2, 0);
    click("btnClearStoreLimit");
    EXPECT_EQ(edit("edLimitNem7")->text(), "");
    EXPECT_EQ(edit("edLimitPieces7")->text(), "");
    click("btnOk");
    EXPECT_FALSE(dialog->isVisible());
    // Store 7 has neither storekeeper nor limit now: it leaves the list.
    EXPECT_EQ(limits(), (std::map<int, QString>{{1, "8000000/-"}, {2, "2500/-"}}));
}

TEST_F(OptionsStoreLimits, LimitsAreKeptOnlyTogetherWithTheSettingsRow) {
    open();
    dialog->findChild<QSpinBox*>("dbeDECIMALS_MENGE")->setValue(2);
    enter(1, "100", "");
    // The settings row is written after the limits; its failure must take them back.
    dm->Connection.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.EINSTELLUNG BEGIN "
                        "SELECT RAISE(ABORT, 'refused'); END;");
    // The trigger aborts the settings update, so the dialog must stay open and store 1's limit,
    // written before the settings row, must be gone again.
    click("btnOk");
    // Dropped straight after the click so it cannot refuse any later write to EINSTELLUNG in this
    // test or its tear-down.
    dm->Connection.exec("DROP TRIGGER temp.refuse");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(limits()[1], "");
}

} // namespace
