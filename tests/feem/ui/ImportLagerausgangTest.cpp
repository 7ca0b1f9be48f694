// "Lagerausgänge hinzufügen" and the listing's delivery-file action: what opens when, the
// questions before anything is written, an add that closes the window, refusals that keep
// it open with nothing written, and the files written by the pass-on and the export.

#include "feem/ui/ImportLagerausgang.h"
#include "base/AppPaths.h"
#include "feem/ui/FeedExport.h"
#include "stock/StockLedger.h"
#include "widgets/LookupComboBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// kCodeA and kCodeB are received in SetUp. kScanA embeds kCodeA without its first five characters
// between fixed texts and is fed to the window as a scan line.
const QString kCodeA = QStringLiteral("DE0338000000000000001");
const QString kCodeB = QStringLiteral("DE0338000000000000002");
const QString kScanA = "90DE033250" + kCodeA.mid(5) + "240ABC1234567810L123";

// Fills the next "Dateneingabe" window with text and confirms it.
void AnswerInput(const QString& text) {
    // The zero-delay timer runs only once the event loop spins again, which is inside the modal
    // window opened by the caller's next action. AnswerInput must therefore be called before that
    // action. The ASSERT inside only leaves the lambda.
    QTimer::singleShot(0, [text] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(nullptr, modal);
        modal->findChild<QLineEdit*>("edInput")->setText(text);
        modal->findChild<QPushButton*>("btnOk")->click();
    });
}

// Builds on the stock-ledger fixture for receive/issue/count, the prompter and the party ids.
// Every storekeeper and recipient row gets an id and country, since the updates have no WHERE
// clause.
class ImportLagerausgangTest : public StockLedgerTest {
protected:
    void SetUp() override {
        StockLedgerTest::SetUp();
        dm->Connection.exec("UPDATE LAGERVERWALTER SET KENNUNG='DE-SP-0815', LAND='Deutschland';"
                            "UPDATE EMPFAENGER SET KENNUNG='DE-BN-4711', LAND='Deutschland';");
        receive(kCodeA, kSack);
        receive(kCodeB, kSack);
        // Replaces the save dialog. The hook records each proposed file name and answers with the
        // same name inside the temporary folder, so exports are written without user input and the
        // tests can read them back.
        SetFeedSaveDialog([this](QWidget*, const QString& proposed) {
            proposedNames << QFileInfo(proposed).fileName();
            return dir.filePath(QFileInfo(proposed).fileName());
        });
        form = std::make_unique<TFormImportLagerausgang>(*dm);
        form->show();
    }
    // The form goes first, while the save hook and data module it uses still exist. The hook is
    // then cleared so it does not reach the next test.
    void TearDown() override {
        form.reset();
        SetFeedSaveDialog(nullptr);
        StockLedgerTest::TearDown();
    }
    // A missing widget is reported by its name but does not stop the test, and the caller then
    // gets a null pointer.
    template <class W = QWidget> W* child(const char* name) {
        W* w = form->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The refusal test passes kExpiredRecipient; all others use the valid recipient.
    void chooseParties(int recipient = kRecipient) {
        child<LookupComboBox>("dbeID_LAGERVERWALTER")->selectId(kStore);
        child<LookupComboBox>("dbeID_EMPFAENGER")->selectId(recipient);
    }
    // Always writes codes.txt, so each call replaces the previous content.
    QString textFile(const QByteArray& content) {
        const QString path = dir.filePath("codes.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Screenshots are taken only when TESSAREL_SHOTS names a folder. The tree is expanded first,
    // and files are named feemout-<name>.png.
    void shot(const char* name) {
        const QByteArray folder = qgetenv("TESSAREL_SHOTS");
        if (folder.isEmpty())
            return;
        form->findChild<QTreeWidget*>("Tree")->expandAll();
        form->grab().save(QString::fromLocal8Bit(folder) + "/feemout-" + name + ".png");
    }

    QTemporaryDir dir;
    QStringList proposedNames;
    std::unique_ptr<TFormImportLagerausgang> form;
};

// The file field opens only after both parties are chosen, and Add only after a file has been
// read. The text file has a header line, one scan and blank lines, and gives a single top-level
// unit.
TEST_F(ImportLagerausgangTest, AListOfScansIsIssuedAndTheWindowCloses) {
    auto* file = child<QLineEdit>("edFilename");
    auto* add = child<QPushButton>("btnAdd");
    EXPECT_EQ("Lagerausgänge hinzufügen", form->windowTitle());
    EXPECT_FALSE(file->isEnabled());
    chooseParties();
    EXPECT_TRUE(file->isEnabled());
    EXPECT_FALSE(add->isEnabled());

    form->chooseFile(textFile(("Produktcodes\r\n" + kScanA + "\r\n\r\n").toUtf8()));
    auto* tree = child<QTreeWidget>("Tree");
    ASSERT_EQ(1, tree->topLevelItemCount());
    EXPECT_EQ("Unit PSN=\"XX\" UID=\"\"", tree->topLevelItem(0)->text(0));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(child<QAction>("aXmlExport")->isVisible()) << "a list is never passed on";
    shot("liste");

    // No Yes answer is queued for this click, so the question is declined and nothing is issued.
    // The Yes queued next lets the second click through.
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(0, count("AUSGANG")) << "question 400 answered No";
    prompter.answer(mrYes);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(1, count("AUSGANG"));
    EXPECT_EQ("Lagerausgänge hinzufügen\rLagerausgänge erfolgreich durchgeführt.\r\r1 \tArtikel",
              prompter.lastText());
    // The one new issue row is reported back to the caller, and the window hides after a
    // successful add.
    EXPECT_EQ(std::vector<qint64>{1}, form->issuedIds());
    EXPECT_FALSE(form->isVisible());
}

// The .csv file does not even exist; it is refused for its extension alone.
TEST_F(ImportLagerausgangTest, RefusalsKeepTheWindowOpenWithNothingWritten) {
    chooseParties(kExpiredRecipient);
    form->chooseFile(dir.filePath("codes.csv"));
    EXPECT_EQ("Keine gültige Datei\rDie Endung der gewählten Datei ist ungültig.",
              prompter.lastText());
    // A code stored nowhere that is no scan either (a stored code is taken as it stands).
    form->chooseFile(textFile("DE0338000000000009999"));
    EXPECT_EQ("Keine Productcodes gefunden\rEs wurden kein verwertbaren Daten gefunden.",
              prompter.lastText());
    EXPECT_EQ("Warnung", prompter.shown.back().caption);

    // The scan is accepted, but Add is refused because the recipient's permission has expired, and
    // no issue row is written.
    form->chooseFile(textFile(kScanA.toUtf8()));
    auto* add = child<QPushButton>("btnAdd");
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ("XML-Export\rDie Erlaubnis des Empfängers ist abgelaufen.\rÜberprüfen Sie die Daten "
              "des Empfängers.\r\rDirekt bearbeiten?",
              prompter.lastText());
    EXPECT_EQ(0, count("AUSGANG"));

    // With a valid recipient the only blocker left is kCodeA, issued directly through the fixture,
    // which brings the count to 1. The refusal must name that code, write nothing more, and leave
    // the window and Add open.
    child<LookupComboBox>("dbeID_EMPFAENGER")->selectId(kRecipient);
    issue(kCodeA); // issued meanwhile by scanner
    prompter.answer(mrYes);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ("Lagerausgänge hinzufügen\rVorgang komplett verworfen!\r\rProduktcode "
              "DE0338000000000000001 wurde bereits im Lagerausgang eingetragen.",
              prompter.lastText());
    EXPECT_EQ(1, count("AUSGANG"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(add->isEnabled()) << "the same preview can be tried again";
}

// A delivery file gives two top-level summary items, and only then are the export action and its
// button shown.
TEST_F(ImportLagerausgangTest, ADeliveryFileReadHereIsPassedOn) {
    chooseParties();
    form->chooseFile(TESSAREL_FIXTURES "/feem/pass-on-in.xml");
    auto* tree = child<QTreeWidget>("Tree");
    ASSERT_EQ(2, tree->topLevelItemCount());
    EXPECT_EQ("SummaryItem PSN=\"DE033\" SID=\"S1\"", tree->topLevelItem(0)->text(0));
    ASSERT_TRUE(child<QAction>("aXmlExport")->isVisible());
    EXPECT_TRUE(child<QPushButton>("btnXMLExport")->isVisible());
    shot("lieferdatei");

    // The answer is queued before the action opens the input window. The proposed name must carry
    // the delivery note number LS-9.
    AnswerInput("LS-9");
    child<QAction>("aXmlExport")->trigger();
    ASSERT_EQ(1, proposedNames.size());
    EXPECT_EQ("DE-SP-0815_2026-12-13_LS-9_BAU_GMBH.xml", proposedNames[0]);
    const QByteArray written = [&] {
        QFile f(dir.filePath(proposedNames[0]));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The written file must contain the note number and no Shipper element, and a copy must also
    // exist in the exports folder.
    EXPECT_TRUE(written.contains("<DeliveryNoteNumber>LS-9</DeliveryNoteNumber>"));
    EXPECT_FALSE(written.contains("Shipper"));
    EXPECT_TRUE(QFile::exists(QDir(Paths().exportsDir).filePath(proposedNames[0])));
    EXPECT_EQ("XML-Export\rDE-SP-0815_2026-12-13_LS-9_BAU_GMBH.xml erfolgreich gespeichert.\r\r"
              "Ergebnis sofort anzeigen?",
              prompter.lastText());
    EXPECT_EQ(0, count("AUSGANG")) << "passing on issues nothing";

    // Passing on wrote no issue rows. Add with a Yes answer then issues both file units.
    prompter.answer(mrYes);
    QTest::mouseClick(child<QPushButton>("btnAdd"), Qt::LeftButton);
    EXPECT_EQ(2, count("AUSGANG"));
}

// The window is not needed here, since ExportSelectedToFeed works on issue row ids. The two
// records go to different recipients, so together they are refused before anything is asked or
// written.
TEST_F(ImportLagerausgangTest, TheListingExportChecksBeforeWriting) {
    form.reset();
    const int a = issue(kCodeA).rows.at(0).ausgangId;
    dm->Connection.exec("UPDATE EMPFAENGER SET ERLAUBNIS_GUELTIG_BIS='2027-12-31' WHERE ID=3;");
    const int b = issue(kCodeB, std::nullopt, kExpiredRecipient).rows.at(0).ausgangId;
    EXPECT_FALSE(ExportSelectedToFeed(nullptr, *dm, {a, b}));
    EXPECT_EQ("Ausgabe nicht möglich\rDie markierten Datensätze sind nicht konform. Ausgeber "
              "und/oder Empfänger enthalten unterschiedliche Daten.\r\rÜberprüfen Sie die "
              "markierten Datensätze.",
              prompter.lastText());

    // An empty recipient id refuses the export before the note number is asked for. The id is
    // restored afterwards for the remaining steps.
    dm->Connection.exec("UPDATE EMPFAENGER SET KENNUNG='' WHERE ID=2;");
    EXPECT_FALSE(ExportSelectedToFeed(nullptr, *dm, {a}));
    EXPECT_EQ("XML-Export\rKennung des Empfängers nicht angegeben. Diese wird für den XML-Export "
              "benötigt.\r\rDirekt bearbeiten?",
              prompter.lastText());
    dm->Connection.exec("UPDATE EMPFAENGER SET KENNUNG='DE-BN-4711' WHERE ID=2;");

    // A tab in the note number is refused, and the save hook is never reached, so no name was
    // proposed.
    AnswerInput("LS\t1");
    EXPECT_FALSE(ExportSelectedToFeed(nullptr, *dm, {a}));
    EXPECT_TRUE(prompter.lastText().startsWith("Ausgabe nicht möglich\rDie Lieferschein-Nr."));
    EXPECT_TRUE(proposedNames.isEmpty());

    // The slash becomes an underscore in the file name, but the XML keeps the note number as
    // typed.
    AnswerInput("LS 2026/0815");
    EXPECT_TRUE(ExportSelectedToFeed(nullptr, *dm, {a}));
    ASSERT_EQ(1, proposedNames.size());
    EXPECT_EQ("DE-SP-0815_2026-12-13_LS 2026_0815_BAU_GMBH.xml", proposedNames[0]);
    QFile written(dir.filePath(proposedNames[0]));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        written.readAll().contains("<DeliveryNoteNumber>LS 2026/0815</DeliveryNoteNumber>"));
}

} // namespace
