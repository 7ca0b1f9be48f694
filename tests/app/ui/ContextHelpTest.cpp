// F1 in each window of the program opens the help window on the page about that window; a
// message box leads to the page of the window it stands over, a window without a page of
// its own to the overview.

#include "app/ui/BackupProgress.h"
#include "app/ui/LoginDialog.h"
#include "app/ui/MainForm.h"
#include "app/ui/OptionsDialog.h"
#include "app/ui/QtPrompter.h"
#include "export/ui/ExportDialogs.h"
#include "feem/FeemReader.h"
#include "feem/ui/CheckScanner.h"
#include "feem/ui/ImportLagerausgang.h"
#include "feem/ui/ImportLagereingang.h"
#include "masterdata/ui/DatasetListing.h"
#include "masterdata/ui/EditAdresse.h"
#include "masterdata/ui/EditSprengmittel.h"
#include "reports/ReportLedger.h"
#include "reports/ui/ReportPreview.h"
#include "stock/CodeTransferList.h"
#include "stock/ui/EditScanner.h"
#include "stock/ui/EditTeilmenge.h"
#include "stock/ui/LagerListing.h"
#include "stock/ui/ShowLagerausgang.h"
#include "support/DataModuleFixture.h"
#include "widgets/ColumnChooser.h"
#include "widgets/HelpWindow.h"
#include "widgets/InputDialog.h"
#include "widgets/SearchDialog.h"

#include <QTest>
#include <QTextBrowser>

#include <memory>
#include <ostream>

using namespace tessarel;

namespace {

// Declared ahead so HelpCase can take the fixture in its builder.
class ContextHelp;

// One window to open and the help page F1 must show, with an optional #anchor.
struct HelpCase {
    const char* name;
    // Builds the window; the fixture owns it (and what it stands on).
    std::function<QWidget*(ContextHelp&)> open;
    const char* page;
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.name;
}

class ContextHelp : public test::DataModuleTest, public ::testing::WithParamInterface<HelpCase> {
public:
    // Keeps the window alive until TearDown and hands a plain pointer back to the builder.
    template <class W> W* own(std::unique_ptr<W> window) {
        W* raw = window.get();
        windows.push_back(std::move(window));
        return raw;
    }
    // A row of kind appended, as the listings do before they open an editor.
    void appendRow(tDatasetType kind) {
        Dataset* ds = data().GetDataSet(kind);
        // Opened only if needed, then a new row is appended for the editor to work on.
        if (!ds->isOpen())
            ds->open();
        ds->append();
    }
    TDM& data() { return *dm; }
    // The recipients listing; Search and Columns open their dialogs over it and its grid.
    TFormDBDatasetListing* recipients() {
        return own(std::make_unique<TFormDBDatasetListing>(*dm, tdsEmpfaenger));
    }

    // Filled by the builders before they open windows on them: the code list for the partial
    // quantity window, the summary for the sample check, the previewer and session for the report
    // preview.
    TCodeTransferList list;
    TSummaryDataList summary;
    report::WindowPreviewer previewer{nullptr};
    std::unique_ptr<report::PreviewSession> session;

protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // One row in each table the windows read, so listings, views and editors have a record.
        // The code in LAGER is the one the partial quantity case adds to its list.
        dm->Connection.exec(
            "INSERT INTO LAGERVERWALTER VALUES (1, 'Lager Nord', 'Bergweg 5', '01067', 'Dresden', "
            "'Deutschland', '', 1);"
            "INSERT INTO LIEFERANT VALUES (1, 'Sprengwerk', 'Werkstr. 1', '12345', 'Ort', "
            "'Deutschland', '');"
            "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,LAND,ERLAUBNIS_SPRENGG) VALUES "
            "(1, 'Polizei', 'Wache 1', '01067', 'Dresden', 'Deutschland', 1);"
            "INSERT INTO SPRENGMITTEL VALUES (1, 1, 'H1', 'Gelatine', 25, 25, 'KGM', '0081', "
            "'1.1D');"
            "INSERT INTO LAGER VALUES (1, '2026-12-01 08:00:00', 'DE0338000196207005326', 1, 20, "
            "20, 1, 1, 0, NULL);"
            "INSERT INTO AUSGANG VALUES (1, '2026-12-02 09:00:00', 5, 5, 1, 1, 1, 0, "
            "'Sprengung');");
        // Installed on the whole application so that F1 reaches it from whatever widget has focus.
        qApp->installEventFilter(&key);
    }
    void TearDown() override {
        // Windows go in reverse order of creation, so a window built over another goes first. The
        // session is reset only after the preview that refers to it, and the data module last.
        while (!windows.empty())
            windows.pop_back(); // the help window goes with the window it belongs to
        session.reset();
        DataModuleTest::TearDown();
    }

    std::vector<std::unique_ptr<QWidget>> windows;
    HelpKey key;
};

TEST_P(ContextHelp, F1OpensTheHelpWindowOnThePageOfTheWindow) {
    QWidget* window = GetParam().open(*this);
    window->show();
    QWidget* focused = window->focusWidget();
    // F1 goes to the focused child when there is one, as a user would press it.
    QTest::keyClick(focused ? focused : window, Qt::Key_F1);
    // Null here means no help window was opened by the key.
    THelpWindow* help = THelpWindow::current();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->currentPage().toStdString(), GetParam().page);
    // The page must have shown text, not only been named.
    EXPECT_FALSE(help->browser()->toPlainText().trimmed().isEmpty());
}

QWidget* Scanner(ContextHelp& t, tDatasetType kind) {
    return t.own(std::make_unique<TFormEditScanner>(t.data(), kind));
}

QWidget* Listing(ContextHelp& t, tDatasetType kind) {
    return t.own(std::make_unique<TFormDBLagerListing>(t.data(), kind));
}

QWidget* Address(ContextHelp& t, tDatasetType kind) {
    // A row is appended first, as the listings do, then the address editor opens on it with
    // taNone.
    t.appendRow(kind);
    return t.own(std::make_unique<TFormEditAdresse>(t.data(), kind, taNone));
}

// Windows that differ only by dataset kind share a page and differ by anchor.
INSTANTIATE_TEST_SUITE_P(
    Windows, ContextHelp,
    ::testing::Values(
        HelpCase{"MainWindow",
                 [](ContextHelp& t) { return t.own(std::make_unique<TMainForm>(t.data())); },
                 "hauptfenster.html"},
        HelpCase{"Receipts", [](ContextHelp& t) { return Listing(t, tdsLagereingang); },
                 "lagerliste.html#eingang"},
        HelpCase{"Stock", [](ContextHelp& t) { return Listing(t, tdsLager); },
                 "lagerliste.html#bestand"},
        HelpCase{"Issues", [](ContextHelp& t) { return Listing(t, tdsLagerausgang); },
                 "lagerliste.html#ausgang"},
        HelpCase{"ReceiptScanner", [](ContextHelp& t) { return Scanner(t, tdsLagereingang); },
                 "scanner.html#eingang"},
        HelpCase{"IssueScanner", [](ContextHelp& t) { return Scanner(t, tdsLagerausgang); },
                 "scanner.html#ausgang"},
        HelpCase{"PartialQuantity",
                 [](ContextHelp& t) {
                     // Gives the partial quantity window one item to show.
                     t.list.AddEx(1, 1, "DE0338000196207005326", "Sprengstoff (Kg)", "H1",
                                  "Gelatine", 20, 20, "kg", "KGM", "0081", "1.1D");
                     return t.own(std::make_unique<TFormEditTeilmenge>(tdsLagerausgang, t.list));
                 },
                 "teilmenge.html"},
        HelpCase{"IssueView",
                 [](ContextHelp& t) {
                     t.data().dsLagerausgang.open();
                     // The issues dataset is placed on its first row so the view has a record to
                     // show.
                     t.data().dsLagerausgang.first();
                     return t.own(
                         std::make_unique<TFormShowLagerausgang>(t.data(), tdsLagerausgang));
                 },
                 "lagerausgang-einsehen.html"},
        HelpCase{"MasterData", [](ContextHelp& t) { return t.recipients(); }, "stammdaten.html"},
        HelpCase{"Packages",
                 [](ContextHelp& t) {
                     return t.own(std::make_unique<TFormDBDatasetListing>(t.data(), tdsVerpackung));
                 },
                 "stammdaten.html#verpackungen"},
        HelpCase{"Supplier", [](ContextHelp& t) { return Address(t, tdsLieferant); },
                 "adresse.html#lieferant"},
        HelpCase{"Storekeeper", [](ContextHelp& t) { return Address(t, tdsLagerverwalter); },
                 "adresse.html#lagerverwalter"},
        HelpCase{"Recipient", [](ContextHelp& t) { return Address(t, tdsEmpfaenger); },
                 "adresse.html#empfaenger"},
        HelpCase{"Article",
                 [](ContextHelp& t) {
                     t.appendRow(tdsSprengmittel);
                     return t.own(std::make_unique<TFormEditSprengmittel>(t.data(), tdsSprengmittel,
                                                                          taNone));
                 },
                 "sprengmittel.html"},
        HelpCase{"ReceiptImport",
                 [](ContextHelp& t) {
                     return t.own(std::make_unique<TFormImportLagereingang>(t.data()));
                 },
                 "xml-import.html"},
        HelpCase{
            "SampleCheck",
            [](ContextHelp& t) { return t.own(std::make_unique<TFormCheckScanner>(t.summary)); },
            "stichprobe.html"},
        HelpCase{"IssueImport",
                 [](ContextHelp& t) {
                     // The import over issues is opened with a fresh issue row appended.
                     t.appendRow(tdsLagerausgang);
                     return t.own(std::make_unique<TFormImportLagerausgang>(t.data()));
                 },
                 "ausgang-datei.html"},
        HelpCase{"DeliveryNote",
                 [](ContextHelp& t) -> QWidget* {
                     // The input dialog is built with the issues listing as its first argument,
                     // and F1 in it must lead to that listing's export anchor.
                     return new TFormEditInput(Listing(t, tdsLagerausgang), "Dateneingabe",
                                               "Lieferschein-Nr.:", {});
                 },
                 "lagerliste.html#xml-export"},
        HelpCase{"ExportFilter",
                 [](ContextHelp& t) {
                     return t.own(std::make_unique<TFormsDBFilter>(nullptr, tdsLagereingang));
                 },
                 "export.html#filter"},
        HelpCase{"Preview",
                 [](ContextHelp& t) {
                     // The session is kept in the fixture, because the preview window refers to
                     // it; FramePages(2) gives it two pages.
                     t.session = std::make_unique<report::PreviewSession>(
                         std::make_unique<test::FramePages>(2), report::CurrentReportState(),
                         QString(), t.previewer);
                     return t.own(std::make_unique<report::ReportPreview>(*t.session));
                 },
                 "vorschau.html"},
        HelpCase{"Options",
                 [](ContextHelp& t) {
                     return t.own(std::make_unique<OptionsDialog>(t.data(), tdsEinstellung));
                 },
                 "einstellungen.html"},
        HelpCase{"Backup",
                 [](ContextHelp& t) {
                     return t.own(std::make_unique<BackupProgress>(nullptr, QString()));
                 },
                 "datensicherung.html"},
        HelpCase{"Login",
                 [](ContextHelp& t) { return t.own(std::make_unique<LoginDialog>(t.data())); },
                 "anmeldung.html"},
        HelpCase{"Search",
                 [](ContextHelp& t) -> QWidget* {
                     // Search and Columns have pages of their own, not the listing's.
                     TFormDBDatasetListing* listing = t.recipients();
                     return new TFormDBSearch(listing, *listing->grid());
                 },
                 "suchen.html"},
        HelpCase{"Columns",
                 [](ContextHelp& t) -> QWidget* {
                     TFormDBDatasetListing* listing = t.recipients();
                     return new TFormDBColumn(listing, *listing->grid(), false);
                 },
                 "spalten.html"},
        HelpCase{"MessageBoxOverTheScanner",
                 [](ContextHelp& t) -> QWidget* {
                     DialogRequest request;
                     request.caption = "Fehler";
                     request.heading = "Lagereingang hinzufügen";
                     request.body = "Produktcode wurde bereits in die Datenbank eingetragen.";
                     // The box stands over a receipts scanner, so F1 in it must open the scanner's
                     // page.
                     return new MessageBoxDialog(request, Scanner(t, tdsLagereingang));
                 },
                 "scanner.html#eingang"},
        HelpCase{"WindowWithoutPage",
                 [](ContextHelp& t) { return t.own(std::make_unique<QDialog>()); }, "index.html"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
