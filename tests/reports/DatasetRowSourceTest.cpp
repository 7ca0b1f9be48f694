// A dataset's rows as report rows: the listing's order, or the marked rows as given.

#include "reports/DatasetRowSource.h"
#include "db/Dataset.h"
#include "support/DataModuleFixture.h"

using namespace tessarel;
using namespace tessarel::report;
using namespace tessarel::test;

namespace {

// NAME of row 3 looks like a report reference, and row 2 has a NULL MENGE. The ORDER macro lists
// ID descending, so listing positions 0, 1 and 2 hold IDs 3, 2 and 1.
class DatasetRowSourceTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec("CREATE TABLE T (ID int, NAME varchar(60), MENGE decimal(21,4));"
                            "INSERT INTO T VALUES (1, 'Alpha', 2.5), (2, 'Beta', NULL), "
                            "(3, '[Number]', 0.0125);");
        ds = std::make_unique<Dataset>("dsT", 0, &dm->Connection);
        ds->setSQL("SELECT * FROM T &ORDER");
        ds->setMacro("ORDER", "ORDER BY ID DESC");
        ds->open();
    }
    std::unique_ptr<Dataset> ds;
};

// A missing field and row index 3, one past the end, both give an invalid QVariant. A NULL column
// gives a valid null value instead.
TEST_F(DatasetRowSourceTest, AllRowsInTheListingsOrder) {
    const DatasetRowSource rows(*ds);
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.value(0, "name").toString(), "[Number]") << "field names ignore case";
    EXPECT_EQ(rows.value(2, "NAME").toString(), "Alpha");
    EXPECT_DOUBLE_EQ(rows.value(0, "MENGE").toDouble(), 0.0125);
    EXPECT_TRUE(rows.value(1, "MENGE").isNull());
    EXPECT_FALSE(rows.value(0, "FEHLT").isValid());
    EXPECT_FALSE(rows.value(3, "NAME").isValid());
}

// The given numbers are listing positions, so position 2 yields ID 1 and position 0 yields ID 3,
// in the order passed.
TEST_F(DatasetRowSourceTest, GivenRowsInTheGivenOrder) {
    const DatasetRowSource marked(*ds, {2, 0});
    ASSERT_EQ(marked.rowCount(), 2);
    EXPECT_EQ(marked.value(0, "ID").toInt(), 1);
    EXPECT_EQ(marked.value(1, "ID").toInt(), 3);
}

} // namespace
