/*
 * Tests that NormalizeCodes rewrites stored product and package codes into short form, logs the
 * raw codes it changed, and rolls every change back when a short code collides. Tests also that
 * the single-row SetProductCode and SpecialNormalizeCode report whether they changed a row. Each
 * test writes rows through StockRowsTest's helpers and reads the codes back in ID order.
 */
#include "stock/StoredCodes.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "stock/StockRows.h"

#include <QFile>

using namespace tessarel;

namespace {

const QString kRaw1 = "90DE0332508000196207005326240ABC1234567810L123";
const QString kRaw2 = "90DE0332508000196207005327#240ABC12345678#10L123";

class StoredCodesTest : public test::StockRowsTest {};

TEST_F(StoredCodesTest, NormalizeCodesRewritesStockAndPackageCodes) {
    addUnit(1, kRaw1, 1, 1);
    addUnit(2, "DE0338000196207005399", 1, 1); // already short
    // A nine-character code is neither rewritten nor logged, and neither is the code that was
    // already short.
    addUnit(3, "123456789", 1, 1);             // too short: left alone
    addUnit(4, kRaw2, 1, 1);
    addPackage(1, "90DE033250PKG0000000001240ABC1234567810L1");

    NormalizeCodes(*dm, 1, true);

    EXPECT_EQ((QStringList{"DE0338000196207005326", "DE0338000196207005399", "123456789",
                           "DE0338000196207005327"}),
              codes("LAGER", "PRODUKTCODE"));
    EXPECT_EQ(QStringList{"DE033PKG0000000001"}, codes("VERPACKUNG", "VERPACKUNGSCODE"));
    // Only the codes that were rewritten go to the scan log, one per line with CRLF: the two stock
    // codes, then the package code.
    QFile log(Paths().scanLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        (kRaw1 + "\r\n" + kRaw2 + "\r\n90DE033250PKG0000000001240ABC1234567810L1\r\n").toUtf8(),
        log.readAll());
}

TEST_F(StoredCodesTest, DuplicateAfterNormalisingRollsEverythingBack) {
    addUnit(1, kRaw1, 1, 1);
    // It shortens to the same code as unit 1, so the unique constraint on LAGER.PRODUKTCODE fails
    // partway.
    addUnit(2, "90DE0332508000196207005326240XYZ9999999910L999", 1, 1); // same short code
    addPackage(1, "90DE033250PKG0000000001240ABC1234567810L1");
    const QStringList before = codes("LAGER", "PRODUKTCODE");

    try {
        NormalizeCodes(*dm, 1, false);
        FAIL() << "no error";
    } catch (const TessarelError& e) {
        const QString head = "LagerEingang\r\rKonvertierungsfehler bei Code:\r"
                             "DE0338000196207005326\r\rGeänderte Codes wurden zurückgesetzt.\r\r";
        EXPECT_TRUE(e.message().startsWith(head)) << e.message().toStdString();
        EXPECT_TRUE(e.message().toUpper().contains("UNIQUE CONSTRAINT FAILED: LAGER.PRODUKTCODE"))
            << e.message().toStdString();
    }
    // Unit 1's code and the package code are rolled back as well, and no transaction is left open.
    EXPECT_EQ(before, codes("LAGER", "PRODUKTCODE"));
    EXPECT_EQ(QStringList{"90DE033250PKG0000000001240ABC1234567810L1"},
              codes("VERPACKUNG", "VERPACKUNGSCODE"));
    EXPECT_FALSE(dm->Connection.inTransaction());
}

TEST_F(StoredCodesTest, DuplicatePackageCodeNamesPackagesAndKeepsStockCodes) {
    addUnit(1, kRaw1, 1, 1);
    addPackage(1, "90DE033250PKG0000000001240ABC1234567810L1");
    // Package 1 shortens to this package's code. The rollback also restores unit 1's stock code,
    // even though on its own it would have gone through.
    addPackage(2, "DE033PKG0000000001");

    try {
        NormalizeCodes(*dm, 1, false);
        FAIL() << "no error";
    } catch (const TessarelError& e) {
        EXPECT_TRUE(e.message().startsWith("Verpackungen\r\rKonvertierungsfehler bei Code:\r"
                                           "DE033PKG0000000001\r\r"))
            << e.message().toStdString();
    }
    EXPECT_EQ(QStringList{kRaw1}, codes("LAGER", "PRODUKTCODE"));
}

TEST_F(StoredCodesTest, SetProductCodeReportsWhetherTheRowExists) {
    addUnit(5, "DE0338000196207005326", 1, 1);
    // True only if a row with that ID existed and was changed.
    EXPECT_TRUE(SetProductCode(*dm, 5, "DE0338000196207005300"));
    EXPECT_FALSE(SetProductCode(*dm, 6, "DE0338000196207005301"));
    EXPECT_EQ(QStringList{"DE0338000196207005300"}, codes("LAGER", "PRODUKTCODE"));
}

TEST_F(StoredCodesTest, SpecialNormalizeCodeCutsOnlyCodesThatCarryMore) {
    addUnit(5, "DE0338000196207005326240ABC12345678", 1, 1);
    addUnit(6, "DE0338000196207005327", 1, 1);

    EXPECT_TRUE(SpecialNormalizeCode(*dm, 5, "DE0338000196207005326240ABC12345678"));
    // False both for a code that is already short and for ID 0, which has no row.
    EXPECT_FALSE(SpecialNormalizeCode(*dm, 6, "DE0338000196207005327")); // already short
    EXPECT_FALSE(SpecialNormalizeCode(*dm, 0, "DE0338000196207005328240ABC12345678"));
    EXPECT_EQ((QStringList{"DE0338000196207005326", "DE0338000196207005327"}),
              codes("LAGER", "PRODUKTCODE"));
}

} // namespace
