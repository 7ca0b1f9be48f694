// Record numbering across restarts, and what the registry answers for each kind.

#include "db/DatasetKind.h"
#include "support/DataModuleFixture.h"

using namespace tessarel;
using namespace tessarel::test;

namespace {
// Reads LASTNUMBER for one table straight from NEWNUMBER with a plain SELECT, so the counter can
// be inspected without drawing a number; -1 means the table has no counter row.
qint64 Counter(TDM& dm, const char* table) {
    Statement s(dm.Connection, "SELECT LASTNUMBER FROM NEWNUMBER WHERE TABLENAME=?1");
    s.bind(1, table);
    return s.step() ? s.int64(0) : -1;
}
} // namespace

class NumberingTest : public DataModuleTest {};

TEST_F(NumberingTest, CountersFollowTheTablesAtEveryStart) {
    // Seven issues with a counter of only 3, so the stored counter lags behind the highest ID.
    dm->Connection.exec(
        "INSERT INTO AUSGANG (ID, ID_LAGEREINGANG, ID_EMPFAENGER, ID_AUSGEBER, GEBUCHT) VALUES "
        "(1,1,1,1,0),(2,1,1,1,0),(3,1,1,1,0),(4,1,1,1,0),(5,1,1,1,0),(6,1,1,1,0),(7,1,1,1,0);"
        "UPDATE NEWNUMBER SET LASTNUMBER=3 WHERE TABLENAME='AUSGANG';");
    // The restart is expected to raise the counter to the highest ID, 7.
    Restart();
    EXPECT_EQ(Counter(*dm, "AUSGANG"), 7);
    // Deleting ID 7 in the same run does not lower the counter, so the next number is 8.
    dm->Connection.exec("DELETE FROM AUSGANG WHERE ID=7");
    EXPECT_EQ(dm->GetNextNumber(dm->Connection, "AUSGANG"), 8);
    // After another restart the counter follows the table down again: the highest ID is now 6, so
    // the next number is 7.
    Restart();
    EXPECT_EQ(dm->GetNextNumber(dm->Connection, "AUSGANG"), 7);
}

// The number drawn inside the transaction is expected to vanish with it when the scope ends
// without a commit, so the next draw hands out 1 again.
TEST_F(NumberingTest, RolledBackNumbersAreNotLostAndNewNamesStartAtOne) {
    {
        Transaction t(dm->Connection);
        EXPECT_EQ(dm->GetNextNumber(dm->Connection, "LAGER"), 1);
    }
    EXPECT_EQ(dm->GetNextNumber(dm->Connection, "LAGER"), 1);
    int index = 0;
    // The overload with an out parameter reports success and writes the number; a name without a
    // counter row starts at 1 and then goes on at 2.
    EXPECT_TRUE(dm->GetNextNumber(dm->Connection, "NEUE_TABELLE", index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(dm->GetNextNumber(dm->Connection, "NEUE_TABELLE"), 2);
}

TEST(DatasetKindTest, NamesTablesAndPictures) {
    struct Row {
        tDatasetType kind;
        const char* table;
        const char* singular;
        const char* plural;
        int icon;
    };
    // Kinds without a table of their own have an empty table name, and -1 as icon means no
    // picture.
    const Row rows[] = {
        {tdsLieferant, "LIEFERANT", "Lieferant", "Lieferanten", 2},
        {tdsKategorie, "KATEGORIE", "Kategorie", "Kategorien", 24},
        {tdsSprengmittel, "SPRENGMITTEL", "Sprengmittel", "Sprengmittel", 0},
        {tdsLagerverwalter, "LAGERVERWALTER", "Lagerverwalter", "Lagerverwalter", 1},
        {tdsEmpfaenger, "EMPFAENGER", "Empfänger", "Empfänger", 25},
        {tdsLagereingang, "LAGER", "Lagereingang", "Lagereingänge", 5},
        {tdsLager, "", "Lagerbestand", "Lagerbestände", 4},
        {tdsLagerausgang, "AUSGANG", "Lagerausgang", "Lagerausgänge", 6},
        {tdsEinstellung, "EINSTELLUNG", "Einstellung", "Einstellungen", 10},
        {tdsLagereingangImport, "", "XML-Import", "Datenimporte", 21},
        {tdsLagerausgangImport, "", "XML-Export", "Lagerausgänge", 29},
        {tdsVerpackung, "VERPACKUNG", "Verpackung", "Verpackungen", 22},
        {tdsTeilmenge, "", "Teilmenge", "Teilmengen", -1},
        {tdsNone, "", "", "", -1},
    };
    for (const Row& r : rows) {
        // Streaming r.kind names the failing kind in the message.
        EXPECT_EQ(GetTablename(r.kind), QString::fromUtf8(r.table)) << r.kind;
        EXPECT_EQ(GetNamePath(r.kind, true), QString::fromUtf8(r.singular)) << r.kind;
        EXPECT_EQ(GetNamePath(r.kind, false), QString::fromUtf8(r.plural)) << r.kind;
        EXPECT_EQ(GetIconNr(r.kind), r.icon) << r.kind;
    }
}

class RegistryTest : public DataModuleTest {};

TEST_F(RegistryTest, DatasetsAndSources) {
    // Both import kinds answer with the datasets of receipts and issues, and partial amounts have
    // no dataset at all.
    EXPECT_EQ(dm->GetDataSet(tdsLagereingangImport), &dm->dsLagereingang);
    EXPECT_EQ(dm->GetDataSet(tdsLagerausgangImport), &dm->dsLagerausgang);
    EXPECT_EQ(dm->GetDataSet(tdsTeilmenge), nullptr);
    EXPECT_EQ(dm->GetDataType(&dm->sEmpfaenger), tdsEmpfaenger);
    // Not every source maps back to its kind: for sSprengmittel the answer is tdsNone.
    EXPECT_EQ(dm->GetDataType(&dm->sSprengmittel), tdsNone);
    EXPECT_EQ(dm->GetDataSource(tdsVerpackung)->name, "sVerpackung");
}

TEST_F(RegistryTest, QueryHelpers) {
    // On empty tables neither code check finds anything.
    EXPECT_FALSE(dm->HaveCodesLager());
    EXPECT_FALSE(dm->HaveCodesVerpackung());
    dm->Connection.exec(
        "INSERT INTO LAGERVERWALTER VALUES (1, 'Zentrale', 'S', '1', 'O', '', '', 1);"
        "INSERT INTO LAGERVERWALTER VALUES (2, 'Außenlager', 'S', '1', 'O', NULL, '', 2);"
        "INSERT INTO SPRENGMITTEL VALUES (1, 1, 'H1', 'Gel', 1, 2.5, 'KGM', '', '');"
        "INSERT INTO LAGER VALUES (1, '2026-01-01 10:00:00', 'DE033ABC', 1, 1, 2.5, 1, 1, 0, '');"
        "INSERT INTO AUSGANG VALUES (1, '2026-01-02 10:00:00', 1, 2.5, 1, 1, 2, 0, '');"
        "INSERT INTO VERPACKUNG VALUES (1, '2026-01-01 10:00:00', 'PKG');");
    EXPECT_TRUE(dm->HaveCodesLager());
    EXPECT_TRUE(dm->HaveCodesVerpackung());
    EXPECT_TRUE(dm->IsCodeInDB("DE033ABC"));
    // The code lookup is case-sensitive, and a text made of quotes and a comment marker matches no
    // row.
    EXPECT_FALSE(dm->IsCodeInDB("de033abc"));
    EXPECT_FALSE(dm->IsCodeInDB("' OR 1=1 --"));
    EXPECT_TRUE(dm->IsIDImLagereingang("ID_SPRENGMITTEL", 1));
    // The receipt names manager 1 only, while the issue names manager 2 as issuer.
    EXPECT_FALSE(dm->IsIDImLagereingang("ID_LAGERVERWALTER", 2));
    EXPECT_TRUE(dm->IsIDImLagerausgang("ID_AUSGEBER", 2));
    // A column qualified with sm is accepted as well, here matching article 1.
    EXPECT_TRUE(dm->IsIDImLagerausgang("sm.ID", 1));

    QStringList names{"stale"};
    // The list is replaced rather than appended to, and the names come back sorted, not in insert
    // order.
    dm->GetFieldList(tdsLagerverwalter, "NAME", names);
    EXPECT_EQ(names, (QStringList{"Außenlager", "Zentrale"}));
    // An empty text and a NULL both come back as empty strings, one per row.
    dm->GetFieldList(tdsLagerverwalter, "LAND", names);
    EXPECT_EQ(names, (QStringList{"", ""}));

    int id = -1;
    EXPECT_TRUE(
        dm->GetFieldValue("SELECT ID FROM VERPACKUNG WHERE VERPACKUNGSCODE=?1", "ID", id, {"PKG"}));
    EXPECT_EQ(id, 1);
    QString land = "x";
    // A NULL value counts as not found: the result is false, the out value is cleared to an empty
    // string and no message is shown.
    EXPECT_FALSE(dm->GetFieldValue("SELECT LAND FROM LAGERVERWALTER WHERE ID=2", "LAND", land));
    EXPECT_EQ(land, "");
    // An unknown column also yields false and zeroes the int, but this time an error message is
    // shown; since the NULL case above showed none, exactly one is expected.
    EXPECT_FALSE(dm->GetFieldValue("SELECT NICHTDA FROM LAGER", "NICHTDA", id));
    EXPECT_EQ(id, 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");

    QString hex = "unchanged";
    // Icon 20 has no hex data yet and icon 99 has no row at all, so both give false.
    EXPECT_FALSE(dm->GetIcon(20, hex));
    EXPECT_FALSE(dm->GetIcon(99, hex));
    // Icons are read through the separate logos connection.
    dm->ConnectionLogos.exec("UPDATE LOGOS SET ICONHEX='89504E47' WHERE ID=20");
    EXPECT_TRUE(dm->GetIcon(20, hex));
    EXPECT_EQ(hex, "89504E47");
}
