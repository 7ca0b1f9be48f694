// Master rows that receipts or issues refer to are not deleted, also when the issue's
// receipt is gone.

#include "masterdata/UsageGuard.h"
#include "support/DataModuleFixture.h"

using namespace tessarel;

namespace {

// Each master kind gets referenced rows and free rows; the referencing rows are written straight
// into the tables.
class UsageGuardTest : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // Both articles are in category 1, so category 1 is in use through articles alone. Issue 2
        // points to receipt 99, which does not exist, yet its recipient 2 and issuer 2 must still
        // count as used.
        dm->Connection.exec(
            "INSERT INTO LIEFERANT (ID,NAME) VALUES (1,'Liefert'),(2,'Unbenutzt');"
            "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM) VALUES "
            "(1,1,'A','Gebucht',1,1),(2,1,'B','Frei',1,1);"
            "INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
            "(1,'Lagert','s','p','o',1),(2,'Gibt nur aus','s','p','o',2),(3,'Frei','s','p','o',3);"
            "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT) VALUES "
            "(1,'Empfing','s','p','o'),(2,'Empfing verwaist','s','p','o'),(3,'Frei','s','p','o');"
            "INSERT INTO VERPACKUNG (ID,VERPACKUNGSCODE) VALUES (1,'P1'),(2,'P2');"
            "INSERT INTO LAGER (ID,PRODUKTCODE,ID_SPRENGMITTEL,LAGER_MENGE,LAGER_NEM,"
            "ID_LAGERVERWALTER,ID_LIEFERANT,ID_VERPACKUNG) VALUES (1,'DE1',1,1,1,1,1,1);"
            // An issue of the receipt, and one whose receipt row is missing.
            "INSERT INTO AUSGANG (ID,ID_LAGEREINGANG,ID_EMPFAENGER,ID_AUSGEBER,GEBUCHT) VALUES "
            "(1,1,1,1,0),(2,99,2,2,0);");
    }
    // Counts rows with the given ID, 1 or 0. The table name is put into the SQL text, and the ID
    // is bound as a parameter.
    qint64 count(const char* table, int id) {
        Statement stmt(dm->Connection, Fmt("SELECT COUNT(*) FROM %s WHERE ID=?1", {table}));
        stmt.bind(1, id);
        stmt.step();
        return stmt.int64(0);
    }
};

// One row to look up: the kind, its ID, and whether it must count as referenced.
struct UseCase {
    const char* name;
    tDatasetType kind;
    int id;
    bool inUse;
};

void PrintTo(const UseCase& c, std::ostream* os) {
    *os << c.name;
}

class InUseTest : public UsageGuardTest, public ::testing::WithParamInterface<UseCase> {};

// Each case asks IsMasterRowInUse about one row of the data set up above.
TEST_P(InUseTest, AsksTheReferencingTable) {
    EXPECT_EQ(IsMasterRowInUse(*dm, GetParam().kind, GetParam().id), GetParam().inUse);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InUseTest,
    ::testing::Values(UseCase{"SupplierOfReceipt", tdsLieferant, 1, true},
                      UseCase{"SupplierUnused", tdsLieferant, 2, false},
                      UseCase{"ArticleOfReceipt", tdsSprengmittel, 1, true},
                      UseCase{"ArticleUnused", tdsSprengmittel, 2, false},
                      UseCase{"StorekeeperOfReceipt", tdsLagerverwalter, 1, true},
                      UseCase{"StorekeeperOnlyIssuerOfOrphanIssue", tdsLagerverwalter, 2, true},
                      UseCase{"StorekeeperUnused", tdsLagerverwalter, 3, false},
                      UseCase{"RecipientOfIssue", tdsEmpfaenger, 1, true},
                      UseCase{"RecipientOfOrphanIssue", tdsEmpfaenger, 2, true},
                      UseCase{"RecipientUnused", tdsEmpfaenger, 3, false},
                      UseCase{"PackageOfReceipt", tdsVerpackung, 1, true},
                      UseCase{"PackageUnused", tdsVerpackung, 2, false},
                      UseCase{"CategoryOfArticle", tdsKategorie, 1, true},
                      UseCase{"CategoryUnused", tdsKategorie, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused delete leaves the row, a free row is removed, and deleting it again reports NotFound
// rather than Deleted. No transaction is left open after these three outcomes.
TEST_F(UsageGuardTest, DeletesOnlyUnusedRows) {
    EXPECT_EQ(DeleteMasterRow(*dm, tdsEmpfaenger, 2), DeleteResult::InUse);
    EXPECT_EQ(count("EMPFAENGER", 2), 1);
    EXPECT_EQ(DeleteMasterRow(*dm, tdsEmpfaenger, 3), DeleteResult::Deleted);
    EXPECT_EQ(count("EMPFAENGER", 3), 0);
    EXPECT_EQ(DeleteMasterRow(*dm, tdsEmpfaenger, 3), DeleteResult::NotFound);
    EXPECT_FALSE(dm->Connection.inTransaction());
}

// The dataset's own row count follows the table: an in-use row stays among the 3 rows, and
// deleting a free one leaves 2.
TEST_F(UsageGuardTest, DeletesTheDatasetsCurrentRow) {
    Dataset& ds = dm->dsLagerverwalter;
    ds.open();
    ASSERT_TRUE(ds.locate("ID", 2));
    EXPECT_EQ(DeleteCurrentRow(*dm, tdsLagerverwalter, ds), DeleteResult::InUse);
    EXPECT_EQ(ds.rowCount(), 3);
    ASSERT_TRUE(ds.locate("ID", 3));
    EXPECT_EQ(DeleteCurrentRow(*dm, tdsLagerverwalter, ds), DeleteResult::Deleted);
    EXPECT_EQ(ds.rowCount(), 2);
    EXPECT_EQ(count("LAGERVERWALTER", 3), 0);
    ds.close();
}

// The kind's name heads each text, separated from the message by two \r line breaks.
TEST(UsageGuardTexts, NameTheKind) {
    EXPECT_EQ(InUseText(tdsEmpfaenger),
              QString::fromUtf8("Empfänger\r\rEmpfänger wird bereits verwendet und kann deshalb "
                                "nicht gelöscht werden."));
    EXPECT_EQ(DeleteQuestionText(tdsLieferant),
              "Lieferant\r\rSelektierter Datensatz soll gelöscht werden.\r\rSind Sie sicher?");
}

} // namespace
