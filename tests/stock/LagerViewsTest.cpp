// Stock totals per store: the sums and the counts of whole and partly used units come from
// the same rows of the chosen store, a unit is whole when its remaining NEM rounded to 4
// places equals the article's NEM, and sums are rounded to 4 places.

#include "stock/LagerViews.h"

#include "base/Amount.h"
#include "base/Error.h"
#include "db/TDM.h"
#include "support/DataModuleFixture.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

class StockTotals : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec(
            "INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
            "(1,'Nord','A','1','X',1),(2,'Sued','B','2','Y',2),(3,'Sued 2','C','3','Z',2);"
            "INSERT INTO LIEFERANT (ID,NAME) VALUES (1,'Werk');"
            "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM) VALUES "
            "(7,2,'SZ12','Schnur',500,5),(9,1,'EM25','Emulsion',25,20),"
            "(11,3,'ZD','Zünder',1,0.3);");
        // Unit: ID, article, storekeeper, quantity, NEM (as SQL, so float noise stays in).
        const char* units[][5] = {
            {"1", "7", "1", "500", "5"},
            {"2", "7", "2", "200", "2"},
            {"3", "7", "1", "0", "0"},
            {"4", "9", "3", "25", "20"},
            {"5", "11", "1", "1", "0.1+0.2"},
            {"6", "11", "1", "0.5", "0.1"},
            {"7", "11", "2", "1", "0.29999999999"},
        };
        for (const auto& u : units)
            dm->Connection.exec(
                QStringLiteral("INSERT INTO LAGER (ID,EINGANG,PRODUKTCODE,ID_SPRENGMITTEL,"
                               "LAGER_MENGE,LAGER_NEM,ID_LAGERVERWALTER,ID_LIEFERANT,"
                               "ID_VERPACKUNG) VALUES (%1,'2026-12-01 08:00:00','C%1',%2,%4,"
                               "%5,%3,1,0)")
                    .arg(u[0], u[1], u[2], u[3], u[4]));
    }
    // "article menge nem whole partly store" per row, in article order.
    QStringList totals(int store) {
        Dataset& ds = dm->dsLager;
        ApplyLagerView(ds, LagerViewOf(tdsLager, kViewFirst, store));
        ds.open();
        ds.setIndexFieldNames("ID");
        QStringList rows;
        for (int r = 0; r < ds.rowCount(); ++r) {
            auto v = [&](const char* f) { return ds.value(r, f); };
            rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(v("ID").toString(), AmountText(*AmountFromStored(v("LAGER_MENGE"))),
                             AmountText(*AmountFromStored(v("LAGER_NEM"))), v("BESTAND").toString(),
                             v("LOSE").toString(),
                             v("LAGER").isNull() ? "-" : v("LAGER").toString());
        }
        ds.close();
        return rows;
    }
};

struct TotalsCase {
    const char* name;
    int store;
    QStringList rows;
};

void PrintTo(const TotalsCase& c, std::ostream* os) {
    *os << c.name;
}

class StockTotalsPerStore : public StockTotals, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(StockTotalsPerStore, CountsAndSumsComeFromTheChosenStore) {
    EXPECT_EQ(totals(GetParam().store), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StockTotalsPerStore,
    ::testing::Values(TotalsCase{"AllStores",
                                 0,
                                 {"7 700.0000 7.0000 1 1 -", "9 25.0000 20.0000 1 0 -",
                                  "11 2.5000 0.7000 2 1 -"}},
                      TotalsCase{
                          "Store1", 1, {"7 500.0000 5.0000 1 0 1", "11 1.5000 0.4000 1 1 1"}},
                      TotalsCase{"Store2TwoStorekeepers",
                                 2,
                                 {"7 200.0000 2.0000 0 1 2", "9 25.0000 20.0000 1 0 2",
                                  "11 1.0000 0.3000 1 0 2"}},
                      TotalsCase{"StoreWithoutRows", 4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StockTotals, SumsAreRoundedToFourPlacesBeforeAnyoneReadsThem) {
    Dataset& ds = dm->dsLager;
    ApplyLagerView(ds, LagerViewOf(tdsLager, kViewFirst, kAllStores));
    ds.open();
    ASSERT_TRUE(ds.locate("ID", 11));
    // 0.1+0.2 + 0.1 + 0.29999999999 as doubles is not 0.7; the listing, the prints and the
    // exports all read the rounded sum.
    EXPECT_EQ(ds.field("LAGER_NEM").toDouble(), 0.7);
    EXPECT_EQ(ds.field("LAGER_MENGE").toDouble(), 2.5);
}

TEST_F(StockTotals, ViewsOutsideTheirRangeAreRefused) {
    EXPECT_THROW(LagerViewOf(tdsLager, kViewFirst, 5), TessarelError);
    EXPECT_THROW(LagerViewOf(tdsLagereingang, 3), TessarelError);
    EXPECT_THROW(LagerViewOf(tdsLieferant, kViewFirst), TessarelError);
}

TEST_F(StockTotals, PackagesCountWholeUnitsByTheSameRule) {
    dm->Connection.exec("INSERT INTO VERPACKUNG (ID,EINGANG,VERPACKUNGSCODE) VALUES "
                        "(3,'2026-12-01 08:00:00','PKG3');"
                        "UPDATE LAGER SET ID_VERPACKUNG=3 WHERE ID IN (5,6,7);");
    Dataset& ds = dm->dsVerpackung;
    ds.setMacro("GROUPBY", "GROUP BY vp.ID, we.ID_SPRENGMITTEL");
    ds.open();
    ASSERT_EQ(ds.rowCount(), 1);
    // Units 5 and 7 hold the article's 0.3 kg once rounded, unit 6 only a part.
    EXPECT_EQ(ds.field("INHALT").toInt(), 2);
    EXPECT_EQ(ds.field("LOSE").toInt(), 1);
    ds.close();
}

} // namespace
