// The list grid: layouts by field name (stale and garbled ones ignored), title-click
// sort, the current row in step with the dataset, marks, the position on screen.

#include "widgets/DBGrid.h"
#include "base/IniFile.h"
#include "base/SettingsFile.h"
#include "support/DataModuleFixture.h"
#include "support/QtPrinters.h"
#include "widgets/DatasetModel.h"
#include "widgets/MyForm.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Layout and sort tests read and write their grid settings under this section.
const QString kSection = "FormLieferanten\\TFormDBDatasetListingDBGrid";

class Grid : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        Transaction t(dm->Connection);
        // Sixty suppliers with IDs 1 to 60 in insertion order; NAME is "Werk" plus ID mod 7, so
        // only seven names repeat, from Werk 0 to Werk 6.
        for (int i = 1; i <= 60; ++i) {
            Statement s(dm->Connection,
                        "INSERT INTO LIEFERANT VALUES (?1, ?2, 'S' || ?1, '1', 'O', "
                        "'Deutschland', '')");
            s.bind(1, i).bind(2, QString("Werk %1").arg(i % 7)).exec();
        }
        t.commit();
        // The dataset is opened before the grid is attached, so the grid builds its columns from
        // loaded fields.
        dm->dsLieferant.open();
        grid.setDataset(&dm->dsLieferant);
        grid.resize(500, 300);
        grid.show();
    }
    void TearDown() override {
        // Detached first, because the data module is destroyed in TearDown while the grid member
        // lives on until the fixture is destroyed.
        grid.setDataset(nullptr);
        DataModuleTest::TearDown();
    }
    QStringList Shown() {
        QStringList out;
        for (const GridColumn& c : grid.columns())
            if (c.visible)
                out << c.field;
        return out;
    }
    void ClickTitle(const QString& field, Qt::KeyboardModifiers mods = {}) {
        QHeaderView* h = grid.horizontalHeader();
        const int logical = grid.columnOfField(field);
        // The midpoint of the column's header section, in header viewport coordinates, so the
        // click lands on the right title even after columns move.
        const QPoint at(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2,
                        h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, at);
    }
    DBGrid grid;
};

// Before any layout all dataset fields show. A layout entry reads index, width, title and an
// optional visibility flag; ORT's trailing 0 hides it, but it stays in the layout.
TEST_F(Grid, WithoutLayoutShowsAllFieldsThenAStoredOne) {
    EXPECT_EQ(Shown(), dm->dsLieferant.fieldNames());
    IniFile ini;
    ini.writeString(kSection, "DBGrid.NAME", "0,150,Firma");
    ini.writeString(kSection, "DBGrid.ID", "1,50,ID");
    ini.writeString(kSection, "DBGrid.ORT", "2,140,ORT,0");
    ini.writeInteger(kSection, "ColCount", 3);
    ASSERT_TRUE(grid.restoreLayout(ini, kSection));
    EXPECT_EQ(Shown(), (QStringList{"NAME", "ID"}));
    EXPECT_EQ(grid.columnWidth(grid.columnOfField("NAME")), 150);
    EXPECT_EQ(grid.model()->headerData(grid.columnOfField("NAME"), Qt::Horizontal).toString(),
              "Firma");
    // Saved back as read, the hidden column included.
    IniFile out;
    grid.saveLayout(out, kSection);
    EXPECT_EQ(out.readString(kSection, "DBGrid.ORT"), "2,140,ORT,0");
    EXPECT_EQ(out.readString(kSection, "DBGrid.NAME"), "0,150,Firma");
}

TEST_F(Grid, StaleOrGarbledLayoutOpensWithTheDefaults) {
    grid.setDefaultColumns({{"ID", "ID", 50, true}, {"NAME", "NAME", 150, true}});
    // Three broken layouts: one naming a field the dataset lacks (WEG), one with a non-numeric
    // index, one with a negative width. Each must be rejected whole.
    for (const char* value : {"0,50,ID|WEG", "x,50,ID", "0,-5,ID"}) {
        IniFile ini;
        const QStringList parts = QString(value).split('|');
        ini.writeString(kSection, "DBGrid.ID", parts[0]);
        if (parts.size() > 1)
            ini.writeString(kSection, "DBGrid." + parts[1], "1,50,X");
        // ColCount matches the entries written, so only their content makes the layout bad.
        ini.writeInteger(kSection, "ColCount", int(parts.size()));
        EXPECT_FALSE(grid.restoreLayout(ini, kSection)) << value;
        EXPECT_EQ(Shown(), (QStringList{"ID", "NAME"})) << value;
    }
}

// One click sorts ascending, a second click on the same title sorts descending, and a click on
// another title starts that column ascending.
TEST_F(Grid, TitleClicksSortTheStoredRowsAndKeepTheLayout) {
    grid.setColumns({{"NAME", "Firma", 150, true}, {"ID", "ID", 50, true}});
    ClickTitle("NAME");
    EXPECT_EQ(dm->dsLieferant.indexFieldNames(), "NAME");
    EXPECT_EQ(grid.sortMarker(), DBGrid::SortMarker::Ascending);
    EXPECT_EQ(dm->dsLieferant.currentRow(), 0);
    ClickTitle("NAME");
    EXPECT_EQ(dm->dsLieferant.indexFieldNames(), "NAME DESC");
    // Descending, the first row holds the largest name, Werk 6.
    EXPECT_EQ(dm->dsLieferant.value(0, "NAME").toString(), "Werk 6");
    ClickTitle("ID");
    EXPECT_EQ(dm->dsLieferant.indexFieldNames(), "ID");
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), grid.columnOfField("ID"));
    // The reset of the sort did not undo the user's columns.
    EXPECT_EQ(Shown(), (QStringList{"NAME", "ID"}));
    // "*" removes the sort and the marker.
    grid.sortBy("*");
    EXPECT_EQ(dm->dsLieferant.indexFieldNames(), "");
    EXPECT_EQ(grid.sortMarker(), DBGrid::SortMarker::None);
}

TEST_F(Grid, StoredSortOrderAppliesAndABadOneIsIgnored) {
    // A stored order with a quoted field name is accepted and sets the descending marker.
    EXPECT_TRUE(grid.restoreSortOrder("'NAME' DESC"));
    EXPECT_EQ(dm->dsLieferant.indexFieldNames(), "NAME DESC");
    EXPECT_EQ(grid.sortMarker(), DBGrid::SortMarker::Descending);
    // After the stored DESC, the next click switches to ascending.
    ClickTitle("NAME"); // the marker goes on from the stored order
    EXPECT_EQ(dm->dsLieferant.indexFieldNames(), "NAME");
    // A field the dataset lacks, and text after the field name, are both refused and leave the
    // dataset unsorted.
    for (const char* bad : {"WEG DESC", "NAME; DROP TABLE LIEFERANT"}) {
        EXPECT_FALSE(grid.restoreSortOrder(bad)) << bad;
        EXPECT_EQ(dm->dsLieferant.indexFieldNames(), "") << bad;
        EXPECT_EQ(grid.sortMarker(), DBGrid::SortMarker::None) << bad;
    }
}

TEST_F(Grid, ClippedTextShowsWholeInItsTooltip) {
    // At 30 pixels the name is cut off, while 300 pixels fits the country in full; only the
    // clipped cell shows a tooltip.
    grid.setColumns({{"NAME", "NAME", 30, true}, {"LAND", "LAND", 300, true}});
    auto tipAt = [&](const QString& field) {
        const QRect cell = grid.visualRect(grid.model()->index(0, grid.columnOfField(field)));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        grid.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt("LAND"), "");
    EXPECT_EQ(tipAt("NAME"), dm->dsLieferant.value(0, "NAME").toString());
}

// The current row follows the dataset and the dataset follows the grid, and a refresh keeps the
// row the user was on.
TEST_F(Grid, CurrentRowAndScreenPositionFollowTheDataset) {
    Dataset& ds = dm->dsLieferant;
    ds.setCurrentRow(30);
    EXPECT_EQ(grid.currentIndex().row(), 30);
    grid.setCurrentScreenRow(4);
    EXPECT_EQ(grid.currentScreenRow(), 4);
    grid.selectRow(31);
    EXPECT_EQ(ds.currentRow(), 31);
    ds.refresh();
    EXPECT_EQ(grid.currentIndex().row(), 31);
}

// With rows in insertion order, screen row r holds ID r+1. The Shift-click marks from the
// Ctrl-clicked row 3 to row 5, giving IDs 4 to 6. A plain click clears all marks, and Ctrl+A marks
// all 60.
TEST_F(Grid, CtrlAndShiftClicksMarkRowsByID) {
    grid.setMultiSelect(true);
    grid.setColumns({{"ID", "ID", 50, true}, {"NAME", "NAME", 150, true}});
    auto cell = [&](int row) { return grid.visualRect(grid.model()->index(row, 0)).center(); };
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell(1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, cell(3));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(5));
    EXPECT_EQ(grid.datasetModel()->markedIds(), (std::vector<qint64>{4, 5, 6}));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell(2));
    EXPECT_FALSE(grid.datasetModel()->hasMarks());
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.datasetModel()->markedCount(), 60);
}

TEST(MyForm, MinimisingAModalWindowMinimisesTheMainWindowInstead) {
    // The program's main window is a plain top-level widget, not a QMainWindow.
    QWidget main;
    main.show();
    TMyForm form(&main, QString());
    // Cancelling the dialog would fail the test at once.
    QObject::connect(&form, &QDialog::rejected, [] { FAIL() << "dialog was cancelled"; });
    form.open();
    ASSERT_TRUE(form.isVisible());
    form.setWindowState(Qt::WindowMinimized);
    // Lets the grid process the state change before its effect is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(main.isMinimized());
    form.accept();
}

TEST(MyForm, KeepsPlacementAndStateInItsSection) {
    // Erased first, so settings left by earlier runs cannot decide the result.
    AppSettings().eraseSection("FormProbe");
    {
        TMyForm form(nullptr, "FormProbe");
        form.resize(640, 480);
        form.show();
        form.move(120, 90);
        form.showMaximized();
        form.accept();
    }
    // The state written when the first form closed is read back, and the second form opens
    // maximised from it.
    EXPECT_EQ(AppSettings().readInteger("FormProbe", "WindowState", 0), 2);
    TMyForm again(nullptr, "FormProbe");
    again.show();
    EXPECT_TRUE(again.isMaximized());
    again.reject();
}

} // namespace
