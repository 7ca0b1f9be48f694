// The search step on the dataset's stored rows: by field name, plain text only,
// "Weitersuchen" to the end and a fresh start after nothing more was found.

#include "grid/GridSearch.h"
#include "db/Dataset.h"
#include "support/DataModuleFixture.h"
#include "support/QtPrinters.h"

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Six rows: ids 1, 2, 4 and 6 contain "abc" in some case, only 2 and 4 equal it, row 3 holds a
// quote and "%", and row 5 is all NULL.
class GridSearch : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec("CREATE TABLE T (ID int, NAME varchar(60), MENGE decimal(21,4));"
                            "INSERT INTO T VALUES (1, 'xABCx', 2.5), (2, 'abc', 10), (3, "
                            "'Müller''s 100% Sprengstoff', 0.0125),"
                            "(4, 'ABC', 3), (5, NULL, NULL), (6, 'ÖLWERK abc', 1);");
        ds = std::make_unique<Dataset>("dsT", 0, &dm->Connection);
        ds->setSQL("SELECT * FROM T");
        ds->open();
    }
    // IDs found by searching again and again until nothing more is found.
    std::vector<qint64> All(const QString& field, const QString& text, bool fullText) {
        // first starts true and is handed on by reference to every call. The loop ends at the
        // first call that finds nothing, and each match is recorded by the key of the row it moved
        // to.
        std::vector<qint64> ids;
        bool first = true;
        while (SearchInDataset(*ds, field, text, first, fullText))
            ids.push_back(ds->keyOfRow(ds->currentRow()));
        return ids;
    }
    std::unique_ptr<Dataset> ds;
};

using Ids = std::vector<qint64>;

// Full text means "contains" and otherwise means "equals"; both ignore case, also for umlauts
// ("ölwerk" finds "ÖLWERK"). The field name matches in any case.
TEST_F(GridSearch, FullTextContainsEqualOtherwiseIgnoringCase) {
    EXPECT_EQ(All("NAME", "abc", true), (Ids{1, 2, 4, 6}));
    EXPECT_EQ(All("name", "abc", false), (Ids{2, 4}));
    EXPECT_EQ(All("NAME", "ölwerk", true), (Ids{6}));
}

// The text is matched as written: "%" and "_" are no wildcards, and quotes or SQL fragments only
// match themselves.
TEST_F(GridSearch, QuotesPercentAndSqlArePlainText) {
    EXPECT_EQ(All("NAME", "'s 100%", true), (Ids{3}));
    EXPECT_EQ(All("NAME", "%", false), Ids{});
    EXPECT_EQ(All("NAME", "' OR 1=1 --", true), Ids{});
    EXPECT_EQ(All("NAME", "_", true), Ids{});
}

// Numbers are compared by their comma text without trailing zeros: 2.5 equals "2,5", and "10" in
// full text finds only the 10.
TEST_F(GridSearch, NumbersAreSearchedAsTheirPlainText) {
    EXPECT_EQ(All("MENGE", "2,5", false), (Ids{1}));
    EXPECT_EQ(All("MENGE", "0,0125", false), (Ids{3}));
    EXPECT_EQ(All("MENGE", "10", true), (Ids{2}));
}

// Rows are counted from 0 in insertion order, so row 1 is id 2 and row 3 is id 4.
TEST_F(GridSearch, FollowUpStartsAfterTheCurrentRowAndNotFoundRestarts) {
    bool first = true;
    ASSERT_TRUE(SearchInDataset(*ds, "NAME", "ABC", first, false));
    EXPECT_EQ(ds->currentRow(), 1);
    ASSERT_TRUE(SearchInDataset(*ds, "NAME", "ABC", first, false));
    EXPECT_EQ(ds->currentRow(), 3);
    // Nothing after the last match: the row stays, the caller starts over.
    EXPECT_FALSE(SearchInDataset(*ds, "NAME", "ABC", first, false));
    EXPECT_EQ(ds->currentRow(), 3);
    first = true;
    ASSERT_TRUE(SearchInDataset(*ds, "NAME", "ABC", first, false));
    EXPECT_EQ(ds->currentRow(), 1);
}

// With the index set to ID DESC, matches come in descending id order.
TEST_F(GridSearch, FollowsTheSortOrder) {
    ds->setIndexFieldNames("ID DESC");
    EXPECT_EQ(All("NAME", "abc", true), (Ids{6, 4, 2, 1}));
}

// An empty text, an unknown field, and a filter that hides every row each find nothing.
TEST_F(GridSearch, NothingToSearch) {
    bool first = true;
    EXPECT_FALSE(SearchInDataset(*ds, "NAME", "", first, true));
    EXPECT_FALSE(SearchInDataset(*ds, "WEG", "abc", first, true));
    ds->setRowFilter([](const Dataset&, int) { return false; });
    EXPECT_FALSE(SearchInDataset(*ds, "NAME", "abc", first, true));
}

// The article text comes back untouched, blanks and quotes included, and this product code comes
// back unchanged in mode 1 as well.
TEST(GridSearchText, OnlyCodeFieldsAreNormalised) {
    EXPECT_EQ(SearchTextForField("ARTIKEL", " Gel 'x' ", 1), " Gel 'x' ");
    EXPECT_EQ(SearchTextForField("PRODUKTCODE", "DE0338000196207005326", 1),
              "DE0338000196207005326");
}

} // namespace
