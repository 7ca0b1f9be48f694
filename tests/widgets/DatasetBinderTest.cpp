// The dbe binder: every kind of edit, keys of pick lists, and nothing written back that
// the user did not change.

#include "widgets/DatasetBinder.h"
#include "support/DataModuleFixture.h"
#include "support/QtPrinters.h"
#include "widgets/AmountEdit.h"
#include "widgets/DateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Each widget is a child of form and is named "dbe" plus the field it edits; the binder built over
// &form reports dbeARTIKEL, for example, as the field ARTIKEL.
class Binder : public DataModuleTest {
protected:
    // The new widget is owned by form, so the fixture deletes it with form, and a binder built
    // over &form afterwards sees it.
    template <class W> W* Add(const QString& name) {
        auto* w = new W(&form);
        w->setObjectName(name);
        return w;
    }
    // Reads the first column of the first row a query returns, which is what post actually wrote
    // to the database; gives a null QVariant when the query yields no row.
    QVariant Stored(const QString& sql) {
        Statement s(dm->Connection, sql);
        return s.step() ? s.value(0) : QVariant();
    }
    QWidget form;
};

TEST_F(Binder, AnArticleOpenedAndSavedKeepsItsFourDecimals) {
    // The row has ID_KATEGORIE 4, and MENGE and NEM are both 0.0152, a value with four decimals.
    dm->Connection.exec("INSERT INTO SPRENGMITTEL VALUES (1, 4, 'H1', 'Zünder', 0.0152, 0.0152, "
                        "'PCE', '0456', '1.4B')");
    auto* menge = Add<AmountEdit>("dbeMENGE");
    auto* nem = Add<AmountEdit>("dbeNEM");
    auto* artikel = Add<QLineEdit>("dbeARTIKEL");
    auto* kategorie = Add<QComboBox>("dbeID_KATEGORIE");
    // Items 0 to 3 carry the keys 1 to 4, so the loaded key 4 must select index 3, not the item
    // whose index equals the key.
    for (int id = 1; id <= 4; ++id)
        kategorie->addItem(QString("Kategorie %1").arg(id), id);
    Dataset& ds = dm->dsSprengmittel;
    ds.open();
    ds.edit();
    DatasetBinder binder(&form, ds);
    binder.load();
    // The amount is shown with a decimal comma and all four decimals, unrounded.
    EXPECT_EQ(menge->text(), "0,0152");
    EXPECT_EQ(kategorie->currentIndex(), 3);
    QTest::keyClicks(artikel, " neu");
    // Loading the widgets does not count as a change; only the field the user typed into is
    // listed.
    EXPECT_EQ(binder.changedFields(), QStringList{"ARTIKEL"});
    ASSERT_TRUE(binder.store());
    // store writes back only changed fields, so the untouched amount and pick list leave their
    // fields unmodified.
    EXPECT_FALSE(ds.fieldModified("MENGE"));
    EXPECT_FALSE(ds.fieldModified("ID_KATEGORIE"));
    ds.post();
    EXPECT_EQ(Stored("SELECT ARTIKEL||'|'||MENGE||'|'||NEM FROM SPRENGMITTEL").toString(),
              "Zünder neu|0.0152|0.0152");

    // Edit again and reload so that the binder compares against the values just posted.
    ds.edit();
    binder.load();
    kategorie->setCurrentIndex(2);
    // keyClicks appends to the existing text, so the edit is emptied first; the point is read as
    // the decimal mark.
    nem->clear();
    QTest::keyClicks(nem, "2.5");
    EXPECT_EQ(binder.changedFields(), (QStringList{"NEM", "ID_KATEGORIE"}));
    ASSERT_TRUE(binder.store());
    ds.post();
    // Index 2 carries the key 3, and the key is what is stored, not the index.
    EXPECT_EQ(Stored("SELECT ID_KATEGORIE||'|'||NEM FROM SPRENGMITTEL").toString(), "3|2.5");
}

TEST_F(Binder, DatesAreStoredAsDatesAndInvalidOnesNever) {
    auto* name = Add<QLineEdit>("dbeNAME");
    auto* bis = Add<DateEdit>("dbeERLAUBNIS_GUELTIG_BIS");
    auto* exempt = Add<QCheckBox>("dbeERLAUBNIS_SPRENGG");
    auto* memo = Add<QPlainTextEdit>("dbeBEMERKUNG");
    Dataset& ds = dm->dsEmpfaenger;
    ds.open();
    ds.append();
    DatasetBinder binder(&form, ds);
    binder.load();
    QTest::keyClicks(name, "Sprengmeister");
    // 31 February is no date, so the field is reported as invalid.
    QTest::keyClicks(bis, "31.02.2027");
    EXPECT_EQ(binder.invalidFields(), QStringList{"ERLAUBNIS_GUELTIG_BIS"});
    // One invalid field makes store write nothing at all, not even the valid NAME.
    EXPECT_FALSE(binder.store());
    EXPECT_FALSE(ds.fieldModified("NAME"));
    bis->clear();
    QTest::keyClicks(bis, "1.3.2027");
    exempt->setChecked(true);
    memo->setPlainText("Zeile 1\nZeile 2");
    ASSERT_TRUE(binder.store());
    // A typed 1.3.2027 is stored as the ISO date 2027-03-01.
    EXPECT_EQ(ds.field("ERLAUBNIS_GUELTIG_BIS").toString(), "2027-03-01");
    // A checked box is stored as 1.
    EXPECT_EQ(ds.field("ERLAUBNIS_SPRENGG").toInt(), 1);
    // The widget's line feed is stored as CR LF.
    EXPECT_EQ(ds.field("BEMERKUNG").toString(), "Zeile 1\r\nZeile 2");
}

TEST_F(Binder, LongerLoadedTextIsShownWholeAndPointedOut) {
    dm->Connection.exec("INSERT INTO LIEFERANT VALUES (1, 'Sprengstoffwerk Nord', 'S', '1', "
                        "'O', 'Deutschland', '')");
    auto* name = Add<QLineEdit>("dbeNAME");
    // The loaded name has 20 characters, twice the limit, yet load shows it whole.
    name->setMaxLength(10);
    Dataset& ds = dm->dsLieferant;
    ds.open();
    ds.edit();
    DatasetBinder binder(&form, ds);
    binder.load();
    EXPECT_EQ(name->text(), "Sprengstoffwerk Nord");
    EXPECT_EQ(binder.tooLongFields(), QStringList{"NAME"});
    // Typing cannot make it longer; shortening it below the limit clears the mark.
    QTest::keyClicks(name, "X");
    EXPECT_EQ(name->text(), "Sprengstoffwerk Nord");
    // Eight characters are under the limit of 10, so the field is no longer reported.
    name->setText("Nordwerk");
    EXPECT_TRUE(binder.tooLongFields().isEmpty());
}

// An editable combo stores its text, even one that is not among its items.
TEST_F(Binder, FreeTextCombosBindTheirText) {
    auto* ort = Add<QComboBox>("dbeORT");
    ort->setEditable(true);
    ort->addItems({"Berlin", "Celle"});
    Dataset& ds = dm->dsLieferant;
    ds.open();
    ds.append();
    DatasetBinder binder(&form, ds);
    binder.load();
    ort->setCurrentText("Dresden");
    ASSERT_TRUE(binder.store());
    EXPECT_EQ(ds.field("ORT").toString(), "Dresden");
}

} // namespace
