// The grid tools as a user meets them: search by the column's field whatever its title,
// "Weitersuchen" to the end, the column chooser's mapping, the input line, refresh and
// marks that keep the user's place.

#include "widgets/GridTools.h"
#include "base/ProgramSettings.h"
#include "db/Dataset.h"
#include "support/DataModuleFixture.h"
#include "support/QtPrinters.h"
#include "widgets/ColumnChooser.h"
#include "widgets/DBGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/InputDialog.h"
#include "widgets/SearchDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// A scanned code that the search normalises to the PRODUKTCODE given to ID 42 below.
const QString kScan = "90DE0332508000196207005326240ABC1234567810L123";

class GridTools : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec("CREATE TABLE T (ID int, PRODUKTCODE varchar(80), NAME varchar(60), "
                            "ID_KATEGORIE int, MENGE decimal(21,4), EINHEIT varchar(3));");
        Transaction t(dm->Connection);
        // All 60 inserts run in one transaction; PRODUKTCODE ends in i padded to five digits, so i
        // = 7 gives "DE0338000196207000007".
        for (int i = 1; i <= 60; ++i) {
            Statement s(dm->Connection, "INSERT INTO T VALUES (?1, ?2, ?3, 1, 2.5, 'kg')");
            s.bind(1, i)
                .bind(2, QString("DE03380001962070%1").arg(i, 5, 10, QChar('0')))
                .bind(3, i % 10 == 0 ? QString("O'Brien 100%") : QString("Werk %1").arg(i))
                .exec();
        }
        // Only ID 42 gets a code that the scanned text can reach.
        Statement s(dm->Connection, "UPDATE T SET PRODUKTCODE='DE0338000196207005326' WHERE ID=42");
        s.exec();
        t.commit();
        ds = std::make_unique<Dataset>("dsT", 0, &dm->Connection);
        ds->setSQL("SELECT * FROM T");
        ds->open();
        grid.setDataset(ds.get());
        grid.resize(600, 300);
        grid.show();
    }
    void TearDown() override {
        // Unbinds the grid before the base teardown, while ds and grid both still exist.
        grid.setDataset(nullptr);
        DataModuleTest::TearDown();
    }
    // Lists the grid's fields in column order, with "-" after each hidden one.
    QStringList Shown() {
        QStringList out;
        for (const GridColumn& c : grid.columns())
            out << c.field + (c.visible ? "" : "-");
        return out;
    }
    std::unique_ptr<Dataset> ds;
    DBGrid grid;
};

TEST_F(GridTools, SearchGoesByFieldWhateverTheTitleAndStartsOverAfterTheLast) {
    // The titles are swapped on purpose, so a search that went by title would use the wrong field.
    grid.setColumns({{"NAME", "Code", 150, true}, {"PRODUKTCODE", "Name", 150, true}});
    TFormDBSearch search(nullptr, grid);
    auto* text = search.findChild<QLineEdit*>("edSearch");
    auto* fields = search.findChild<QComboBox*>("ComboBoxFields");
    auto* button = search.findChild<QPushButton*>("btnSearch");
    EXPECT_FALSE(button->isEnabled());
    // "Code" is the title of the NAME column here.
    fields->setCurrentIndex(fields->findText("Code")); // the NAME column, renamed
    // Lower-case input still finds "O'Brien 100%".
    QTest::keyClicks(text, "o'brien 100%");
    ASSERT_TRUE(button->isEnabled());
    std::vector<qint64> found;
    // btnSearchClick returns true on each hit; the loop ends at the first miss.
    while (search.btnSearchClick()) {
        found.push_back(ds->keyOfRow(ds->currentRow()));
        EXPECT_EQ(button->text(), "Weitersuchen");
        EXPECT_EQ(grid.currentField(), "NAME");
    }
    EXPECT_EQ(found, (std::vector<qint64>{10, 20, 30, 40, 50, 60}));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Information");
    // After hits, what is missing is a further one.
    EXPECT_EQ(prompter.lastText(), "\"o'brien 100%\" kommt nicht weiter vor.\rDie nächste Suche "
                                   "beginnt wieder in der ersten Zeile.");
    EXPECT_EQ(button->text(), "Suchen");
    // After the miss the search starts over at the first row and finds ID 10 again.
    ASSERT_TRUE(search.btnSearchClick());
    EXPECT_EQ(ds->keyOfRow(ds->currentRow()), 10);
}

TEST_F(GridTools, ScannedCodeIsNormalisedForTheCodeFieldEvenUnderAnotherTitle) {
    // The NAME column carries the title "PRODUKTCODE"; index 1 is the real PRODUKTCODE field,
    // titled "Code".
    grid.setColumns({{"NAME", "PRODUKTCODE", 150, true}, {"PRODUKTCODE", "Code", 150, true}});
    TFormDBSearch search(nullptr, grid);
    search.findChild<QComboBox*>("ComboBoxFields")->setCurrentIndex(1);
    search.findChild<QCheckBox*>("cbVolltext")->setChecked(false);
    QTest::keyClicks(search.findChild<QLineEdit*>("edSearch"), kScan);
    ASSERT_TRUE(search.btnSearchClick());
    EXPECT_EQ(ds->keyOfRow(ds->currentRow()), 42);
    EXPECT_EQ(search.findChild<QLineEdit*>("edSearch")->text(), "DE0338000196207005326");
    // Showing the normalised code did not start the search over.
    EXPECT_EQ(search.findChild<QPushButton*>("btnSearch")->text(), "Weitersuchen");
}

TEST_F(GridTools, ColumnChooserMapsByFieldAndKeepsKeysAndUnitInPlace) {
    TFormDBColumn chooser(nullptr, grid, true);
    auto* list = chooser.findChild<QTreeWidget*>("lvColumns");
    // ID, ID_KATEGORIE and EINHEIT are not offered.
    ASSERT_EQ(list->topLevelItemCount(), 3); // PRODUKTCODE, NAME, MENGE
    // Move MENGE to the top, rename NAME to dots and commas, hide PRODUKTCODE.
    list->insertTopLevelItem(0, list->takeTopLevelItem(2));
    // The chooser refuses the renaming and keeps the field name.
    list->topLevelItem(2)->setText(0, ".,.,");
    EXPECT_EQ(list->topLevelItem(2)->text(0), "NAME");
    // After the move, item 1 is PRODUKTCODE.
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    chooser.accept();
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    // The unlisted columns keep their places, and the chosen order fills slots 1, 2 and 4: MENGE,
    // then the hidden PRODUKTCODE, then NAME.
    EXPECT_EQ(Shown(),
              (QStringList{"ID", "MENGE", "PRODUKTCODE-", "ID_KATEGORIE", "NAME", "EINHEIT"}));
}

TEST_F(GridTools, ColumnChooserRefusesAnEmptyChoice) {
    TFormDBColumn chooser(nullptr, grid, false);
    chooser.show();
    // Unchecks every column through the chooser's own action.
    for (QAction* a : chooser.findChildren<QAction*>())
        if (a->objectName() == "aAlleAbwaehlen")
            a->trigger();
    chooser.accept();
    // The refused accept leaves the dialog open and the grid unchanged.
    EXPECT_TRUE(chooser.isVisible());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Warnung");
    EXPECT_EQ(prompter.lastText(), "Mindestens eine Spalte muss angezeigt werden.");
    EXPECT_EQ(Shown().size(), 6);
    EXPECT_TRUE(Shown().filter("-").isEmpty());
}

TEST_F(GridTools, RefreshKeepsTheCurrentRowAtItsPlaceOnScreen) {
    // Row 30 holds ID 31; deleting IDs 1 to 4 moves it to row 26, yet refresh finds it by key and
    // keeps it on screen row 4.
    ds->setCurrentRow(30);
    grid.setCurrentScreenRow(4);
    ASSERT_EQ(grid.currentScreenRow(), 4);
    dm->Connection.exec("DELETE FROM T WHERE ID < 5");
    GridRefresh(grid);
    EXPECT_EQ(ds->keyOfRow(ds->currentRow()), 31);
    EXPECT_EQ(grid.currentScreenRow(), 4);
    // GridRefresh leaves the dataset's controls enabled again.
    EXPECT_FALSE(ds->controlsDisabled());
}

TEST_F(GridTools, MarkRowByIdAndSortClearing) {
    // Marking by ID switches the grid to multiple selection; an unknown ID marks nothing and
    // returns false.
    ASSERT_TRUE(MarkRowByID(grid, 17));
    EXPECT_FALSE(MarkRowByID(grid, 999));
    EXPECT_TRUE(grid.multiSelect());
    DoSort(grid, "NAME");
    // A second sort on the same field turns it descending and moves to row 0, while the mark stays
    // with ID 17.
    DoSort(grid, "NAME");
    EXPECT_EQ(ds->indexFieldNames(), "NAME DESC");
    EXPECT_EQ(ds->currentRow(), 0);
    EXPECT_EQ(grid.datasetModel()->markedIds(), std::vector<qint64>{17});
    // "*" removes the sort.
    DoSort(grid, "*");
    EXPECT_EQ(ds->indexFieldNames(), "");
}

TEST(InputDialog, OkNeedsTextAndReturnsIt) {
    TFormEditInput dialog(nullptr, "Dateneingabe", "Lieferschein-Nr.:", QString());
    auto* ok = dialog.findChild<QPushButton*>("btnOk");
    auto* input = dialog.findChild<QLineEdit*>("edInput");
    EXPECT_FALSE(ok->isEnabled());
    // Blanks alone do not enable OK.
    QTest::keyClicks(input, "   ");
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(input, "LS-4711");
    EXPECT_TRUE(ok->isEnabled());

    QString text = "alt";
    // ShowInput runs modally, so the timer acts inside its event loop: it fills in the text and
    // presses OK.
    QTimer::singleShot(0, [] {
        auto* modal = QApplication::activeModalWidget();
        modal->findChild<QLineEdit*>("edInput")->setText("LS-1");
        modal->findChild<QPushButton*>("btnOk")->click();
    });
    EXPECT_TRUE(ShowInput(nullptr, "Dateneingabe", "Lieferschein-Nr.:", text));
    EXPECT_EQ(text, "LS-1");
    QTimer::singleShot(0, [] {
        QApplication::activeModalWidget()->findChild<QPushButton*>("btnCancel")->click();
    });
    // Cancel returns false and leaves the text as it was.
    EXPECT_FALSE(ShowInput(nullptr, "Dateneingabe", "Lieferschein-Nr.:", text));
    EXPECT_EQ(text, "LS-1");
}

} // namespace
