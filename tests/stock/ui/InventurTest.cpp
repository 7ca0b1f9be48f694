// The stocktaking window: the live counts of a store scanned unit by unit (found, missing,
// elsewhere, issued, unknown, a package for all its units), a repeated scan said and
// counted once, the two sounds, an interrupted stocktaking resumed, and "Abschließen"
// keeping the findings with the printouts offered.

#include "stock/ui/Inventur.h"

#include "SoundLog.h"
#include "db/TDM.h"
#include "support/DataModuleFixture.h"
#include "widgets/ScanSounds.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace tessarel;

namespace {

// These are the product codes of the units set up below. kUnknown is in no table, and kPackage is
// the code of package 1, which holds kPacked1 and kPacked2.
const QString kFound = "DE0338000196207000001";
const QString kMissing = "DE0338000196207000002";
const QString kForeign = "DE0338000196207000003";
const QString kIssued = "DE0338000196207000004";
const QString kUnknown = "DE0338000196207000099";
const QString kPacked1 = "DE0338000196207000005";
const QString kPacked2 = "DE0338000196207000006";
const QString kPackage = "DE0338000196207999999";

class InventurWindow : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // Store 1 holds the found, the missing and a package of two; store 2 the foreign
        // unit; the issued unit has nothing left in stock.
        dm->Connection.exec(
            "INSERT INTO KATEGORIE VALUES (9, 'Testkategorie', 'm');"
            "INSERT INTO LAGERVERWALTER VALUES (1, 'Nord', 'S', '1', 'O', 'Deutschland', '', 1);"
            "INSERT INTO LAGERVERWALTER VALUES (2, 'Süd', 'S', '1', 'O', 'Deutschland', '', 2);"
            "INSERT INTO LIEFERANT VALUES (1, 'Werk', 'S', '1', 'O', 'Deutschland', '');"
            "INSERT INTO SPRENGMITTEL VALUES (1, 9, 'H1', 'Schnur', 500, 5, 'MTR', '0065', "
            "'1.4S');"
            "INSERT INTO VERPACKUNG (ID, EINGANG, VERPACKUNGSCODE) VALUES (1, '2026-12-01', '" +
            kPackage + "');");
        // Each unit's code is paired with the LAGERVERWALTER row it is booked to; only kForeign
        // goes to row 2.
        const std::pair<QString, int> units[] = {{kFound, 1},  {kMissing, 1}, {kForeign, 2},
                                                 {kIssued, 1}, {kPacked1, 1}, {kPacked2, 1}};
        // IDs run from 1 to 6 in the order of units.
        int id = 0;
        for (const auto& [code, storekeeper] : units) {
            ++id;
            // The issued unit gets amount 0 and NEM 0, the others 500 and 5. Only the two packed
            // units point at VERPACKUNG 1; the others carry 0 there.
            const bool issued = code == kIssued;
            const bool packed = code == kPacked1 || code == kPacked2;
            dm->Connection.exec(
                QStringLiteral("INSERT INTO LAGER (ID, EINGANG, PRODUKTCODE, LAGER_MENGE, "
                               "LAGER_NEM, ID_SPRENGMITTEL, ID_VERPACKUNG, ID_LAGERVERWALTER, "
                               "ID_LIEFERANT) VALUES (%1, '2026-12-01', '%2', %3, %4, 1, %5, %6, "
                               "1)")
                    .arg(id)
                    .arg(code)
                    .arg(issued ? 0 : 500)
                    .arg(issued ? 0 : 5)
                    .arg(packed ? 1 : 0)
                    .arg(storekeeper));
        }
    }
    void TearDown() override {
        form.reset();
        DataModuleTest::TearDown();
    }
    void open(int store) {
        form = std::make_unique<TFormInventur>(*dm, store);
        form->show();
    }
    template <class W = QWidget> W* child(const char* name) {
        W* w = form->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // As a hand scanner does: the code, then Enter.
    void scan(const QString& code) {
        auto* field = child<QLineEdit>("edtCode");
        // Clearing first keeps an earlier code from being prefixed to the new one.
        field->clear();
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Joins the six labels into one string in the order found, missing, elsewhere, issued, unknown
    // and scanned, so a test can check all counts at once.
    QString counts() {
        QStringList n;
        for (const char* name : {"lblVorhanden", "lblFehlt", "lblAnderesLager", "lblAusgegeben",
                                 "lblUnbekannt", "lblErfasst"})
            n << child<QLabel>(name)->text();
        return n.join(' ');
    }
    QString said() { return child<QLabel>("lblResult")->text(); }

    // Collects the sounds played while the fixture lives; the first test compares log.sounds with
    // the expected order.
    test::SoundLog log;
    std::unique_ptr<TFormInventur> form;
};

} // namespace

TEST_F(InventurWindow, CountsEachFindingAsTheScansComeAndKeepsThemWhenClosed) {
    // Both print hooks are replaced with no-ops so that closing and reopening print nothing. They
    // are set back to nullptr at the end of the test.
    TFormInventur::printRecord = [](QWidget*, TDM&, qint64) {};
    TFormInventur::printLossReport = [](QWidget*, TDM&, qint64) {};
    open(1);
    ASSERT_NE(form->stocktakingId(), 0) << "the store given at opening begins at once";
    // Store 1 starts with four units in stock: the found, the missing and the two packed units.
    // The issued unit has nothing left and is not counted.
    EXPECT_EQ(counts(), "0 4 0 0 0 0") << "before any scan every unit of the store is missing";

    scan(kFound);
    EXPECT_EQ(counts(), "1 3 0 0 0 1");
    EXPECT_TRUE(said().startsWith("Vorhanden: " + kFound)) << said().toStdString();
    scan(kForeign);
    EXPECT_TRUE(said().contains("in Lager 2")) << said().toStdString();
    scan(kIssued);
    scan(kUnknown);
    EXPECT_TRUE(said().startsWith("Unbekannt")) << said().toStdString();
    scan(kPackage);
    EXPECT_EQ(said(), "Verpackung: 2 Einheiten, davon 2 vorhanden.");
    scan(kFound);
    EXPECT_EQ(said(), "Bereits erfasst: " + kFound);
    // Traced from 1 3 0 0 0 1: the foreign, issued and unknown scans each add one to their own
    // count and to the scanned total. The package adds two present units, giving 3 present, 1
    // missing and 6 scanned. The repeated kFound changes nothing.
    EXPECT_EQ(counts(), "3 1 1 1 1 6") << "a repeated scan counts once";
    // There is one sound per scan in scan order. Stored is played for the found unit and the
    // package, and Refused for the foreign, issued and unknown units and the repeat.
    EXPECT_EQ(log.sounds,
              (std::vector<ScanSound>{ScanSound::Stored, ScanSound::Refused, ScanSound::Refused,
                                      ScanSound::Refused, ScanSound::Stored, ScanSound::Refused}));
    // Seven rows, the same number the INVENTUR_BEFUND query below finds kept for this stocktaking.
    EXPECT_EQ(child<QTableWidget>("gridBefund")->rowCount(), 7);

    // Closed in between (the program ended): the store's stocktaking goes on.
    const qint64 id = form->stocktakingId();
    // Reopening the window for the same store resumes the open stocktaking with its ID and counts
    // instead of starting a new one.
    form.reset();
    open(1);
    EXPECT_EQ(form->stocktakingId(), id);
    EXPECT_EQ(counts(), "3 1 1 1 1 6");

    // The record can be printed only once the stocktaking is closed.
    EXPECT_FALSE(child<QPushButton>("btnPrintRecord")->isEnabled());
    prompter.answer(mrYes); // close it, though a unit is missing
    QTest::mouseClick(child<QPushButton>("btnAbschliessen"), Qt::LeftButton);
    ASSERT_FALSE(prompter.shown.empty());
    // The first box warns about the one missing unit before closing; the last text names the legal
    // reference.
    EXPECT_TRUE(prompter.shown[0].body.contains("1 Einheiten dieses Lagers wurden nicht gescannt"))
        << prompter.shown[0].body.toStdString();
    EXPECT_TRUE(prompter.lastText().contains("§ 26 SprengG")) << prompter.lastText().toStdString();
    EXPECT_FALSE(StocktakingInfo(*dm, id).closed.isEmpty());
    EXPECT_FALSE(child<QLineEdit>("edtCode")->isEnabled()) << "a closed stocktaking takes no scan";
    EXPECT_TRUE(child<QPushButton>("btnPrintRecord")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btnPrintLoss")->isEnabled());
    Statement kept(dm->Connection, "SELECT COUNT(*) FROM INVENTUR_BEFUND WHERE ID_INVENTUR=?1");
    kept.bind(1, id);
    ASSERT_TRUE(kept.step());
    EXPECT_EQ(kept.int64(0), 7);

    // Kept: shown and printed again later, as it was found.
    form.reset();
    // Opened without a store, the window lists the closed stocktakings in cbEarlier. Loading one
    // shows its counts, keeps scanning off and allows the record to be printed again.
    open(0);
    auto* earlier = child<QComboBox>("cbEarlier");
    ASSERT_EQ(earlier->count(), 1);
    EXPECT_TRUE(earlier->currentText().startsWith(QStringLiteral("Inventur %1 vom ").arg(id)));
    QTest::mouseClick(child<QPushButton>("btnEarlier"), Qt::LeftButton);
    EXPECT_EQ(form->stocktakingId(), id);
    EXPECT_EQ(counts(), "3 1 1 1 1 6");
    EXPECT_FALSE(child<QLineEdit>("edtCode")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btnPrintRecord")->isEnabled());
    // The hooks are reset so that they do not reach later tests.
    TFormInventur::printRecord = nullptr;
    TFormInventur::printLossReport = nullptr;
}

TEST_F(InventurWindow, DeclinedClosingAndEscapeKeepTheStocktakingOpen) {
    open(0);
    EXPECT_EQ(form->stocktakingId(), 0) << "without a store given, the user chooses one";
    // With store 0 no stocktaking has begun, so the scan field stays off until btnBegin starts
    // one.
    EXPECT_FALSE(child<QLineEdit>("edtCode")->isEnabled());
    QTest::mouseClick(child<QPushButton>("btnBegin"), Qt::LeftButton);
    ASSERT_NE(form->stocktakingId(), 0);
    scan(kFound);
    QTest::keyClick(child<QLineEdit>("edtCode"), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible()) << "a scanner may send Escape";
    QTest::mouseClick(child<QPushButton>("btnAbschliessen"), Qt::LeftButton); // answered No
    EXPECT_TRUE(StocktakingInfo(*dm, form->stocktakingId()).closed.isEmpty());
    EXPECT_TRUE(child<QLineEdit>("edtCode")->isEnabled());
}
