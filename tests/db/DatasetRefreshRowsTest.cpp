// Refreshing given rows of an open listing: rows are replaced, added at their place in
// the order or dropped, each change announced on its own while the rest stays untouched.

#include "base/Error.h"
#include "support/DataModuleFixture.h"

#include <QRandomGenerator>

#include <algorithm>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Writes every row notification as a word, so a test compares the whole sequence.
class Recorder : public DatasetObserver {
public:
    void datasetReset(Dataset&) override { log << "reset"; }
    void rowChanged(Dataset&, int row) override { log << QString("changed %1").arg(row); }
    void rowInserted(Dataset& ds, int row) override {
        log << QString("inserted %1 ID %2").arg(row).arg(ds.keyOfRow(row));
    }
    void rowAboutToBeRemoved(Dataset& ds, int row) override {
        log << QString("about %1 ID %2").arg(row).arg(ds.keyOfRow(row));
    }
    void rowRemoved(Dataset&, int row) override { log << QString("removed %1").arg(row); }
    QStringList log;
};

} // namespace

class DatasetRefreshRowsTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec(
            "INSERT INTO LAGERVERWALTER VALUES (1, 'Lager', 'S', '1', 'O', 'Deutschland', '', 1);"
            "INSERT INTO LIEFERANT VALUES (1, 'Werk', 'S', '1', 'O', 'Deutschland', '');"
            "INSERT INTO SPRENGMITTEL VALUES (1, 1, 'H1', 'Gel', 1, 2.5, 'KGM', '0081', '1.1D');");
    }
    void Receive(int id, const QString& code) {
        Statement s(dm->Connection,
                    "INSERT INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, LAGER_MENGE, "
                    "LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, ID_VERPACKUNG) VALUES (:ID, "
                    "'2026-12-13 10:00:00', :CODE, 1, 1, 2.5, 1, 1, 0)");
        s.bind(":ID", id).bind(":CODE", code);
        s.exec();
    }
    static QList<qint64> Keys(const Dataset& ds) {
        QList<qint64> keys;
        for (int row = 0; row < ds.rowCount(); ++row)
            keys << ds.keyOfRow(row);
        return keys;
    }

    Recorder recorder;
};

TEST_F(DatasetRefreshRowsTest, GivenRowsAreReplacedAddedOrDroppedOneByOne) {
    Dataset& in = dm->dsLagereingang;
    for (int id : {1, 2, 3})
        Receive(id, QString("DE03380000000000000%1").arg(id));
    in.open();
    ASSERT_TRUE(in.locate("ID", 2));
    in.addObserver(&recorder);
    dm->Connection.exec("UPDATE LAGER SET LAGER_MENGE=0.5 WHERE ID IN (1, 2);"
                        "DELETE FROM LAGER WHERE ID=3;");
    Receive(4, "DE033800000000000004");

    in.refreshRows({4, 3, 2, 2});

    EXPECT_EQ(recorder.log,
              (QStringList{"changed 1", "inserted 3 ID 4", "about 2 ID 3", "removed 2"}));
    EXPECT_EQ(Keys(in), (QList<qint64>{1, 2, 4}));
    const int menge = in.fieldIndex("LAGER_MENGE");
    EXPECT_EQ(in.amountValue(0, menge), 10000) << "a row not asked for keeps what it had";
    EXPECT_EQ(in.amountValue(1, menge), 5000);
    EXPECT_EQ(in.keyOfRow(in.currentRow()), 2);
    // A new order is built from the store: the dropped row must not come back.
    in.setIndexFieldNames("PRODUKTCODE DESC");
    EXPECT_EQ(in.rowOfKey(3), -1);
    EXPECT_EQ(in.rowCount(), 3);
    in.removeObserver(&recorder);
}

TEST_F(DatasetRefreshRowsTest, MacrosSortAndFilterDecideWhereARowGoes) {
    Dataset& in = dm->dsLagereingang;
    Receive(1, "DE0338B");
    Receive(2, "DE0338D");
    Receive(3, "DE0338F");
    in.setMacro("WHERE", "WHERE we.LAGER_MENGE>0");
    in.setIndexFieldNames("PRODUKTCODE DESC");
    in.setRowFilter([](const Dataset& d, int s) {
        return !d.storeValue(s, d.fieldIndex("PRODUKTCODE")).toString().contains('X');
    });
    in.open();
    in.addObserver(&recorder);
    dm->Connection.exec("UPDATE LAGER SET PRODUKTCODE='DE0338G' WHERE ID=1;"
                        "UPDATE LAGER SET LAGER_MENGE=0 WHERE ID=2;");
    Receive(4, "DE0338E");
    Receive(5, "DE0338X");

    in.refreshRows({1, 2, 4, 5});

    EXPECT_EQ(recorder.log, (QStringList{"about 2 ID 1", "removed 2", "inserted 0 ID 1",
                                         "inserted 2 ID 4", "about 3 ID 2", "removed 3"}));
    EXPECT_EQ(Keys(in), (QList<qint64>{1, 3, 4}));
    // The filtered row is held, the row the select no longer finds is not.
    in.removeObserver(&recorder);
    in.setRowFilter(nullptr);
    EXPECT_EQ(in.rowOfKey(5), 0);
    EXPECT_EQ(in.rowOfKey(2), -1);
}

TEST_F(DatasetRefreshRowsTest, NothingToFindChangesNothing) {
    Dataset& in = dm->dsLagereingang;
    EXPECT_THROW(in.refreshRows({1}), TessarelError);
    Receive(1, "DE0338A");
    in.open();
    in.addObserver(&recorder);
    in.refreshRows({});
    in.refreshRows({99});
    EXPECT_TRUE(recorder.log.isEmpty()) << recorder.log.join(", ").toStdString();
    EXPECT_EQ(in.rowCount(), 1);
    // A deleted row stays out of a new order as well.
    in.deleteRow();
    in.setIndexFieldNames("PRODUKTCODE");
    EXPECT_EQ(in.rowCount(), 0);
    in.removeObserver(&recorder);
}

// After a long run of single-row changes, each shown by refreshRows alone, the listing holds
// what a fresh reading of the same select holds, in the same order, and every key (kept up
// to date, never rebuilt) finds its row.
TEST_F(DatasetRefreshRowsTest, RowsAndKeysAfterManySingleRowChangesMatchAFreshReading) {
    Dataset& in = dm->dsLagereingang;
    // One transaction: the rows are what matters here, not thousands of syncs.
    Transaction transaction(dm->Connection);
    for (int id = 1; id <= 3000; ++id)
        Receive(id, QString("DE0338%1").arg((id * 7919) % 100000, 6, 10, QChar('0')));
    int next = 3001;
    for (const char* order : {"PRODUKTCODE DESC", ""}) {
        in.setMacro("WHERE", "WHERE we.LAGER_MENGE>0");
        in.setIndexFieldNames(order);
        in.open();
        // Looked up once, so the index is kept from here on rather than built afresh.
        ASSERT_GE(in.rowOfKey(1), 0);
        QRandomGenerator rng(17);
        for (int step = 0; step < 600; ++step) {
            const int id = int(rng.bounded(next - 1)) + 1;
            switch (rng.bounded(4)) {
            case 0: // a new receipt
                Receive(next, QString("DE0339%1").arg((next * 7919) % 1000000, 6, 10, QChar(u'0')));
                in.refreshRows({next++});
                break;
            case 1: // used up: leaves the view
                dm->Connection.exec(QString("UPDATE LAGER SET LAGER_MENGE=0 WHERE ID=%1").arg(id));
                in.refreshRows({id});
                break;
            case 2: // returned: comes back
                dm->Connection.exec(QString("UPDATE LAGER SET LAGER_MENGE=1 WHERE ID=%1").arg(id));
                in.refreshRows({id});
                break;
            default: // deleted
                dm->Connection.exec(QString("DELETE FROM LAGER WHERE ID=%1").arg(id));
                in.refreshRows({id});
                break;
            }
        }
        Dataset fresh("fresh", 0, &dm->Connection);
        fresh.setSQL(in.sql());
        fresh.setMacro("WHERE", "WHERE we.LAGER_MENGE>0");
        fresh.setIndexFieldNames(order);
        fresh.open();
        if (*order) {
            EXPECT_EQ(Keys(in), Keys(fresh)) << order;
        } else { // rows read again stand last, not at the place of the select
            QList<qint64> a = Keys(in), b = Keys(fresh);
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
        }
        for (qint64 id = 1; id < next; ++id) {
            const int row = in.rowOfKey(id);
            EXPECT_EQ(row >= 0, fresh.rowOfKey(id) >= 0) << "ID " << id;
            if (row >= 0) {
                EXPECT_EQ(in.keyOfRow(row), id);
            }
        }
        for (int row = 0; row < in.rowCount(); ++row)
            ASSERT_EQ(in.rowOfStoreRow(in.storeRow(row)), row);
        in.close();
    }
}
