// Booking a delivery file: the rows written, packages reused, refusals with nothing
// stored, all or nothing under a failure at any unit, the copy into the imports folder and
// the choice of the XML file of a zip archive.

#include "feem/ReceiptImport.h"
#include "base/Amount.h"
#include "feem/DeliveryText.h"
#include "feem/FeemPolicy.h"
#include "support/DataModuleFixture.h"
#include "support/ZipArchives.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// The delivery of 3 packages of 10 units and 2 units outside packages.
DeliveryText ThirtyTwo() {
    // Totals traced from the parts: P1 and P2 hold A 1–10 and A 11–20, P3 holds Z 1–10, and Z
    // 11–12 sit loose. That is 20 A units against the first line's 20 and 12 Z units against the
    // second line's 12, so 32 units in 3 packages. In file order the rows are A 1–20, then Z 1–10,
    // then the two loose ones.
    DeliveryText t;
    t.lines = Line("DE033", "S00001", "EMU", "Emulsion", "20", "0.25") +
              Line("DE033", "S00002", "ZD", "Zünder", "12", "0.002", "C62");
    t.units = Unit("DE033", "P1", Items("A", 1, 10)) + Unit("DE033", "P2", Items("A", 11, 10)) +
              Unit("DE033", "P3", Items("Z", 1, 10, "S00002"));
    t.loose = Items("Z", 11, 2, "S00002");
    return t;
}

// Each test starts from a fresh data module. SetUp adds storekeeper 1 and supplier 2. import()
// passes exactly these ids, which is why every stored row ends in "1/2".
class ReceiptImportTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec("INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
                            "(1,'Lager Nord','Weg 1','12345','Nordstadt',1);"
                            "INSERT INTO LIEFERANT (ID,NAME) VALUES (2,'Sprengstoffwerk');");
    }
    // Truncate matters because tests rewrite the same name with other content, and the copy test
    // depends on the file holding only the newest bytes. The result of open() is not checked.
    QString write(const DeliveryText& t, const QString& name = QStringLiteral("lieferung.xml")) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(t.bytes());
        return path;
    }
    // The list comes from ReadDelivery with a FeemCreatingPolicy that has createMissing set, for
    // the Receipt action. ReadDelivery's return value is ignored, so a file that cannot be read
    // only shows up as an empty or short list in the checks that follow.
    TSummaryDataList read(const DeliveryText& t) {
        FeemPolicyOptions o;
        o.createMissing = true;
        FeemCreatingPolicy policy(*dm, o);
        TSummaryDataList list;
        ReadDelivery(*dm, write(t), policy, FeemAction::Receipt, list);
        return list;
    }
    // The empty default progress callback lets most tests import without hooks. FailingUnit passes
    // one that throws.
    ReceiptImportResult import(const TSummaryDataList& list,
                               const ReceiptImportProgress& progress = {}) {
        return ImportReceipt(*dm, list, 1, 2, progress);
    }
    // Gives the error text of a refused import, or "imported" when nothing is thrown. A refusal
    // test can then compare messages directly, while ledger() shows whether anything was written.
    QString refusal(const TSummaryDataList& list) {
        try {
            import(list);
        } catch (const TessarelError& e) {
            return e.message();
        }
        return QStringLiteral("imported");
    }
    // Row counts and numbering: unchanged means nothing was written.
    QString ledger() {
        // Three figures: the LAGER row count, the VERPACKUNG row count, and the numbering entries
        // for those two tables. IFNULL turns "no numbering rows yet" into an empty text. After the
        // 32-unit import the result is "32/3/LAGER=32,VERPACKUNG=3".
        Statement s(dm->Connection,
                    "SELECT (SELECT COUNT(*) FROM LAGER), (SELECT COUNT(*) FROM VERPACKUNG), "
                    "(SELECT IFNULL(GROUP_CONCAT(tablename||'='||lastnumber),'') FROM NEWNUMBER "
                    "WHERE tablename IN ('LAGER','VERPACKUNG'))");
        s.step();
        return s.text(0) + "/" + s.text(1) + "/" + s.text(2);
    }
    QTemporaryDir dir;
};

// Rows come back in file order with ids 1 to 32. Index 20 is the first Z unit because the 20 A
// units come first, and indexes 30 and 31 are the loose units, whose package code is empty through
// the LEFT JOIN and IFNULL.
TEST_F(ReceiptImportTest, ThirtyTwoUnitsInThreePackagesAndTwoLoose) {
    const TSummaryDataList list = read(ThirtyTwo());
    const ReceiptImportResult r = import(list);
    EXPECT_EQ(32, r.units);
    EXPECT_EQ(3, r.packages);
    EXPECT_EQ("Datenimport erfolgreich durchgeführt.\r\r32 \tArtikel\r3 \tVerpackung(en)",
              ReceiptImportedText(r));
    Statement rows(dm->Connection,
                   "SELECT we.ID, we.PRODUKTCODE, IFNULL(vp.VERPACKUNGSCODE,''), we.LAGER_MENGE, "
                   "we.LAGER_NEM, we.ID_LAGERVERWALTER, we.ID_LIEFERANT, we.EINGANG FROM LAGER we "
                   "LEFT JOIN VERPACKUNG vp ON vp.ID = we.ID_VERPACKUNG ORDER BY we.ID");
    // Each row becomes one text of id, code, package code, the two stored amounts in feed
    // notation, storekeeper/supplier ids and the receipt time. A mismatch then shows the whole row
    // at once.
    QStringList seen;
    while (rows.step())
        seen << QStringLiteral("%1 %2 %3 %4 %5 %6/%7 %8")
                    .arg(rows.int64(0))
                    .arg(rows.text(1), rows.text(2),
                         FeemAmountText(*AmountFromStored(rows.value(3))),
                         FeemAmountText(*AmountFromStored(rows.value(4))))
                    .arg(rows.int64(5))
                    .arg(rows.int64(6))
                    .arg(rows.text(7));
    ASSERT_EQ(32, seen.size());
    EXPECT_EQ("1 DE033A0001 DE033P1 0.25 0.25 1/2 2026-12-13 10:00:00", seen[0]);
    EXPECT_EQ("21 DE033Z0001 DE033P3 1 0.002 1/2 2026-12-13 10:00:00", seen[20]);
    EXPECT_EQ("31 DE033Z0011  1 0.002 1/2 2026-12-13 10:00:00", seen[30]);
    EXPECT_EQ("32 DE033Z0012  1 0.002 1/2 2026-12-13 10:00:00", seen[31]);
    // Besides the row counts, the numbering must have advanced to the last ids used.
    EXPECT_EQ("32/3/LAGER=32,VERPACKUNG=3", ledger());
}

// Package 40 already carries the code DE033P1, and package 41 carries another code. The second
// unit's package code joins "VERPA" and "CKUNGSCODE" into the text VERPACKUNGSCODE, which is also
// the column's own name; reading that text back as the stored value is what the test name calls
// bound, not pasted.
TEST_F(ReceiptImportTest, StoredPackageIsReusedAndCodesAreBoundNotPasted) {
    dm->Connection.exec("INSERT INTO VERPACKUNG (ID,EINGANG,VERPACKUNGSCODE) VALUES "
                        "(40,'2026-01-01 08:00:00','DE033P1'),(41,'2026-01-01 08:00:00','x')");
    DeliveryText t;
    t.lines = Line("VERPA", "S00001", "EMU", "Emulsion", "2", "0.25");
    t.units = Unit("DE033", "P1", Items("U", 1, 1, "S00001", "VERPA")) +
              Unit("VERPA", "CKUNGSCODE", Items("U", 2, 1, "S00001", "VERPA"));
    const ReceiptImportResult r = import(read(t));
    // The first unit must land in stored package 40. The second must get a new package, neither 40
    // nor the unrelated 41.
    ASSERT_EQ(2u, r.rows.size());
    EXPECT_EQ(40, r.rows[0].packageId);
    EXPECT_NE(40, r.rows[1].packageId);
    EXPECT_NE(41, r.rows[1].packageId);
    // The stored package had no stock yet: it counts as read in, as the new one does.
    EXPECT_EQ(2, r.packages);
    Statement s(dm->Connection, "SELECT VERPACKUNGSCODE FROM VERPACKUNG WHERE ID=?1");
    s.bind(1, r.rows[1].packageId);
    ASSERT_TRUE(s.step());
    EXPECT_EQ("VERPACKUNGSCODE", s.text(0));
}

// Importing the same list again must be refused, naming the first code of the file, and must leave
// row counts and numbering exactly as the first import set them.
TEST_F(ReceiptImportTest, SecondImportOfTheSameFileStoresNothing) {
    const TSummaryDataList list = read(ThirtyTwo());
    import(list);
    const QString before = ledger();
    EXPECT_EQ("XML-Import komplett verworfen!\r\rDE033A0001\r\rProduktcode wurde bereits in die "
              "Datenbank eingetragen.",
              refusal(list));
    EXPECT_EQ(before, ledger());
}

TEST_F(ReceiptImportTest, CodeStoredEarlierIsNamedFirstInFileOrder) {
    // A unit code that is a package of the ledger (late in the file) and one already
    // received (earlier): the earlier one is named, and the other way round.
    dm->Connection.exec(
        "INSERT INTO VERPACKUNG (ID,EINGANG,VERPACKUNGSCODE) VALUES (9,'2026-01-01','DE033Z0011');"
        "INSERT INTO LAGER (ID,EINGANG,PRODUKTCODE,ID_SPRENGMITTEL,LAGER_MENGE,LAGER_NEM,"
        "ID_LAGERVERWALTER,ID_LIEFERANT,ID_VERPACKUNG) VALUES "
        "(90,'2026-01-01','DE033A0015',1,1,1,1,2,0)");
    // The list is read after the conflicting rows exist, and the same list is refused three times
    // over.
    const TSummaryDataList list = read(ThirtyTwo());
    const QString before = ledger();
    EXPECT_TRUE(refusal(list).startsWith("XML-Import komplett verworfen!\r\rDE033A0015\r\r"));
    EXPECT_EQ(before, ledger());
    // In file order, A0003 is unit 3, A0015 is unit 15 and Z0011 is unit 31. Renaming package 9 to
    // A0003 moves that conflict ahead of the received A0015, so A0003 is now named.
    dm->Connection.exec("UPDATE VERPACKUNG SET VERPACKUNGSCODE='DE033A0003' WHERE ID=9");
    EXPECT_TRUE(refusal(list).startsWith("XML-Import komplett verworfen!\r\rDE033A0003\r\r"));
    // With the received A0015 gone, A0003 is still named, so the package conflict alone is enough
    // to refuse.
    dm->Connection.exec("DELETE FROM LAGER WHERE ID=90");
    EXPECT_TRUE(refusal(list).startsWith("XML-Import komplett verworfen!\r\rDE033A0003\r\r"));
}

// Runs the rollback test once per unit number in the instantiation list.
class FailingUnit : public ReceiptImportTest, public ::testing::WithParamInterface<int> {};

// The callback gets a zero-based index, hence index + 1 compared with the one-based parameter.
// Throwing from it must leave counts and numbering as before and no open transaction. The same
// list must then import all 32 units, which a leftover row would block as a duplicate.
TEST_P(FailingUnit, RollsBackEverything) {
    const TSummaryDataList list = read(ThirtyTwo());
    const QString before = ledger();
    const int failAt = GetParam();
    EXPECT_THROW(import(list,
                        [&](int index, const QString&) {
                            if (index + 1 == failAt)
                                throw TessarelError(QStringLiteral("Datenträger voll"));
                        }),
                 TessarelError);
    EXPECT_EQ(before, ledger());
    EXPECT_FALSE(dm->Connection.inTransaction());
    EXPECT_EQ(32, import(list).units); // and the same file goes in afterwards
}

// Units 1, 11, 21, 31 and 32 are the first unit, the first units of P2 and P3, the first loose
// unit and the last unit. The name generator turns 11 into "unit_11".
INSTANTIATE_TEST_SUITE_P(Import, FailingUnit, ::testing::Values(1, 11, 21, 31, 32),
                         [](const auto& info) { return "unit_" + std::to_string(info.param); });

// The Imports folder does not exist yet, and the first copy must still land there under the file's
// own name. Copying identical content again returns the existing path. Different content gets the
// next free suffix: b becomes _2 and c _3, and b again is found as _2. The first copy keeps a's
// bytes throughout.
TEST_F(ReceiptImportTest, CopiesNeverReplaceAnEarlierDelivery) {
    const QString imports = dir.filePath("Imports");
    DeliveryText a;
    const QString first = CloneXMLFile(imports, write(a, "export.xml"));
    EXPECT_EQ(imports + "/export.xml", first);
    EXPECT_EQ(first, CloneXMLFile(imports, write(a, "export.xml")));
    DeliveryText b;
    b.units = Unit("DE033", "P2", Items("B", 1, 2));
    EXPECT_EQ(imports + "/export_2.xml", CloneXMLFile(imports, write(b, "export.xml")));
    DeliveryText c;
    c.units = Unit("DE033", "P3", Items("C", 1, 2));
    EXPECT_EQ(imports + "/export_3.xml", CloneXMLFile(imports, write(c, "export.xml")));
    EXPECT_EQ(imports + "/export_2.xml", CloneXMLFile(imports, write(b, "export.xml")));
    QFile kept(first);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.bytes(), kept.readAll());
}

// Of the entries, only b.XML, B.xml and c.xml lie at the top level with an xml extension of either
// case. The test expects B.xml, and nothing else written to the folder.
TEST_F(ReceiptImportTest, ZipGivesItsFirstTopLevelXmlFileAlone) {
    const QString archive = dir.filePath("lieferung.zip");
    MakeArchive(archive, {{"sub/a.xml", "x"},
                          {"b.XML", "B"},
                          {"Lies mich.txt", "t"},
                          {"B.xml", "B2"},
                          {"c.xml", "C"}});
    const QString folder = dir.filePath("Temp");
    const QString chosen = ExtractDeliveryFromZip(archive, folder);
    EXPECT_EQ(folder + "/B.xml", chosen);
    EXPECT_EQ(QStringList{"B.xml"}, FilesBelow(folder));

    // An archive with only a nested xml gives an empty path rather than an error.
    MakeArchive(archive, {{"sub/a.xml", "x"}, {"liesmich.txt", "t"}});
    EXPECT_EQ(QString(), ExtractDeliveryFromZip(archive, dir.filePath("Temp2")));
    // An entry reaching above the target folder must throw, and no a.xml may appear next to the
    // target folder.
    MakeArchive(archive, {{"../a.xml", "x"}});
    EXPECT_THROW(ExtractDeliveryFromZip(archive, dir.filePath("Temp3")), TessarelError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.xml")));
}

// The archive is built with libzip directly so that one entry can be AES-256 encrypted. If the
// linked libzip cannot set encryption, the archive is discarded unwritten and the test is skipped.
TEST_F(ReceiptImportTest, EncryptedZipEntryIsRefusedClearly) {
    const QString archive = dir.filePath("geheim.zip");
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(nullptr, za);
    // zip_source_buffer with a zero free flag takes no copy, so the buffer is static to outlive
    // zip_close. sizeof minus 1 leaves out the terminating zero.
    static const char content[] = "<Shipment/>";
    zip_source_t* src = zip_source_buffer(za, content, sizeof content - 1, 0);
    const zip_int64_t index = zip_file_add(za, "a.xml", src, 0);
    ASSERT_GE(index, 0);
    if (zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256, "kennwort") != 0) {
        zip_discard(za);
        GTEST_SKIP() << "libzip without encryption";
    }
    ASSERT_EQ(0, zip_close(za));
    // Extraction must throw with the encryption message. A normal return fails the test.
    try {
        ExtractDeliveryFromZip(archive, dir.filePath("Temp"));
        FAIL() << "accepted";
    } catch (const TessarelError& e) {
        EXPECT_TRUE(e.message().startsWith("Die ZIP-Datei ist verschlüsselt."));
    }
}

} // namespace
