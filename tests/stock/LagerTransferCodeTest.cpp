/*
 * Tests that GetLagerTransferCode finds one unit by its exact product code. When the unit still
 * has stock, the list's old contents are replaced by that unit together with its article and
 * category data. When the unit is used up or the code is unknown, the call returns false and
 * leaves the list empty.
 */
#include "stock/LagerTransferCode.h"
#include "stock/StockRows.h"

using namespace tessarel;

namespace {

class LagerTransferCodeTest : public test::StockRowsTest {};

// The list starts with a stale record 99, so a count of one shows the list was cleared first. Unit
// 11's code differs only in the last digit and must not match.
TEST_F(LagerTransferCodeTest, FindsUnitWithStockAndItsArticle) {
    addUnit(11, "DE0338000196207005326", 2.5, 2.5);
    addUnit(12, "DE0338000196207005327", 1.25, 1.25);
    TCodeTransferList list;
    list.AddEx(99, 1, "old", "", "", "", 1, 1, "", "", "", "");

    ASSERT_TRUE(GetLagerTransferCode(*dm, "DE0338000196207005327", list));
    ASSERT_EQ(1, list.Count());
    const CodeTransferRec r = list.GetRec(0);
    EXPECT_EQ(12, r.ID);
    EXPECT_EQ(1, r.ID_Kategorie);
    EXPECT_EQ("DE0338000196207005327", r.Code);
    EXPECT_EQ("Sprengstoff (Kg)", r.Kategorie);
    EXPECT_EQ("ABC12345678", r.Herstellercode);
    EXPECT_EQ("Emulsion 60x500", r.Artikel);
    EXPECT_EQ(1.25, r.Menge);
    EXPECT_EQ(1.25, r.NEM);
    EXPECT_EQ("kg", r.Einheit);
    EXPECT_EQ("KGM", r.Masseinheit);
    EXPECT_EQ("0241", r.UNNummer);
    EXPECT_EQ("1.5D", r.Risikoidentifikation);
}

// A unit with zero quantity and zero NEM counts as not found. The second lookup adds a quoted SQL
// suffix to the code, and it must still match nothing.
TEST_F(LagerTransferCodeTest, UsedUpOrUnknownCodeGivesEmptyList) {
    addUnit(11, "DE0338000196207005326", 0, 0);
    TCodeTransferList list;
    list.AddEx(99, 1, "old", "", "", "", 1, 1, "", "", "", "");
    EXPECT_FALSE(GetLagerTransferCode(*dm, "DE0338000196207005326", list));
    EXPECT_EQ(0, list.Count());
    EXPECT_FALSE(GetLagerTransferCode(*dm, "DE0338000196207005326' OR '1'='1", list));
    EXPECT_EQ(0, list.Count());
}

} // namespace
