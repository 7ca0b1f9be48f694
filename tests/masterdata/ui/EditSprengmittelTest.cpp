/*
 * Drives the explosive article editor through its widgets and checks what the dialog does and
 * stores. It checks how the chosen category sets the unit of measure, whether NEM follows the
 * quantity, and when Ok is enabled, then what a save writes. The fixture opens dsSprengmittel and
 * appends or edits a row before building the dialog over it. Typing goes through the inner line
 * edit of combo boxes, and stored values are read back with SQL. insertArticles seeds two articles
 * and a stock row for the first one; the lock and duplicate tests rely on that row. TearDown
 * destroys the dialog before closing the dataset.
 */
#include "masterdata/ui/EditSprengmittel.h"

#include "support/DataModuleFixture.h"
#include "widgets/AmountEdit.h"
#include "widgets/FreeTextComboBox.h"
#include "widgets/LookupComboBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace tessarel;

namespace {

class EditSprengmittel : public test::DataModuleTest {
protected:
    void TearDown() override {
        editor.reset();
        dm->dsSprengmittel.close();
        DataModuleTest::TearDown();
    }
    Dataset& ds() { return dm->dsSprengmittel; }
    // Same pattern as the address fixture: a negative editId appends; otherwise the row is located
    // and edited before the dialog is built.
    void open(int editId = -1, tActionType action = taNone) {
        if (!ds().isOpen())
            ds().open();
        if (editId < 0) {
            ds().append();
        } else {
            ASSERT_TRUE(ds().locate("ID", editId));
            ds().edit();
        }
        editor = std::make_unique<TFormEditSprengmittel>(*dm, tdsSprengmittel, action);
        editor->show();
    }
    template <class W = QWidget> W* child(const char* name) {
        W* w = editor->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Returns the inner line edit of a combo box, the widget itself when it is a QLineEdit, and
    // null for any other type.
    QLineEdit* edit(const char* name) {
        QWidget* w = child(name);
        if (auto* box = qobject_cast<QComboBox*>(w))
            return box->lineEdit();
        return qobject_cast<QLineEdit*>(w);
    }
    void type(const char* name, const QString& text) {
        QLineEdit* e = edit(name);
        ASSERT_NE(e, nullptr) << name;
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    // Selects a category by its ID through LookupComboBox. The cases below expect IDs 1 to 4 to
    // give units KGM, MTR, C62 and PCE.
    void category(int id) { child<LookupComboBox>("dbeKATEGORIE")->selectId(id); }
    QString masseinheit() { return child<QComboBox>("dbeMASSEINHEIT")->currentText(); }
    QPushButton* ok() { return child<QPushButton>("btnOk"); }
    QVariant stored(const char* column, int id) {
        Statement stmt(dm->Connection,
                       QString("SELECT %1 FROM SPRENGMITTEL WHERE ID=?1").arg(column));
        stmt.bind(1, id);
        return stmt.step() ? stmt.value(0) : QVariant("missing");
    }
    // Article 100 has a LAGER row pointing at it and article 101 has none. Article 101 is stored
    // with NEM 0.0152, above the 0,015 accepted for category 3 below.
    void insertArticles() {
        dm->Connection.exec(
            "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM,"
            "MASSEINHEIT) VALUES (100,1,'4711','Gelamon 30',2.5,2.4,'KGM'),"
            "(101,3,'0815','Zünder',1,0.0152,'C62');"
            "INSERT INTO LAGER (ID,PRODUKTCODE,ID_SPRENGMITTEL,LAGER_MENGE,LAGER_NEM,"
            "ID_LAGERVERWALTER,ID_LIEFERANT,ID_VERPACKUNG) VALUES (1,'C1',100,2.5,2.4,1,1,0);");
    }

    std::unique_ptr<TFormEditSprengmittel> editor;
};

// nem set to nullptr leaves the NEM field untouched. shownNem and masseinheit are the NEM text and
// unit expected after typing.
struct ArticleCase {
    const char* name;
    int category;
    const char* menge;
    const char* nem; // nullptr: left alone
    const char* artikel;
    bool ok;
    const char* shownNem;
    const char* masseinheit;
};
void PrintTo(const ArticleCase& c, std::ostream* os) {
    *os << c.name;
}

class NewArticle : public EditSprengmittel, public ::testing::WithParamInterface<ArticleCase> {};

TEST_P(NewArticle, OkNemAndUnitOfMeasureFollowTheCategory) {
    const ArticleCase& c = GetParam();
    open();
    category(c.category);
    type("dbeHERSTELLERCODE", "4711");
    type("dbeARTIKEL", c.artikel);
    type("dbeMENGE", c.menge);
    if (c.nem)
        type("dbeNEM", c.nem);
    EXPECT_EQ(ok()->isEnabled(), c.ok) << ok()->toolTip().toStdString();
    EXPECT_EQ(edit("dbeNEM")->text(), c.shownNem);
    EXPECT_EQ(masseinheit(), c.masseinheit);
}

// In category 1 NEM follows MENGE: "2.5" shows as 2,500, and four typed decimals stay as 2,5001.
// Category 2 needs NEM typed in. Category 3 accepts 0,015 and refuses 0,0152. Category 4 refuses a
// quantity of 0,5. A blank name blocks Ok even with NEM filled.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewArticle,
    ::testing::Values(
        ArticleCase{"KgNemFollowsMenge", 1, "2.5", nullptr, "Gelamon", true, "2,500", "KGM"},
        ArticleCase{"FourDecimalsKept", 1, "2,5001", nullptr, "Gelamon", true, "2,5001", "KGM"},
        ArticleCase{"MetreWithoutNem", 2, "1", nullptr, "Schnur", false, "", "MTR"},
        ArticleCase{"MetreWithNem", 2, "1", "0,02", "Schnur", true, "0,02", "MTR"},
        ArticleCase{"DetonatorAtLimit", 3, "1", "0,015", "Zuender", true, "0,015", "C62"},
        ArticleCase{"DetonatorAboveLimit", 3, "1", "0,0152", "Zuender", false, "0,0152", "C62"},
        ArticleCase{"PiecesBelowOne", 4, "0,5", "0,1", "Patrone", false, "0,1", "PCE"},
        ArticleCase{"BlankName", 1, "2", nullptr, "   ", false, "2,000", "KGM"}),
    [](const auto& info) { return std::string(info.param.name); });

// Switching to category 3 enables NEM. A NEM of 0,02 there keeps Ok disabled, and the Ok tooltip
// names the limit.
TEST_F(EditSprengmittel, NewArticleStartsInTheFirstCategoryAndExplainsTheDetonatorLimit) {
    open();
    EXPECT_EQ(editor->windowTitle(), "Sprengmittel hinzufügen");
    EXPECT_EQ(child<QLabel>("panelHeaderInfo")->text(),
              "In diesem Dialog können Sie ein Sprengmittel hinzufügen");
    EXPECT_EQ(child<LookupComboBox>("dbeKATEGORIE")->currentText(), "Sprengstoff (Kg)");
    EXPECT_EQ(child<QLabel>("lblEinheit")->text(), "kg");
    EXPECT_FALSE(child("dbeNEM")->isEnabled()) << "kg: NEM is the quantity";
    EXPECT_FALSE(ok()->isEnabled());
    category(3);
    EXPECT_TRUE(child("dbeNEM")->isEnabled());
    type("dbeHERSTELLERCODE", "0815");
    type("dbeARTIKEL", "Zuender");
    type("dbeMENGE", "1");
    type("dbeNEM", "0,02");
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_TRUE(ok()->toolTip().contains("0,015 kg")) << ok()->toolTip().toStdString();
}

// The unit is re-fitted on every category change, including back to a category chosen before.
TEST_F(EditSprengmittel, CategoryChangeFitsTheStoredUnitOfMeasure) {
    open();
    category(4);
    EXPECT_EQ(masseinheit(), "PCE");
    category(3);
    EXPECT_EQ(masseinheit(), "C62");
    category(4);
    EXPECT_EQ(masseinheit(), "PCE");
}

// Because article 100 has stock, its category, amounts and unit are locked and the lock info is
// shown. Its name stays editable, and saving a new name leaves the stored NEM of 2.4 as it was.
TEST_F(EditSprengmittel, ArticleInStockKeepsItsAmountsWhenItsNameChanges) {
    insertArticles();
    open(100);
    EXPECT_FALSE(child("lblLockInfo")->isHidden());
    for (const char* locked : {"dbeKATEGORIE", "dbeMENGE", "dbeNEM", "dbeMASSEINHEIT"})
        EXPECT_FALSE(child(locked)->isEnabled()) << locked;
    EXPECT_TRUE(child("dbeARTIKEL")->isEnabled());
    EXPECT_FALSE(ok()->isEnabled()) << "nothing changed yet";
    type("dbeARTIKEL", "Gelamon 30 neu");
    ASSERT_TRUE(ok()->isEnabled()) << ok()->toolTip().toStdString();
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(stored("ARTIKEL", 100), "Gelamon 30 neu");
    EXPECT_DOUBLE_EQ(stored("NEM", 100).toDouble(), 2.4) << "the booked NEM stays";
}

// With the stock row deleted nothing is locked. NEM shows the stored 0.0152 with all four
// decimals, and after lowering it to 0,015 exactly 0.015 is stored, with MENGE still 1.0.
TEST_F(EditSprengmittel, OpeningAndSavingNeverRoundsTheStoredAmounts) {
    insertArticles();
    dm->Connection.exec("DELETE FROM LAGER;");
    open(101);
    EXPECT_TRUE(child("lblLockInfo")->isHidden());
    EXPECT_EQ(edit("dbeNEM")->text(), "0,0152");
    type("dbeARTIKEL", "Zuender alt");
    EXPECT_FALSE(ok()->isEnabled()) << "above the detonator limit";
    type("dbeNEM", "0,015");
    ASSERT_TRUE(ok()->isEnabled());
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(stored("NEM", 101).toDouble(), 0.015);
    EXPECT_DOUBLE_EQ(stored("MENGE", 101).toDouble(), 1.0);
}

// The same code and name as article 100 are refused as a duplicate even though MENGE differs from
// the stored 2.5; the dataset stays in Insert.
TEST_F(EditSprengmittel, DuplicateKeepsTheWindowOpen) {
    insertArticles();
    open();
    type("dbeHERSTELLERCODE", "4711");
    type("dbeARTIKEL", "Gelamon 30");
    type("dbeMENGE", "2,4");
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(prompter.lastText(), "DOPPELTER DATENSATZ\rSprengmittel ist bereits eingetragen.");
    EXPECT_EQ(ds().state(), DatasetState::Insert);
}

// The field values are written into the dataset as an import would, and a fresh dialog is built
// over them so it starts from those values. With NEM 2.5 and MENGE 2.0, Ok stays disabled until
// MENGE is typed as 2,5, and NEM stays at 2,500.
TEST_F(EditSprengmittel, ImportModeKeepsTheFileValuesAndWaitsForAnEqualMenge) {
    open(-1, taXMLImport);
    ds().setField("ID_KATEGORIE", 1);
    editor.reset();
    ds().setField("HERSTELLERCODE", "4711");
    ds().setField("ARTIKEL", "Gelamon 30");
    ds().setField("NEM", 2.5);
    ds().setField("MENGE", 2.0);
    editor = std::make_unique<TFormEditSprengmittel>(*dm, tdsSprengmittel, taXMLImport);
    editor->show();
    EXPECT_EQ(child<QLabel>("panelHeaderText")->text(), "Sprengmittel hinzufügen (XML-Import)");
    for (const char* fixed : {"dbeHERSTELLERCODE", "dbeARTIKEL", "dbeNEM"})
        EXPECT_FALSE(child(fixed)->isEnabled()) << fixed;
    EXPECT_FALSE(ok()->isEnabled());
    type("dbeMENGE", "2,5");
    EXPECT_EQ(edit("dbeNEM")->text(), "2,500") << "NEM does not follow in import mode";
    EXPECT_TRUE(ok()->isEnabled());
}

// A long scanned string followed by Return is reduced to the code shown, and Return does not close
// the dialog.
TEST_F(EditSprengmittel, EnterInTheCodeBoxReducesAScanToTheManufacturerCode) {
    open();
    type("dbeHERSTELLERCODE", "90DE0332508000196207005326240ABC1234567810L123");
    QTest::keyClick(edit("dbeHERSTELLERCODE"), Qt::Key_Return);
    EXPECT_EQ(child<QComboBox>("dbeHERSTELLERCODE")->currentText(), "ABC12345678");
    EXPECT_TRUE(editor->isVisible()) << "Enter stays in the box";
}

} // namespace
