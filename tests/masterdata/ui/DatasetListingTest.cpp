/*
 * Drives the master-data listing window over a small fixed set of rows and checks what a user sees
 * and what reaches the database. It covers header and status texts, which actions are enabled or
 * hidden, deletes gated by usage and by a confirmation answered through the fixture's prompter,
 * and inserts through the address editor. Modal dialogs are handled by test::WhenModal, which runs
 * a callback on the dialog once it is open. Datasets belong to the data module and outlive each
 * listing, so tests also check the order a dataset returns to and the sort and column layout that
 * come back on the next opening. The static package hook is cleared in TearDown.
 */
#include "masterdata/ui/DatasetListing.h"

#include "../../app/ui/DialogDriver.h"
#include "base/SettingsFile.h"
#include "masterdata/ui/EditAdresse.h"
#include "masterdata/ui/LookupBoxes.h"
#include "support/DataModuleFixture.h"
#include "widgets/DBGrid.h"
#include "widgets/LookupComboBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tessarel;

namespace {

// Fixture with one supplier, article, package and receipt, three storekeepers and two recipients.
class Listing : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // Storekeeper 1 keeps the receipt, 2 only issues and 3 is free; recipient 1 received the
        // issue and recipient 2 nothing.
        dm->Connection.exec(
            "INSERT INTO LIEFERANT (ID,NAME,STRASSE,PLZ,ORT) VALUES (1,'Orica','Hafenweg 3',"
            "'20457','Hamburg');"
            "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM) VALUES "
            "(1,1,'4711','Gelamon',2.5,2.5);"
            "INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
            "(1,'Meier','A 1','1','X',1),(2,'Ausgeber','B 2','2','Y',1),(3,'Frei','C 3','3','Z',1);"
            "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT) VALUES "
            "(1,'Bergbau','S 1','1','X'),(2,'Neu','S 2','2','Y');"
            "INSERT INTO VERPACKUNG (ID,VERPACKUNGSCODE) VALUES (1,'P1');"
            "INSERT INTO LAGER (ID,PRODUKTCODE,ID_SPRENGMITTEL,LAGER_MENGE,LAGER_NEM,"
            "ID_LAGERVERWALTER,ID_LIEFERANT,ID_VERPACKUNG) VALUES (1,'C1',1,2.5,2.5,1,1,1);"
            // An issue whose receipt is gone still protects its recipient and issuer.
            "INSERT INTO AUSGANG (ID,ID_LAGEREINGANG,ID_EMPFAENGER,ID_AUSGEBER,GEBUCHT) VALUES "
            "(1,99,1,2,0);");
        Restart(); // the record counters start after the rows above, as at a program start
    }
    // The listing goes first, while the data module it refers to still exists. The static hook is
    // cleared so one test's lambda never reaches another test.
    void TearDown() override {
        listing.reset();
        TFormDBDatasetListing::showPackageReceipts = nullptr;
        DataModuleTest::TearDown();
    }
    void open(tDatasetType kind) {
        listing = std::make_unique<TFormDBDatasetListing>(*dm, kind);
        listing->show();
    }
    // Looks a child up by object name. A missing one is recorded as a failure naming it, and null
    // is returned.
    template <class W = QWidget> W* child(const char* name) {
        W* w = listing->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    Dataset& ds(tDatasetType kind) { return *dm->GetDataSet(kind); }
    // Counts a table's rows in the database, independent of what the dataset holds.
    int count(const char* table) {
        Statement stmt(dm->Connection, QString("SELECT COUNT(*) FROM %1").arg(table));
        EXPECT_TRUE(stmt.step());
        return stmt.value(0).toInt();
    }

    std::unique_ptr<TFormDBDatasetListing> listing;
};

// With the table empty, search, export and edit are off while refresh stays on, and the header
// shows the opening text instead of a row.
TEST_F(Listing, EmptyListingOffersNoSearchOrExportAndShowsTheOpeningText) {
    dm->Connection.exec("DELETE FROM LIEFERANT;");
    open(tdsLieferant);
    EXPECT_EQ(listing->windowTitle(), "Lieferanten");
    EXPECT_EQ(child<QLabel>("panelHeaderText")->text(), "Stammdaten Lieferanten");
    EXPECT_EQ(child<QLabel>("panelHeaderInfo")->text(),
              "Hier können Sie Lieferanten einsehen, bearbeiten und hinzufügen");
    EXPECT_FALSE(child<QAction>("aSearch")->isEnabled());
    EXPECT_FALSE(child<QAction>("aExport")->isEnabled());
    EXPECT_TRUE(child<QAction>("aRefresh")->isEnabled());
    EXPECT_FALSE(child("nbEdit")->isEnabled());
}

// The header lists the ID, name, street, postcode and town of the current row; the status label
// reads position / count.
TEST_F(Listing, HeaderDescribesTheCurrentRow) {
    open(tdsLieferant);
    EXPECT_EQ(child<QLabel>("panelHeaderInfo")->text(), "ID: 1 - Orica, Hafenweg 3, 20457 Hamburg");
    EXPECT_EQ(child<QLabel>("DBStatusLabel")->text(), "1 / 1");
    EXPECT_TRUE(child<QAction>("aSearch")->isEnabled());
}

struct DeleteCase {
    const char* name;
    tDatasetType kind;
    int id;
    bool inUse;
    const char* table;
};
void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class ListingDelete : public Listing, public ::testing::WithParamInterface<DeleteCase> {};

// The prompter is set to answer yes before the delete, so a confirmation leads to deletion. An
// in-use row ends with the error caption, and the count stays the same.
TEST_P(ListingDelete, RowsInUseAreRefusedOthersAskFirst) {
    const DeleteCase& c = GetParam();
    open(c.kind);
    ASSERT_TRUE(ds(c.kind).locate("ID", c.id));
    const int before = count(c.table);
    prompter.answer(mrYes);
    listing->navigate("nbDelete");
    ASSERT_FALSE(prompter.shown.empty());
    if (c.inUse) {
        EXPECT_EQ(prompter.shown.back().caption, "Fehler");
        EXPECT_TRUE(prompter.lastText().endsWith(
            " wird bereits verwendet und kann deshalb nicht gelöscht werden."));
        EXPECT_EQ(count(c.table), before);
    } else {
        EXPECT_EQ(prompter.shown.back().caption, "Bestätigung");
        EXPECT_TRUE(prompter.lastText().endsWith("Sind Sie sicher?"));
        EXPECT_EQ(count(c.table), before - 1);
    }
}

// IssuerOnly and RecipientWithIssue are protected only by the issue whose receipt 99 is missing.
INSTANTIATE_TEST_SUITE_P(
    Rows, ListingDelete,
    ::testing::Values(DeleteCase{"RecipientWithIssue", tdsEmpfaenger, 1, true, "EMPFAENGER"},
                      DeleteCase{"RecipientWithout", tdsEmpfaenger, 2, false, "EMPFAENGER"},
                      DeleteCase{"IssuerOnly", tdsLagerverwalter, 2, true, "LAGERVERWALTER"},
                      DeleteCase{"StorekeeperUnused", tdsLagerverwalter, 3, false,
                                 "LAGERVERWALTER"},
                      DeleteCase{"ArticleInStock", tdsSprengmittel, 1, true, "SPRENGMITTEL"},
                      DeleteCase{"SupplierOfReceipt", tdsLieferant, 1, true, "LIEFERANT"}),
    [](const auto& info) { return std::string(info.param.name); });

// Answering no to the confirmation leaves both recipients stored.
TEST_F(Listing, AnsweringNoDeletesNothing) {
    open(tdsEmpfaenger);
    ASSERT_TRUE(ds(tdsEmpfaenger).locate("ID", 2));
    prompter.answer(mrNo);
    listing->navigate("nbDelete");
    EXPECT_EQ(count("EMPFAENGER"), 2);
}

// Packages cannot be inserted or deleted here. Edit hands the package ID to the hook instead of
// opening an editor, and the dataset stays in browse.
TEST_F(Listing, PackagesAreReadOnlyAndOpenTheirReceipts) {
    qint64 opened = -1;
    TFormDBDatasetListing::showPackageReceipts = [&](QWidget*, TDM&, qint64 id, const QString&) {
        opened = id;
    };
    open(tdsVerpackung);
    EXPECT_EQ(child<QLabel>("panelHeaderInfo")->text(), "ID: 1 - P1");
    EXPECT_TRUE(child("nbInsert")->isHidden());
    EXPECT_TRUE(child("nbDelete")->isHidden());
    listing->navigate("nbEdit");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(ds(tdsVerpackung).state(), DatasetState::Browse);
}

// The callback fills the editor while it is shown modally, then presses OK.
TEST_F(Listing, InsertOpensTheEditorAndTheNewRowAppears) {
    open(tdsLieferant);
    bool seen = false;
    test::WhenModal<TFormEditAdresse>(
        listing.get(),
        [](TFormEditAdresse* editor) {
            for (auto [name, text] :
                 {std::pair{"dbeNAME", "Austin Powder"}, std::pair{"dbeSTRASSE", "Werkstr. 1"},
                  std::pair{"dbePLZ", "5020"}, std::pair{"dbeORT", "Salzburg"},
                  std::pair{"dbeLAND", "AT"}}) {
                QWidget* w = editor->findChild<QWidget*>(name);
                QLineEdit* e = qobject_cast<QLineEdit*>(w);
                // Some fields are editable combo boxes, whose text is set through their line edit.
                if (!e)
                    e = qobject_cast<QComboBox*>(w)->lineEdit();
                e->setText(text);
            }
            auto* ok = editor->findChild<QPushButton*>("btnOk");
            EXPECT_TRUE(ok->isEnabled()) << ok->toolTip().toStdString();
            QTest::mouseClick(ok, Qt::LeftButton);
            // If OK did not close the editor, rejecting it ends the modal run so the test reaches
            // its checks.
            if (editor->isVisible())
                editor->reject();
        },
        &seen);
    listing->navigate("nbInsert");
    EXPECT_TRUE(seen);
    // The new row is in both the table and the dataset, is current, and the status label counts it
    // as 2 of 2.
    EXPECT_EQ(count("LIEFERANT"), 2);
    EXPECT_EQ(ds(tdsLieferant).rowCount(), 2);
    EXPECT_EQ(ds(tdsLieferant).field("NAME").toString(), "Austin Powder");
    EXPECT_EQ(child<QLabel>("DBStatusLabel")->text(), "2 / 2");
}

TEST_F(Listing, SortOrderIsTheSameNextTime) {
    open(tdsLagerverwalter);
    // Clicking the NAME title sorts by name, so "Ausgeber" comes first.
    emit listing->grid()->titleClicked("NAME", Qt::NoModifier);
    EXPECT_EQ(ds(tdsLagerverwalter).field("NAME").toString(), "Ausgeber");
    listing->reject();
    listing.reset();
    // Closing the listing removes its sort from the dataset that other forms share.
    EXPECT_TRUE(ds(tdsLagerverwalter).indexFieldNames().isEmpty())
        << "the shared dataset goes back to its own order";
    open(tdsLagerverwalter);
    // Reopening brings the sort back, both in the data and in the grid's sort field.
    EXPECT_EQ(ds(tdsLagerverwalter).field("NAME").toString(), "Ausgeber");
    EXPECT_EQ(listing->grid()->sortField(), "NAME");
}

// A lookup box set up as the recipient choice; Ctrl+Insert opens the address editor for a new
// recipient.
TEST_F(Listing, CtrlInsertInALookupBoxCreatesAndSelectsTheNewParty) {
    QDialog window;
    auto* box = new LookupComboBox(&window);
    box->setObjectName("dbeID_EMPFAENGER");
    box->setTag(30);
    SetComboBoxSettings(*dm, &window, nullptr);
    box->selectId(1);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    bool seen = false;
    test::WhenModal<TFormEditAdresse>(
        &window,
        [](TFormEditAdresse* editor) {
            editor->findChild<QLineEdit*>("dbeNAME")->setText("Abbau Ost");
            for (auto [name, text] : {std::pair{"dbeSTRASSE", "Weg 9"}, std::pair{"dbePLZ", "9"},
                                      std::pair{"dbeORT", "Ort"}, std::pair{"dbeLAND", "DE"}})
                editor->findChild<QComboBox*>(name)->lineEdit()->setText(text);
            // The click toggles the exemption box, so the new recipient is stored as exempt.
            editor->findChild<QCheckBox*>("dbeERLAUBNIS_SPRENGG")->click();
            QTest::mouseClick(editor->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        },
        &seen);
    QTest::keyClick(box, Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_TRUE(seen);
    // The new recipient is selected and shown as name, street, postcode and town; its change is
    // delayed, not yet delivered.
    EXPECT_EQ(box->currentText(), "Abbau Ost, Weg 9, 9 Ort");
    EXPECT_TRUE(box->delayedChangePending());

    // Cancelled, the previous choice is back.
    test::WhenModal<TFormEditAdresse>(
        &window, [](TFormEditAdresse* editor) { editor->reject(); }, &seen);
    // When the editor is cancelled, the box keeps its previous ID and the recipients' dataset is
    // back in browse.
    const int chosen = box->currentId();
    QTest::keyClick(box, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(box->currentId(), chosen);
    EXPECT_EQ(ds(tdsEmpfaenger).state(), DatasetState::Browse);
}

} // namespace

namespace {

// The titles the grid shows, in display order, and the widths of the visible columns.
QStringList Titles(DBGrid& grid) {
    // Hidden columns are skipped, and the rest are kept in the grid's order.
    QStringList titles;
    for (const GridColumn& c : grid.columns())
        if (c.visible)
            titles << c.title;
    return titles;
}

} // namespace

// Every column is at least 12 pixels wider than its title in the header font, so no title is cut
// off; the storekeepers' listing includes the Lager column.
TEST_F(Listing, ColumnsHaveGermanTitlesWidthsThatFitAndTheStorekeepersStore) {
    open(tdsLagerverwalter);
    DBGrid& grid = *listing->grid();
    EXPECT_EQ(Titles(grid), (QStringList{"ID", "Name", "Lager", "Straße", "PLZ", "Ort", "Land"}));
    const QFontMetrics metrics(grid.horizontalHeader()->font());
    for (const GridColumn& c : grid.columns())
        EXPECT_GE(c.width, metrics.horizontalAdvance(c.title) + 12) << c.field.toStdString();
    listing.reset();
    open(tdsSprengmittel);
    EXPECT_EQ(Titles(*listing->grid()),
              (QStringList{"ID", "Kategorie", "Herstellercode", "Artikel", "Menge", "NEM"}));
}

// The stored entries are written before opening, and with ColCount 2 only these two columns show.
// The expected results show the second value kept as the width and the third as the title.
TEST_F(Listing, AStoredLayoutKeepsItsWidthsAndItsUntouchedTitlesBecomeGerman) {
    // What earlier versions stored: the field names as titles.
    const QString section = "FormLieferanten\\TFormDBDatasetListingDBGrid";
    AppSettings().writeString(section, "DBGrid.NAME", "0,90,NAME");
    AppSettings().writeString(section, "DBGrid.ORT", "1,33,Stadt");
    AppSettings().writeInteger(section, "ColCount", 2);
    open(tdsLieferant);
    DBGrid& grid = *listing->grid();
    EXPECT_EQ(Titles(grid), (QStringList{"Name", "Stadt"}));
    EXPECT_EQ(grid.columnWidth(grid.columnOfField("NAME")), 90);
    EXPECT_EQ(grid.columnWidth(grid.columnOfField("ORT")), 33) << "never fitted over";
}

// The column chooser, found by its object name, must offer edit and reset as soon as it opens, for
// the entry selected then.
TEST_F(Listing, TheColumnChooserOffersEditAndResetForTheEntrySelectedAtOpening) {
    open(tdsLieferant);
    bool seen = false;
    test::WhenModal<QDialog>(
        listing.get(),
        [](QDialog* chooser) {
            auto* edit = chooser->findChild<QAction*>("aBearbeiten");
            auto* reset = chooser->findChild<QAction*>("aZuruecksetzen");
            EXPECT_TRUE(edit->isEnabled());
            EXPECT_TRUE(reset->isEnabled());
            chooser->reject();
        },
        &seen, 5000, "FormDBColumn");
    // Triggering the action opens the chooser modally; the WhenModal callback checks it and
    // rejects it.
    child<QAction>("aSpaltendarstellung")->trigger();
    EXPECT_TRUE(seen);
}
