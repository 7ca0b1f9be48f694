// The scanner dialog in receipt mode: scanning opens only with every party chosen, each
// scan stores one unit with the article's amounts and shows it in the open listing, and a
// refused code stores nothing and leaves the dialog ready for the next one.

#include "stock/ui/EditScanner.h"
#include "stock/StoreLimits.h"

#include "SoundLog.h"
#include "base/AppPaths.h"
#include "base/Guards.h"
#include "base/ProgramSettings.h"
#include "support/DataModuleFixture.h"
#include "widgets/LookupComboBox.h"
#include "widgets/ScanInputHold.h"
#include "widgets/ScanSounds.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <sqlite3.h>

using namespace tessarel;

namespace {

constexpr const char* kCode = "DE0338000196207005326";

// Receipt-mode fixture. SetUp seeds one category, storekeeper, supplier and article, all with ID
// 1, and the article's 500 and 5 are what each scan stores. The listing is opened before the
// dialog that shows it.
class EditScannerReceipt : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec(
            "INSERT INTO KATEGORIE VALUES (9, 'Testkategorie', 'm');"
            "INSERT INTO LAGERVERWALTER VALUES (1, 'Lager', 'S', '1', 'O', 'Deutschland', '', 1);"
            "INSERT INTO LIEFERANT VALUES (1, 'Werk', 'S', '1', 'O', 'Deutschland', '');"
            "INSERT INTO SPRENGMITTEL VALUES (1, 9, 'H1', 'Schnur', 500, 5, 'MTR', '0065', "
            "'1.4S');");
        dm->dsLagereingang.open();
        form = std::make_unique<TFormEditScanner>(*dm, tdsLagereingang);
        form->show();
    }
    void TearDown() override {
        // The dialog is destroyed first, so it is gone before its listing closes.
        form.reset();
        dm->dsLagereingang.close();
        DataModuleTest::TearDown();
    }
    template <class W = QWidget> W* child(const char* name) {
        // A missing widget is reported by name as a test failure, and null is returned.
        W* w = form->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Every seeded party has ID 1.
    void choose(const char* box) { child<LookupComboBox>(box)->selectId(1); }
    void chooseAll() {
        for (const char* box : {"dbeID_LAGERVERWALTER", "dbeID_SPRENGMITTEL", "dbeID_LIEFERANT"})
            choose(box);
    }
    // withEnter: as a hand scanner ends a code, pressing the default button.
    void scan(const QString& text, bool withEnter = false) {
        // Clearing first keeps the new code from being appended to whatever the field held.
        auto* code = child<QLineEdit>("dbeProduktcode");
        code->clear();
        QTest::keyClicks(code, text);
        if (withEnter)
            QTest::keyClick(code, Qt::Key_Return);
        else
            QTest::mouseClick(child<QPushButton>("btnScan"), Qt::LeftButton);
    }
    // Queues a scan as a hand scanner types it, the code and Enter, faster than a scan is
    // stored; to: the window that has the focus, the code field when none is given.
    void postScan(const QString& text, QWidget* to = nullptr) {
        // Posted events wait in the queue until the event loop runs, so several scans can be
        // queued before the first is handled. Only the character presses carry text; the final
        // Return has none.
        QWidget* field = to ? to : child<QLineEdit>("dbeProduktcode");
        for (const QChar c : text)
            QCoreApplication::postEvent(
                field, new QKeyEvent(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(
            field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    }
    // Opens the dialog on the listing's row 1 put into edit state, as the listing's edit does;
    // returns the Ok button, which checks what edit mode shares.
    QPushButton* openEdit(tDatasetType kind) {
        // The open dialog is destroyed before the listing is moved and put into edit, so the new
        // dialog finds the edit state when it is built.
        form.reset();
        Dataset& listing = *dm->GetDataSet(kind);
        listing.refresh();
        EXPECT_TRUE(listing.locate("ID", 1));
        listing.edit();
        form = std::make_unique<TFormEditScanner>(*dm, kind);
        form->show();
        auto* ok = child<QPushButton>("btnScan");
        // In edit mode btnScan serves as Ok; the ampersand marks its Alt shortcut.
        EXPECT_EQ(ok->text(), "&Ok");
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_FALSE(child<QPushButton>("btnClose")->isVisible());
        EXPECT_TRUE(child<QPushButton>("btnCancel")->isVisible());
        return ok;
    }
    qint64 count(const QString& sql) {
        Statement s(dm->Connection, sql);
        // -1 marks a query that gave no row.
        return s.step() ? s.int64(0) : -1;
    }

    std::unique_ptr<TFormEditScanner> form;
};

} // namespace

TEST_F(EditScannerReceipt, ScanOpensOnlyWithEveryPartyChosen) {
    auto* scanButton = child<QPushButton>("btnScan");
    auto* code = child<QLineEdit>("dbeProduktcode");
    // Until all three boxes have a choice, the scan button is off and the code field is read-only.
    EXPECT_FALSE(scanButton->isEnabled());
    EXPECT_TRUE(code->isReadOnly());
    choose("dbeID_LAGERVERWALTER");
    choose("dbeID_SPRENGMITTEL");
    EXPECT_FALSE(scanButton->isEnabled());
    choose("dbeID_LIEFERANT");
    EXPECT_TRUE(scanButton->isEnabled());
    EXPECT_FALSE(code->isReadOnly());
    // Typed or pasted text outside printable ASCII never reaches the field.
    QTest::keyClicks(code, "DE");
    QTest::sendKeyEvent(QTest::Click, code, Qt::Key_Adiaeresis, QStringLiteral("ä"),
                        Qt::NoModifier);
    code->insert(QStringLiteral("0\t3"));
    QTest::keyClicks(code, "03");
    // Traced: DE is typed, the umlaut is dropped, the pasted '0\t3' is dropped as a whole rather
    // than just its tab, and 03 is typed, giving DE03.
    EXPECT_EQ(code->text(), "DE03");
}

TEST_F(EditScannerReceipt, TheLoggedInUsersStoreIsChosenForANewReceipt) {
    // The login name, stored with spaces and in lower case, still selects storekeeper 1, named
    // Lager; no article is preset.
    dm->Connection.exec("UPDATE EINSTELLUNG SET LOGINUSER=' lager '");
    LoadSettings(dm->dsEinstellung);
    form = std::make_unique<TFormEditScanner>(*dm, tdsLagereingang);
    EXPECT_EQ(child<LookupComboBox>("dbeID_LAGERVERWALTER")->currentId(), 1);
    EXPECT_EQ(child<LookupComboBox>("dbeID_SPRENGMITTEL")->currentId(), -1);
    // Cleared and reloaded, so later dialogs get no preset storekeeper.
    dm->Connection.exec("UPDATE EINSTELLUNG SET LOGINUSER=''");
    LoadSettings(dm->dsEinstellung);
}

TEST_F(EditScannerReceipt, AScanStoresOneUnitAndTheListingShowsIt) {
    chooseAll();
    scan(kCode);
    ASSERT_EQ(prompter.shown.size(), 0u) << prompter.lastText().toStdString();
    // Exactly one row, with the article's 500 and 5, every party set to 1 and no package
    // (ID_VERPACKUNG 0).
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER WHERE PRODUKTCODE='DE0338000196207005326' AND "
                    "LAGER_MENGE=500 AND LAGER_NEM=5 AND ID_SPRENGMITTEL=1 AND "
                    "ID_LAGERVERWALTER=1 AND ID_LIEFERANT=1 AND ID_VERPACKUNG=0"),
              1);
    Dataset& listing = dm->dsLagereingang;
    ASSERT_EQ(listing.rowCount(), 1);
    // The listing's current row is the unit just stored.
    EXPECT_EQ(listing.keyOfRow(listing.currentRow()), form->lastProductId());
    // The hand-up button appears after a stored scan; the refusal and failure tests check that it
    // stays hidden.
    EXPECT_TRUE(child<QPushButton>("btnHandup")->isVisible());
}

TEST_F(EditScannerReceipt, ARefusedCodeStoresNothingAndKeepsTheChoice) {
    chooseAll();
    scan(kCode);
    // The same code again, ended with Enter this time, is refused as already stored.
    scan(kCode, true);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown.back().caption, "Fehler");
    EXPECT_TRUE(prompter.lastText().contains("Produktcode wurde bereits in die Datenbank "
                                             "eingetragen."))
        << prompter.lastText().toStdString();
    EXPECT_FALSE(child<QPushButton>("btnHandup")->isVisible());

    // A package code scanned in receipt mode is refused with a box that names it.
    dm->Connection.exec("INSERT INTO VERPACKUNG VALUES (1, '2026-12-13 09:00:00', "
                        "'DE0338000196207009999');");
    scan("DE0338000196207009999");
    EXPECT_EQ(prompter.shown.size(), 2u);
    EXPECT_TRUE(prompter.lastText().contains("Verpackungscode"))
        << prompter.lastText().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER"), 1);
    EXPECT_EQ(dm->dsLagereingang.rowCount(), 1);
    // The earlier unit is still the only one, and the scan button stays enabled: the chosen
    // parties survive both refusals.
    EXPECT_TRUE(child<QPushButton>("btnScan")->isEnabled());
}

TEST_F(EditScannerReceipt, EditModeGivesTheReceiptTheChosenArticleOnOk) {
    dm->Connection.exec(
        "INSERT INTO SPRENGMITTEL VALUES (2, 9, 'H2', 'Rolle', 25, 20, 'MTR', '0065', '1.4S');"
        "INSERT INTO LAGER VALUES (1, '2026-12-01 08:00:00', 'DE0338000196207005326', 1, 100, "
        "1, 1, 1, 0, NULL);");
    // Row 1 holds article 1 with an amount of 100; opening it puts the dialog into edit mode.
    openEdit(tdsLagereingang);
    EXPECT_EQ(child<QLineEdit>("dbeProduktcode")->text(), kCode);

    // A code too short to be one keeps the dialog open with the refusal sound.
    test::SoundLog log;
    // A five-character code keeps the dialog open and plays only the refusal sound.
    scan("DE033");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(log.sounds, std::vector<ScanSound>{ScanSound::Refused});

    child<LookupComboBox>("dbeID_SPRENGMITTEL")->selectId(2);
    scan(kCode);
    // Ok with the unchanged code accepts. The row takes article 2's amounts, 25 and 20, in place
    // of 100, keeps its receipt time, and the listing leaves edit state.
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER WHERE ID=1 AND ID_SPRENGMITTEL=2 AND "
                    "LAGER_MENGE=25 AND LAGER_NEM=20 AND EINGANG='2026-12-01 08:00:00'"),
              1);
    EXPECT_EQ(dm->dsLagereingang.state(), DatasetState::Browse);
    EXPECT_EQ(dm->dsLagereingang.field("ID_SPRENGMITTEL").toInt(), 2);
}

namespace {

// Issue-mode fixture. It adds recipient 2 with permit and ID card dates and unit 1 with the full
// 500 and 5 in stock. The receipt-mode dialog is dropped before the receipt listing is refreshed,
// and a new dialog opens on the opened issue listing.
class EditScannerIssue : public EditScannerReceipt {
protected:
    void SetUp() override {
        EditScannerReceipt::SetUp();
        dm->Connection.exec(
            "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,ERLAUBNIS_GUELTIG_BIS,"
            "AUSWEIS_GUELTIG_BIS,ERLAUBNIS_SPRENGG) VALUES "
            "(2,'Bau GmbH','Str. 2','22222','Ort','2027-12-31','2027-06-30',0);"
            "INSERT INTO LAGER VALUES (1, '2026-12-01 08:00:00', 'DE0338000196207005326', 1, "
            "500, 5, 1, 1, 0, NULL);");
        LoadSettings(dm->dsEinstellung);
        form.reset();
        dm->dsLagereingang.refresh();
        dm->dsLagerausgang.open();
        form = std::make_unique<TFormEditScanner>(*dm, tdsLagerausgang);
        form->show();
    }
    void TearDown() override {
        form.reset();
        dm->dsLagerausgang.close();
        EditScannerReceipt::TearDown();
    }
};

} // namespace

TEST_F(EditScannerIssue, AScanIssuesTheUnitToTheChosenRecipient) {
    // Issue mode has no article or supplier box at all; the part checkbox and the issuer label
    // show instead.
    EXPECT_EQ(form->findChild<QWidget*>("dbeID_SPRENGMITTEL"), nullptr);
    EXPECT_EQ(form->findChild<QWidget*>("dbeID_LIEFERANT"), nullptr);
    EXPECT_TRUE(child("cbTeilmenge")->isVisible());
    EXPECT_TRUE(child("lblWarenausgeber")->isVisible());
    choose("dbeID_LAGERVERWALTER");
    // A storekeeper alone does not open scanning; a recipient is needed too.
    EXPECT_FALSE(child<QPushButton>("btnScan")->isEnabled());
    child<LookupComboBox>("dbeID_EMPFAENGER")->selectId(2);
    ASSERT_TRUE(child<QPushButton>("btnScan")->isEnabled());
    QTest::keyClicks(child<QLineEdit>("dbeAusgabegrund"), "Baustelle");

    scan(kCode);
    ASSERT_EQ(prompter.shown.size(), 0u) << prompter.lastText().toStdString();
    // With no part, the whole 500 goes out, with storekeeper 1 as issuer and the typed reason.
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUSGANG WHERE ID_LAGEREINGANG=1 AND ID_EMPFAENGER=2 "
                    "AND ID_AUSGEBER=1 AND AUSGANG_MENGE=500 AND AUSGABEGRUND='Baustelle'"),
              1);
    Dataset& issues = dm->dsLagerausgang;
    ASSERT_EQ(issues.rowCount(), 1);
    EXPECT_EQ(issues.keyOfRow(issues.currentRow()), form->lastProductId());
    Dataset& stock = dm->dsLagereingang;
    // The receipt listing now shows no stock left on unit 1.
    EXPECT_EQ(stock.amountValue(stock.rowOfKey(1), stock.fieldIndex("LAGER_MENGE")), 0);
}

TEST_F(EditScannerIssue, EditModeGivesTheIssueAnotherRecipientAndReasonButKeepsItsUnit) {
    // Seeds issue 1 of 100 from unit 1 to recipient 2 with reason Alt, reduces unit 1 to 400 to
    // match, and adds recipient 3 with a permit date of 2026-12-12 and recipient 4 with one in
    // 2027.
    dm->Connection.exec(
        "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,ERLAUBNIS_GUELTIG_BIS,ERLAUBNIS_SPRENGG) "
        "VALUES (3,'Alt GmbH','S','3','O','2026-12-12',0),(4,'Neu GmbH','S','4','O','2027-12-31',"
        "0);"
        "UPDATE LAGER SET LAGER_MENGE=400, LAGER_NEM=4 WHERE ID=1;"
        "INSERT INTO AUSGANG VALUES (1, '2026-12-01 09:00:00', 100, 1, 1, 2, 1, 0, 'Alt');");
    auto* ok = openEdit(tdsLagerausgang);
    EXPECT_EQ(form->windowTitle(), "Lagerausgang bearbeiten");
    EXPECT_FALSE(child("cbTeilmenge")->isVisible()) << "no part is taken by an edit";
    auto* code = child<QLineEdit>("dbeProduktcode");
    EXPECT_EQ(code->text(), kCode);
    // The code is shown but cannot be changed: an edit keeps the issue's unit.
    EXPECT_TRUE(code->isReadOnly());
    EXPECT_FALSE(code->isEnabled());
    EXPECT_FALSE(code->isEnabled());
    auto* recipient = child<LookupComboBox>("dbeID_EMPFAENGER");
    EXPECT_EQ(recipient->currentId(), 2);
    // Focus opens on the recipient box.
    EXPECT_EQ(form->focusWidget(), recipient);
    auto* reason = child<QLineEdit>("dbeAusgabegrund");
    EXPECT_EQ(reason->text(), "Alt");

    // A recipient whose permit has expired: the question answered No keeps the dialog open.
    recipient->selectId(3);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(prompter.lastText().contains("Die Erlaubnis des Empfängers ist abgelaufen."));
    EXPECT_TRUE(form->isVisible());
    // The refused Ok left the stored recipient at 2.
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUSGANG WHERE ID=1 AND ID_EMPFAENGER=2"), 1);

    recipient->selectId(4);
    reason->setText("Steinbruch Süd");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUSGANG WHERE ID=1 AND ID_EMPFAENGER=4 AND "
                    "AUSGABEGRUND='Steinbruch Süd' AND AUSGANG_MENGE=100 AND ID_LAGEREINGANG=1"),
              1);
    // The edit changed the row in place: there is still one issue, still 100 from unit 1, and unit
    // 1's stock is untouched at 400.
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUSGANG"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER WHERE ID=1 AND LAGER_MENGE=400"), 1);
    EXPECT_EQ(dm->dsLagerausgang.state(), DatasetState::Browse);
    // The listing shows the new recipient's name, not only the new ID.
    EXPECT_EQ(dm->dsLagerausgang.field("EMPFAENGER").toString(), "Neu GmbH");
    // lastProductId reports the edited issue's ID.
    EXPECT_EQ(form->lastProductId(), 1);
}

TEST_F(EditScannerReceipt, QuickScansAreStoredInOrderAndOneDuringAnotherIsRefusedAudibly) {
    chooseAll();
    child<QLineEdit>("dbeProduktcode")->clear();
    postScan("DE0338000196207000001"); // both codes wait in the queue
    postScan("DE0338000196207000002");
    // The second waits out the first and is then given to the code field.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(prompter.shown.size(), 0u) << prompter.lastText().toStdString();
    // IDs 1 and 2 follow the order in which the codes were posted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER WHERE ID=1 AND "
                    "PRODUKTCODE='DE0338000196207000001'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER WHERE ID=2 AND "
                    "PRODUKTCODE='DE0338000196207000002'"),
              1);
    EXPECT_EQ(dm->dsLagereingang.rowCount(), 2);

    test::SoundLog log;
    ListBusy() = true; // another scan is still being stored
    scan("DE0338000196207000003");
    // Reset straight away so that no later scan meets the flag still set.
    ListBusy() = false;
    EXPECT_EQ(log.sounds, std::vector<ScanSound>{ScanSound::Refused});
    // Refused with the sound alone; the count stays at the two earlier units.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER"), 2);
}

namespace {

// Answers as a modal box does: it has the focus while it shows, whatever is typed then goes
// into it, and the Enter of a scan would close it.
struct ModalPrompter : test::ScriptedPrompter {
    // Counts every key press sent to the box and swallows it, so nothing typed into the box gets
    // past it.
    struct TakesKeys : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            const bool key = event->type() == QEvent::KeyPress;
            taken += key ? 1 : 0;
            return key;
        }
        int taken = 0;
    } box;
    std::function<void(QWidget* box)> whileShown; // the scanner types meanwhile
    DialogReply showDialog(const DialogRequest& request) override {
        // The window is never shown; it serves only as the box's target for posted keys.
        QWidget window;
        window.installEventFilter(&box);
        if (whileShown)
            std::exchange(whileShown, nullptr)(&window);
        // Delivers what was queued while the box still stands, then answers as scripted.
        QCoreApplication::processEvents();
        return ScriptedPrompter::showDialog(request);
    }
};

} // namespace

TEST_F(EditScannerReceipt, ScansQueuedBehindARefusedOneAreNotLostInItsErrorBox) {
    chooseAll();
    scan(kCode);
    ModalPrompter modal;
    // kCode was stored just before, so this scan is refused and opens the error box; the code
    // queued after it waits behind it.
    postScan(kCode); // the same unit once more: refused
    postScan("DE0338000196207000007");
    // The next scan comes while the error box shows, and then the user's Enter.
    modal.whileShown = [this](QWidget* box) {
        postScan("DE0338000196207000008", box);
        QCoreApplication::postEvent(
            box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    };
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Only the duplicate raised a box.
    ASSERT_EQ(modal.shown.size(), 1u);
    EXPECT_TRUE(
        modal.lastText().contains("Produktcode wurde bereits in die Datenbank eingetragen."));
    // Of the 23 presses posted to the box (21 characters and two Enters), the filter must see
    // exactly one.
    EXPECT_EQ(modal.box.taken, 1) << "only the user's Enter reaches the box";
    // Both codes are stored, the one queued behind the refusal and the one typed while the box
    // showed, giving three rows with kCode.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER WHERE PRODUKTCODE IN ('DE0338000196207000007', "
                    "'DE0338000196207000008')"),
              2);
    EXPECT_EQ(dm->dsLagereingang.rowCount(), 3);
}

namespace {

// A fault case: cause runs just before a scan and mend just after it, so the retry in the test
// meets a working store.
struct ScanFailure {
    const char* name;
    std::function<void(TDM&)> cause; // makes the next scan fail
    std::function<void(TDM&)> mend;
};

void PrintTo(const ScanFailure& c, std::ostream* os) {
    *os << c.name;
}

class EditScannerFailure : public EditScannerReceipt,
                           public ::testing::WithParamInterface<ScanFailure> {};

int RefuseCommit(void*) {
    return 1; // SQLite turns the COMMIT into a rollback and reports the failure
}

} // namespace

TEST_P(EditScannerFailure, ShowsTheErrorStoresNothingAndTheListingShowsNoRow) {
    chooseAll();
    // A raw scan, as the scanner delivers it: it goes to the scan log.
    const QString raw = QStringLiteral("90DE0332508000196207005326240ABC1234567810L123");
    // The fault is set after the parties are chosen, so only the scan itself meets it.
    GetParam().cause(*dm);
    scan(raw);
    GetParam().mend(*dm);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown.back().caption, "Fehler");
    EXPECT_EQ(prompter.shown.back().heading, "Lagereingang hinzufügen");
    EXPECT_FALSE(prompter.shown.back().body.trimmed().isEmpty());
    // Nothing reached the table or the listing, and the hand-up button stays hidden, as after a
    // refusal.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER"), 0);
    EXPECT_EQ(dm->dsLagereingang.rowCount(), 0);
    EXPECT_FALSE(child<QPushButton>("btnHandup")->isVisible());

    scan(raw); // the same unit goes in once the fault is gone
    // The retry succeeds, so the failed attempt left no row that would make this unit a duplicate.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER"), 1);
    EXPECT_EQ(dm->dsLagereingang.rowCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EditScannerFailure,
    ::testing::Values(
        ScanFailure{
            "CommitFails",
            [](TDM& dm) { sqlite3_commit_hook(dm.Connection.handle(), RefuseCommit, nullptr); },
            [](TDM& dm) { sqlite3_commit_hook(dm.Connection.handle(), nullptr, nullptr); }},
        ScanFailure{"WriteFails",
                    [](TDM& dm) {
                        // Aborts every insert into LAGER whatever the row; mend drops the trigger
                        // from the temp schema.
                        dm.Connection.exec("CREATE TEMP TRIGGER fail_write BEFORE INSERT ON "
                                           "main.LAGER BEGIN SELECT RAISE(ABORT, 'disk I/O "
                                           "error'); END;");
                    },
                    [](TDM& dm) { dm.Connection.exec("DROP TRIGGER temp.fail_write;"); }},
        ScanFailure{"ScanLogUnwritable", [](TDM&) { QDir().mkpath(Paths().scanLogFile()); },
                    [](TDM&) { QDir().rmdir(Paths().scanLogFile()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- working the dialog blind: sounds, the code field, keys, focus ----------------------

namespace {

class ScannerBlind : public EditScannerReceipt {
protected:
    QLineEdit* code() { return child<QLineEdit>("dbeProduktcode"); }
    // Built with the fixture, so it records every scan sound from the start of each test.
    test::SoundLog log;
};

} // namespace

// A receipt that takes the store over its limit is stored with a warning that names the
// store, its stock and the limit; once per store while the dialog is open.
TEST_F(ScannerBlind, AReceiptOverTheStoresLimitIsStoredWithAWarning) {
    SetStoreLimit(*dm, 1, ToAmount(7.5), std::nullopt); // one reel of 5 kg fits, two do not
    chooseAll();
    scan("DE0338000196207000001", true);
    EXPECT_TRUE(prompter.shown.empty()) << prompter.lastText().toStdString();
    scan("DE0338000196207000002", true);
    // Each reel adds 5 NEM, giving 5, then 10, then 15 against the limit of 7.5. The second and
    // third scans both exceed it, but only the second warns, because the warning comes once per
    // store.
    scan("DE0338000196207000003", true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER"), 3) << "stored all the same";
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Warnung");
    EXPECT_TRUE(prompter.lastText().contains(
        "Warnung: Lager 1 ist über seiner Grenze: Bestand 10,000 kg NEM, Grenze 7,500 kg NEM."))
        << prompter.lastText().toStdString();
    // The warning does not change the sound: all three scans count as stored.
    EXPECT_EQ(log.sounds, (std::vector<ScanSound>(3, ScanSound::Stored)));
}

TEST_F(ScannerBlind, AStoredAndARefusedScanSoundDifferent) {
    chooseAll();
    scan(kCode, true);
    scan(kCode, true);   // the same unit again: refused
    scan("DE033", true); // too short: refused without a box
    scan("", true);      // Enter on its own: nothing to tell
    // The bare Enter adds no sound, so four scans give three sounds.
    EXPECT_EQ(log.sounds,
              (std::vector<ScanSound>{ScanSound::Stored, ScanSound::Refused, ScanSound::Refused}));
    EXPECT_EQ(prompter.beeps, 0) << "the system beep is not sounded on top";
}

namespace {

// A label that is not a unit's code, with a name for the test output.
struct JunkScan {
    const char* name;
    const char* text;
};
void PrintTo(const JunkScan& c, std::ostream* os) {
    *os << c.name;
}
class ScannerJunk : public ScannerBlind, public ::testing::WithParamInterface<JunkScan> {};

} // namespace

TEST_P(ScannerJunk, IsRefusedWithTheLabelToScanAndStoresNothing) {
    chooseAll();
    // Each text is scanned the way the scanner ends it, with Enter.
    scan(QString::fromUtf8(GetParam().text), true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER"), 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(prompter.lastText().contains(
        "ist kein Produktcode einer Einheit (EAN der Verpackung?). Bitte den DataMatrix-Code "
        "der Einheit scannen."))
        << prompter.lastText().toStdString();
    // Refused with both the box and the refusal sound.
    EXPECT_EQ(log.sounds, std::vector<ScanSound>{ScanSound::Refused});
}

INSTANTIATE_TEST_SUITE_P(Labels, ScannerJunk,
                         ::testing::Values(JunkScan{"CartonEan13", "4006381333931"},
                                           JunkScan{"Ean8", "40123455"},
                                           JunkScan{"UpcA", "036000291452"},
                                           JunkScan{"Gtin14", "14006381333938"},
                                           JunkScan{"DeliveryNote", "Lieferschein 4711 XYZ"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScannerBlind, AChangedBoxEmptiesTheCodeFieldAndAltLettersNeverLandInIt) {
    dm->Connection.exec("INSERT INTO LIEFERANT VALUES (2, 'Werk Zwei', 'S', '2', 'O', "
                        "'Deutschland', '');");
    form = std::make_unique<TFormEditScanner>(*dm, tdsLagereingang); // lists the new supplier
    form->show();
    chooseAll();
    QTest::keyClicks(code(), "DE0338000196207000001");
    // Changing the supplier while a code sits in the field empties the field.
    child<LookupComboBox>("dbeID_LIEFERANT")->selectId(2);
    EXPECT_EQ(code()->text(), "") << "the next scan would be appended to the old code";
    code()->setFocus();
    QTest::keyClick(code(), Qt::Key_Q, Qt::AltModifier); // no button has Alt+Q
    EXPECT_EQ(code()->text(), "");
    scan(kCode, true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER WHERE ID_LIEFERANT=2"), 1);
    // Reaching for "Fertig" ends scanning; it never types an "f" into the code.
    QTest::keyClick(code(), Qt::Key_F, Qt::AltModifier);
    EXPECT_FALSE(code()->text().contains(u'f', Qt::CaseInsensitive));
    // Alt+F stored no further unit: the count stays at 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LAGER WHERE ID_LIEFERANT=2"), 1);
}

TEST_F(ScannerBlind, EscapeDoesNotEndScanningAndTheCloseButtonAsksForAnUnstoredCode) {
    chooseAll();
    scan(kCode, true);
    QTest::keyClick(code(), Qt::Key_Escape);
    // Escape leaves the dialog open and asks nothing.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(prompter.shown.empty());
    form->close(); // the last code was stored: nothing to ask
    EXPECT_FALSE(form->isVisible());

    // A fresh dialog, so no code has been stored in it yet.
    form = std::make_unique<TFormEditScanner>(*dm, tdsLagereingang);
    form->show();
    chooseAll();
    QTest::keyClicks(code(), "DE0338000196207000009");
    // Answering No to the question about the unstored code keeps the dialog open.
    prompter.answer(mrNo);
    form->close();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(prompter.lastText().contains("DE0338000196207000009 wurde nicht gespeichert"));
    EXPECT_TRUE(form->isVisible());
    QTest::mouseClick(child<QPushButton>("btnClose"), Qt::LeftButton); // "Fertig" just ends
    EXPECT_FALSE(form->isVisible());
    // btnClose closed the dialog without a second question.
    EXPECT_EQ(prompter.shown.size(), 1u);
}

TEST_F(ScannerBlind, FocusGoesToTheFirstBoxWithoutAChoiceThenToTheCode) {
    dm->Connection.exec("UPDATE EINSTELLUNG SET LOGINUSER='Lager'");
    LoadSettings(dm->dsEinstellung);
    form = std::make_unique<TFormEditScanner>(*dm, tdsLagereingang);
    form->show();
    // The form is made the active window so that its focus widget follows the picks below.
    QApplication::setActiveWindow(form.get());
    EXPECT_EQ(form->focusWidget(), child("dbeID_SPRENGMITTEL"))
        << "the preset storekeeper needs no answer";
    // A pick in the list moves on to the next box without a choice, then to the code.
    auto* article = child<LookupComboBox>("dbeID_SPRENGMITTEL");
    article->showPopup();
    QApplication::processEvents();
    // Return in the open popup picks the highlighted entry, which is the first.
    QTest::keyClick(article->view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(article->currentId(), 1) << "the list opened on the first entry, highlighted";
    // Focus moves ahead to the supplier, the next box without a choice.
    EXPECT_EQ(form->focusWidget(), child("dbeID_LIEFERANT"));
    auto* supplier = child<LookupComboBox>("dbeID_LIEFERANT");
    supplier->showPopup();
    QApplication::processEvents();
    QTest::keyClick(supplier->view(), Qt::Key_Return);
    QApplication::processEvents();
    // With every box chosen, focus lands in the code field.
    EXPECT_EQ(form->focusWidget(), code());
    // Cleared and reloaded so that later dialogs get no preset storekeeper.
    dm->Connection.exec("UPDATE EINSTELLUNG SET LOGINUSER=''");
    LoadSettings(dm->dsEinstellung);
}

namespace {

// A modal question that the user answers by a key typed into it, while a scanner types
// the next code into it first.
struct QuestionBox : test::ScriptedPrompter {
    // Stays mrNone until the box closes; finished then sets it from the code passed to done().
    int reply = mrNone;
    std::function<void(QWidget*)> type; // what arrives while the question is open
    DialogReply showDialog(const DialogRequest& request) override {
        shown.push_back(request);
        // Only Yes/No questions open a real modal box; every other request is answered Ok at once.
        if (request.buttons != DialogButtons::YesNo)
            return {mrOk, false};
        QDialog box;
        QObject::connect(&box, &QDialog::finished, [&](int r) { reply = r; });
        struct Keys : QObject {
            QDialog* box;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() != QEvent::KeyPress)
                    return false;
                // J answers Yes and N or Return answer No. Every key press is swallowed whether it
                // answers or not, so no text reaches the box.
                const int key = static_cast<QKeyEvent*>(e)->key();
                if (key == Qt::Key_J)
                    box->done(mrYes);
                else if (key == Qt::Key_N || key == Qt::Key_Return)
                    box->done(mrNo);
                return true;
            }
        } keys;
        keys.box = &box;
        box.installEventFilter(&keys);
        reply = mrNone;
        // Queued with zero delay, type runs inside exec()'s loop while the box is open.
        QTimer::singleShot(0, &box, [&] { type(&box); });
        box.exec();
        return {reply, false};
    }
};

} // namespace

TEST_F(EditScannerIssue, KeysOfTheNextScanWaitWhileAQuestionIsOpenAndJAnswersIt) {
    // Units 1 and 2 share package 1 and unit 3 belongs to none, so the package scan concerns two
    // units and the code typed meanwhile concerns a third.
    dm->Connection.exec(
        "INSERT INTO VERPACKUNG VALUES (1, '2026-12-13 09:00:00', 'DE0338000196207009999');"
        "UPDATE LAGER SET ID_VERPACKUNG=1 WHERE ID=1;"
        "INSERT INTO LAGER VALUES (2, '2026-12-01 08:00:00', 'DE0338000196207000002', 1, 500, "
        "5, 1, 1, 1, NULL),(3, '2026-12-01 08:00:00', 'DE0338000196207000003', 1, 500, 5, 1, "
        "1, 0, NULL);");
    QuestionBox question;
    question.type = [](QWidget* box) {
        // The scanner's next code and its Enter, at scanner speed: they must not answer.
        for (const QChar c : QStringLiteral("DE0338000196207000003"))
            QTest::keyClick(box, c.toLatin1());
        QTest::keyClick(box, Qt::Key_Return);
        // Three burst gaps of quiet set the J apart from the scanner's keys.
        QTest::qWait(3 * ScanInputHold::kBurstGapMs);
        QTest::keyClick(box, Qt::Key_J); // the user's answer, typed alone
    };
    choose("dbeID_LAGERVERWALTER");
    child<LookupComboBox>("dbeID_EMPFAENGER")->selectId(2);
    // Scanning the package code raises the Yes/No question.
    scan("DE0338000196207009999", true);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_EQ(question.shown.size(), 1u);
    EXPECT_TRUE(question.shown[0].body.contains("Verpackungscode"));
    // J answered Yes, so both packaged units went out, and the code typed during the question was
    // issued afterwards.
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUSGANG WHERE ID_LAGEREINGANG IN (1, 2)"), 2)
        << "the package went out: the scan's Enter did not answer No";
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUSGANG WHERE ID_LAGEREINGANG=3"), 1)
        << "the held scan ran afterwards";
}

TEST_F(EditScannerIssue, ACorrectedRecipientShowsInTheBoxAndACancelledEditorSaysSo) {
    // Stored in the form older versions wrote.
    dm->Connection.exec("UPDATE EMPFAENGER SET ERLAUBNIS_GUELTIG_BIS='2020-01-31T00:00:00', "
                        "ERLAUBNIS='E-1', ERLAUBNIS_AUSGESTELLT_AM='2019-01-02', "
                        "ERLAUBNIS_AUSSTELLER='Amt', LAND='Deutschland' WHERE ID=2");
    choose("dbeID_LAGERVERWALTER");
    auto* recipient = child<LookupComboBox>("dbeID_EMPFAENGER");
    recipient->selectId(2);
    prompter.answer(mrYes); // "Direkt bearbeiten?"
    bool edited = false;
    // Runs once the editor's modal loop has started, finds the editor as the active modal widget
    // and cancels it.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->reject(); // cancelled
        edited = true;
    });
    scan(kCode, true);
    EXPECT_TRUE(edited);
    ASSERT_EQ(prompter.shown.size(), 2u);
    // The stored 2020-01-31T00:00:00 is shown as 31.01.2020.
    EXPECT_TRUE(prompter.shown[0].body.contains("Empfänger: Bau GmbH\rErlaubnis gültig bis "
                                                "31.01.2020"))
        << prompter.shown[0].body.toStdString();
    // The cancelled editor leads to a second box saying the issue was not saved, and nothing was
    // issued.
    EXPECT_TRUE(prompter.shown[1].body.contains("Lagerausgang nicht gespeichert"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUSGANG"), 0);

    // Saved in the editor under a new name: the box shows the record as corrected.
    prompter.answer(mrYes);
    // This time the editor gets a valid date and a new name and is saved with Ok.
    QTimer::singleShot(0, [&] {
        auto* editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        auto* until = editor->findChild<QLineEdit*>("dbeERLAUBNIS_GUELTIG_BIS");
        EXPECT_EQ(editor->focusWidget(), until) << "the editor opens on the expired date";
        until->setText("31.12.2030");
        editor->findChild<QLineEdit*>("dbeNAME")->setText("Bau GmbH & Co. KG");
        QTest::mouseClick(editor->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    scan(kCode, true);
    // Once saved, the issue goes through, and the box lists the recipient under the corrected
    // name.
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUSGANG"), 1);
    EXPECT_TRUE(recipient->currentText().startsWith("Bau GmbH & Co. KG"))
        << recipient->currentText().toStdString();
}
