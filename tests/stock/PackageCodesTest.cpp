/*
 * Tests the package-code lookups. GetVerpackungCodes expands a package code into those units of
 * the package that still hold stock, replacing the list's contents. IsVerpackungCode tells whether
 * the package exists at all, whatever its units still hold.
 */
#include "stock/PackageCodes.h"
#include "stock/StockRows.h"

using namespace tessarel;

namespace {

class PackageCodesTest : public test::StockRowsTest {};

TEST_F(PackageCodesTest, ExpandsToUnitsStillInStock) {
    addPackage(3, "DE033PKG0000000001");
    // Ten units: 21..23 fully issued, 24 partly issued.
    for (int i = 0; i < 10; ++i) {
        // For i from 0 to 2 the unit is fully issued, i = 3 leaves 0.75, and the rest hold 2.5.
        // IDs run from 21 to 30 and codes end in 10 to 19, so unit 24 carries code ...5313.
        const double left = i < 3 ? 0 : i == 3 ? 0.75 : 2.5;
        addUnit(20 + i + 1, QString("DE03380001962070053%1").arg(i + 10), left, left, 3);
    }
    // Unit 40 has full stock but package 0, so it must not be among the seven units returned.
    addUnit(40, "DE0338000196207009999", 2.5, 2.5, 0); // in no package

    TCodeTransferList list;
    ASSERT_TRUE(GetVerpackungCodes(*dm, tdsLagereingang, "DE033PKG0000000001", list));
    ASSERT_EQ(7, list.Count());
    for (int id = 24; id <= 30; ++id)
        EXPECT_NE(-1, list.IndexOf(id)) << id;
    const CodeTransferRec partly = list.GetRec(list.IndexOf(24));
    EXPECT_EQ(0.75, partly.Menge);
    EXPECT_EQ(0.75, partly.NEM);
    EXPECT_EQ("DE0338000196207005313", partly.Code);
    EXPECT_EQ("ABC12345678", partly.Herstellercode);
    EXPECT_EQ("kg", partly.Einheit);
    EXPECT_TRUE(IsVerpackungCode(*dm, tdsVerpackung, "DE033PKG0000000001"));
}

// Returning false alone cannot tell a used-up package from an unknown code. Only IsVerpackungCode
// separates the two cases.
TEST_F(PackageCodesTest, UsedUpPackageAndUnknownCodeAreToldApartByIsVerpackungCode) {
    addPackage(3, "DE033PKG0000000001");
    addUnit(21, "DE0338000196207005310", 0, 0, 3);
    TCodeTransferList list;
    list.AddEx(99, 1, "old", "", "", "", 1, 1, "", "", "", "");

    // The stale record 99 is removed even though the call fails.
    EXPECT_FALSE(GetVerpackungCodes(*dm, tdsLagereingang, "DE033PKG0000000001", list));
    EXPECT_EQ(0, list.Count());
    EXPECT_TRUE(IsVerpackungCode(*dm, tdsVerpackung, "DE033PKG0000000001"));

    EXPECT_FALSE(GetVerpackungCodes(*dm, tdsLagereingang, "DE033PKG0000000002", list));
    EXPECT_EQ(0, list.Count());
    EXPECT_FALSE(IsVerpackungCode(*dm, tdsVerpackung, "DE033PKG0000000002"));
    // Exact comparison, and the code is a value, never SQL.
    EXPECT_FALSE(IsVerpackungCode(*dm, tdsVerpackung, "de033pkg0000000001"));
    EXPECT_FALSE(IsVerpackungCode(*dm, tdsVerpackung, "x' OR '1'='1"));
}

} // namespace
