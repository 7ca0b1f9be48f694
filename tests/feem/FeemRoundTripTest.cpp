// A delivery received, issued whole from the same file, written out as our own delivery
// file, and received by a fresh ledger: the same units with the same articles and the same
// NEM per unit arrive, in the same packages.

#include "base/Amount.h"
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
    void receive(const QString& file, bool createMissing = true) {
        FeemPolicyOptions o;
        o.createMissing = createMissing;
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

// ---- one article at a time ----------------------------------------------------------

struct TripCase {
    const char* name;
    int category;
    QString unitCode; // MASSEINHEIT, and the UnitOfMeasure of the delivery
    QString code, article;
    QString nem, menge; // of one unit, as a delivery file writes them
    int packaged, loose;
};
void PrintTo(const TripCase& c, std::ostream* os) {
    *os << c.name;
}

int Count(TDM& dm, const char* table) {
    Statement s(dm.Connection, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    return s.step() ? int(s.int64(0)) : -1;
}

// The article of the case, with near ones first when asked for (the same code and name
// with a NEM one ten-thousandth higher, and the name cut at its ";"), as a reader that
// rounds or cuts would find them: the article has another ID in every ledger and is found
// by its values alone. Returns the number of articles.
int AddArticles(TDM& dm, const TripCase& c, bool nearOnes) {
    Statement add(dm.Connection, "INSERT INTO SPRENGMITTEL (ID, ID_KATEGORIE, HERSTELLERCODE, "
                                 "ARTIKEL, MENGE, NEM, MASSEINHEIT) VALUES (?1,?2,?3,?4,?5,?6,?7)");
    const Amount nem = ParseAmount(c.nem).value();
    std::vector<std::pair<QString, Amount>> articles;
    if (nearOnes) {
        articles.emplace_back(c.article, nem + 1);
        if (c.article.contains(u';'))
            articles.emplace_back(c.article.section(u';', 0, 0).trimmed(), nem);
    }
    articles.emplace_back(c.article, nem);
    int id = 0;
    for (const auto& [article, value] : articles) {
        add.bind(1, ++id).bind(2, c.category).bind(3, c.code).bind(4, article);
        add.bind(5, c.menge.toDouble()).bind(6, AmountToDouble(value)).bind(7, c.unitCode);
        add.exec();
        add.reset();
    }
    return id;
}

class RoundTrip : public ::testing::TestWithParam<TripCase> {};

// Received from a delivery file, issued whole from the same file, exported, and received
// by a ledger that holds the same articles (no article is added) and by one that holds
// none (each is created as it was): every unit arrives with its article, category, exact
// NEM and quantity, and its package.
TEST_P(RoundTrip, EveryUnitArrivesAsItLeft) {
    const TripCase& c = GetParam();
    DeliveryText t;
    const QString length = c.unitCode == u"MTR" ? "<Length>" + c.menge + "</Length>" : QString();
    t.lines = Line("DE033", "S00001", c.code, c.article, QString::number(c.packaged + c.loose),
                   c.nem, c.unitCode, length);
    t.units = Unit("DE033", "9000000000000001", Items("80001962070", 1, c.packaged));
    t.loose = Items("80001962070", 1 + c.packaged, c.loose);
    QTemporaryDir dir;
    const QString in = dir.filePath("lieferung.xml");
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(t.bytes());
    }
    const QString out = dir.filePath("weiter.xml");
    QStringList received;
    {
        Ledger first;
        AddArticles(*first.dm, c, false);
        first.receive(in, false);
        received = Units(*first.dm);
        ASSERT_EQ(c.packaged + c.loose, received.size());
        IssueReadPolicy policy;
        const IssueFile file = ReadIssueFile(*first.dm, in, policy, dir.path());
        std::vector<int> ids;
        for (const IssueImportRow& r : ImportIssue(*first.dm, file.codes, 1, 1))
            ids.push_back(r.ausgangId);
        FeedParties p = PrepareIssueFeed(*first.dm, ids);
        FeemDocument doc = SelectedRowsToXMLFeed(
            *first.dm, p, MakeFeedHeader(p.sender, p.receiver, "LS 2026/0815", first.clock.now()));
        SaveFeed(doc, out);
    }
    {
        Ledger holding;
        const int articles = AddArticles(*holding.dm, c, true);
        holding.receive(out, false);
        EXPECT_EQ(articles, Count(*holding.dm, "SPRENGMITTEL")) << "no article added";
        EXPECT_EQ(received, Units(*holding.dm));
    }
    Ledger empty;
    empty.receive(out, true);
    EXPECT_EQ(received, Units(*empty.dm));
}

INSTANTIATE_TEST_SUITE_P(
    Feem, RoundTrip,
    ::testing::Values(TripCase{"detonators_nem_in_ten_thousandths", 3, "C62", "ZD-8", "Zünder 8m",
                               "0.0008", "1", 2, 1},
                      TripCase{"explosive_in_pieces_below_detonator_limit", 4, "PCE", "BO-12",
                               "Booster 12 g", "0.0125", "1", 2, 0},
                      TripCase{"kilograms_with_four_decimals", 1, "KGM", "EMU-0", "Emulsion 0,1235",
                               "0.1235", "0.1235", 1, 2},
                      TripCase{"semicolon_in_the_name", 1, "KGM", "EMU-S", "Emulsion; Spezial",
                               "2.5", "2.5", 2, 0},
                      TripCase{"metres_with_length", 2, "MTR", "SZ-12", "Sprengschnur 12 g/m", "6",
                               "500", 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
