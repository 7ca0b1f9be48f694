/*
 * Checks how SetComboBoxSettings fills the lookup boxes of a window and binds them to a dataset.
 * The fixture seeds suppliers, storekeepers, recipients and articles, then builds a dialog holding
 * four LookupComboBox children named after dataset fields, and opens the receipts dataset. Each
 * test first puts the receipts dataset into the state it needs, such as an appended row, set
 * fields or a login user, and only then calls the lower-case setUp(), because binding reads the
 * current row. TearDown resets the program settings so that a login user set by one case does not
 * carry over to the next.
 */
#include "masterdata/ui/LookupBoxes.h"

#include "base/ProgramSettings.h"
#include "masterdata/AdressRec.h"
#include "support/DataModuleFixture.h"
#include "widgets/LookupComboBox.h"

#include <QDialog>
#include <QVBoxLayout>

using namespace tessarel;

namespace {

// A movement window in miniature: supplier, storekeeper and article boxes over the
// receipts dataset, and a recipient box.
class LookupBoxes : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // Runs before any box exists, so that nothing kept by ForgetLookupIds' state from an
        // earlier test reaches these boxes.
        ForgetLookupIds();
        // The rows are chosen for edge cases. Suppliers 1 and 2 are identical and have a NULL
        // street. Storekeepers 3 and 4 differ only in the case of their names. Articles 2 and 3
        // differ only in NEM, 0.0150 against 0.0152.
        dm->Connection.exec(
            "INSERT INTO LIEFERANT (ID,NAME,STRASSE,PLZ,ORT) VALUES "
            "(1,'Sprengstoffwerk',NULL,'01234','Gnaschwitz'),(2,'Sprengstoffwerk',NULL,'01234',"
            "'Gnaschwitz'),(3,'Orica','Hafenweg 3','20457','Hamburg');"
            "INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
            "(1,'Karl Meier','Bergstr. 1','98527','Suhl',2),(2,'Anna Roth','Am Steinbruch 4',"
            "'98527','Suhl',1),(3,'Doppelt','A 1','1','X',1),(4,'doppelt','B 2','2','Y',1);"
            "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT) VALUES "
            "(5,'Bergbau Nord','Schachtweg 1','38640','Goslar'),(6,'Cramer','Kiesweg 2','37073',"
            "'Göttingen');"
            "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM) VALUES "
            "(1,1,'4711','Gelamon 30',2.5,2.5),(2,3,'0815','Zünder',1,0.0150),"
            "(3,3,'0815','Zünder',1,0.0152);");
        auto* layout = new QVBoxLayout(&window);
        // The names are how box() finds each box later; each tag is handed to the box unchanged.
        for (auto [name, tag] :
             {std::pair{"dbeID_LIEFERANT", 20}, std::pair{"dbeID_LAGERVERWALTER", 10},
              std::pair{"dbeID_SPRENGMITTEL", 40}, std::pair{"dbeID_EMPFAENGER", 30}}) {
            auto* box = new LookupComboBox(&window);
            box->setObjectName(name);
            box->setTag(tag);
            layout->addWidget(box);
        }
        // Opened here so that a test can append a row before it calls setUp().
        receipts().open();
    }
    void TearDown() override {
        // Cancels a row a test may have appended; closing the dataset alone would leave that edit
        // pending.
        receipts().cancel();
        receipts().close();
        // Resets to default settings, so a loginUser set by LoginPreselection does not reach later
        // tests.
        SetCurrentSettings(ProgramSettings());
        DataModuleTest::TearDown();
    }
    Dataset& receipts() { return dm->dsLagereingang; }
    LookupComboBox* box(const char* name) { return window.findChild<LookupComboBox*>(name); }
    // Returns the texts of the box in display order, which lets a test compare sorting and
    // formatting at once.
    QStringList lines(const char* name) {
        QStringList out;
        for (int i = 0; i < box(name)->count(); ++i)
            out << box(name)->itemText(i);
        return out;
    }
    // Binds every lookup box in window to sLagereingang. A test may call it more than once.
    void setUp() { SetComboBoxSettings(*dm, &window, &dm->sLagereingang); }

    // Parent of the layout and the boxes, so they are deleted together with it.
    QDialog window;
};

// Lines sort by their text, so the supplier with ID 3 comes first, and a NULL street leaves an
// empty slot between commas. The storekeeper line ends with the LAGER column as "Lager1". Article
// lines show an amount with a decimal comma and a unit that follows the category (category 1 gives
// kg and 3 gives Stk here). The NEM 0.0150 prints as 0,015 while 0.0152 keeps its fourth decimal,
// so the two otherwise equal detonator lines can be told apart.
TEST_F(LookupBoxes, LinesStayReadableWithNullColumnsAndTellArticlesApartByNem) {
    setUp();
    EXPECT_EQ(lines("dbeID_LIEFERANT"), QStringList({"Orica, Hafenweg 3, 20457 Hamburg",
                                                     "Sprengstoffwerk, , 01234 Gnaschwitz",
                                                     "Sprengstoffwerk, , 01234 Gnaschwitz"}));
    EXPECT_EQ(lines("dbeID_LAGERVERWALTER").first(),
              "Anna Roth, Am Steinbruch 4, 98527 Suhl, Lager1");
    EXPECT_EQ(lines("dbeID_SPRENGMITTEL"),
              QStringList({"Gelamon 30 | 2,500 kg | 4711 | NEM 2,500 kg",
                           "Zünder | 1,000 Stk | 0815 | NEM 0,015 kg",
                           "Zünder | 1,000 Stk | 0815 | NEM 0,0152 kg"}));
}

TEST_F(LookupBoxes, EditStateSelectsTheRowByIdEvenWhenTwoLinesReadTheSame) {
    // The fields are set before setUp(), because binding reads them from the current row. Supplier
    // 1 reads the same as supplier 2, so only a selection by ID can land on 2.
    receipts().append();
    receipts().setField("ID_LIEFERANT", 2);
    receipts().setField("ID_SPRENGMITTEL", 3);
    setUp();
    EXPECT_EQ(box("dbeID_LIEFERANT")->currentId(), 2);
    EXPECT_EQ(box("dbeID_SPRENGMITTEL")->currentId(), 3);
    // The receipts dataset has no recipient field, so this box stays unselected.
    EXPECT_EQ(box("dbeID_EMPFAENGER")->currentIndex(), -1) << "receipts have no recipient";
}

TEST_F(LookupBoxes, ChoosingAnEntryWritesItsIdIntoTheEditedRow) {
    receipts().append();
    setUp();
    LookupComboBox* articles = box("dbeID_SPRENGMITTEL");
    // findData looks the item up by its ID data rather than by text, which picks the second of the
    // two identical detonator lines.
    articles->setCurrentIndex(articles->findData(3));
    EXPECT_EQ(receipts().field("ID_SPRENGMITTEL").toInt(), 3);
    setUp(); // set up again: still one binding per box
    articles->setCurrentIndex(articles->findData(1));
    EXPECT_EQ(receipts().field("ID_SPRENGMITTEL").toInt(), 1);
}

struct LoginCase {
    const char* name;
    const char* user;
    // Also the value expected in the dataset field, where a NULL field counts as -1.
    int expectedId; // -1: nothing preselected
};
// Lets gtest print the case by its name instead of its raw bytes.
void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class LoginPreselection : public LookupBoxes, public ::testing::WithParamInterface<LoginCase> {};

// The name matches regardless of case ("anna roth" finds ID 2). "Doppelt" matches both IDs 3 and
// 4, so no one is chosen. The second check proves the choice was written into the new row as well
// as shown in the box.
TEST_P(LoginPreselection, NewRowStartsWithTheLoggedInStorekeeperOnlyWhenTheNameIsUnique) {
    ProgramSettings settings;
    settings.loginUser = GetParam().user;
    SetCurrentSettings(settings);
    receipts().append();
    setUp();
    EXPECT_EQ(box("dbeID_LAGERVERWALTER")->currentId(), GetParam().expectedId);
    const QVariant stored = receipts().field("ID_LAGERVERWALTER");
    EXPECT_EQ(stored.isNull() ? -1 : stored.toInt(), GetParam().expectedId);
}

// The lambda uses each case name as the test's suffix, so the names must be unique and contain
// only characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(Users, LoginPreselection,
                         ::testing::Values(LoginCase{"ExactName", "Karl Meier", 1},
                                           LoginCase{"OtherCase", "anna roth", 2},
                                           LoginCase{"Unknown", "Fremder", -1},
                                           LoginCase{"TwoOfThatName", "Doppelt", -1},
                                           LoginCase{"NoLogin", "", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LookupBoxes, RememberedChoiceFollowsTheIdWhenTheListIsResorted) {
    setUp();
    // Before the change the list holds two recipients, so Cramer is at index 1.
    box("dbeID_EMPFAENGER")->selectId(6); // Cramer, second line
    SaveComboBoxItemIndex(&window);
    // An editor renamed a party and added one: both now sort before Cramer.
    dm->Connection.exec("UPDATE EMPFAENGER SET NAME='Zeche Nord' WHERE ID=5;"
                        "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT) VALUES "
                        "(7,'Abbau Süd','Weg 1','1','X'),(8,'Bohrtechnik','Weg 2','2','Y');");
    // Once the rename and inserts are done, the order is Abbau Süd, Bohrtechnik, Cramer, Zeche
    // Nord, which puts ID 6 at index 2. Setting index 0 first makes the restore really move the
    // selection, so a restore by the old index 1 would fail the check.
    setUp();
    box("dbeID_EMPFAENGER")->setCurrentIndex(0);
    RestoreComboBoxItemIndex(&window);
    EXPECT_EQ(box("dbeID_EMPFAENGER")->currentId(), 6);
    EXPECT_EQ(box("dbeID_EMPFAENGER")->currentText(), "Cramer, Kiesweg 2, 37073 Göttingen");

    dm->Connection.exec("DELETE FROM EMPFAENGER WHERE ID=6;");
    setUp();
    // With ID 6 gone, the restore selects nothing rather than whatever row now sits at the
    // remembered position.
    RestoreComboBoxItemIndex(&window);
    EXPECT_EQ(box("dbeID_EMPFAENGER")->currentIndex(), -1) << "never the neighbour of a gone row";
}

TEST_F(LookupBoxes, FileEntryIsAddedOnceAndFillsNoAddress) {
    setUp();
    LookupComboBox* suppliers = box("dbeID_LIEFERANT");
    // Passing true twice still adds only one entry, so the three suppliers give a count of 4.
    SetComboBoxSelect(suppliers, 3, true);
    SetComboBoxSelect(suppliers, 0, true);
    EXPECT_EQ(suppliers->count(), 4);
    TAdressRec rec;
    rec.ID = 99;
    // With 0 selected, rec.ID changes from 99 to -1 and no name is filled in, so the extra entry
    // carries no address.
    FillRecFromCombo(*dm, *suppliers, rec);
    EXPECT_EQ(rec.ID, -1);
    EXPECT_TRUE(rec.Name.isEmpty());

    SetComboBoxSelect(suppliers, 3, true);
    FillRecFromCombo(*dm, *suppliers, rec);
    EXPECT_EQ(rec.ID, 3);
    EXPECT_EQ(rec.Ort, "Hamburg");
    // With no current item the record falls back to ID -1 as well.
    suppliers->setCurrentIndex(-1);
    FillRecFromCombo(*dm, *suppliers, rec);
    EXPECT_EQ(rec.ID, -1);
}

TEST_F(LookupBoxes, IssuerBoxOnTheIssueDatasetWritesTheIssuer) {
    // The same storekeeper box maps to a different field depending on the dataset passed; no
    // binding via setUp() is needed for this lookup.
    EXPECT_EQ(LookupField(*dm, *box("dbeID_LAGERVERWALTER"), &dm->sLagerausgang), "ID_AUSGEBER");
    EXPECT_EQ(LookupField(*dm, *box("dbeID_LAGERVERWALTER"), &dm->sLagereingang),
              "ID_LAGERVERWALTER");
}

} // namespace
