// The export windows offscreen: the filter dialog's dates and "Ja", and the master-data
// listing's "Exportieren" writing what its grid shows.

#include "export/ui/ExportDialogs.h"

#include "../../app/ui/DialogDriver.h"
#include "base/SettingsFile.h"
#include "export/ExportSheets.h"
#include "masterdata/ui/DatasetListing.h"
#include "support/DataModuleFixture.h"
#include "widgets/DBGrid.h"
#include "widgets/DateEdit.h"

#include <QAction>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Each test replaces two global hooks, exportTargetDialog and
// TFormDBDatasetListing::exportListing. TearDown restores the first and clears the second, and it
// does so before the base fixture tears down. Otherwise a lambda that captured a test's locals
// (out and proposed in ListingExportsTheGridsColumns) would stay installed after those locals are
// gone.
class ExportWindows : public DataModuleTest {
protected:
    void TearDown() override {
        exportTargetDialog = original;
        TFormDBDatasetListing::exportListing = nullptr;
        DataModuleTest::TearDown();
    }
    // gtest builds a new fixture object for each test before the body runs, so this member holds
    // the hook as it was before the test could replace it.
    std::function<bool(QWidget*, const QString&, QString&, ExportFormat&)> original =
        exportTargetDialog;
};

// Shows that the dialog keeps "Ja" enabled only while both dates are filled and "from" is not
// after "to". It also shows that the tab label follows the dataset type passed in.
TEST_F(ExportWindows, FilterDialogOffersThisYearAndRefusesAReversedRange) {
    TFormsDBFilter dialog(nullptr, tdsLagerausgang);
    EXPECT_EQ(dialog.windowTitle(), "Exportfilter");
    EXPECT_EQ(dialog.findChild<QTabWidget*>()->tabText(0), " Ausgang ");
    auto* from = dialog.findChild<DateEdit*>("edDateFrom");
    auto* to = dialog.findChild<DateEdit*>("edDateTo");
    auto* yes = dialog.findChild<QPushButton*>("btnYes");
    // The expected "to" text and the day stamp in the export file name in
    // ListingExportsTheGridsColumns name the same day, so both must change together.
    EXPECT_EQ(from->text(), "01.01.2026");
    EXPECT_EQ(to->text(), "13.12.2026");
    EXPECT_TRUE(yes->isEnabled());
    EXPECT_TRUE(yes->isDefault());

    from->clear();
    // A "from" one day after "to" is a reversed range, so the button turns off as the keys are
    // typed.
    QTest::keyClicks(from, "14.12.2026");
    EXPECT_FALSE(yes->isEnabled());
    to->clear();
    // Equal dates are allowed: a range of one day enables the button again.
    QTest::keyClicks(to, "14.12.2026");
    EXPECT_TRUE(yes->isEnabled());
    // An empty date disables the button just as a reversed range does.
    to->clear();
    EXPECT_FALSE(yes->isEnabled());

    // A second dataset type gives the incoming label instead of the outgoing one.
    TFormsDBFilter receipts(nullptr, tdsVerpackung);
    EXPECT_EQ(receipts.findChild<QTabWidget*>()->tabText(0), " Eingang ");
}

TEST_F(ExportWindows, FilterAnswersAndKeepsItsDates) {
    // WhenModal runs the lambda once the dialog goes modal and sets seen, so the test can tell the
    // dialog was really shown and answered.
    bool seen = false;
    WhenModal<TFormsDBFilter>(
        qApp,
        [](TFormsDBFilter* d) {
            auto* from = d->findChild<DateEdit*>("edDateFrom");
            from->clear();
            // The short input "1.3.2026" is expanded: the suffix below reads it back as
            // "01.03.2026".
            QTest::keyClicks(from, "1.3.2026");
            QTest::mouseClick(d->findChild<QPushButton*>("btnYes"), Qt::LeftButton);
        },
        &seen);
    QString suffix;
    DateRange range;
    // The suffix is "from-to" in dd.MM.yyyy. Here that is the typed "from" date joined by a dash
    // to the unchanged "to" date.
    EXPECT_EQ(ShowExportFilter(nullptr, tdsLagereingang, suffix, range), mrYes);
    EXPECT_TRUE(seen);
    EXPECT_EQ(suffix, "01.03.2026-13.12.2026");
    EXPECT_EQ(range.from, QDate(2026, 3, 1));
    // Kept as typed or as the field shows it once left ("01.03.2026"): either reads back.
    EXPECT_EQ(ParseDateInput(AppSettings().readString("FormEditDBFilter", "edDateFrom")).date,
              QDate(2026, 3, 1));

    // A new dialog shows the date stored by the previous run, so the date persists across
    // instances through the settings file and not through the dialog object.
    WhenModal<TFormsDBFilter>(qApp, [](TFormsDBFilter* d) {
        EXPECT_EQ(d->findChild<DateEdit*>("edDateFrom")->date(), QDate(2026, 3, 1));
        QTest::mouseClick(d->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    });
    // Cancel returns mrCancel and empties the suffix, even though the previous call had filled it.
    EXPECT_EQ(ShowExportFilter(nullptr, tdsLagereingang, suffix, range), mrCancel);
    EXPECT_TRUE(suffix.isEmpty());
    // Suppliers have no filter: nothing shown, all rows.
    EXPECT_EQ(ShowExportFilter(nullptr, tdsNone, suffix, range), mrNo);
}

TEST_F(ExportWindows, ListingExportsTheGridsColumns) {
    dm->Connection.exec("INSERT INTO LIEFERANT (ID,NAME,STRASSE,PLZ,ORT) VALUES "
                        "(1,'Orica','Hafenweg 3','20457','Hamburg');");
    QTemporaryDir out;
    QStringList proposed;
    // Stands in for the save dialog. It records the proposed path and answers with a name that has
    // no extension, in CSV. The file is then read as "lieferanten.csv", so the export adds the
    // extension itself.
    exportTargetDialog = [&](QWidget*, const QString& path, QString& chosen, ExportFormat& type) {
        proposed << path;
        chosen = out.filePath("lieferanten");
        type = ExportFormat::Csv;
        return true;
    };
    // Routes the listing's export action straight into ExportGrid with the listing's own grid and
    // dataset type.
    TFormDBDatasetListing::exportListing = [](QWidget* owner, TDM&, DBGrid& grid, tDatasetType kind,
                                              const QString& name) {
        ExportGrid(owner, grid, kind, name);
    };
    TFormDBDatasetListing listing(*dm, tdsLieferant);
    listing.show();
    // Hides STRASSE while it is still at index 2, then swaps the first two columns and retitles
    // the new first one. The header expected below ("Firma", "ID", "PLZ", "Ort", "Land") shows
    // that the export follows the grid's visible order and titles. "Land" is empty because the
    // inserted row gave no value for it.
    GridColumns columns = listing.grid()->columns();
    columns.at(2).visible = false; // STRASSE
    std::swap(columns.at(0), columns.at(1));
    columns.at(0).title = "Firma";
    listing.grid()->setColumns(columns);
    // Both answers are queued before trigger() because the export runs synchronously inside it.
    prompter.answer(mrYes);
    prompter.answer(mrNo);
    listing.findChild<QAction*>("aExport")->trigger();
    ASSERT_EQ(proposed.size(), 1);
    EXPECT_TRUE(QFileInfo(proposed[0]).fileName().startsWith("Export_Lieferanten_20261213-"));
    EXPECT_EQ(
        ReadSheet(out.filePath("lieferanten.csv"), ExportFormat::Csv),
        (SheetRows{{"Firma", "ID", "PLZ", "Ort", "Land"}, {"Orica", "1", "20457", "Hamburg", ""}}));
}

// rowsWritten reports progress to a dialog named "ExportProgress" under the owner. It returns true
// to go on and false once the dialog has been cancelled.
TEST_F(ExportWindows, ProgressCancelStopsTheRun) {
    QWidget owner;
    ExportProgressWindow progress(&owner);
    EXPECT_TRUE(progress.rowsWritten(1000, 5000));
    auto* dialog = owner.findChild<QProgressDialog*>("ExportProgress");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(), "Zeile 1000 von 5000");
    dialog->cancel();
    EXPECT_FALSE(progress.rowsWritten(2000, 5000));
}

} // namespace
