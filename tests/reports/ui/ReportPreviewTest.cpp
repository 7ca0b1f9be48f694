// The preview window: its buttons by name, page navigation, zoom kept between runs, find,
// printing (which archives), "PDF speichern unter", and the listing's entry point.

#include "reports/ui/ReportPreview.h"
#include "base/AppPaths.h"
#include "base/SettingsFile.h"
#include "reports/ReportLedger.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace tessarel;
using namespace tessarel::report;
using namespace tessarel::test;

namespace {

// Builds a PreviewSession over FramePages with a chosen page count and shows a ReportPreview on
// it, with the ledger fixture underneath.
class PreviewWindow : public ReportLedgerTest {
protected:
    void open(int pages, const QString& archive = {}) {
        // The window is built on *session, so it is released before the session. The same order
        // holds in TearDown.
        window.reset();
        session.reset();
        // The fixed document number gives the file name that the archive and PDF tests expect:
        // LB20261213-100000.pdf.
        CurrentReportState().docNumber = "LB20261213-100000";
        session = std::make_unique<PreviewSession>(std::make_unique<FramePages>(pages),
                                                   CurrentReportState(), archive, previewer);
        window = std::make_unique<ReportPreview>(*session);
        // The fixed 900x700 size is the bound the whole-page zoom test checks against.
        window->resize(900, 700);
        window->show();
        // Lets show and layout finish before a test reads page or zoom state.
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        window.reset();
        session.reset();
        ReportLedgerTest::TearDown();
    }
    // Finds a widget by objectName, with QPushButton as the default type. A missing widget is
    // recorded as a failure that names it.
    template <class W = QPushButton> W* child(const char* name) {
        W* w = window->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* name) { QTest::mouseClick(child(name), Qt::LeftButton); }

    std::unique_ptr<PreviewSession> session;
    std::unique_ptr<ReportPreview> window;
};

} // namespace

// The page spin box counts from one while currentPage counts from zero: index 1 shows 2, and
// setting 4 moves to index 3. The prior button is off on the first page and the next button on the
// last.
TEST_F(PreviewWindow, NavigatorButtonsAndPageBoxMoveThroughThePages) {
    open(5);
    window->setZoom({1.0, ZoomMode::Default});
    EXPECT_EQ(window->currentPage(), 0);
    EXPECT_FALSE(child("btnPriorPage")->isEnabled());
    click("btnNextPage");
    EXPECT_EQ(window->currentPage(), 1);
    EXPECT_EQ(child<QSpinBox>("edPage")->value(), 2);
    click("btnLastPage");
    EXPECT_EQ(window->currentPage(), 4);
    EXPECT_FALSE(child("btnNextPage")->isEnabled());
    click("btnFirstPage");
    EXPECT_EQ(window->currentPage(), 0);
    child<QSpinBox>("edPage")->setValue(4);
    EXPECT_EQ(window->currentPage(), 3);
    click("btnPriorPage");
    EXPECT_EQ(window->currentPage(), 2);
    for (const char* name :
         {"btnPrint", "btnPdf", "btnPageSetup", "btnZoomIn", "btnZoomOut", "btnFind", "btnClose"})
        EXPECT_TRUE(child(name)->isEnabled()) << name;
}

// On the first run the zoom is Default at 2.0. Zoom in takes 2.0 to 3.0, and two steps out bring
// it to 1.5. Choosing a mode afterwards leaves the stored factor at 1.5.
TEST_F(PreviewWindow, ZoomModesAndFactorAreKeptForTheNextPreview) {
    open(3);
    EXPECT_EQ(window->zoom().mode, ZoomMode::Default) << "first run: 200 %";
    EXPECT_EQ(window->zoom().zoom, 2.0);
    click("btnZoomIn");
    EXPECT_EQ(window->zoom().zoom, 3.0);
    click("btnZoomOut");
    click("btnZoomOut");
    EXPECT_EQ(window->zoom().zoom, 1.5);
    auto* zoom = child<QComboBox>("cbZoom");
    for (const auto& [text, mode] : {std::pair{"Seitenbreite", ZoomMode::PageWidth},
                                     std::pair{"Mehrere Seiten", ZoomMode::ManyPages},
                                     std::pair{"Ganze Seite", ZoomMode::WholePage}}) {
        const int index = zoom->findText(text);
        ASSERT_GE(index, 0) << text;
        zoom->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is emitted by hand to reach the window's handler.
        emit zoom->activated(index);
        EXPECT_EQ(window->zoom().mode, mode) << text;
    }
    const QSizeF page = FramePages(1).pageSize();
    // In WholePage mode the page height times the scale must not exceed the 700-pixel window
    // height.
    EXPECT_LE(page.height() * window->scale(), 700) << "a whole page fits the window";
    click("btnClose");
    // Closing writes the settings: the mode as "zmWholePage" and the factor with a decimal comma,
    // "1,5".
    EXPECT_EQ(AppSettings().readString("FormPreview", "Report_PreviewOptions_ZoomMode"),
              "zmWholePage");
    EXPECT_EQ(AppSettings().readString("FormPreview", "Report_PreviewOptions_Zoom"), "1,5");
    open(3);
    EXPECT_EQ(window->zoom().mode, ZoomMode::WholePage);
}

// With 2000 pages, only the pages in view are rasterised: at most 6 at first, and at most 12 in
// total after jumping to the last page.
TEST_F(PreviewWindow, OnlyPagesInViewAreRasterised) {
    open(2000);
    window->setZoom({1.0, ZoomMode::WholePage});
    QCoreApplication::processEvents();
    window->repaint();
    EXPECT_GE(window->rasterisedPages(), 1);
    EXPECT_LE(window->rasterisedPages(), 6);
    click("btnLastPage");
    window->repaint();
    EXPECT_EQ(window->currentPage(), 1999);
    EXPECT_LE(window->rasterisedPages(), 12);
}

TEST_F(PreviewWindow, FindGoesToTheFirstPageWithTheTextOrSaysItIsNowhere) {
    open(6);
    window->setZoom({1.0, ZoomMode::Default});
    // Lower-case "seite 4" finds the page with "Seite 4", so the search ignores case.
    QTest::keyClicks(child<QLineEdit>("edFind"), "seite 4");
    click("btnFind");
    EXPECT_EQ(window->currentPage(), 3);
    EXPECT_TRUE(prompter.shown.empty());
    child<QLineEdit>("edFind")->setText("Seite 9");
    // Return in the find box starts the search too. When the text is not found, the page stays and
    // one Information message is shown.
    QTest::keyClick(child<QLineEdit>("edFind"), Qt::Key_Return);
    EXPECT_EQ(window->currentPage(), 3) << "stays where it was";
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Information");
    EXPECT_TRUE(prompter.lastText().contains("\"Seite 9\" wurde nicht gefunden."));
}

TEST_F(PreviewWindow, PrintingArchivesTheCopyAtOnceAndACancelledPrintDoesNot) {
    const QString archive = Paths().printsLagerDir + "/2026/LB20261213-100000.pdf";
    QDir().mkpath(QFileInfo(archive).absolutePath());
    open(2, archive);
    int asked = 0;
    // The first call cancels, so nothing is archived; later calls would accept.
    window->askPrint = [&](QPrinter&) { return ++asked > 1; };
    click("btnPrint");
    EXPECT_FALSE(QFile::exists(archive)) << "print dialog cancelled";
    // Printer output goes to a PDF file, so no real printer is needed, and the printed copy can be
    // checked on disk.
    const QString paper = folder.root() + "/Drucker.pdf";
    window->askPrint = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(paper);
        return true;
    };
    click("btnPrint");
    EXPECT_TRUE(QFile::exists(paper));
    EXPECT_TRUE(QFile::exists(archive)) << "written right after printing, window still open";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(CurrentReportState().printed);
    bool setupAsked = false;
    window->askPageSetup = [&](QPrinter&) { setupAsked = true; };
    click("btnPageSetup");
    EXPECT_TRUE(setupAsked);
}

// The proposed name is the archive's file name in the common documents folder, and ".pdf" is added
// when the user leaves it out. The confirmation text breaks lines with "\r".
TEST_F(PreviewWindow, PdfButtonSavesWhereTheUserSaysAndOffersToShowIt) {
    open(2, Paths().printsLagerDir + "/2026/LB20261213-100000.pdf");
    QString proposal;
    window->askSaveName = [&](const QString& p) {
        proposal = p;
        return folder.root() + "/Kopie"; // typed without the extension
    };
    click("btnPdf");
    EXPECT_EQ(proposal, Paths().commonDocumentsDir + "/LB20261213-100000.pdf");
    EXPECT_TRUE(QFile::exists(folder.root() + "/Kopie.pdf"));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Bestätigung");
    EXPECT_EQ(prompter.lastText(),
              "PDF-Export\rKopie.pdf erfolgreich gespeichert.\r\rErgebnis sofort anzeigen?");
    EXPECT_FALSE(CurrentReportState().printed) << "a saved copy is not a printout";
}

using ListingPrint = ReportLedgerTest;

// PrintFromListing shows the preview modally and blocks. A 10 ms timer finds the active modal
// ReportPreview, checks its title and rejects it, so the call returns. Rows {22, 23} print; {22,
// 26} are refused with one error message and no override cursor left behind.
TEST_F(ListingPrint, ShowsThePreviewAndErrorsUnderAusgabeNichtMoeglich) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget())) {
            seen = preview->windowTitle().contains("AS20261213-100000");
            preview->reject();
        }
    });
    poll.start(10);
    PrintFromListing(nullptr, *dm, kPrintAusgabeschein, tdsLagerausgang, 0, 0, {22, 23});
    EXPECT_TRUE(seen);
    EXPECT_TRUE(prompter.shown.empty());

    PrintFromListing(nullptr, *dm, kPrintAusgabeschein, tdsLagerausgang, 0, 0, {22, 26});
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    EXPECT_EQ(prompter.shown[0].heading, "Ausgabe nicht möglich");
    EXPECT_TRUE(prompter.shown[0].body.startsWith("Die markierten Datensätze sind nicht konform."));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
