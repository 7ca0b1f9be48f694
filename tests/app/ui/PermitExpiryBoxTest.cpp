// After login the main window names the recipients whose permit or identity card has run out
// or runs out within the days of the options, and leads from there to their listing.

#include "DialogDriver.h"

#include "app/ui/MainForm.h"
#include "app/ui/OptionsDialog.h"
#include "app/ui/PermitExpiryBox.h"
#include "support/DataModuleFixture.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace tessarel;

namespace {

// Around today, 13.12.2026: recipient 1's permit has run out, 5's ends today, 2's card ends in 7
// days, both of 3's papers end in 30 days, and 4 has no dates at all but ERLAUBNIS_SPRENGG set.
class PermitExpiry : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp(); // today is 13.12.2026
        dm->Connection.exec(
            "INSERT INTO EMPFAENGER (ID, NAME, ERLAUBNIS_GUELTIG_BIS, AUSWEIS_GUELTIG_BIS, "
            "ERLAUBNIS_SPRENGG, STRASSE, PLZ, ORT, LAND) VALUES "
            "(1, 'Bau GmbH', '2026-12-01', NULL, 0, 'Weg 1', '01067', 'Dresden', 'DE'),"
            "(2, 'Steinbruch AG', '2027-12-31', '2026-12-20', 0, 'Weg 2', '01067', 'Dresden', "
            "'DE'),"
            "(3, 'Fernbau KG', '2027-01-12', '2027-01-12', 0, 'Weg 3', '01067', 'Dresden', 'DE'),"
            "(4, 'Polizei', NULL, NULL, 1, 'Weg 4', '01067', 'Dresden', 'DE'),"
            "(5, 'Tiefbau OHG', '2026-12-13', NULL, 0, 'Weg 5', '01067', 'Dresden', 'DE')");
        form = std::make_unique<TMainForm>(*dm);
        // Opening a listing only records its kind, so the tests can see which listing the box
        // asked for without a window appearing.
        form->showListing = [this](QWidget*, TDM&, tDatasetType kind) { opened.push_back(kind); };
        form->show();
    }
    void TearDown() override {
        form.reset();
        DataModuleTest::TearDown();
    }
    // Runs the start-up warning; the box's rows as "name|paper|date|state" (none when no box
    // came), then act on the box.
    QStringList warn(const char* button = "btnClose") {
        QStringList rows;
        // The handler is set up before warnOfExpiringPapers runs, so it can read and close the box
        // while that call waits on it.
        test::WhenModal<QDialog>(
            form.get(),
            [&](QDialog* box) {
                auto* grid = box->findChild<QTableWidget*>("grdPapers");
                // Checking grid first means a box without the table yields no rows instead of a
                // null dereference.
                for (int r = 0; grid && r < grid->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < grid->columnCount(); ++c)
                        cells << grid->item(r, c)->text();
                    rows << cells.join('|');
                }
                QTest::mouseClick(box->findChild<QPushButton*>(button), Qt::LeftButton);
            },
            nullptr, 5000, "PermitExpiryBox");
        form->warnOfExpiringPapers();
        return rows;
    }

    std::unique_ptr<TMainForm> form;
    std::vector<tDatasetType> opened;
};

} // namespace

TEST_F(PermitExpiry, ListsWhatRunsOutWithinTheDaysEarliestFirst) {
    SetPermitWarningDays(30);
    // Earliest date first: expired on 01.12, today on 13.12, then 7 days on 20.12; Fernbau's
    // 12.01.2027 is 30 days away and stays out when the setting is 30.
    EXPECT_EQ(warn(), (QStringList{"Bau GmbH|Erlaubnis|01.12.2026|abgelaufen",
                                   "Tiefbau OHG|Erlaubnis|13.12.2026|läuft heute ab",
                                   "Steinbruch AG|Ausweis|20.12.2026|läuft ab in 7 Tagen"}));
    EXPECT_TRUE(opened.empty()) << "closing the box opens nothing";

    SetPermitWarningDays(31); // Fernbau's papers end on day 30: now both are listed
    const QStringList rows = warn();
    ASSERT_EQ(rows.size(), 5);
    // Both of Fernbau's papers share a date: the permit comes before the card.
    EXPECT_EQ(rows[3], "Fernbau KG|Erlaubnis|12.01.2027|läuft ab in 30 Tagen");
    EXPECT_EQ(rows[4], "Fernbau KG|Ausweis|12.01.2027|läuft ab in 30 Tagen");
}

TEST_F(PermitExpiry, ButtonOpensTheRecipientsListing) {
    SetPermitWarningDays(30);
    EXPECT_FALSE(warn("btnShowRecipients").isEmpty());
    EXPECT_EQ(opened, std::vector<tDatasetType>{tdsEmpfaenger});
}

TEST_F(PermitExpiry, NoBoxWhenOffOrNothingIsDue) {
    // With nothing stored, the warning covers 30 days.
    EXPECT_EQ(PermitWarningDays(), 30) << "on unless set";
    // Turned off in the options' defaults tab.
    {
        OptionsDialog options(*dm, tdsEinstellung);
        options.show();
        // Saving 0 through the dialog's Ok turns the warning off.
        options.findChild<QSpinBox*>("sbPermitWarningDays")->setValue(0);
        QTest::mouseClick(options.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    }
    EXPECT_EQ(PermitWarningDays(), 0);
    bool shown = false;
    test::WhenModal<QDialog>(
        form.get(), [](QDialog* box) { box->reject(); }, &shown, 300);
    form->warnOfExpiringPapers();
    EXPECT_FALSE(shown);

    SetPermitWarningDays(30);
    // Every permit lies years ahead and no card has a date, so nothing falls within 30 days.
    dm->Connection.exec("UPDATE EMPFAENGER SET ERLAUBNIS_GUELTIG_BIS='2030-01-01', "
                        "AUSWEIS_GUELTIG_BIS=NULL");
    test::WhenModal<QDialog>(
        form.get(), [](QDialog* box) { box->reject(); }, &shown, 300);
    form->warnOfExpiringPapers();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(opened.empty());
}
