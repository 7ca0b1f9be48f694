// The Dataset as the windows use it: macros, the after-close rule, posting through a
// joined select, the before-post tidy-up, numbering, sort, filter, refresh, locate.

#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "db/DatasetKind.h"
#include "support/DataModuleFixture.h"

using namespace tessarel;
using namespace tessarel::test;

namespace {
// Collects the named field of each row the view shows, in displayed order, as text, so a test can
// compare a whole column at once; rows hidden by a row filter are left out.
QStringList Column(Dataset& ds, const QString& field) {
    QStringList values;
    for (int row = 0; row < ds.rowCount(); ++row)
        values << ds.value(row, field).toString();
    return values;
}

// Returns the first column of the first result row as an integer, or -1 when the select yields no
// row, so a missing row is not confused with a count of zero.
qint64 Scalar(Connection& c, const QString& sql) {
    Statement s(c, sql);
    return s.step() ? s.int64(0) : -1;
}

// Counts only resets and insertions; every other notification keeps the observer's default
// behaviour.
class CountingObserver : public DatasetObserver {
public:
    void datasetReset(Dataset&) override { ++resets; }
    void rowInserted(Dataset&, int) override { ++inserts; }
    int resets = 0, inserts = 0;
};
} // namespace

class DatasetTest : public DataModuleTest {
protected:
    // A null land (the default) leaves LAND unset, while an empty but non-null string would still
    // be written; each call appends and posts one row, so IDs come from the dataset's numbering.
    void AddSupplier(const QString& name, const QString& land = {}) {
        Dataset& ds = dm->dsLieferant;
        ds.open();
        ds.append();
        ds.setField("NAME", name);
        if (!land.isNull())
            ds.setField("LAND", land);
        ds.post();
    }
    void AddStock() {
        dm->Connection.exec(
            "INSERT INTO LAGERVERWALTER VALUES (1, 'Lager', 'S', '1', 'O', 'Deutschland', '', 1);"
            "INSERT INTO LIEFERANT VALUES (1, 'Werk', 'S', '1', 'O', 'Deutschland', '');"
            "INSERT INTO SPRENGMITTEL VALUES (1, 1, 'H1', 'Gel', 1, 2.5, 'KGM', '0081', '1.1D');"
            "INSERT INTO LAGER VALUES (1, '2026-01-01 10:00:00', 'DE0338000000000000001', 1, 1, "
            "2.5, 1, 1, 0, '');"
            "INSERT INTO LAGER VALUES (2, '2026-01-02 10:00:00', 'DE0338000000000000002', 1, 0.5, "
            "1.25, 1, 1, 0, '');");
        // The rows above are inserted with explicit IDs 1 and 2, bypassing the numbering, so the
        // last number is synchronised here; without it the next appended LAGER row would not get
        // ID 3.
        dm->SetLastNumber("LAGER");
    }
};

TEST_F(DatasetTest, MacrosAndTheAfterCloseRule) {
    AddSupplier("Beta");
    AddSupplier("Alpha");
    Dataset& ds = dm->dsLieferant;
    ds.close();
    // Macros are set while closed and take effect on the next open; WHERE ID>1 drops Beta, which
    // was added first and so has ID 1.
    ds.setMacro("WHERE", "WHERE ID>1");
    ds.setMacro("ORDER", "ORDER BY NAME");
    ds.setMacro("CALC", ",(NAME || '!') AS RUF");
    ds.open();
    EXPECT_EQ(Column(ds, "NAME"), QStringList{"Alpha"});
    EXPECT_EQ(Column(ds, "RUF"), QStringList{"Alpha!"});
    // The close clears the one-shot macros, so the reopen reads both rows, still in name order,
    // and the calculated RUF column is gone.
    ds.close();
    // WHERE, GROUPBY and CALC are gone after a close; ORDER stays.
    ds.open();
    EXPECT_EQ(Column(ds, "NAME"), (QStringList{"Alpha", "Beta"}));
    EXPECT_FALSE(ds.hasField("RUF"));
    EXPECT_EQ(ds.macro("ORDER"), "ORDER BY NAME");
}

// The leading/trailing spaces are trimmed on post, the known country spelling is mapped to its
// canonical name, and an unknown one such as "Narnia " is only trimmed.
TEST_F(DatasetTest, BeforePostNumbersTrimsAndMapsTheCountry) {
    AddSupplier("  Sprengstoffwerk Süd  ", " tschechei");
    AddSupplier("Zweiter", "Narnia ");
    Dataset& ds = dm->dsLieferant;
    ds.refresh();
    EXPECT_EQ(Column(ds, "ID"), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(ds, "NAME"), (QStringList{"Sprengstoffwerk Süd", "Zweiter"}));
    EXPECT_EQ(Column(ds, "LAND"), (QStringList{"Tschechien", "Narnia"}));

    // An edited row keeps its ID.
    ds.first();
    ds.edit();
    ds.setField("ORT", " Prag ");
    ds.post();
    ds.refresh();
    EXPECT_EQ(Column(ds, "ID"), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(ds, "ORT"), (QStringList{"Prag", ""}));
    // Two appends drew numbers 1 and 2; the edit drew none, so the counter still reads 2.
    EXPECT_EQ(
        Scalar(dm->Connection, "SELECT LASTNUMBER FROM NEWNUMBER WHERE TABLENAME='LIEFERANT'"), 2);
}

TEST_F(DatasetTest, ArticlesAreTrimmedButHaveNoCountry) {
    Dataset& ds = dm->dsSprengmittel;
    ds.open();
    ds.append();
    ds.setField("ID_KATEGORIE", 1);
    ds.setField("HERSTELLERCODE", " H-7 ");
    ds.setField("ARTIKEL", " Gelsprengstoff ");
    ds.post();
    ds.refresh();
    EXPECT_EQ(Column(ds, "HERSTELLERCODE"), QStringList{"H-7"});
    EXPECT_EQ(Column(ds, "ARTIKEL"), QStringList{"Gelsprengstoff"});
    // KATEGORIE is looked up through the joined category for ID_KATEGORIE 1, so it appears only
    // after the refresh re-reads the select.
    EXPECT_EQ(Column(ds, "KATEGORIE"), QStringList{"Sprengstoff (Kg)"});
}

TEST_F(DatasetTest, PostOfAJoinedDatasetWritesOnlyItsTable) {
    AddStock();
    Dataset& ds = dm->dsLagereingang;
    ds.open();
    ASSERT_EQ(ds.rowCount(), 2);
    ds.edit();
    ds.setField("LAGER_NEM", 2.0);
    ds.setField("ARTIKEL", "Umbenannt"); // joined from SPRENGMITTEL: never written
    ds.post();
    // Multiplying by 10 lets Scalar's integer read check the stored 2.0 without a floating-point
    // comparison.
    EXPECT_EQ(Scalar(dm->Connection, "SELECT LAGER_NEM*10 FROM LAGER WHERE ID=1"), 20);
    Statement s(dm->Connection, "SELECT ARTIKEL FROM SPRENGMITTEL");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), "Gel");

    ds.append();
    ds.setField("PRODUKTCODE", "DE0338000000000000003");
    ds.setField("ID_SPRENGMITTEL", 1);
    ds.setField("LAGER_MENGE", 1);
    ds.setField("LAGER_NEM", 2.5);
    ds.setField("ID_LAGERVERWALTER", 1);
    ds.setField("ID_LIEFERANT", 1);
    ds.setField("ID_VERPACKUNG", 0);
    ds.post();
    // ID 3 follows from the last number synchronised by AddStock.
    EXPECT_EQ(ds.field("ID").toInt(), 3);
    EXPECT_EQ(Scalar(dm->Connection, "SELECT COUNT(*) FROM LAGER"), 3);

    ds.append();
    ds.setField("PRODUKTCODE", "DE0338000000000000003");
    for (const char* f : {"ID_SPRENGMITTEL", "LAGER_MENGE", "LAGER_NEM", "ID_LAGERVERWALTER",
                          "ID_LIEFERANT", "ID_VERPACKUNG"})
        ds.setField(f, 1);
    // The second row repeats PRODUKTCODE, so the database's unique constraint rejects it; post
    // throws and leaves the dataset in Insert so the entry can be corrected or cancelled.
    try {
        ds.post();
        FAIL() << "duplicate code stored";
    } catch (const TessarelError& e) {
        EXPECT_TRUE(e.message().toUpper().startsWith("UNIQUE CONSTRAINT FAILED:"))
            << e.message().toStdString();
    }
    EXPECT_EQ(ds.state(), DatasetState::Insert);
    // Cancel discards the unsaved append, leaving the three stored rows.
    ds.cancel();
    EXPECT_EQ(ds.rowCount(), 3);
}

TEST_F(DatasetTest, StockViewsReadFixedTypes) {
    AddStock();
    Dataset& ds = dm->dsLager;
    // Grouping by article folds both LAGER rows into one; 3.75 is their NEM values 2.5 plus 1.25.
    ds.setMacro("GROUPBY", "GROUP BY bs.ID_SPRENGMITTEL");
    ds.open();
    ASSERT_EQ(ds.rowCount(), 1);
    EXPECT_DOUBLE_EQ(ds.field("LAGER_NEM").toDouble(), 3.75);
    EXPECT_EQ(ds.field("BESTAND").typeId(), QMetaType::LongLong);
    EXPECT_EQ(ds.field("BESTAND").toInt(), 1);
    EXPECT_EQ(ds.field("LOSE").toInt(), 1);

    Dataset& in = dm->dsLagereingang;
    in.setMacro("WHERE", "WHERE LAGER_NEM>0");
    in.open();
    EXPECT_EQ(Column(in, "LOSE"), (QStringList{"0", "1"}));
}

TEST_F(DatasetTest, SortFilterLocateRefreshAndNotifications) {
    for (const char* n : {"Celle", "alpha", "Bremen"})
        AddSupplier(n);
    Dataset& ds = dm->dsLieferant;
    CountingObserver observer;
    ds.addObserver(&observer);

    ds.setIndexFieldNames("NAME");
    // The plain sort compares case-sensitively, so lowercase "alpha" sorts after the capitalised
    // names; the CIS suffix ignores case.
    EXPECT_EQ(Column(ds, "NAME"), (QStringList{"Bremen", "Celle", "alpha"}));
    ds.setIndexFieldNames("NAME CIS");
    EXPECT_EQ(Column(ds, "NAME"), (QStringList{"alpha", "Bremen", "Celle"}));
    ds.setIndexFieldNames("ID DESC");
    EXPECT_EQ(Column(ds, "ID"), (QStringList{"3", "2", "1"}));

    // The third argument makes the match case-insensitive; Celle was added first, so its ID is 1.
    ASSERT_TRUE(ds.locate("NAME", "celle", true));
    EXPECT_EQ(ds.field("ID").toInt(), 1);
    EXPECT_FALSE(ds.locate("NAME", "celle"));

    // A refresh finds the same row again although another row was added meanwhile.
    dm->Connection.exec("INSERT INTO LIEFERANT (ID, NAME) VALUES (9, 'Aachen')");
    // The refresh returns to the current row by its key, so the cursor stays on Celle even though
    // Aachen now sorts ahead of it.
    ds.refresh();
    EXPECT_EQ(ds.rowCount(), 4);
    EXPECT_EQ(ds.field("NAME").toString(), "Celle");

    ds.setRowFilter([](const Dataset& d, int s) {
        return d.storeValue(s, d.fieldIndex("NAME")).toString().startsWith('B');
    });
    EXPECT_EQ(Column(ds, "NAME"), QStringList{"Bremen"});
    ds.setRowFilter(nullptr);
    EXPECT_EQ(ds.rowCount(), 4);

    const int before = observer.resets;
    // While controls are disabled no reset is announced for the sort or the refresh; enabling them
    // sends exactly one reset for the whole batch.
    ds.disableControls();
    ds.setIndexFieldNames("NAME");
    ds.refresh();
    EXPECT_EQ(observer.resets, before);
    ds.enableControls();
    EXPECT_EQ(observer.resets, before + 1);
    ds.removeObserver(&observer);
}

TEST_F(DatasetTest, SettingsRowIsWrittenWithoutAKey) {
    Dataset& ds = dm->dsEinstellung;
    ds.open();
    ds.edit();
    ds.setField("DECIMALS_NEM", 4);
    // The settings table holds a single row; the post updates it in place instead of inserting a
    // second one, as the row count shows.
    ds.post();
    LoadSettings(ds);
    EXPECT_EQ(CurrentSettings().decimalsNem, 4);
    EXPECT_EQ(Scalar(dm->Connection, "SELECT COUNT(*) FROM EINSTELLUNG"), 1);
}

TEST_F(DatasetTest, DeleteRemovesTheRow) {
    AddSupplier("Eins");
    AddSupplier("Zwei");
    Dataset& ds = dm->dsLieferant;
    ds.first();
    ds.deleteRow();
    EXPECT_EQ(Column(ds, "NAME"), QStringList{"Zwei"});
    EXPECT_EQ(Scalar(dm->Connection, "SELECT COUNT(*) FROM LIEFERANT"), 1);
}

TEST_F(DatasetTest, TypedReadsOfTheStore) {
    AddStock();
    Dataset& ds = dm->dsLagereingang;
    ds.open();
    const int menge = ds.fieldIndex("LAGER_MENGE");
    const int code = ds.fieldIndex("PRODUKTCODE");
    const int datum = ds.fieldIndex("PRODUKTIONS_DATUM");
    ASSERT_EQ(ds.rowCount(), 2);
    // Amounts are scaled by 10000: 0.5 reads as 5000 and the integer 1 as 10000; valueText uses a
    // decimal comma.
    EXPECT_EQ(ds.amountValue(1, menge), 5000);
    EXPECT_EQ(ds.valueText(1, menge), "0,5");
    EXPECT_EQ(ds.amountValue(0, menge), 10000); // stored as integer 1
    EXPECT_EQ(ds.valueText(0, menge), "1");
    EXPECT_EQ(ds.cellType(0, code), CellType::Text);
    EXPECT_EQ(std::string(ds.textBytes(0, code)), "DE0338000000000000001");
    // A text cell read as an integer gives 0 rather than parsing the digits.
    EXPECT_EQ(ds.integerValue(0, code), 0);
    EXPECT_EQ(ds.valueText(0, datum), "");
    // Out of range reads are empty, never a crash.
    EXPECT_EQ(ds.cellType(5, code), CellType::Null);
    EXPECT_TRUE(ds.textBytes(0, 99).empty());
}

TEST_F(DatasetTest, RowsByKeyFollowSortFilterInsertAndDelete) {
    for (const char* n : {"Celle", "Aachen", "Bremen"})
        AddSupplier(n);
    Dataset& ds = dm->dsLieferant;
    // Keys follow insertion order (Celle 1, Aachen 2, Bremen 3); unsorted, key 2 is row 1, and
    // sorted by name Aachen moves to row 0.
    EXPECT_EQ(ds.rowOfKey(2), 1);
    ds.setIndexFieldNames("NAME");
    EXPECT_EQ(ds.rowOfKey(2), 0);
    // Store row 0 holds Celle, which the name sort puts at view row 2.
    EXPECT_EQ(ds.rowOfStoreRow(0), 2);
    EXPECT_EQ(ds.keyOfRow(2), 1);
    ds.setRowFilter([](const Dataset& d, int s) {
        return !d.storeValue(s, d.fieldIndex("NAME")).toString().startsWith('A');
    });
    // The filter hides Aachen, so its key finds no row, and Bremen moves up to row 0.
    EXPECT_EQ(ds.rowOfKey(2), -1);
    EXPECT_EQ(ds.rowOfKey(3), 0);
    ds.setRowFilter(nullptr);
    AddSupplier("Dresden");
    // Dresden both sorts last by name and was added last, so its key maps to the final row.
    EXPECT_EQ(ds.rowOfKey(4), ds.rowCount() - 1);
    ASSERT_TRUE(ds.setCurrentRow(ds.rowOfKey(2)));
    ds.deleteRow();
    EXPECT_EQ(ds.rowOfKey(2), -1);
    EXPECT_EQ(ds.keyOfRow(ds.rowOfKey(4)), 4);
    EXPECT_EQ(ds.rowOfKey(99), -1);
}

TEST_F(DatasetTest, FindRowMatchesPlainTextIgnoringCase) {
    for (const char* n : {"Sprengstoffwerk Süd", "ÖLWERK", "werk 50%", "Werk"})
        AddSupplier(n);
    Dataset& ds = dm->dsLieferant;
    const int name = ds.fieldIndex("NAME");
    // With true the text may occur anywhere in the value, ignoring case; the optional start row
    // skips earlier matches.
    EXPECT_EQ(ds.findRow(name, "WERK", true), 0);
    EXPECT_EQ(ds.findRow(name, "WERK", true, 1), 1);
    // With false the whole value must match ignoring case, so "werk 50%" is passed over for
    // "Werk".
    EXPECT_EQ(ds.findRow(name, "werk", false), 3);
    EXPECT_EQ(ds.findRow(name, "süd", true), 0);
    EXPECT_EQ(ds.findRow(name, "ölwerk", false), 1);
    // The percent sign is taken literally, not as a wildcard, and an empty search finds nothing.
    EXPECT_EQ(ds.findRow(name, "50%", true), 2);
    EXPECT_EQ(ds.findRow(name, "%", false), -1);
    EXPECT_EQ(ds.findRow(name, "", true), -1);
    EXPECT_EQ(ds.findRow(ds.fieldIndex("ID"), "3", false), 2);
}

TEST_F(DatasetTest, RemovalIsAnnouncedWhileTheRowCanBeRead) {
    AddSupplier("Eins");
    AddSupplier("Zwei");
    Dataset& ds = dm->dsLieferant;
    struct Announcer : DatasetObserver {
        void rowAboutToBeRemoved(Dataset& d, int row) override {
            // Reads the row during the announcement, which proves it is still in the store at that
            // point.
            seen = d.value(row, "NAME").toString();
        }
        QString seen;
    } observer;
    ds.addObserver(&observer);
    ds.first();
    ds.deleteRow();
    ds.removeObserver(&observer);
    EXPECT_EQ(observer.seen, "Eins");
}

// Reading and sorting on a worker thread give what open and setIndexFieldNames give, and
// take over only in finishJob; a cancelled job changes nothing. Inside a transaction the
// rows are read on this connection (a second one would not see them).
TEST_F(DatasetTest, JobsOnAWorkerThreadTakeOverOnlyWhenFinished) {
    AddStock();
    Dataset& ds = dm->dsLagereingang;
    ds.setMacro("WHERE", "WHERE we.ID=1");
    ds.open();
    // The copied query is changed independently; removing WHERE from it leaves the dataset's own
    // macro untouched.
    Dataset::Query all = ds.query();
    all.macros.remove("WHERE");
    // Setting the sort before the load makes the load read in descending code order, giving 2 then
    // 1.
    ds.setIndexFieldNames("PRODUKTCODE DESC");

    std::unique_ptr<DatasetJob> cancelled = ds.startLoad(all);
    cancelled->cancel();
    // waitFor reports that the job has ended, but a cancelled job is refused by finishJob and the
    // shown rows stay as they were.
    EXPECT_TRUE(cancelled->waitFor(10000));
    EXPECT_FALSE(ds.finishJob(*cancelled));
    EXPECT_EQ(Column(ds, "ID"), QStringList{"1"});
    EXPECT_EQ(ds.macro("WHERE"), "WHERE we.ID=1");

    std::unique_ptr<DatasetJob> load = ds.startLoad(all);
    EXPECT_FALSE(load->isSort());
    EXPECT_EQ(Column(ds, "ID"), QStringList{"1"}) << "shown until taken over";
    EXPECT_TRUE(load->waitFor(10000));
    EXPECT_EQ(load->rows(), 2);
    EXPECT_TRUE(ds.finishJob(*load));
    EXPECT_EQ(Column(ds, "ID"), (QStringList{"2", "1"})) << "read in the index order";
    // Taking over the load also takes over its query, so the dataset's WHERE macro becomes empty.
    EXPECT_EQ(ds.macro("WHERE"), QString());

    std::unique_ptr<DatasetJob> sort = ds.startSort("ID");
    sort->cancel();
    EXPECT_FALSE(ds.finishJob(*sort));
    EXPECT_EQ(ds.indexFieldNames(), "PRODUKTCODE DESC");
    sort = ds.startSort("ID");
    EXPECT_TRUE(sort->isSort());
    EXPECT_TRUE(ds.finishJob(*sort));
    EXPECT_EQ(Column(ds, "ID"), (QStringList{"1", "2"}));
    EXPECT_EQ(ds.indexFieldNames(), "ID");
    // Changing the rows stops a running sort first: the store is never changed under it.
    sort = ds.startSort("PRODUKTCODE");
    ds.refreshRows({1});
    EXPECT_FALSE(ds.finishJob(*sort));

    Transaction transaction(dm->Connection);
    dm->Connection.exec("DELETE FROM LAGER WHERE ID=2");
    load = ds.startLoad(all);
    // Inside the transaction the load runs on this connection, so it has already ended before
    // startLoad returns and sees the uncommitted delete.
    EXPECT_TRUE(load->waitFor(0)) << "read before startLoad returned";
    EXPECT_TRUE(ds.finishJob(*load));
    EXPECT_EQ(Column(ds, "ID"), QStringList{"1"});
}
