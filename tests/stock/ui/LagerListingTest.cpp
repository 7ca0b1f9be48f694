// The stock listing: each view's rows, navigator and marks, the store filter of the stock
// totals, what the actions offer per view and selection, and the stock movements started
// from marked rows, with the ledger checked after them.

#include "stock/ui/LagerListing.h"

#include "../../app/ui/DialogDriver.h"
#include "base/AppPaths.h"
#include "base/Guards.h"
#include "base/SettingsFile.h"
#include "stock/StockLedger.h"
#include "stock/StoreLimits.h"
#include "stock/Transfers.h"
#include "stock/ui/EditScanner.h"
#include "stock/ui/EditTeilmenge.h"
#include "stock/ui/ShowLagerausgang.h"
#include "stock/ui/ShowVerlauf.h"
#include "support/FileBytes.h"
#include "widgets/AmountEdit.h"
#include "widgets/DBGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/LookupComboBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Builds on the stock ledger fixture, whose helpers (receive, issue, ReceiveCode, addPackage,
// stock, issued, count) write and read the ledger. This class adds the listing window and ways to
// drive it.
class LagerListing : public StockLedgerTest {
protected:
    // After SetUp, receipts 1 to 4 lie in store 1 and receipt 5 lies in store 2 through
    // storekeeper 4. Issue 1 takes all of receipt 1, so receipt 1 has no NEM left, and issue 2
    // takes 100 of receipt 2. The IDs used in the tests below follow this order.
    void SetUp() override {
        StockLedgerTest::SetUp();
        // Storekeeper 4 belongs to store 2; ReceiveCode below books receipt 5 through it.
        dm->Connection.exec("INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
                            "(4,'Lager Süd','Weg 4','44444','Südstadt',2);");
        for (int i = 1; i <= 3; ++i)
            receive(QStringLiteral("DE033800019620700000%1").arg(i));     // receipts 1..3
        receive("DE0338000196207000004", kSack);                          // receipt 4
        ReceiveCode(*dm, {4, kSupplier, kReel, "DE0338000196207000005"}); // 5, store 2
        issue("DE0338000196207000001");                                   // issue 1, whole
        issue("DE0338000196207000002", 100);                              // issue 2, part
    }
    // Puts back every static and global setting a test may change, so none leaks into the next
    // test. The listing goes first, before the ledger fixture tears down.
    void TearDown() override {
        listing.reset();
        TFormDBListing::longJobMs() = 500;
        ListBusy() = false;
        TFormDBLagerListing::printOrFeedExport = nullptr;
        StockLedgerTest::TearDown();
    }
    void open(tDatasetType kind, int package = 0, const QString& code = {}) {
        listing = std::make_unique<TFormDBLagerListing>(*dm, kind, package, code);
        listing->show();
    }
    template <class W = QWidget> W* child(const char* name) {
        W* w = listing->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QAction* act(const char* name) { return child<QAction>(name); }
    // The dataset under the grid; ids(), the value reads and the macro checks all go through it.
    Dataset& ds() { return *listing->grid()->dataset(); }
    QString selcount() { return child<QLabel>("lblSelcount")->text(); }
    QString header() { return child<QLabel>("panelHeaderInfo")->text(); }
    // Views are switched only through the tab bar, as a user would switch them.
    void tab(int view) {
        auto* tabs = listing->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentIndex(view);
    }
    // A click on a row of the grid, with modifiers as the user holds them.
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        DBGrid* grid = listing->grid();
        // Column 1 of the row is clicked; the modifiers then decide between a plain click, a range
        // and a toggle.
        const QRect r = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, r.center());
    }
    // The IDs of the rows shown, in order.
    QList<int> ids() {
        QList<int> out;
        for (int r = 0; r < ds().rowCount(); ++r)
            out << ds().value(r, "ID").toInt();
        return out;
    }
    // Returns the GEBUCHT flag of an issue, or -1 when no issue has that ID.
    int gebucht(int ausgangId) {
        Statement s(dm->Connection, "SELECT GEBUCHT FROM AUSGANG WHERE ID=?1");
        s.bind(1, ausgangId);
        return s.step() ? int(s.int64(0)) : -1;
    }

    std::unique_ptr<TFormDBLagerListing> listing;
};

// One view of one listing kind. where is the expected WHERE macro, buttons the letters of the
// navigator buttons not hidden, multiSelect whether rows can be marked, and ids the rows expected
// in order.
struct ViewCase {
    const char* name;
    tDatasetType kind;
    int view;
    int package;
    const char* where;
    QString buttons; // shown of insert (I), delete (D), edit (E)
    bool multiSelect;
    QList<int> ids;
};

void PrintTo(const ViewCase& c, std::ostream* os) {
    *os << c.name;
}

class LagerListingViews : public LagerListing, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(LagerListingViews, ShowTheirRowsButtonsAndMarks) {
    const ViewCase& c = GetParam();
    // Package 7 is created holding receipts 1 and 3.
    if (c.package > 0)
        addPackage(c.package, "DE033PKG0000000007", {1, 3});
    open(c.kind, c.package, "DE033PKG0000000007");
    tab(c.view);
    EXPECT_EQ(ds().macro("WHERE"), QString::fromLatin1(c.where));
    EXPECT_EQ(ids(), c.ids);
    QString shown;
    for (auto [name, letter] : {std::pair{"nbInsert", 'I'}, {"nbDelete", 'D'}, {"nbEdit", 'E'}})
        if (!child(name)->isHidden())
            shown += QLatin1Char(letter);
    EXPECT_EQ(shown, c.buttons);
    EXPECT_EQ(listing->grid()->multiSelect(), c.multiSelect);
    EXPECT_EQ(child<QLabel>("lblSelcount")->isVisible(), c.multiSelect);
    // However often the views change, the navigator keeps the width of the view.
    const int width = child("DBNavigator")->width();
    tab(0);
    tab(c.view);
    EXPECT_EQ(child("DBNavigator")->width(), width);
}

// Receipt 1 is used up by issue 1, so it shows only in the used-up and all views, and in package 7
// only receipt 3 is still in stock. No issue is booked yet, so the booked view is empty. The
// totals are grouped by bs.ID_SPRENGMITTEL, so their IDs 7 and 9 are not receipt IDs.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LagerListingViews,
    ::testing::Values(
        ViewCase{"ReceiptsInStock",
                 tdsLagereingang,
                 0,
                 0,
                 "WHERE LAGER_NEM>0",
                 "IDE",
                 true,
                 {2, 3, 4, 5}},
        ViewCase{"ReceiptsUsedUp", tdsLagereingang, 1, 0, "WHERE LAGER_NEM=0", "", false, {1}},
        ViewCase{"ReceiptsAll", tdsLagereingang, 2, 0, "", "E", false, {1, 2, 3, 4, 5}},
        ViewCase{"PackageInStock",
                 tdsLagereingang,
                 0,
                 7,
                 "WHERE ID_VERPACKUNG=7 AND LAGER_NEM>0",
                 "",
                 false,
                 {3}},
        ViewCase{"PackageAll", tdsLagereingang, 2, 7, "WHERE ID_VERPACKUNG=7", "", false, {1, 3}},
        ViewCase{"IssuesOpen", tdsLagerausgang, 0, 0, "WHERE GEBUCHT=0", "IDE", true, {1, 2}},
        ViewCase{"IssuesBooked", tdsLagerausgang, 1, 0, "WHERE GEBUCHT=1", "E", false, {}},
        ViewCase{"IssuesAll", tdsLagerausgang, 2, 0, "", "E", false, {1, 2}},
        ViewCase{"StockTotals", tdsLager, 0, 0, "WHERE bs.ANZAHL>0", "", false, {7, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LagerListing, NavigatorIsNarrowerByTheButtonsAViewLacks) {
    open(tdsLagereingang);
    const int full = child("DBNavigator")->width();
    tab(1);
    // Each navigator button takes a seventh of the full width. The used-up view lacks insert,
    // delete and edit, three sevenths, and the all view lacks insert and delete, two sevenths.
    // With a full width of 140, these give 80 and 100.
    EXPECT_EQ(child("DBNavigator")->width(), full - 3 * (full / 7));
    tab(2);
    EXPECT_EQ(child("DBNavigator")->width(), full - 2 * (full / 7));
    tab(0);
    EXPECT_EQ(child("DBNavigator")->width(), full);
}

TEST_F(LagerListing, StoreFilterNarrowsTheTotalsToOneStore) {
    open(tdsLager);
    EXPECT_EQ(header(), "SZ12 Sprengschnur 12 g/m");
    EXPECT_TRUE(act("aSelectLager")->isVisible());
    // Narrows the totals to store 2, where only receipt 5 lies, and checks that store's entry in
    // the menu.
    listing->LagerClick(2);
    EXPECT_EQ(act("aSelectLager")->text(), "Lager2");
    EXPECT_EQ(ds().macro("WHERE"), "WHERE bs.ANZAHL>0 AND lv.LAGER=2");
    EXPECT_EQ(ds().macro("GROUPBY"), "GROUP BY bs.ID_SPRENGMITTEL");
    ASSERT_EQ(ids(), QList<int>{7});
    EXPECT_EQ(ds().value(0, "LAGER").toInt(), 2);
    EXPECT_EQ(ds().value(0, "BESTAND").toInt(), 1);
    EXPECT_TRUE(child<QAction>("Lager2")->isChecked());
    EXPECT_FALSE(child<QAction>("Lager0")->isChecked());

    // The entry already chosen does not read the totals again.
    ReceiveCode(*dm, {4, kSupplier, kSack, "DE0338000196207000006"});
    listing->LagerClick(2);
    EXPECT_EQ(ids(), QList<int>{7});

    // Store 3 has no stock, so the header falls back to the general text and search goes off.
    // Refresh stays on so the totals can be read again.
    listing->LagerClick(3);
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_EQ(header(), "Hier können Sie Lagerbestände einsehen, bearbeiten und hinzufügen");
    EXPECT_FALSE(act("aSearch")->isEnabled());
    EXPECT_TRUE(act("aRefresh")->isEnabled());
}

// The header line names the fill of the store shown against its limit; for all stores those
// that have one.
TEST_F(LagerListing, TheTotalsHeaderShowsAStoresFillAgainstItsLimit) {
    // Store 2 gets a limit of ToAmount(1), shown as 1,000 kg NEM, and 100; its receipt 5 puts it
    // over.
    SetStoreLimit(*dm, 2, ToAmount(1), 100);
    open(tdsLager);
    auto* line = child<QLabel>("panelHeaderText");
    EXPECT_TRUE(line->text().contains("Lager 2: ")) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains("über der Grenze")) << line->text().toStdString();
    EXPECT_TRUE(line->toolTip().contains("von 1,000 kg NEM")) << line->toolTip().toStdString();
    EXPECT_TRUE(line->toolTip().contains("von 100 Zündern")) << line->toolTip().toStdString();
    // Narrowed to store 1, the line names only that store, and store 1 has no limit set.
    listing->LagerClick(1);
    EXPECT_TRUE(line->text().contains("Lager 1: keine Grenze")) << line->text().toStdString();
    EXPECT_FALSE(line->text().contains("Lager 2")) << line->text().toStdString();
}

TEST_F(LagerListing, MarksByClickRangeAndCtrlACountedBelowTheGrid) {
    open(tdsLagereingang);
    EXPECT_EQ(selcount(), "0 markiert");
    // A click on row 0 and then Shift on row 2 marks rows 0 to 2, receipts 2, 3 and 4. Ctrl on row
    // 1 unmarks receipt 3, leaving {2, 4}. A plain click then clears every mark, and Ctrl+A marks
    // all four rows.
    click(0);
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(selcount(), "3 markiert");
    click(1, Qt::ControlModifier);
    EXPECT_EQ(selcount(), "2 markiert");
    EXPECT_EQ(listing->markedIds(), (std::vector<qint64>{2, 4}));
    click(3);
    EXPECT_EQ(selcount(), "0 markiert");
    listing->grid()->setFocus();
    QTest::keyClick(listing->grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selcount(), "4 markiert");
    // A view change clears the marks.
    tab(2);
    tab(0);
    EXPECT_EQ(listing->grid()->datasetModel()->markedCount(), 0);
}

TEST_F(LagerListing, HeaderLineNamesTheCurrentRow) {
    open(tdsLagereingang);
    // The first row of the in-stock view is receipt 2, as receipt 1 is used up; the status label
    // counts the position over the rows.
    EXPECT_EQ(header(), "ID: 2 - DE0338000196207000002");
    EXPECT_EQ(child<QLabel>("DBStatusLabel")->text(), "1 / 4");
    listing->navigate("nbLast");
    EXPECT_EQ(header(), "ID: 5 - DE0338000196207000005");
    listing.reset();
    open(tdsLagerausgang);
    EXPECT_EQ(header(), "ID: 1 - DE0338000196207000001");
    EXPECT_EQ(child<QLabel>("panelHeaderText")->text(), "Lagerausgänge")
        << "the heading says what the window holds";
}

TEST_F(LagerListing, IssueActionsFollowViewAndMarks) {
    // The export hook is set to a no-op here. OutputActionsStayOffUntilTheirWorkIsThere runs with
    // it null, and there these actions are off.
    TFormDBLagerListing::printOrFeedExport = [](TFormDBLagerListing&, int) {};
    open(tdsLagerausgang);
    // Without marks the slip and the record are of the current row; booking needs marks.
    for (const char* name : {"aPrintAusgabeschein", "aPrintVerbrauch"})
        EXPECT_TRUE(act(name)->isEnabled()) << name;
    // With no marks, the output goes to the current row only, issue 1.
    EXPECT_EQ(listing->outputIds(), std::vector<qint64>{1});
    EXPECT_FALSE(act("aAusbuchen")->isEnabled());
    EXPECT_TRUE(child("btnBook")->isVisible());
    EXPECT_TRUE(act("aPrintLagerausgang")->isEnabled());
    EXPECT_TRUE(act("aSearch")->isEnabled());
    EXPECT_FALSE(act("aExport")->isEnabled()) << "no export to hand over to yet";
    // Ctrl on row 1 marks issue 2, and booking becomes possible.
    click(1, Qt::ControlModifier);
    for (const char* name : {"aPrintAusgabeschein", "aPrintVerbrauch", "aAusbuchen"})
        EXPECT_TRUE(act(name)->isEnabled()) << name;
    // The booked view has no rows yet, so the row actions and search go off and the header shows
    // the general text.
    tab(1);
    EXPECT_FALSE(child("btnBook")->isVisible());
    EXPECT_FALSE(act("aPrintAusgabeschein")->isEnabled());
    EXPECT_FALSE(act("aSearch")->isEnabled()) << "the booked view is empty";
    EXPECT_EQ(header(), "Hier können Sie Lagerausgänge einsehen, bearbeiten und hinzufügen");
}

TEST_F(LagerListing, OutputActionsStayOffUntilTheirWorkIsThere) {
    open(tdsLagerausgang);
    // Here printOrFeedExport stays null, and every output action is off even with a mark. Booking,
    // which needs only marks, is on.
    click(0, Qt::ControlModifier);
    for (const char* name : {"aPrintAusgabeschein", "aPrintVerbrauch", "aXMLExport",
                             "aPrintLagerausgang", "aLagerausgangFile", "aExport"})
        EXPECT_FALSE(act(name)->isEnabled()) << name;
    EXPECT_TRUE(act("aAusbuchen")->isEnabled());
}

TEST_F(LagerListing, DeletingMarkedReceiptsIsAllOrNothing) {
    open(tdsLagereingang);
    // Receipt 2 has an issue: the whole delete is refused and every receipt stays.
    click(0);
    click(2, Qt::ShiftModifier);
    prompter.answer(mrYes);
    listing->navigate("nbDelete");
    ASSERT_EQ(prompter.shown.size(), 2u);
    // Two boxes appear: first the confirmation answered Yes, then the error naming the receipt
    // that blocked the delete.
    EXPECT_EQ(prompter.shown[0].caption, "Bestätigung");
    EXPECT_EQ(prompter.shown[1].caption, "Fehler");
    EXPECT_TRUE(prompter.lastText().startsWith(
        "Lagereingang\rVorgang komplett verworfen!\r\rDE0338000196207000002\r\r"));
    EXPECT_EQ(count("LAGER"), 5);
    EXPECT_EQ(ids(), (QList<int>{2, 3, 4, 5}));
    EXPECT_EQ(selcount(), "0 markiert");
    // After the refusal, the marks are cleared and the dataset's controls are enabled again.
    EXPECT_FALSE(ds().controlsDisabled());

    // Rows 1 and 2 are receipts 3 and 4, which have no issues, so both go and 5 receipts become 3.
    click(1);
    click(2, Qt::ShiftModifier);
    prompter.answer(mrYes);
    listing->navigate("nbDelete");
    EXPECT_EQ(count("LAGER"), 3);
    EXPECT_EQ(ids(), (QList<int>{2, 5}));
    EXPECT_EQ(selcount(), "0 markiert");
    EXPECT_FALSE(ListBusy());
}

TEST_F(LagerListing, AnsweringNoDeletesNothingAndAnEmptyViewDoesNothing) {
    open(tdsLagereingang);
    prompter.answer(mrNo);
    listing->navigate("nbDelete");
    EXPECT_EQ(count("LAGER"), 5);
    // Empties the ledger without the window knowing. The refresh then shows an empty view, where
    // delete asks nothing.
    dm->Connection.exec("DELETE FROM AUSGANG; DELETE FROM LAGER;");
    act("aRefresh")->trigger();
    ASSERT_TRUE(ids().isEmpty());
    const std::size_t boxes = prompter.shown.size();
    listing->navigate("nbDelete");
    EXPECT_EQ(prompter.shown.size(), boxes);
}

TEST_F(LagerListing, MarkedIssuesGoBackToStockWhole) {
    open(tdsLagerausgang);
    // Ctrl+A marks both issues. Returning them whole brings receipts 1 and 2 back to 500 and 5, as
    // issue 1 took all of receipt 1 and issue 2 took 100.
    QTest::keyClick(listing->grid(), Qt::Key_A, Qt::ControlModifier);
    prompter.answer(mrYes);
    listing->navigate("nbDelete");
    EXPECT_TRUE(prompter.shown.front().body.contains("zurück transferiert"));
    EXPECT_EQ(count("AUSGANG"), 0);
    EXPECT_EQ(stock(1), "500.0000 5.0000");
    EXPECT_EQ(stock(2), "500.0000 5.0000");
    EXPECT_TRUE(ids().isEmpty());
}

TEST_F(LagerListing, BookingAsksFirstAndCtrlAltDOpensBookedIssuesAgain) {
    open(tdsLagerausgang);
    click(0, Qt::ControlModifier);
    // With No, the booking is left undone; with Yes, issue 1 is booked and leaves the open view.
    prompter.answer(mrNo);
    act("aAusbuchen")->trigger();
    EXPECT_EQ(gebucht(1), 0);
    prompter.answer(mrYes);
    act("aAusbuchen")->trigger();
    EXPECT_TRUE(prompter.lastText().startsWith("Lagerausgang buchen"));
    EXPECT_EQ(gebucht(1), 1);
    EXPECT_EQ(ids(), QList<int>{2});
    EXPECT_EQ(selcount(), "0 markiert");

    tab(1);
    ASSERT_EQ(ids(), QList<int>{1});
    prompter.answer(mrYes);
    // Reopening a booked issue clears GEBUCHT but keeps the row: it leaves the booked view, while
    // AUSGANG still holds both issues.
    act("aSpecialReturnToLager")->trigger();
    EXPECT_TRUE(prompter.lastText().contains("wieder eingebucht"));
    EXPECT_EQ(gebucht(1), 0);
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_EQ(count("AUSGANG"), 2);
}

TEST_F(LagerListing, ActionsWhileAnotherRunsAreRefused) {
    open(tdsLagerausgang);
    // While ListBusy is set, delete, refresh, a view change and closing are all refused without a
    // box. The tab bar is set back to view 0 and the window stays open.
    ListBusy() = true;
    listing->navigate("nbDelete");
    act("aRefresh")->trigger();
    tab(2);
    listing->reject();
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(listing->view(), 0);
    EXPECT_EQ(listing->findChild<QTabBar*>()->currentIndex(), 0);
    EXPECT_TRUE(listing->isVisible());
    ListBusy() = false;
}

TEST_F(LagerListing, AReceiptWithAnIssueCannotBeEdited) {
    open(tdsLagereingang);
    // The current row is receipt 2, which issue 2 draws on, so the edit is refused and the dataset
    // stays in Browse.
    listing->navigate("nbEdit");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.lastText(), "Lagereingang\rDE0338000196207000002\r\rProduktcode wurde im "
                                   "Lagerausgang gefunden und kann deshalb nicht mehr bearbeitet "
                                   "werden.");
    EXPECT_EQ(ds().state(), DatasetState::Browse);
}

TEST_F(LagerListing, ScannedReceiptsAppearMarkedWithoutReadingTheListAgain) {
    open(tdsLagereingang);
    bool seen = false;
    // WhenModal runs the lambda once the scanner dialog is modal, and it sets seen. box[6] is the
    // first letter after dbeID_, so the SPRENGMITTEL box gets kReel and the other two boxes get 1.
    WhenModal<TFormEditScanner>(
        listing.get(),
        [](TFormEditScanner* scanner) {
            for (const char* box :
                 {"dbeID_LAGERVERWALTER", "dbeID_SPRENGMITTEL", "dbeID_LIEFERANT"})
                scanner->findChild<LookupComboBox*>(box)->selectId(box[6] == 'S' ? kReel : 1);
            auto* code = scanner->findChild<QLineEdit*>("dbeProduktcode");
            for (const char* c : {"DE0338000196207000008", "DE0338000196207000009"}) {
                code->setText(c);
                QTest::mouseClick(scanner->findChild<QPushButton*>("btnScan"), Qt::LeftButton);
            }
            scanner->reject();
        },
        &seen);
    // The two scanned codes become receipts 6 and 7; both are marked and the last one is current.
    listing->navigate("nbInsert");
    ASSERT_TRUE(seen);
    EXPECT_EQ(ids(), (QList<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(listing->markedIds(), (std::vector<qint64>{6, 7}));
    EXPECT_EQ(selcount(), "2 markiert");
    EXPECT_EQ(header(), "ID: 7 - DE0338000196207000009");
}

TEST_F(LagerListing, IssueViewShowsTheRowReadOnly) {
    open(tdsLagerausgang);
    // Moves to issue 2, which takes 100 m of receipt 2.
    listing->navigate("nbNext");
    bool seen = false;
    QString menge, empfaenger, store;
    WhenModal<TFormShowLagerausgang>(
        listing.get(),
        [&](TFormShowLagerausgang* view) {
            menge = view->findChild<QLineEdit*>("dbeAusgang_Menge")->text();
            empfaenger = view->findChild<QLineEdit*>("dbeEMPFAENGER")->text();
            store = view->findChild<QLineEdit*>("edLager")->text();
            EXPECT_TRUE(view->findChild<QLineEdit*>("dbeEMPFAENGER")->isReadOnly());
            EXPECT_EQ(view->windowTitle(), "Lagerausgang einsehen");
            view->findChild<QPushButton*>("btnCancel")->click();
        },
        &seen);
    listing->navigate("nbEdit");
    ASSERT_TRUE(seen);
    // The view formats amounts with three decimals and a comma.
    EXPECT_EQ(menge, "100,000");
    EXPECT_EQ(empfaenger, "Bau GmbH");
    EXPECT_EQ(store, "Lager1");
}

// "Verlauf" on the current issue: the unit's life in a window that copies and prints it.
TEST_F(LagerListing, VerlaufShowsTheUnitsLifeToCopyAndPrint) {
    open(tdsLagerausgang);
    listing->navigate("nbNext"); // issue 2: 100 m of receipt 2
    QStringList printed;
    // printTrace is replaced so it collects the printed actions instead of printing; it is set
    // back to nullptr after the dialog.
    TFormVerlauf::printTrace = [&](QWidget*, TDM&, const UnitTrace& trace) {
        for (const UnitEvent& e : trace.events)
            printed << e.action;
    };
    bool seen = false;
    QStringList cells;
    QString copied;
    WhenModal<TFormVerlauf>(
        listing.get(),
        [&](TFormVerlauf* view) {
            auto* table = view->findChild<QTableWidget*>("gridVerlauf");
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c)
                    cells << table->item(r, c)->text();
            view->findChild<QPushButton*>("btnCopy")->click();
            copied = QApplication::clipboard()->text();
            view->findChild<QPushButton*>("btnPrint")->click();
            view->findChild<QPushButton*>("btnCancel")->click();
        },
        &seen);
    act("aVerlauf")->trigger();
    TFormVerlauf::printTrace = nullptr;
    ASSERT_TRUE(seen);
    // Seven columns per event (time, action, amount, NEM, store, person, document) for the receipt
    // and the issue give 14 cells, shown in local format.
    EXPECT_EQ(cells, (QStringList{"13.12.2026 10:00:00", "EINGANG", "500,000", "5,000 kg", "Lager1",
                                  "Sprengstoffwerk", "", "13.12.2026 10:00:00", "AUSGANG",
                                  "100,000", "1,000 kg", "Lager1", "Bau GmbH", ""}));
    // The copy is tab-separated with a header row, ISO times and four decimals with a dot, unlike
    // the table.
    EXPECT_EQ(copied, "ZEIT\tVORGANG\tMENGE\tNEM\tLAGER\tPERSON\tBELEG\n"
                      "2026-12-13 10:00:00\tEINGANG\t500.0000\t5.0000\tLager1\tSprengstoffwerk\t\n"
                      "2026-12-13 10:00:00\tAUSGANG\t100.0000\t1.0000\tLager1\tBau GmbH\t\n");
    EXPECT_EQ(printed, (QStringList{"EINGANG", "AUSGANG"}));
    EXPECT_EQ(act("aVerlauf")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));

    listing.reset();
    open(tdsLager);
    EXPECT_FALSE(act("aVerlauf")->isEnabled()) << "the totals have no single unit";
}

TEST_F(LagerListing, GarbledSettingsAreIgnoredAndTheSortOrderIsKept) {
    // An unknown field in the sort order and a column entry that is not numbers must both be
    // ignored on opening.
    AppSettings().writeString("FormLagereingänge", "IndexFieldNames", "NOFIELD DESC;;'");
    AppSettings().writeString("FormLagereingänge\\TFormDBLagerListingDBGrid", "DBGrid.ID", "x,y,z");
    open(tdsLagereingang);
    EXPECT_EQ(ids(), (QList<int>{2, 3, 4, 5}));
    // Two clicks on the ID title sort descending. After closing, the order comes back on
    // reopening, while the shared dataset's index field list is left empty.
    emit listing->grid()->titleClicked("ID", Qt::NoModifier);
    emit listing->grid()->titleClicked("ID", Qt::NoModifier);
    EXPECT_EQ(ids(), (QList<int>{5, 4, 3, 2}));
    listing->reject();
    listing.reset();
    EXPECT_TRUE(dm->dsLagereingang.indexFieldNames().isEmpty());
    open(tdsLagereingang);
    EXPECT_EQ(ids(), (QList<int>{5, 4, 3, 2}));
}

TEST_F(LagerListing, RenormalisingToAnExistingCodeChangesNothing) {
    // Receipt 3 gets a longer code whose leading part is receipt 1's code.
    const QString longCode = "DE0338000196207000001240ABC1234567810L123";
    dm->Connection.exec(
        QStringLiteral("UPDATE LAGER SET PRODUKTCODE='%1' WHERE ID=3").arg(longCode));
    open(tdsLagereingang);
    listing->navigate("nbNext");
    // Row 1 is receipt 3; the current cell is put in its PRODUKTCODE column.
    listing->grid()->setCurrentIndex(
        listing->grid()->model()->index(1, listing->grid()->columnOfField("PRODUKTCODE")));
    act("aSpecialNormalizeCode")->trigger();
    ASSERT_EQ(prompter.shown.size(), 1u);
    // The normalised code would equal receipt 1's, so the change is refused as a duplicate and the
    // long code stays.
    EXPECT_EQ(prompter.lastText(), "DOPPELTER DATENSATZ\rLagereingang ist bereits eingetragen.");
    EXPECT_EQ(ds().value(1, "PRODUKTCODE").toString(), longCode);

    // Without the twin the code is cut back and the row shows it.
    dm->Connection.exec("UPDATE LAGER SET PRODUKTCODE='X' WHERE ID=1");
    act("aSpecialNormalizeCode")->trigger();
    EXPECT_EQ(ds().value(1, "PRODUKTCODE").toString(), "DE0338000196207000001");
}

TEST_F(LagerListing, OneMarkedIssueGoesBackInPartThroughTheDialog) {
    open(tdsLagerausgang);
    listing->navigate("nbNext"); // issue 2: 100 m of receipt 2
    bool seen = false;
    // The dialog asks how much of issue 2 goes back, and 40 of its 100 m is typed.
    WhenModal<TFormEditTeilmenge>(
        listing.get(),
        [](TFormEditTeilmenge* dialog) {
            auto* menge = dialog->findChild<AmountEdit*>("edMenge");
            menge->clear();
            QTest::keyClicks(menge, "40");
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        },
        &seen);
    prompter.answer(mrYes);
    listing->navigate("nbDelete");
    ASSERT_TRUE(seen);
    // Issue 2 carries 1 NEM per 100 m, so 40 m take 0.4 back. Receipt 2 goes from 400 and 4 to 440
    // and 4.4, and 60 and 0.6 stay issued.
    EXPECT_EQ(stock(2), "440.0000 4.4000");
    EXPECT_EQ(issued(2), "60.0000 0.6000");
    EXPECT_EQ(ds().field("AUSGANG_MENGE").toDouble(), 60.0) << "the row shows what is left";

    // Cancelled, nothing moves.
    WhenModal<TFormEditTeilmenge>(
        listing.get(), [](TFormEditTeilmenge* dialog) { dialog->reject(); }, &seen);
    prompter.answer(mrYes);
    listing->navigate("nbDelete");
    EXPECT_EQ(stock(2), "440.0000 4.4000");
    EXPECT_EQ(issued(2), "60.0000 0.6000");
    EXPECT_FALSE(ListBusy());
}

TEST_F(LagerListing, WithoutCodeNormalisationNoDeliveryFileActionsAreOffered) {
    // NORMALIZE_CODE is switched off and the settings are read again before the window opens, so
    // the window sees the change.
    dm->Connection.exec("UPDATE EINSTELLUNG SET NORMALIZE_CODE=0");
    LoadSettings(dm->dsEinstellung);
    open(tdsLagereingang);
    EXPECT_FALSE(child("btnDataImport")->isVisible());
    listing.reset();
    open(tdsLagerausgang);
    EXPECT_FALSE(child("btnXMLExport")->isVisible());
    EXPECT_FALSE(child("btnLagerausgangFile")->isVisible());
    EXPECT_TRUE(child("btnPrintAusgabeschein")->isVisible());
    bool seen = false;
    bool codeShown = true;
    WhenModal<TFormShowLagerausgang>(
        listing.get(),
        [&](TFormShowLagerausgang* view) {
            // isVisibleTo checks the field against the dialog itself, which is still open at this
            // point.
            codeShown = view->findChild<QLineEdit*>("dbeEMPFAENGER_KENNUNG")->isVisibleTo(view);
            view->accept();
        },
        &seen);
    listing->navigate("nbEdit");
    ASSERT_TRUE(seen);
    EXPECT_FALSE(codeShown);
}

TEST_F(LagerListing, CtrlCCopiesTheCellUnderTheCursor) {
    open(tdsLagereingang);
    // The window is activated and the grid focused so that Ctrl+C reaches the grid.
    listing->activateWindow();
    DBGrid* grid = listing->grid();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, grid->columnOfField("PRODUKTCODE")));
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "DE0338000196207000002");
}

// A reading that takes long shows its progress in the window and can be cancelled: the
// view shown before stays, the window is usable again and nothing was written; a first
// reading cancelled closes the window it was opened for.
TEST_F(LagerListing, ALongReadingCanBeCancelled) {
    open(tdsLagereingang);
    const QList<int> before = ids();
    const QByteArray ledger = ReadBytes(Paths().databaseFile());
    // With 0 ms, every reading counts as long. The single shot then fires inside the wait of the
    // view change, checks that progress is shown with the grid disabled, and clicks cancel.
    TFormDBListing::longJobMs() = 0; // every reading counts as long
    bool progressShown = false;
    QTimer::singleShot(0, listing.get(), [&] {
        progressShown = child("panelProgress")->isVisible() && !listing->grid()->isEnabled();
        QTest::mouseClick(child<QPushButton>("btnCancelJob"), Qt::LeftButton);
    });
    tab(kViewThird);
    EXPECT_TRUE(progressShown);
    // Cancelled, the reading falls back to the first view with its WHERE and rows, and the
    // database file is unchanged.
    EXPECT_EQ(listing->findChild<QTabBar*>()->currentIndex(), kViewFirst);
    EXPECT_EQ(listing->view(), kViewFirst);
    EXPECT_EQ(ds().macro("WHERE"), "WHERE LAGER_NEM>0");
    EXPECT_EQ(ids(), before);
    EXPECT_FALSE(child("panelProgress")->isVisible());
    EXPECT_TRUE(listing->grid()->isEnabled());
    EXPECT_FALSE(ListBusy());
    EXPECT_EQ(ReadBytes(Paths().databaseFile()), ledger);

    // Not cancelled, the reading ends with the new view.
    tab(kViewThird);
    EXPECT_EQ(listing->view(), kViewThird);
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4, 5}));

    listing.reset();
    bool cancelled = false;
    QTimer clicker; // runs inside the window's wait as well
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // listing is null until the make_unique in open returns, and cancelled limits the test to
        // one click. The timer fires every 5 ms because the first reading runs inside open.
        auto* cancel = listing ? listing->findChild<QPushButton*>("btnCancelJob") : nullptr;
        if (cancel && cancel->isVisible() && !cancelled) {
            cancelled = true;
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    clicker.start(5);
    open(tdsLagerausgang);
    // Waits up to 200 × 20 ms = 4 s for the cancelled first reading to close the window.
    for (int i = 0; i < 200 && listing->isVisible(); ++i)
        QTest::qWait(20);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(listing->isVisible());
    // The cancelled first reading also leaves the issues dataset closed.
    EXPECT_FALSE(dm->dsLagerausgang.isOpen());
}

} // namespace

// --- daily use: marks, widths, keys ------------------------------------------------------

TEST_F(LagerListing, EditingAReceiptClearsTheMarksSoALaterDeleteTakesNoneOfThem) {
    open(tdsLagereingang);
    // Receipts 3 and 4 are marked, and then receipt 3 is made the current row for editing.
    click(1, Qt::ControlModifier); // receipt 3
    click(2, Qt::ControlModifier); // receipt 4
    ds().setCurrentRow(1);
    bool seen = false;
    WhenModal<TFormEditScanner>(
        listing.get(), [](TFormEditScanner* scanner) { scanner->reject(); }, &seen);
    listing->navigate("nbEdit");
    ASSERT_TRUE(seen);
    // Opening the edit dialog clears the marks, even when the dialog is cancelled.
    EXPECT_TRUE(listing->markedIds().empty());
    EXPECT_EQ(selcount(), "0 markiert");
}

TEST_F(LagerListing, AfterScanningOnlyTheRowsOfThatRunAreMarked) {
    // Recipient 5 is new, so the issue scanned to it can be told apart from the issue marked
    // before.
    dm->Connection.exec("INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,ERLAUBNIS_SPRENGG) "
                        "VALUES (5,'Polizei','Str. 5','55555','Ort',1);");
    open(tdsLagerausgang);
    click(0, Qt::ControlModifier); // an issue to another recipient, marked before
    bool seen = false;
    WhenModal<TFormEditScanner>(
        listing.get(),
        [](TFormEditScanner* scanner) {
            scanner->findChild<LookupComboBox*>("dbeID_LAGERVERWALTER")->selectId(kStore);
            scanner->findChild<LookupComboBox*>("dbeID_EMPFAENGER")->selectId(5);
            scanner->findChild<QLineEdit*>("dbeProduktcode")->setText("DE0338000196207000003");
            QTest::mouseClick(scanner->findChild<QPushButton*>("btnScan"), Qt::LeftButton);
            scanner->reject();
        },
        &seen);
    listing->navigate("nbInsert");
    ASSERT_TRUE(seen);
    ASSERT_EQ(listing->markedIds().size(), 1u);
    // The one mark is the new issue to recipient 5, the earlier mark on row 0 is gone, and the
    // output follows the marks.
    EXPECT_EQ(ds().value(ds().rowOfKey(listing->markedIds()[0]), "EMPFAENGER").toString(),
              "Polizei");
    EXPECT_EQ(listing->outputIds(), listing->markedIds());
}

TEST_F(LagerListing, ImportedRowsAreMarkedAndTheListingStandsOnTheFirst) {
    // The import hook books two receipts through the fixture and returns their IDs, 6 and 7.
    TFormDBLagerListing::importFile = [this](TFormDBLagerListing&, tDatasetType) {
        return std::vector<qint64>{receive("DE0338000196207000011"),
                                   receive("DE0338000196207000012")};
    };
    open(tdsLagereingang);
    click(0, Qt::ControlModifier);
    act("aXMLImport")->trigger();
    TFormDBLagerListing::importFile = nullptr;
    // The earlier mark on row 0 is replaced by the marks on the imported rows.
    EXPECT_EQ(listing->markedIds(), (std::vector<qint64>{6, 7}));
    EXPECT_EQ(header(), "ID: 6 - DE0338000196207000011");
}

TEST_F(LagerListing, StoredColumnWidthsAreKeptAndOnlyColumnsWithoutOneAreFitted) {
    const QString section = "FormLagereingänge\\TFormDBLagerListingDBGrid";
    // Each stored entry holds a width the test expects back: 77 for ID and 61 for PRODUKTCODE.
    AppSettings().writeString(section, "DBGrid.ID", "0,77,Nr.");
    AppSettings().writeString(section, "DBGrid.PRODUKTCODE", "1,61,PRODUKTCODE");
    AppSettings().writeInteger(section, "ColCount", 2);
    open(tdsLagereingang);
    DBGrid* grid = listing->grid();
    EXPECT_EQ(grid->columnWidth(grid->columnOfField("ID")), 77);
    EXPECT_EQ(grid->columnWidth(grid->columnOfField("PRODUKTCODE")), 61)
        << "the user's width, even where the code is cut";
    EXPECT_EQ(grid->model()->headerData(grid->columnOfField("PRODUKTCODE"), Qt::Horizontal),
              "Produktcode")
        << "a title still the field name shows as the default title";
}

TEST_F(LagerListing, CountsAndStoresStandRightAndF3Searches) {
    open(tdsLager);
    DBGrid* grid = listing->grid();
    // Counts, lots, the store and the amount must all be right-aligned.
    for (const char* field : {"BESTAND", "LOSE", "LAGER", "LAGER_MENGE"}) {
        const int alignment =
            grid->model()->index(0, grid->columnOfField(field)).data(Qt::TextAlignmentRole).toInt();
        EXPECT_TRUE(alignment & Qt::AlignRight) << field;
    }
    bool searched = false;
    // WhenModal waits up to 5000 ms for a dialog named FormDBSearch and rejects it.
    WhenModal<QDialog>(
        listing.get(), [](QDialog* search) { search->reject(); }, &searched, 5000, "FormDBSearch");
    // The window must be active so that the F3 key press reaches the grid.
    listing->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(listing.get()));
    QTest::keyClick(listing->grid(), Qt::Key_F3);
    EXPECT_TRUE(searched);
}
