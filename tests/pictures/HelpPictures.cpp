// Draws the pictures of the manual: every window the help pages show, filled with a small
// made-up ledger, saved as PNG into the folder named by TESSAREL_PICTURES (default
// "pictures" in the working folder). scripts/screenshots.sh runs it; it is no test.
#include "app/ui/BackupProgress.h"
#include "app/ui/LoginDialog.h"
#include "app/ui/MainForm.h"
#include "app/ui/OptionsDialog.h"
#include "base/AppPaths.h"
#include "export/ui/ExportDialogs.h"
#include "feem/FeemReader.h"
#include "feem/ui/CheckScanner.h"
#include "feem/ui/ImportLagerausgang.h"
#include "feem/ui/ImportLagereingang.h"
#include "masterdata/OperatorIdentity.h"
#include "masterdata/ui/DatasetListing.h"
#include "masterdata/ui/EditAdresse.h"
#include "masterdata/ui/EditSprengmittel.h"
#include "reports/ReportRun.h"
#include "reports/TemplateFiles.h"
#include "reports/ui/ReportPreview.h"
#include "stock/CodeTransferList.h"
#include "stock/Issue.h"
#include "stock/Receipt.h"
#include "stock/StoreLimits.h"
#include "stock/Transfers.h"
#include "stock/ui/EditScanner.h"
#include "stock/ui/EditTeilmenge.h"
#include "stock/ui/Inventur.h"
#include "stock/ui/LagerListing.h"
#include "stock/ui/ShowLagerausgang.h"
#include "support/DataModuleFixture.h"
#include "widgets/AmountEdit.h"
#include "widgets/ColumnChooser.h"
#include "widgets/DBGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/HelpWindow.h"
#include "widgets/LookupComboBox.h"
#include "widgets/SearchDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarel;

namespace {

QString OutputFolder() {
    // Reads the folder from the environment and falls back to a folder relative to the working
    // directory. It is created on every call, so a missing folder never stops a picture.
    const QString folder = qEnvironmentVariable("TESSAREL_PICTURES", "pictures");
    QDir().mkpath(folder);
    // The trailing slash lets callers append a bare file name.
    return folder + "/";
}

void Shot(QWidget* w, const QString& name) {
    // Showing the widget first gives it a laid-out size; grabbing a hidden widget would capture an
    // unlaid-out one.
    w->show();
    // Several rounds let events posted while earlier events were handled, such as layout and
    // paint, run before the grab.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString file = OutputFolder() + name + ".png";
    // An ASSERT in a void helper leaves only Shot on failure, so the test goes on with the next
    // picture. The message names the file that could not be written.
    ASSERT_TRUE(w->grab().save(file)) << file.toStdString();
}

class Pictures : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // The inserts give their values by position and so depend on each table's column order.
        // Only recipient 2 names its columns, setting just the address and the ERLAUBNIS_SPRENGG
        // flag. Recipient 3 leaves its second group of permit columns empty or NULL.
        dm->Connection.exec(
            "UPDATE EINSTELLUNG SET SUBSET=1, NORMALIZE_CODE=1, LOGIN=0, LOGINUSER='Max Berger';"
            "INSERT INTO LAGERVERWALTER VALUES (1, 'Max Berger', 'Bergweg 5', '01067', "
            "'Dresden', 'Deutschland', 'DE-LV-0001', 1);"
            "INSERT INTO LAGERVERWALTER VALUES (2, 'Anna Keller', 'Talstraße 2', '01069', "
            "'Dresden', 'Deutschland', 'DE-LV-0002', 2);"
            "INSERT INTO LIEFERANT VALUES (1, 'Sprengstoffwerk Mitte GmbH', 'Werkstraße 12', "
            "'06110', 'Halle (Saale)', 'Deutschland', 'DE-SP-0815');"
            "INSERT INTO LIEFERANT VALUES (2, 'Zündtechnik Nord AG', 'Hafenweg 3', '20457', "
            "'Hamburg', 'Deutschland', 'DE-ZN-1234');"
            "INSERT INTO EMPFAENGER VALUES (1, 'Steinbruch Hainberg GmbH', 'Am Hainberg 1', "
            "'01744', 'Dippoldiswalde', 'Deutschland', 'SprengG-27/2024', '2024-03-01', "
            "'Landesdirektion Sachsen', '2029-02-28', 'L01X00T47', '2021-05-10', 'Stadt "
            "Dresden', '2031-05-09', '1978-04-12', 'Sprengmeister Herr Wolf', 'DE-SB-4711', 0);"
            "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,LAND,ERLAUBNIS_SPRENGG) VALUES "
            "(2, 'Polizeidirektion Dresden', 'Schießgasse 7', '01067', 'Dresden', "
            "'Deutschland', 1);"
            "INSERT INTO EMPFAENGER VALUES (3, 'Tiefbau Schneider KG', 'Lindenallee 20', "
            "'01307', 'Dresden', 'Deutschland', 'SprengG-11/2023', '2023-06-15', "
            "'Landesdirektion Sachsen', '2028-06-14', '', NULL, '', NULL, NULL, '', '', 0);"
            "INSERT INTO SPRENGMITTEL VALUES (1, 1, 'GD-25', 'Gelatine-Donarit 25 kg', 25, 25, "
            "'KGM', '0081', '1.1D');"
            "INSERT INTO SPRENGMITTEL VALUES (2, 2, 'SZ-12', 'Sprengschnur 12 g/m', 100, 1.2, "
            "'MTR', '0065', '1.1D');"
            "INSERT INTO SPRENGMITTEL VALUES (3, 3, 'ZE-500', 'Zünder elektrisch 500 ms', 1, "
            "0.0011, 'C62', '0030', '1.1B');"
            "INSERT INTO SPRENGMITTEL VALUES (4, 1, 'EMU-25-500', 'Emulsion 25x500', 0.25, 0.25, "
            "'KGM', '0241', '1.5D');"
            "INSERT INTO SPRENGMITTEL VALUES (5, 3, 'ZD-U1', 'Zünder U1', 1, 0.002, 'C62', "
            "'0360', '1.4B');");
        // Comes after the settings row is changed and before anything below reads it.
        Restart();
        OperatorIdentity o;
        o.name = "Steinbruch Muster GmbH";
        o.strasse = "Bergweg 5";
        o.plz = "01067";
        o.ort = "Dresden";
        o.land = "Deutschland";
        o.erlaubnis = "SprengG-01/2025";
        o.erlaubnisDatum = QDate(2025, 4, 1);
        o.erlaubnisAussteller = "Landesdirektion Sachsen";
        // Stored in the database before any report runs.
        SaveOperatorIdentity(dm->Connection, o);
        // The templates are installed where PrintReport looks for them, before the preview picture
        // is made.
        report::InstallTemplates(Paths().reportsDir);
        // Twelve receipts with codes ending 5321 to 5332, for example DE0338000196207005321 first.
        // The first request value is 2 for every third receipt (k = 0, 3, 6, 9) and 1 otherwise.
        // The second value is 2 only for article 3.
        int n = 5321;
        const int articles[] = {1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 1, 2};
        int k = 0;
        for (int a : articles) {
            ReceiptRequest r{k % 3 == 0 ? 2 : 1, a == 3 ? 2 : 1, a,
                             QString("DE033800019620700%1").arg(n++)};
            ReceiveCode(*dm, r);
            ++k;
        }
        // The six issues take every other code, 5321, 5323 and so on up to 5331. The first four go
        // to recipient 1 and the last two to recipient 3, and all share one StockQuestions.
        StockQuestions q;
        for (int i = 0; i < 6; ++i) {
            IssueRequest req;
            req.issuer = 1;
            req.recipient = i < 4 ? 1 : 3;
            req.reason = i < 4 ? "Sprengung Sohle 3" : "Graben Lindenallee";
            req.code = QString("DE033800019620700%1").arg(5321 + i * 2);
            IssueCode(*dm, req, q);
        }
        BookSelectedRows(*dm, {1, 2});
    }
};

// Each window lives in its own block, so it is destroyed before the next is built. Any dataset
// opened or edited inside a block is cancelled and closed before the block ends.
TEST_F(Pictures, OfTheManual) {
    SetStoreLimit(*dm, 1, ToAmount(150), 20); // the stock totals show the store's fill
    {
        TMainForm f(*dm);
        Shot(&f, "hauptfenster");
    }
    {
        TFormInventur f(*dm, 1);
        f.resize(900, 560);
        // The codes ending 5322 and 5324 are received and still in stock, 5323 was issued in
        // SetUp, and 5999 was never received, so the count shows each of these cases.
        for (const char* code : {"DE0338000196207005322", "DE0338000196207005323",
                                 "DE0338000196207005999", "DE0338000196207005324"})
            f.scan(QString::fromLatin1(code));
        Shot(&f, "inventur");
    }
    {
        TFormDBLagerListing l(*dm, tdsLagerausgang);
        l.resize(880, 600);
        // The window is shown and events run before marking, so the grid's model has its rows. The
        // row check keeps the marking within the grid when there are fewer than three rows.
        l.show();
        QCoreApplication::processEvents();
        auto* m = l.grid()->datasetModel();
        for (int r = 0; r < m->rowCount() && r < 3; ++r)
            m->setMarked(r, true);
        Shot(&l, "lagerliste-ausgang");
    }
    {
        TFormDBLagerListing l(*dm, tdsLager);
        l.resize(880, 600);
        Shot(&l, "lagerliste-bestand");
    }
    {
        // The receipts dataset must be open before the scanner form is built.
        dm->dsLagereingang.open();
        TFormEditScanner s(*dm, tdsLagereingang);
        s.show();
        s.findChild<LookupComboBox*>("dbeID_LAGERVERWALTER")->selectId(1);
        s.findChild<LookupComboBox*>("dbeID_SPRENGMITTEL")->selectId(1);
        s.findChild<LookupComboBox*>("dbeID_LIEFERANT")->selectId(1);
        // The code ending 5390 was never received, so the click books a new receipt before the
        // picture is taken.
        s.findChild<QLineEdit*>("dbeProduktcode")->setText("DE0338000196207005390");
        QTest::mouseClick(s.findChild<QPushButton*>("btnScan"), Qt::LeftButton);
        Shot(&s, "scanner-eingang");
        dm->dsLagereingang.close();
    }
    {
        TFormEditScanner s(*dm, tdsLagerausgang);
        s.show();
        s.findChild<LookupComboBox*>("dbeID_LAGERVERWALTER")->selectId(1);
        s.findChild<LookupComboBox*>("dbeID_EMPFAENGER")->selectId(1);
        s.findChild<QLineEdit*>("dbeAusgabegrund")->setText("Sprengung Sohle 3");
        s.findChild<QCheckBox*>("cbTeilmenge")->setChecked(true);
        // The code ending 5326 was received but not issued, so it can be issued.
        s.findChild<QLineEdit*>("dbeProduktcode")->setText("DE0338000196207005326");
        Shot(&s, "scanner-ausgang");
        s.findChild<QCheckBox*>("cbTeilmenge")->setChecked(false);
    }
    {
        TCodeTransferList list;
        // A single entry matching article 2, the detonating cord of 100 m with NEM 1.2.
        list.AddEx(5, 2, "DE0338000196207005326", "Sprengstoff (m)", "SZ-12", "Sprengschnur 12 g/m",
                   100, 1.2, "m", "MTR", "0065", "1.1D");
        TFormEditTeilmenge t(tdsLagerausgang, list);
        t.show();
        auto* e = t.findChild<AmountEdit*>("edMenge");
        // Cleared first so that the typed "35" replaces the preset amount instead of being
        // appended to it.
        e->clear();
        QTest::keyClicks(e, "35");
        Shot(&t, "teilmenge");
    }
    {
        dm->dsLagerausgang.open();
        // Moves to the last issue, which is the row the view then shows.
        dm->dsLagerausgang.last();
        TFormShowLagerausgang v(*dm, tdsLagerausgang);
        Shot(&v, "lagerausgang-einsehen");
        dm->dsLagerausgang.close();
    }
    {
        TFormDBDatasetListing l(*dm, tdsEmpfaenger);
        l.resize(860, 600);
        Shot(&l, "stammdaten");
        {
            // The search dialog is built on the listing's grid and parented to it, and its block
            // ends before the listing's does.
            TFormDBSearch s(&l, *l.grid());
            s.findChild<QLineEdit*>("edSearch")->setText("Stein");
            Shot(&s, "suchen");
        }
    }
    {
        TFormDBLagerListing l(*dm, tdsLagereingang);
        TFormDBColumn c(&l, *l.grid(), false);
        Shot(&c, "spalten");
    }
    {
        Dataset* ds = dm->GetDataSet(tdsEmpfaenger);
        ds->open();
        ds->first();
        // The first recipient is put into edit state before the form is built; cancel() afterwards
        // discards anything the form changed.
        ds->edit();
        TFormEditAdresse a(*dm, tdsEmpfaenger, taNone);
        a.show();
        // Page 1 holds the permit data that the picture documents.
        a.findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
        Shot(&a, "adresse-erlaubnis");
        ds->cancel();
        ds->close();
    }
    {
        Dataset* ds = dm->GetDataSet(tdsSprengmittel);
        ds->open();
        // Selects the detonating cord, the article with ID 2.
        ds->locate("ID", 2);
        ds->edit();
        TFormEditSprengmittel a(*dm, tdsSprengmittel, taNone);
        Shot(&a, "sprengmittel");
        ds->cancel();
        ds->close();
    }
    {
        TFormImportLagereingang f(*dm, nullptr, 1);
        f.resize(700, 520);
        f.show();
        f.storekeeperBox()->selectId(1);
        f.supplierBox()->selectId(1);
        // TESSAREL_FIXTURES comes from the build. The check scanner works on the import's summary
        // list, so it is built only after the file is read.
        f.ChooseFile(QString(TESSAREL_FIXTURES) + "/feem/lieferung_32.xml");
        Shot(&f, "xml-import");
        TFormCheckScanner c(f.summaryList());
        c.show();
        c.findChild<QLineEdit*>("dbeProduktcode")->setText("DE0338000196207000004");
        QTest::mouseClick(c.findChild<QPushButton*>("btnScan"), Qt::LeftButton);
        Shot(&c, "stichprobe");
    }
    {
        dm->dsLagerausgang.open();
        // The form is built over an appended issue row, which is cancelled at the end of the
        // block.
        dm->dsLagerausgang.append();
        TFormImportLagerausgang f(*dm);
        f.show();
        f.findChild<LookupComboBox*>("dbeID_LAGERVERWALTER")->selectId(1);
        f.findChild<LookupComboBox*>("dbeID_EMPFAENGER")->selectId(3);
        QTemporaryDir scratch;
        const QString codes = scratch.path() + "/codes.txt";
        QFile list(codes);
        list.open(QIODevice::WriteOnly);
        // Written with CRLF line endings: one header line, then two codes each preceded by two
        // extra characters. The codes ending 5330 and 5332 are received and not issued.
        list.write("Scans Lager Nord\r\n90DE0338000196207005330\r\n90DE0338000196207005332\r\n");
        list.close();
        f.chooseFile(codes);
        Shot(&f, "ausgang-datei");
        dm->dsLagerausgang.cancel();
        dm->dsLagerausgang.close();
    }
    {
        TFormsDBFilter d(nullptr, tdsLagerausgang);
        Shot(&d, "exportfilter");
    }
    {
        // Stands in for the interactive preview: PrintReport hands its session to showPreview,
        // which takes the picture. offerSaveAs does nothing, so no save dialog opens.
        struct Grabber : report::ReportPreviewer {
            void showPreview(report::PreviewSession& session) override {
                report::ReportPreview p(session);
                p.resize(760, 620);
                p.setZoom({0.75, report::ZoomMode::Default});
                Shot(&p, "vorschau");
            }
            void offerSaveAs(report::PreviewSession&) override {}
        } grabber;
        report::PrintRequest r;
        r.printTag = report::kPrintAusgabeschein;
        r.kind = tdsLagerausgang;
        // The report uses the entries with IDs 3 and 4.
        r.markedIds = {3, 4};
        report::PrintReport(*dm, r, grabber);
    }
    {
        OptionsDialog o(*dm, tdsEinstellung);
        // Ticked only in the dialog, so the picture shows the login option switched on.
        o.findChild<QCheckBox*>("dbeLOGIN")->setChecked(true);
        Shot(&o, "einstellungen");
        // Tab 5 holds the store limits.
        o.findChild<QTabWidget*>("tabOptions")->setCurrentIndex(5);
        Shot(&o, "einstellungen-lagergrenzen");
    }
    {
        BackupProgress b(nullptr);
        // Fed a total of 40 and a step of 17 with a file path under dataDir, so the window shows a
        // backup in progress.
        b.started(40);
        b.packing(17, Paths().dataDir + "/Prints/Ausgabescheine/2026/AS20261213-101500.pdf");
        Shot(&b, "datensicherung");
    }
    {
        LoginDialog d(*dm);
        d.findChild<QLineEdit*>("edtUser")->setText("Max Berger");
        d.findChild<QLineEdit*>("edtPassword")->setText("geheim");
        Shot(&d, "anmeldung");
    }
}

} // namespace
