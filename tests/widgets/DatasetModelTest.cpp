// The table model over a dataset: correct begin/end notifications for every change the
// dataset reports, and marks kept by ID across sort, filter, refresh and delete.

#include "widgets/DatasetModel.h"
#include "support/DataModuleFixture.h"
#include "support/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Collects the model tester's complaints (it reports through warnings).
class WarningCatcher {
public:
    // The previous handler is kept so that the destructor can put it back.
    WarningCatcher() { previous_ = qInstallMessageHandler(&WarningCatcher::handle); }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    // Static because a Qt message handler is a plain function with no object; each user clears it
    // before use.
    static inline QStringList warnings;

private:
    // Keeps the text of each message whose type value is at or above QtWarningMsg.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type >= QtWarningMsg)
            warnings << text;
    }
    QtMessageHandler previous_;
};

class ModelTest : public DataModuleTest {
protected:
    // The rows get IDs 1 to 4 in this unsorted order: Celle 1, Aachen 2, Bremen 3, Dresden 4.
    void SetUp() override {
        DataModuleTest::SetUp();
        for (const char* n : {"Celle", "Aachen", "Bremen", "Dresden"})
            Add(n);
    }
    // Opens the dataset each time, so Add also works after a test has closed it.
    void Add(const QString& name) {
        Dataset& ds = dm->dsLieferant;
        ds.open();
        ds.append();
        ds.setField("NAME", name);
        ds.setField("STRASSE", "S");
        ds.post();
    }
    // Reads NAME row by row through the model, so the list shows the model's current sort and
    // filter.
    QStringList Names(const DatasetModel& model) {
        QStringList out;
        const int col = model.dataset().fieldIndex("NAME");
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.index(r, col).data().toString();
        return out;
    }
};

using Ids = std::vector<qint64>;

TEST_F(ModelTest, FollowsEveryDatasetChangeWithMatchingBeginEnd) {
    WarningCatcher catcher;
    WarningCatcher::warnings.clear();
    Dataset& ds = dm->dsLieferant;
    DatasetModel model(ds);
    // In Warning mode the tester reports broken begin/end pairs as warnings, which the catcher
    // collects.
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    Add("Essen");
    EXPECT_EQ(inserted.count(), 1);
    ds.edit();
    ds.setField("NAME", "Erfurt");
    ds.post();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Names(model).last(), "Erfurt");
    // Row 1 is Aachen, the second row inserted.
    ds.setCurrentRow(1);
    ds.deleteRow();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(Names(model), (QStringList{"Celle", "Bremen", "Dresden", "Erfurt"}));
    ds.setIndexFieldNames("NAME");
    // The filter hides Celle, so with the sort by NAME three rows remain in alphabetical order.
    ds.setRowFilter([](const Dataset& d, int s) {
        return d.storeValue(s, d.fieldIndex("NAME")).toString() != "Celle";
    });
    ds.refresh();
    EXPECT_EQ(Names(model), (QStringList{"Bremen", "Dresden", "Erfurt"}));
    // While controls are disabled the sort change is not followed; the model catches up when they
    // are enabled again.
    ds.disableControls();
    ds.setIndexFieldNames("NAME DESC");
    ds.refresh();
    ds.enableControls();
    EXPECT_EQ(Names(model), (QStringList{"Erfurt", "Dresden", "Bremen"}));
    // A closed dataset has neither rows nor columns in the model.
    ds.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    ds.setRowFilter(nullptr);
    ds.open();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_GE(resets.count(), 5);
    EXPECT_TRUE(WarningCatcher::warnings.isEmpty())
        << WarningCatcher::warnings.join('\n').toStdString();
}

TEST_F(ModelTest, MarksAreIdsThatSurviveSortRefreshAndDelete) {
    Dataset& ds = dm->dsLieferant;
    DatasetModel model(ds);
    model.setMarked(0, true);     // Celle, ID 1
    EXPECT_TRUE(model.markId(3)); // Bremen
    EXPECT_FALSE(model.markId(99));
    ds.setIndexFieldNames("NAME");
    // markedIds follows the current sort: by NAME, Bremen (3) comes before Celle (1).
    EXPECT_EQ(model.markedIds(), (Ids{3, 1}));
    // Sorted by name, row 1 is Bremen, whose ID is marked.
    EXPECT_TRUE(model.index(1, 0).data(DatasetModel::MarkedRole).toBool());
    ds.refresh();
    EXPECT_EQ(model.markedIds(), (Ids{3, 1}));
    ds.setCurrentRow(ds.rowOfKey(3));
    ds.deleteRow();
    // Deleting the row drops its ID from the marks.
    EXPECT_EQ(model.markedIds(), Ids{1});
    // A row added later does not inherit anything.
    Add("Bonn");
    EXPECT_EQ(model.markedCount(), 1);
    model.toggleMarked(ds.rowOfKey(1));
    EXPECT_FALSE(model.hasMarks());
}

TEST_F(ModelTest, MarkingAllIsOneFlagWithExceptions) {
    Dataset& ds = dm->dsLieferant;
    DatasetModel model(ds);
    QSignalSpy marks(&model, &DatasetModel::marksChanged);
    model.markAll();
    EXPECT_EQ(model.markedCount(), 4);
    // Aachen, ID 2, becomes an exception to marking all.
    model.setMarked(ds.rowOfKey(2), false);
    ds.setIndexFieldNames("ID DESC");
    // In ID DESC order the marked IDs are 4, 3 and 1; 2 is left out.
    EXPECT_EQ(model.markedIds(), (Ids{4, 3, 1}));
    EXPECT_EQ(model.markedCount(), 3);
    Add("Essen"); // marking all covers rows as they come
    EXPECT_EQ(model.markedCount(), 4);
    model.clearMarks();
    EXPECT_EQ(model.markedCount(), 0);
    // Three signals come from markAll, setMarked and clearMarks; adding a row emits none.
    EXPECT_EQ(marks.count(), 3);
}

TEST_F(ModelTest, TitlesAndTextsByField) {
    Dataset& ds = dm->dsLieferant;
    DatasetModel model(ds);
    const int name = ds.fieldIndex("NAME");
    EXPECT_EQ(model.headerData(name, Qt::Horizontal).toString(), "NAME");
    // The field name is matched regardless of case: "name" sets the title of NAME.
    model.setTitle("name", "Firma");
    EXPECT_EQ(model.headerData(name, Qt::Horizontal).toString(), "Firma");
    ds.refresh(); // titles stay with their field
    EXPECT_EQ(model.headerData(name, Qt::Horizontal).toString(), "Firma");
    // PLZ was never set and is shown as an empty string.
    EXPECT_EQ(model.index(0, ds.fieldIndex("PLZ")).data().toString(), "");
}

} // namespace
