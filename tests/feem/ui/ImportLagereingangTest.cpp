// The receipt import window: what opens when, the parties read from the file, the import
// with its questions and messages, refusals that keep the window open, and the sample
// check with its scans.

#include "feem/ui/ImportLagereingang.h"
#include "feem/ui/CheckScanner.h"

#include "base/AppPaths.h"
#include "base/Guards.h"
#include "feem/DeliveryText.h"
#include "support/DataModuleFixture.h"
#include "support/ZipArchives.h"
#include "widgets/LookupComboBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace tessarel;
using namespace tessarel::test;

namespace {

const QString kDelivery = QStringLiteral(TESSAREL_FIXTURES "/feem/lieferung_32.xml");

// Two storekeepers (only id 2 has an id text), supplier 5 and two explosives. The fixture file is
// expected to resolve to storekeeper 2 and supplier 5.
class ImportWindowTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec(
            "INSERT INTO LAGERVERWALTER VALUES (1,'Lager Süd','Weg 1','11111','Süd','Deutschland',"
            "'',1),(2,'Baustelle Nord GmbH','Ringstraße 9','54321','Beispielstadt','Deutschland',"
            "'DE-BN-4711',1);"
            "INSERT INTO LIEFERANT VALUES (5,'Sprengmittellager Muster','Am Steinbruch 4','12345',"
            "'Musterhausen','Deutschland','DE-SP-0815');"
            "INSERT INTO SPRENGMITTEL VALUES (1,1,'EMU-25-500','Emulsion 25x500',0.25,0.25,'KGM',"
            "'0241','1.5D'),(2,3,'ZD-U1','Zünder U1',1,0.002,'C62','0360','1.4B');");
    }
    void TearDown() override {
        form.reset();
        DataModuleTest::TearDown();
    }
    // -1 leaves the storekeeper box on its file entry. Calling open() again replaces the previous
    // window, which unique_ptr destroys.
    void open(int storekeeper = -1) {
        form = std::make_unique<TFormImportLagereingang>(*dm, nullptr, storekeeper);
        form->show();
    }
    template <class W = QWidget> W* child(const char* name) {
        W* w = form->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    bool enabled(const char* name) { return child(name)->isEnabled(); }
    // Gives -1 when the query yields no row.
    qint64 count(const char* table) {
        Statement s(dm->Connection, Fmt("SELECT COUNT(*) FROM %s", {table}));
        return s.step() ? s.int64(0) : -1;
    }
    // Formats the last message box as "caption: heading | body", or an empty text when none was
    // shown.
    QString lastBox() {
        if (prompter.shown.empty())
            return {};
        const DialogRequest& r = prompter.shown.back();
        return r.caption + ": " + r.heading + " | " + r.body;
    }
    std::unique_ptr<TFormImportLagereingang> form;
};

// With a storekeeper given, only the supplier waits for the file. Import and sample check stay
// closed until a file has been read.
TEST_F(ImportWindowTest, OpensWithTheListingsStorekeeperAndTheSupplierFromFile) {
    open(1);
    EXPECT_EQ(QStringLiteral("XML-Import"), form->windowTitle());
    EXPECT_EQ(1, form->storekeeperBox()->currentId());
    EXPECT_EQ(LookupComboBox::FileEntryText(), form->supplierBox()->currentText());
    EXPECT_TRUE(enabled("edFilename"));
    EXPECT_FALSE(enabled("btnImport"));
    EXPECT_FALSE(enabled("btnStichprobe"));
    EXPECT_GE(form->minimumWidth(), 620);
}

// Reading the file resolves both parties. The tree's second line shows its quantity as its fourth
// child.
TEST_F(ImportWindowTest, FileNamesThePartiesAndOpensImportAndSampleCheck) {
    open();
    EXPECT_EQ(LookupComboBox::FileEntryText(), form->storekeeperBox()->currentText());
    form->ChooseFile(kDelivery);
    EXPECT_EQ(2, form->storekeeperBox()->currentId());
    EXPECT_EQ(5, form->supplierBox()->currentId());
    auto* tree = child<QTreeWidget>("Tree");
    ASSERT_EQ(6, tree->topLevelItemCount()); // two lines, three packages, the loose units
    EXPECT_EQ("Menge: 1 Stk (C62)", tree->topLevelItem(1)->child(3)->text(0));
    EXPECT_EQ("Unit PSN=\"XX\" UID=\"\"", tree->topLevelItem(5)->text(0));
    EXPECT_TRUE(enabled("btnImport"));
    EXPECT_TRUE(enabled("btnStichprobe"));
    // Back to the file entry: no import until a party is chosen again.
    form->supplierBox()->selectId(LookupComboBox::kFileEntryId);
    EXPECT_FALSE(enabled("btnImport"));
    EXPECT_TRUE(enabled("edFilename"));
}

// Deleting storekeeper 2 leaves the file's receiver unknown, so reading opens the address editor.
// The queued lambda records its object name and cancels it, and reading must then stop with no
// tree, no import, no new party and no stock.
TEST_F(ImportWindowTest, CancelledEditorOfAnUnknownReceiverStopsTheReading) {
    dm->Connection.exec("DELETE FROM LAGERVERWALTER WHERE ID=2");
    open();
    // The only storekeeper left is preset; here the file is to name him.
    form->storekeeperBox()->selectId(LookupComboBox::kFileEntryId);
    QString editor;
    QTimer::singleShot(0, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            editor = m->objectName();
            if (auto* d = qobject_cast<QDialog*>(m))
                d->reject();
        }
    });
    form->ChooseFile(kDelivery);
    EXPECT_EQ("TFormEditAdresse", editor);
    EXPECT_EQ(LookupComboBox::FileEntryText(), form->storekeeperBox()->currentText());
    EXPECT_EQ(0, child<QTreeWidget>("Tree")->topLevelItemCount());
    EXPECT_FALSE(enabled("btnImport"));
    EXPECT_EQ(1, count("LAGERVERWALTER"));
    EXPECT_EQ(0, count("LAGER"));
}

// The confirmation question comes second to last and the success report last. The window then
// hides, the busy flag is cleared, and the delivery file is copied into the imports folder under
// its own name.
TEST_F(ImportWindowTest, ImportStoresTheDeliveryReportsAndCloses) {
    open(1);
    form->supplierBox()->selectId(5);
    form->ChooseFile(kDelivery);
    prompter.answer(mrYes);
    QTest::mouseClick(child<QPushButton>("btnImport"), Qt::LeftButton);
    ASSERT_GE(prompter.shown.size(), 2u);
    EXPECT_EQ("Bestätigung", prompter.shown[prompter.shown.size() - 2].caption);
    EXPECT_EQ("Information: XML-Import (Lagereingang) | Datenimport erfolgreich durchgeführt."
              "\r\r32 \tArtikel\r3 \tVerpackung(en)",
              lastBox());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(32, count("LAGER"));
    EXPECT_EQ(32u, form->importedIds().size());
    EXPECT_FALSE(ListBusy());
    EXPECT_TRUE(QFile::exists(Paths().importsDir + "/lieferung_32.xml"));
}

// Without a queued Yes the question is declined, so nothing is stored and the window stays open.
TEST_F(ImportWindowTest, DecliningTheQuestionStoresNothing) {
    open(1);
    form->supplierBox()->selectId(5);
    form->ChooseFile(kDelivery);
    QTest::mouseClick(child<QPushButton>("btnImport"), Qt::LeftButton);
    EXPECT_EQ(0, count("LAGER"));
    EXPECT_TRUE(form->isVisible());
}

// The first import runs through ImportRoutine directly, without its question. The second window's
// import is refused, naming the first code; the 32 rows stay and the busy flag is cleared again.
TEST_F(ImportWindowTest, SecondImportIsRefusedAndTheWindowStaysOpen) {
    open(1);
    form->supplierBox()->selectId(5);
    form->ChooseFile(kDelivery);
    ASSERT_TRUE(form->ImportRoutine());
    open(1);
    form->supplierBox()->selectId(5);
    form->ChooseFile(kDelivery);
    prompter.answer(mrYes);
    QTest::mouseClick(child<QPushButton>("btnImport"), Qt::LeftButton);
    EXPECT_EQ("Fehler: XML-Import (Lagereingang) | XML-Import komplett verworfen!\r\r"
              "DE0338000196207000001\r\rProduktcode wurde bereits in die Datenbank eingetragen.",
              lastBox());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(32, count("LAGER"));
    EXPECT_FALSE(ListBusy());
}

// The only xml in the archive sits in a subfolder, which counts as no xml file. The dump text then
// fails as an unknown format, and both refusals keep Import closed with an empty tree.
TEST_F(ImportWindowTest, RefusedFilesLeaveImportClosed) {
    open(1);
    form->supplierBox()->selectId(5);
    const QString archive = folder.root() + "/leer.zip";
    MakeArchive(archive, {{"daten/lieferung.xml", "<Shipment/>"}, {"info.txt", "x"}});
    form->ChooseFile(archive);
    EXPECT_EQ("Warnung: Keine XML Datei | Innerhalb der komprimierten Zip-Datei wurde keine "
              "XML-Datei gefunden.",
              lastBox());
    EXPECT_FALSE(enabled("btnImport"));
    form->ChooseFile(TESSAREL_FIXTURES "/feem/lieferung_32.dump.txt");
    EXPECT_TRUE(lastBox().startsWith("Fehler: XML-Format unbekannt | Format der XML-Datei"));
    EXPECT_FALSE(enabled("btnImport"));
    EXPECT_EQ(0, child<QTreeWidget>("Tree")->topLevelItemCount());
}

// z.xml is listed first and holds broken text, yet Lieferung.xml is the entry extracted into the
// temp folder and read.
TEST_F(ImportWindowTest, ZippedDeliveryIsReadFromItsXmlEntry) {
    open(1);
    form->supplierBox()->selectId(5);
    QFile f(kDelivery);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString archive = folder.root() + "/lieferung.zip";
    MakeArchive(archive, {{"z.xml", "<kaputt"}, {"Lieferung.xml", f.readAll()}});
    form->ChooseFile(archive);
    EXPECT_EQ(Paths().tempDir + "/Lieferung.xml", form->fileName());
    EXPECT_TRUE(enabled("btnImport"));
}

TEST_F(ImportWindowTest, ShortLineIsAskedAboutBeforeTheImport) {
    DeliveryText t; // two units of "EMU-25-500" announced, one of them in a LOCAL package
    t.lines = Line("DE033", "S00001", "EMU-25-500", "Emulsion 25x500", "2", "0.25");
    t.units = Unit("DE033", "P1", Items("U", 1, 1)) + Unit("LOCAL", "P2", Items("U", 2, 1));
    const QString path = folder.root() + "/kurz.xml";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(t.bytes());
    f.close();
    open(1);
    form->supplierBox()->selectId(5);
    form->ChooseFile(path);
    // The first click only shows the shortfall warning and stores nothing. The two queued Yes
    // answers then cover the warning and the confirmation, and only the one counted unit is
    // stored.
    QTest::mouseClick(child<QPushButton>("btnImport"), Qt::LeftButton);
    EXPECT_EQ("Warnung: XML-Import | Achtung: Zeile SID S00001 erwartet 2 Artikel, gefunden 1."
              "\r\rTrotzdem fortfahren?",
              lastBox());
    EXPECT_EQ(0, count("LAGER"));
    prompter.answer(mrYes);
    prompter.answer(mrYes);
    QTest::mouseClick(child<QPushButton>("btnImport"), Qt::LeftButton);
    EXPECT_EQ(1, count("LAGER"));
}

// A plain file in place of the imports folder makes the copy fail after the rows are written. The
// import still counts as done, with a warning, and all 32 rows stay.
TEST_F(ImportWindowTest, FailedCopyAfterTheImportIsOnlyAWarning) {
    QDir().rmdir(Paths().importsDir);
    QFile blocker(Paths().importsDir); // a file where the folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open(1);
    form->supplierBox()->selectId(5);
    form->ChooseFile(kDelivery);
    EXPECT_TRUE(form->ImportRoutine());
    EXPECT_TRUE(lastBox().startsWith("Warnung: XML-Import (Lagereingang) | Der Import ist "
                                     "gespeichert, aber die Kopie der Lieferdatei im "
                                     "Importordner fehlt."));
    EXPECT_EQ(32, count("LAGER"));
}

// While the busy flag is set, reject() leaves the window open; once it is cleared, the same call
// closes it.
TEST_F(ImportWindowTest, WindowDoesNotCloseWhileAnImportRuns) {
    open(1);
    ListBusy() = true;
    form->reject();
    EXPECT_TRUE(form->isVisible());
    ListBusy() = false;
    form->reject();
    EXPECT_FALSE(form->isVisible());
}

// ---- sample check ----------------------------------------------------------------------

class SampleCheckTest : public ImportWindowTest {
protected:
    // The sample check works on the summary list the import window read from the fixture file.
    void SetUp() override {
        ImportWindowTest::SetUp();
        open(1);
        form->supplierBox()->selectId(5);
        form->ChooseFile(kDelivery);
        check = std::make_unique<TFormCheckScanner>(form->summaryList());
        check->show();
    }
    void TearDown() override {
        check.reset();
        ImportWindowTest::TearDown();
    }
    template <class W = QWidget> W* part(const char* name) {
        W* w = check->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The boxes after a scan: Herstellercode|Artikel|Verpackung|Einzelartikel|hand shown.
    QString scan(const QString& text) {
        // Clearing first keeps each scan from appending to the previous text.
        auto* code = part<QLineEdit>("dbeProduktcode");
        code->clear();
        QTest::keyClicks(code, text);
        QTest::mouseClick(part<QPushButton>("btnScan"), Qt::LeftButton);
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(part<QLineEdit>("dbeHerstellercode")->text(),
                 part<QLineEdit>("dbeArtikel")->text())
            .arg(part<QCheckBox>("cbVerpackung")->isChecked())
            .arg(part<QCheckBox>("cbProdukt")->isChecked())
            .arg(part<QPushButton>("btnHandup")->isVisibleTo(check.get()));
    }
    std::unique_ptr<TFormCheckScanner> check;
};

// The eight typed characters " 123456 " keep Scan closed, so blanks do not count toward the seven.
// Adding "7" opens it.
TEST_F(SampleCheckTest, ScanOpensOnlyAfterSevenCharacters) {
    auto* code = part<QLineEdit>("dbeProduktcode");
    QTest::keyClicks(code, " 123456 ");
    EXPECT_FALSE(part("btnScan")->isEnabled());
    QTest::keyClicks(code, "7");
    EXPECT_TRUE(part("btnScan")->isEnabled());
}

// A single unit beeps once. A package code typed in lower case is still found and shown
// upper-cased in the field.
TEST_F(SampleCheckTest, UnitsAndPackagesOfTheFileAreNamed) {
    const int beeps = prompter.beeps;
    EXPECT_EQ("ZD-U1|Zünder U1|0|1|1", scan("DE0338000196208000011"));
    EXPECT_EQ(beeps + 1, prompter.beeps);
    EXPECT_EQ("EMU-25-500|Emulsion 25x500|1|0|1", scan("de0339000000000000002"));
    EXPECT_EQ("DE0339000000000000002", part<QLineEdit>("dbeProduktcode")->text().toUpper());
    EXPECT_FALSE(ListBusy());
}

// A code not in the file clears all boxes and shows a warning with an empty body.
TEST_F(SampleCheckTest, CodeOfAnotherDeliveryIsReported) {
    EXPECT_EQ("||0|0|0", scan("DE0338000196209999999"));
    EXPECT_EQ("Warnung: Produktcode nicht im Import gefunden. | ", lastBox());
    EXPECT_FALSE(ListBusy());
}

// A code that is refused outright only beeps, with no new box and no busy flag left behind, so the
// next scan is handled normally.
TEST_F(SampleCheckTest, RefusedScanOnlyBeepsAndLeavesTheProgramFree) {
    scan("DE0338000196208000011");
    const size_t boxes = prompter.shown.size();
    const int beeps = prompter.beeps;
    EXPECT_EQ("||0|0|0", scan("123456789"));
    EXPECT_EQ(boxes, prompter.shown.size());
    EXPECT_GT(prompter.beeps, beeps);
    EXPECT_FALSE(ListBusy());
    // And the next scan runs.
    EXPECT_EQ("ZD-U1|Zünder U1|0|1|1", scan("DE0338000196208000012"));
}

} // namespace
