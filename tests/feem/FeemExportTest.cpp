// Delivery files written from issues and passed on: how issues group into lines and
// packages, the refusals before a file is written, the header values, the golden bytes of
// a small file, the pass-on keeping the read element order, and the copies that never
// replace an earlier file.

#include "feem/FeemExport.h"
#include "base/AppPaths.h"
#include "base/SafeFile.h"
#include "feem/FeemReader.h"
#include "feem/IssueImport.h"
#include "stock/StockLedger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// A fixed moment with a one-hour offset and milliseconds, so every header, hash and file name
// derived from it is the same on each run.
const QDateTime kNow(QDate(2025, 3, 4), QTime(10, 15, 2, 123), Qt::OffsetFromUTC, 3600);

// An unopenable file gives an empty array, so a missing fixture shows up as a failed comparison
// rather than an exception.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines and packages of a written file in a compact form:
// "S00001 DE033 SZ12 qty=2 NEW=5 MTR len=500 date=2024-01-10" and "Unit DE033PKG1: S00001 S00001".
QStringList Skeleton(const FeemDocument& doc) {
    // Lines come first in file order, then packages, so a change in grouping shows as a changed
    // line or a moved SID.
    QStringList out;
    const pugi::xml_node s = doc.Shipment().node();
    for (pugi::xml_node l : s.child("SummaryItems").children("SummaryItem")) {
        QString text = QStringLiteral("%1 %2 %3 qty=%4 NEW=%5 %6")
                           .arg(l.attribute("SID").value(), l.attribute("PSN").value(),
                                l.child_value("ProducerProductCode"), l.child_value("ItemQuantity"),
                                l.child_value("NEW"), l.child_value("UnitOfMeasure"));
        // The length is appended only when the element exists, which keeps lines of non-metre
        // articles short.
        if (l.child("Length"))
            text += QStringLiteral(" len=%1").arg(l.child_value("Length"));
        // child_value yields an empty string for a missing element, so testing the first character
        // skips both a missing and an empty production date.
        if (*l.child_value("ProductionDate"))
            text += QStringLiteral(" date=%1").arg(l.child_value("ProductionDate"));
        out << text;
    }
    for (pugi::xml_node u : s.child("Units").children("Unit")) {
        // The PSN and UID are joined into the package code, followed by the package's ItemQuantity
        // and then the SID of each of its items.
        QString text = QStringLiteral("Unit %1%2 n=%3:")
                           .arg(u.attribute("PSN").value(), u.attribute("UID").value(),
                                u.child_value("ItemQuantity"));
        for (pugi::xml_node i : u.child("Items").children("Item"))
            text += QStringLiteral(" %1").arg(i.attribute("SID").value());
        out << text;
    }
    return out;
}

// Ledger fixture for export tests; SetUp adds the party codes and countries a feed needs, and
// gives article 9 the unit KGM.
class FeemExportTest : public StockLedgerTest {
protected:
    void SetUp() override {
        StockLedgerTest::SetUp();
        dm->Connection.exec("UPDATE LAGERVERWALTER SET KENNUNG='DE-SP-0815', LAND='Deutschland';"
                            "UPDATE EMPFAENGER SET KENNUNG='DE-BN-4711', LAND='Deutschland';"
                            "UPDATE SPRENGMITTEL SET MASSEINHEIT='KGM' WHERE ID=9;");
    }
    // Receives a unit, with its production date and package, and issues it whole.
    int unit(const QString& code, int article, const QString& date = {}, int package = 0) {
        // receive books the unit into stock and returns its stock row ID, which the update below
        // then fills in.
        const int id = receive(code, article);
        Statement s(dm->Connection,
                    "UPDATE LAGER SET PRODUKTIONS_DATUM=?1, ID_VERPACKUNG=?2 WHERE ID=?3");
        // An empty date is bound as NULL rather than as an empty string; package 0 is bound
        // unchanged, and such units end up in the loose "XX" group.
        s.bind(1, date.isEmpty() ? QVariant() : QVariant(date)).bind(2, package).bind(3, id);
        s.exec();
        return id;
    }
    // Imports one issue of all codes from kStore to the recipient and returns the issue row ID of
    // each imported row, in row order.
    std::vector<int> issueAll(const QStringList& codes, int recipient = kRecipient) {
        std::vector<int> ids;
        for (const IssueImportRow& r : ImportIssue(*dm, {codes, {}}, kStore, recipient))
            ids.push_back(r.ausgangId);
        return ids;
    }
    // PrepareIssueFeed finds the parties from the issue rows; the header uses a fixed delivery
    // note number and kNow, so the document is reproducible.
    FeemDocument feed(const std::vector<int>& ids) {
        FeedParties p = PrepareIssueFeed(*dm, ids);
        return SelectedRowsToXMLFeed(*dm, p, MakeFeedHeader(p.sender, p.receiver, "LS-1001", kNow));
    }
};

TEST_F(FeemExportTest, IssuesGroupIntoLinesAndPackages) {
    addPackage(5, "DE033PKG0000000001", {});
    addPackage(6, "DE033PKG0000000002", {});
    unit("DE0338000000000001", kSack, "2024-01-10", 5);
    unit("DE0338000000000002", kSack, "2024-01-10", 6);
    unit("DE0338000000000003", kSack, "2024-02-01", 5);
    unit("DE0348000000000004", kSack, "2024-01-10"); // another site
    unit("DE0338000000000005", kReel);
    unit("DE0338000000000006", kDetonator);
    const auto ids = issueAll({"DE0338000000000001", "DE0338000000000002", "DE0338000000000003",
                               "DE0348000000000004", "DE0338000000000005", "DE0338000000000006"});
    // Units 1 and 2 share site, article and date, so they form one line with qty=2 although they
    // sit in different packages. Unit 3 differs only by date and unit 4 only by site, so each gets
    // its own line. Package 5 then lists units 1 and 3 by their SIDs, and units 4, 5 and 6 have no
    // package and are listed under "XX" with n=3.
    EXPECT_EQ((QStringList{
                  "S00001 DE033 EM25 qty=2 NEW=20 KGM date=2024-01-10",
                  "S00002 DE033 EM25 qty=1 NEW=20 KGM date=2024-02-01",
                  "S00003 DE034 EM25 qty=1 NEW=20 KGM date=2024-01-10",
                  "S00004 DE033 SZ12 qty=1 NEW=5 MTR len=500",
                  "S00005 DE033 ZD1 qty=1 NEW=0.5 C62",
                  "Unit DE033PKG0000000001 n=2: S00001 S00002",
                  "Unit DE033PKG0000000002 n=1: S00001",
                  "Unit XX n=3: S00003 S00004 S00005",
              }),
              Skeleton(feed(ids)));
}

TEST_F(FeemExportTest, RefusalsBeforeAnythingIsWritten) {
    unit("DE0338000000000001", kSack);
    unit("DE0338000000000002", kSack);
    unit("DE0338000000000003", kSack);
    const auto ids = issueAll({"DE0338000000000001"});
    // The permit date of recipient 3 is changed before the second issue is imported.
    dm->Connection.exec("UPDATE EMPFAENGER SET ERLAUBNIS_GUELTIG_BIS='2027-12-31' WHERE ID=3;");
    const auto other = issueAll({"DE0338000000000002"}, kExpiredRecipient);
    // An issue to a second recipient in the same feed is refused with the message that issuer
    // and/or recipient hold differing data.
    EXPECT_EQ("Die markierten Datensätze sind nicht konform. Ausgeber und/oder Empfänger enthalten "
              "unterschiedliche Daten.\r\rÜberprüfen Sie die markierten Datensätze.",
              errorOf([&] {
                  feed({ids[0], other[0]});
              }));

    // A part of a unit: 1/10000 kg less than the whole is still a part.
    dm->Connection.exec("UPDATE AUSGANG SET AUSGANG_NEM=19.9999 WHERE ID=" +
                        QString::number(ids[0]));
    // The refusal names the product code of the partial issue.
    EXPECT_EQ("XML-Export kann nicht erzeugt werden.\r\rHINWEIS:\rDE0338000000000001 hat im "
              "Lagerausgang Teilmengen.",
              errorOf([&] { feed(ids); }));
    // An empty selection is refused with its own message.
    EXPECT_EQ("Keine Lagerausgänge markiert.", errorOf([&] { feed({}); }));

    // A code stored as the site alone has no UID that a file could name it by.
    unit("3WZ4P", kSack);
    // The five-character code is accepted for stock and issue, and is refused only when the feed
    // is built.
    EXPECT_EQ("XML-Export kann nicht erzeugt werden.\r\rHINWEIS:\r3WZ4P ist kein vollständiger "
              "Produktcode (5 Zeichen Standort und die UID) und kann nicht in eine Lieferdatei.",
              errorOf([&] { feed(issueAll({"3WZ4P"})); }));
}

TEST_F(FeemExportTest, AKennungIsAskedForAndFilledInTheEditor) {
    FeedParties p;
    FillRecByID(*dm, tdsLagerverwalter, kStore, p.sender);
    FillRecByID(*dm, tdsEmpfaenger, kRecipient, p.receiver);
    // Clearing the receiver code makes CheckFeedCodes ask whether to edit the address directly.
    p.receiver.Code.clear();
    struct Editor : FeedQuestions {
        TDM* dm = nullptr;
        std::vector<std::pair<tDatasetType, int>> edited;
        // Records each call and writes a new code into row 2; the expected Code below shows that
        // CheckFeedCodes reloads the receiver after the edit.
        bool EditAddress(tDatasetType kind, int id) override {
            edited.emplace_back(kind, id);
            dm->Connection.exec("UPDATE EMPFAENGER SET KENNUNG='NEU-1' WHERE ID=2");
            return true;
        }
    } editor;
    editor.dm = dm.get();
    // Before any answer is set, the prompt is not answered Yes, so the check fails and the editor
    // is never called.
    EXPECT_FALSE(CheckFeedCodes(*dm, p.sender, p.receiver, editor)) << "answered No";
    EXPECT_EQ("XML-Export\rKennung des Empfängers nicht angegeben. Diese wird für den XML-Export "
              "benötigt.\r\rDirekt bearbeiten?",
              prompter.lastText());
    EXPECT_TRUE(editor.edited.empty());
    // After a Yes, the editor is called once with the recipient kind and the check passes.
    prompter.answer(mrYes);
    EXPECT_TRUE(CheckFeedCodes(*dm, p.sender, p.receiver, editor));
    EXPECT_EQ("NEU-1", p.receiver.Code);
    ASSERT_EQ(1u, editor.edited.size());
    EXPECT_EQ(tdsEmpfaenger, editor.edited[0].first);
}

TEST_F(FeemExportTest, HeaderValuesAndNames) {
    TAdressRec sender, receiver;
    sender.Code = "DE-SP-0815";
    receiver.Name = "Bau GmbH & Co";
    const FeedHeader h = MakeFeedHeader(sender, receiver, "LS-1001", kNow);
    EXPECT_EQ("2025-03-04T10:15:02.123+01:00", h.timeStamp);
    // The hash is pinned to its exact value for these inputs, so any change in what feeds into it
    // shows up here.
    EXPECT_EQ("4c3e0c9903cdde6a57052624acbea355", h.hash);
    // The ID joins the sender code, the date part of the timestamp, the delivery note and the
    // receiver name in upper case with blanks turned into underscores, while "&" is kept.
    EXPECT_EQ("DE-SP-0815_2025-03-04_LS-1001_BAU_GMBH_&_CO", h.id);
    EXPECT_EQ("DE-SP-0815_2025-03-04_LS-1001_BAU_GMBH_&_CO.xml", ProposedFeedName(h, false));
    // With false, "<" and ">" each become "_"; with true they are dropped, giving "ABC".
    receiver.Name = "A<B>C";
    EXPECT_EQ("DE-SP-0815_2025-03-04_LS-1001_A_B_C.xml",
              ProposedFeedName(MakeFeedHeader(sender, receiver, "LS-1001", kNow), false));
    EXPECT_EQ("DE-SP-0815_2025-03-04_LS-1001_ABC.xml",
              ProposedFeedName(MakeFeedHeader(sender, receiver, "LS-1001", kNow), true));
    // A UTC time is written with "Z"; the offset -9000 seconds is written as -02:30.
    EXPECT_EQ("2025-03-04T09:15:02.123Z", FeedTimeStamp(kNow.toUTC()));
    EXPECT_EQ("2025-03-04T10:15:02.123-02:30",
              FeedTimeStamp(QDateTime(kNow.date(), kNow.time(), Qt::OffsetFromUTC, -9000)));
    // Tab, line feed and U+0085 are refused in a delivery note number.
    for (const QString& bad : QStringList{"LS\t1", "LS\n1", QStringLiteral("LS\u00851")})
        EXPECT_FALSE(DeliveryNoteProblem(bad).isEmpty()) << bad.toStdString();
    // Ampersand, blank, slash, colon and backslash are all accepted.
    for (const char* good : {"LS-1001 & Co", "LS 2026/0815", "LS:1", "LS\\1"})
        EXPECT_TRUE(DeliveryNoteProblem(good).isEmpty()) << good;
    // The number goes into the file as typed; only the proposed file name is made safe.
    const FeedHeader slash = MakeFeedHeader(sender, receiver, "LS 2026/0815", kNow);
    EXPECT_EQ("LS 2026/0815", slash.deliveryNote);
    // The slash becomes "_" or is dropped, as with "<" and ">", while the blank is kept in both
    // forms.
    EXPECT_EQ("DE-SP-0815_2025-03-04_LS 2026_0815_A_B_C.xml", ProposedFeedName(slash, false));
    EXPECT_EQ("DE-SP-0815_2025-03-04_LS 20260815_ABC.xml", ProposedFeedName(slash, true));
}

TEST_F(FeemExportTest, SmallExportMatchesItsGoldenFile) {
    addPackage(5, "DE0339000000000000001", {});
    unit("DE0338000196207005326", kSack, "2025-01-15", 5);
    unit("DE0338000196207005327", kSack, "2025-01-15", 5);
    unit("DE0338000196207005328", kReel);
    // The UN number and risk identification of article 9 become part of the golden bytes.
    dm->Connection.exec("UPDATE SPRENGMITTEL SET UNNUMMER='0241', RISIKOIDENTIFIKATION='1.5D' "
                        "WHERE ID=9;");
    FeemDocument doc =
        feed(issueAll({"DE0338000196207005326", "DE0338000196207005327", "DE0338000196207005328"}));
    const QByteArray golden = ReadFile(TESSAREL_FIXTURES "/feem/export-golden.xml");
    // Compared as std::string so that a failure prints both texts in full.
    const QByteArray written = ShipmentText(doc);
    EXPECT_EQ(golden.toStdString(), written.toStdString());
}

TEST_F(FeemExportTest, PassOnKeepsTheReadOrderWithoutShippersOrEmptyElements) {
    FeemDocument doc = LoadShipment(TESSAREL_FIXTURES "/feem/pass-on-in.xml");
    TAdressRec sender, receiver;
    FillRecByID(*dm, tdsLagerverwalter, kStore, sender);
    FillRecByID(*dm, tdsEmpfaenger, kRecipient, receiver);
    // An empty city must be left out of the written Sender element rather than written empty.
    sender.Ort.clear();
    PassOnShipment(doc, sender, receiver, MakeFeedHeader(sender, receiver, "LS-7", kNow));
    // The written bytes are read back so the checks see what the file itself holds, not the
    // in-memory tree.
    FeemDocument back = LoadShipmentFromBytes(ShipmentText(doc));
    QStringList names;
    for (pugi::xml_node c : back.Shipment().node().children())
        names << c.name();
    EXPECT_EQ((QStringList{"MessageID", "MessageTime", "MessageType", "ShipmentNumber",
                           "DeliveryNoteNumber", "ExpectedDeliveryDate", "Sender", "Receiver",
                           "DeliveryComment", "SummaryItems", "Units"}),
              names);
    QStringList sent;
    for (pugi::xml_node c : back.Shipment().node().child("Sender").children())
        sent << QStringLiteral("%1=%2").arg(c.name(), c.child_value());
    EXPECT_EQ((QStringList{"Code=DE-SP-0815", "Name=Lager Nord", "Address=Weg 1", "Zipcode=12345",
                           "Country=DE"}),
              sent)
        << "an empty field is left out, not written empty";
    EXPECT_EQ("LS-7", QString(back.Shipment().node().child_value("DeliveryNoteNumber")));
    EXPECT_EQ("EXPEDO Lagerlogistik 3.1",
              QString(back.Shipment().node().attribute("FileCreator").value()))
        << "the creator stays as read";
    // Every element either has children or text: nothing empty the reader asked for.
    std::vector<pugi::xml_node> stack{back.Shipment().node()};
    // Depth-first walk over all elements with an explicit stack; text and other non-element
    // children are not pushed.
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        bool hasElement = false;
        for (pugi::xml_node c : n.children())
            if (c.type() == pugi::node_element) {
                stack.push_back(c);
                hasElement = true;
            }
        // An element passes when it has an element child, text or any attribute.
        EXPECT_TRUE(hasElement || *n.child_value() || n.first_attribute()) << n.name();
    }
    // Passing on must neither drop nor add items: the count of "<Item " is the same in input and
    // output.
    EXPECT_EQ(ReadFile(TESSAREL_FIXTURES "/feem/pass-on-in.xml").count("<Item "),
              ShipmentText(doc).count("<Item "));
}

TEST_F(FeemExportTest, CopiesKeepEarlierFilesAndAFailedSaveKeepsTheOldOne) {
    QTemporaryDir dir;
    const QString target = dir.filePath("a.xml");
    // SaveFeed returns the copy's path in the exports directory, not the target path.
    const QString exports = Paths().exportsDir;
    FeemDocument doc = NewShipment();
    EXPECT_EQ(exports + "/a.xml", SaveFeed(doc, target));
    // A second save of identical bytes reuses the existing copy; once the content changes, the
    // next save gets the suffix _2.
    EXPECT_EQ(exports + "/a.xml", SaveFeed(doc, target)) << "identical: kept";
    doc.Shipment().setAttribute("Hash", "x");
    EXPECT_EQ(exports + "/a_2.xml", SaveFeed(doc, target)) << "the earlier copy stays";

    const QByteArray before = ReadFile(target);
    doc.Shipment().setAttribute("Hash", "y");
    // The first write fails with ENOSPC, so SaveFeed throws; the target must keep its earlier
    // bytes and no third copy may appear.
    InjectFileFault(FileOp::Write, 1, ENOSPC);
    EXPECT_THROW(SaveFeed(doc, target), TessarelError);
    // Faults are cleared before the checks so that the reads below, and later tests, are not
    // affected.
    ClearFileFaults();
    EXPECT_EQ(before, ReadFile(target));
    EXPECT_EQ(2, QDir(exports).entryList(QDir::Files).size());
}

} // namespace
