// A delivery received, issued whole from the same file, written out as our own delivery
// file, and received by a fresh ledger: the same units with the same articles and the same
// NEM per unit arrive, in the same packages.

#include "base/Clock.h"
#include "db/TDM.h"
#include "feem/DeliveryText.h"
#include "feem/FeemExport.h"
#include "feem/FeemPolicy.h"
#include "feem/IssueFile.h"
#include "feem/IssueImport.h"
#include "feem/ReceiptImport.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// A delivery of every kind of line: kilograms in two packages, detonators (C62, NEM per
// unit below 15 g) partly loose, a 500 m reel of detonating cord, and a line of a second
// site.
DeliveryText Delivery() {
    DeliveryText t;
    t.lines = Line("DE033", "S00001", "EMU-25-500", "Emulsion 25x500", "4", "0.25", "KGM",
                   "<ProductionDate>2025-01-15</ProductionDate><UNNumber>0241</UNNumber>"
                   "<RiskIdentification>1.5D</RiskIdentification>") +
              Line("DE033", "S00002", "ZD-8", "Zünder 8m", "3", "0.0012", "C62") +
              Line("DE033", "S00003", "SZ-12", "Sprengschnur 12 g/m", "1", "6", "MTR",
                   "<Length>500</Length>") +
              Line("DE034", "S00001", "EMU-25-500", "Emulsion 25x500", "1", "0.25");
    t.units = Unit("DE033", "9000000000000001", Items("80001962070", 1, 2)) +
              Unit("DE033", "9000000000000002",
                   Items("80001962070", 3, 2) + Items("70001962070", 1, 1, "S00002")) +
              Unit("DE034", "9000000000000003", Items("80001962070", 9, 1, "S00001", "DE034"));
    t.loose = Items("70001962070", 2, 2, "S00002") + Items("60001962070", 1, 1, "S00003");
    return t;
}

// What a ledger holds of its units, in code order: code, article, category, unit code,
// NEM and quantity per unit, production date, package.
QStringList Units(TDM& dm) {
    Statement s(dm.Connection,
                "SELECT we.PRODUKTCODE, sm.HERSTELLERCODE, sm.ARTIKEL, sm.ID_KATEGORIE, "
                "sm.MASSEINHEIT, sm.NEM, sm.MENGE, we.LAGER_NEM, we.LAGER_MENGE, "
                "IFNULL(we.PRODUKTIONS_DATUM,''), IFNULL(vp.VERPACKUNGSCODE,'') FROM LAGER we "
                "JOIN SPRENGMITTEL sm ON sm.ID=we.ID_SPRENGMITTEL LEFT JOIN VERPACKUNG vp ON "
                "vp.ID=we.ID_VERPACKUNG ORDER BY we.PRODUKTCODE");
    QStringList rows;
    while (s.step()) {
        QStringList fields;
        for (int c = 0; c < s.columnCount(); ++c)
            fields << s.text(c);
        rows << fields.join(u'|');
    }
    return rows;
}

struct Ledger {
    explicit Ledger() {
        SetClock(&clock);
        dm = std::make_unique<TDM>();
        dm->DataModuleCreate();
        dm->Connection.exec("INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAND,KENNUNG,"
                            "LAGER) VALUES (1,'Baustelle Nord GmbH','Ringstraße 9','54321',"
                            "'Beispielstadt','Deutschland','DE-BN-4711',1);"
                            "INSERT INTO LIEFERANT (ID,NAME,STRASSE,PLZ,ORT) VALUES "
                            "(1,'Sprengmittellager Muster','Am Steinbruch 4','12345',"
                            "'Musterhausen');"
                            "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,LAND,KENNUNG,"
                            "ERLAUBNIS_GUELTIG_BIS) VALUES (1,'Tunnelbau AG','Bergweg 1',"
                            "'99999','Tal','Deutschland','DE-TB-1','2030-01-01');");
    }
    ~Ledger() {
        dm.reset();
        SetClock(nullptr);
    }
    void receive(const QString& file) {
        FeemPolicyOptions o;
        o.createMissing = true;
        FeemCreatingPolicy policy(*dm, o);
        TSummaryDataList list;
        ReadDelivery(*dm, file, policy, FeemAction::Receipt, list);
        ASSERT_GT(ImportReceipt(*dm, list, 1, 1).units, 0);
    }

    TempDataFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0))};
    std::unique_ptr<TDM> dm;
};

TEST(FeemRoundTripTest, AnExportedFileArrivesAsItWasReceived) {
    QTemporaryDir dir;
    const QString in = dir.filePath("lieferung.xml");
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Delivery().bytes());
    }
    const QString out = dir.filePath("weiter.xml");
    QStringList received;
    {
        Ledger first;
        first.receive(in);
        received = Units(*first.dm);
        ASSERT_EQ(9, received.size());

        IssueReadPolicy policy;
        const IssueFile file = ReadIssueFile(*first.dm, in, policy, dir.path());
        const auto rows = ImportIssue(*first.dm, file.codes, 1, 1);
        ASSERT_EQ(9u, rows.size());
        std::vector<int> ids;
        for (const IssueImportRow& r : rows)
            ids.push_back(r.ausgangId);
        FeedParties p = PrepareIssueFeed(*first.dm, ids);
        FeemDocument doc = SelectedRowsToXMLFeed(
            *first.dm, p, MakeFeedHeader(p.sender, p.receiver, "LS-1", first.clock.now()));
        SaveFeed(doc, out);
    }
    Ledger second;
    second.receive(out);
    EXPECT_EQ(received, Units(*second.dm));
}

} // namespace
