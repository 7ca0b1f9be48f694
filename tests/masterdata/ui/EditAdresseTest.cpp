/*
 * Drives the address editor dialog for suppliers, store keepers and recipients through real widget
 * input, then checks what the dialog shows and what it writes to the database. The fixture opens
 * the matching dataset and puts it in append or edit mode before it builds and shows the dialog.
 * Helpers find children by object name, type into line edits or editable combo boxes, and read
 * rows back with SQL. Parameterised suites cover the recipient permit and ID-card date rules, the
 * required address fields and when the Kennung row appears. Single tests cover titles, saving,
 * duplicates, cancelling, short years and the prompt before typed input is discarded.
 */
#include "masterdata/ui/EditAdresse.h"

#include "base/ProgramSettings.h"
#include "support/DataModuleFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace tessarel;

namespace {

// Fixture shared by every test in this file. The dialog lives in editor, so a test can replace it
// by calling open again.
class EditAdresse : public test::DataModuleTest {
protected:
    // The dialog is destroyed first so it is gone before the datasets it was built on are closed.
    // The three kinds closed here are the ones open() is called with in this file. Settings go
    // back to defaults because KennungRow changes them.
    void TearDown() override {
        editor.reset();
        for (tDatasetType k : {tdsLieferant, tdsLagerverwalter, tdsEmpfaenger})
            dm->GetDataSet(k)->close();
        SetCurrentSettings(ProgramSettings());
        DataModuleTest::TearDown();
    }
    Dataset& ds(tDatasetType kind) { return *dm->GetDataSet(kind); }
    // A negative editId appends a new row; otherwise the helper locates that ID and edits it. The
    // dialog is built only after this, over the dataset in that state. A failed locate ends the
    // helper through ASSERT before any dialog exists. The dataset is opened only when closed, so
    // one test can call open several times, as KindsGetTheirOwnPartsAndTitles does.
    void open(tDatasetType kind, int editId = -1, tActionType action = taNone) {
        Dataset& d = ds(kind);
        if (!d.isOpen())
            d.open();
        if (editId < 0) {
            d.append();
        } else {
            ASSERT_TRUE(d.locate("ID", editId));
            d.edit();
        }
        editor = std::make_unique<TFormEditAdresse>(*dm, kind, action);
        editor->show();
    }
    // Records a non-fatal failure naming the widget when findChild finds nothing, and returns
    // whatever findChild gave.
    template <class W = QWidget> W* child(const char* name) {
        W* w = editor->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Types over what the field shows, as a user would after selecting it.
    void type(const char* name, const QString& text) {
        // Typing into an editable combo box goes to its inner line edit. For any other widget that
        // is not a QLineEdit, edit stays null and the ASSERT ends the helper.
        QWidget* w = child(name);
        QLineEdit* edit = qobject_cast<QLineEdit*>(w);
        if (auto* box = qobject_cast<QComboBox*>(w))
            edit = box->lineEdit();
        ASSERT_NE(edit, nullptr) << name;
        // The old text is cleared with select-all and Delete as key events, so the dialog gets the
        // same edit signals as from a user. Passing an empty string therefore just empties the
        // field.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Fills the five fields that RequiredAddressField shows to be required. The country is typed
    // in lower case, and NewSupplierIsStoredTrimmedWithItsCountryName expects it stored as
    // "Deutschland".
    void fillAddress() {
        type("dbeNAME", "Steinbruch Hahn");
        type("dbeSTRASSE", "Am Bruch 2");
        type("dbePLZ", "98527");
        type("dbeORT", "Suhl");
        type("dbeLAND", "germany");
    }
    bool okEnabled() { return child<QPushButton>("btnOk")->isEnabled(); }
    // isHidden reads the label's own hidden flag, so the answer does not depend on whether the
    // dialog itself is visible.
    bool shows(const char* label) { return !child(label)->isHidden(); }
    // Reads one column of row id straight from the table, past the dataset. When no row matches,
    // the text "missing" comes back, so a comparison with an expected value fails visibly.
    QVariant stored(const char* table, const char* column, int id) {
        Statement stmt(dm->Connection, QString("SELECT %1 FROM %2 WHERE ID=?1").arg(column, table));
        stmt.bind(1, id);
        return stmt.step() ? stmt.value(0) : QVariant("missing");
    }
    // Reads the column named after the table from the first row of NEWNUMBER. The duplicate test
    // compares this value before and after a refused save.
    int newNumber(const char* table) {
        Statement stmt(dm->Connection, "SELECT * FROM NEWNUMBER");
        EXPECT_TRUE(stmt.step());
        return stmt.value(stmt.columnIndex(table)).toInt();
    }

    std::unique_ptr<TFormEditAdresse> editor;
};

// One recipient scenario. It holds the permit dates (skipped when exempt), the ID card expiry and
// the birth date as typed text. It also gives the expected Ok state and the warning labels
// expected to be visible. An empty string leaves a field blank.
struct RecipientCase {
    const char* name;
    bool exempt;
    const char* permitFrom;
    const char* permitUntil;
    const char* cardUntil;
    const char* birth;
    bool ok;
    std::vector<const char*> labels; // "ungültig!" labels shown
};
// gtest prints a parameter in failure messages through PrintTo; printing only the name keeps those
// messages readable.
void PrintTo(const RecipientCase& c, std::ostream* os) {
    *os << c.name;
}

class RecipientRules : public EditAdresse, public ::testing::WithParamInterface<RecipientCase> {};

// Today is 13.12.2026.
TEST_P(RecipientRules, OkAndLabelsFollowTheDatesAsTyped) {
    const RecipientCase& c = GetParam();
    open(tdsEmpfaenger);
    fillAddress();
    // Exempt cases tick the checkbox and type no permit data at all.
    if (c.exempt)
        child<QCheckBox>("dbeERLAUBNIS_SPRENGG")->click();
    if (!c.exempt) {
        type("dbeERLAUBNIS", "E-17/2025");
        type("dbeERLAUBNIS_AUSSTELLER", "Landratsamt");
        type("dbeERLAUBNIS_AUSGESTELLT_AM", c.permitFrom);
        type("dbeERLAUBNIS_GUELTIG_BIS", c.permitUntil);
    }
    type("dbeAUSWEIS_GUELTIG_BIS", c.cardUntil);
    type("dbeAUSWEIS_GEBURTSDATUM", c.birth);
    EXPECT_EQ(okEnabled(), c.ok);
    // Each of the five warning labels must be visible exactly when it is listed in c.labels, so an
    // empty list requires all five to be hidden.
    for (const char* label :
         {"falseErlaubnis_ausgestellt_am", "falseErlaubnis_gueltig_bis",
          "falseAusweis_ausgestellt_am", "falseAusweis_gueltig_bis", "falseAusweis_Geburtsdatum"}) {
        const bool wanted = std::find_if(c.labels.begin(), c.labels.end(), [&](const char* l) {
                                return QString(l) == label;
                            }) != c.labels.end();
        EXPECT_EQ(shows(label), wanted) << label;
    }
    EXPECT_EQ(child("dbeERLAUBNIS")->isEnabled(), !c.exempt);
    EXPECT_EQ(child("dbeERLAUBNIS_GUELTIG_BIS")->isEnabled(), !c.exempt);
}

// Traced against today: a permit valid until 13.12.2026 passes, while one ending 12.12.2026 or on
// its own issue date fails, and one issued 14.12.2026 fails. Impossible dates such as 31.02. or
// month 13 count as invalid. A birth date 17 years back shows the age label but leaves Ok enabled;
// exactly 18 years back shows nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecipientRules,
    ::testing::Values(
        RecipientCase{"ValidPermit", false, "01.01.2025", "31.12.2030", "", "", true, {}},
        RecipientCase{"ExemptWithoutPermit", true, "", "", "", "", true, {}},
        RecipientCase{"PermitValidUntilToday", false, "01.01.2025", "13.12.2026", "", "", true, {}},
        RecipientCase{"PermitIssuedTomorrow",
                      false,
                      "14.12.2026",
                      "31.12.2030",
                      "",
                      "",
                      false,
                      {"falseErlaubnis_ausgestellt_am"}},
        RecipientCase{"PermitExpiredYesterday",
                      false,
                      "01.01.2025",
                      "12.12.2026",
                      "",
                      "",
                      false,
                      {"falseErlaubnis_gueltig_bis"}},
        RecipientCase{"UntilEqualsIssue",
                      false,
                      "01.01.2025",
                      "01.01.2025",
                      "",
                      "",
                      false,
                      {"falseErlaubnis_gueltig_bis"}},
        RecipientCase{"NoPermitDates",
                      false,
                      "",
                      "",
                      "",
                      "",
                      false,
                      {"falseErlaubnis_ausgestellt_am", "falseErlaubnis_gueltig_bis"}},
        RecipientCase{"ImpossiblePermitDate",
                      false,
                      "01.01.2025",
                      "31.02.2027",
                      "",
                      "",
                      false,
                      {"falseErlaubnis_gueltig_bis"}},
        RecipientCase{"CardExpiredYesterday",
                      true,
                      "",
                      "",
                      "12.12.2026",
                      "",
                      false,
                      {"falseAusweis_gueltig_bis"}},
        RecipientCase{
            "CardDateMonth13", true, "", "", "1.13.2027", "", false, {"falseAusweis_gueltig_bis"}},
        RecipientCase{"SeventeenYearsOldOnlyWarns",
                      true,
                      "",
                      "",
                      "",
                      "13.12.2009",
                      true,
                      {"falseAusweis_Geburtsdatum"}},
        RecipientCase{"EighteenToday", true, "", "", "", "13.12.2008", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pairs a readable case name with the object name of the one address field that gets blanked.
struct BlankCase {
    const char* name;
    const char* field;
};
void PrintTo(const BlankCase& c, std::ostream* os) {
    *os << c.name;
}

class RequiredAddressField : public EditAdresse, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(RequiredAddressField, BlankOrBlanksOnlyKeepsOkDisabled) {
    open(tdsLieferant);
    // Ok must be enabled with the full address first, so the disabled state afterwards is caused
    // by the blanked field alone.
    fillAddress();
    EXPECT_TRUE(okEnabled());
    // Three spaces are expected to count as blank.
    type(GetParam().field, "   ");
    EXPECT_FALSE(okEnabled());
    EXPECT_FALSE(child<QPushButton>("btnOk")->toolTip().isEmpty()) << "Ok tells why";
}

INSTANTIATE_TEST_SUITE_P(Fields, RequiredAddressField,
                         ::testing::Values(BlankCase{"Name", "dbeNAME"},
                                           BlankCase{"Street", "dbeSTRASSE"},
                                           BlankCase{"PostCode", "dbePLZ"},
                                           BlankCase{"Town", "dbeORT"},
                                           BlankCase{"Country", "dbeLAND"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The three kinds are opened one after another in the same test, with reject closing each dialog
// before the next open. A supplier has neither the store combo nor the permit fields. A new store
// keeper has the store combo with "Lager1" already selected. A recipient opened for XML export
// names that mode in its header text.
TEST_F(EditAdresse, KindsGetTheirOwnPartsAndTitles) {
    open(tdsLieferant);
    EXPECT_EQ(editor->windowTitle(), "Lieferant hinzufügen");
    EXPECT_EQ(child<QLabel>("panelHeaderInfo")->text(),
              "In diesem Dialog können Sie einen Lieferanten hinzufügen");
    EXPECT_EQ(editor->findChild<QWidget*>("dbeLager"), nullptr);
    EXPECT_EQ(editor->findChild<QWidget*>("dbeERLAUBNIS"), nullptr);
    editor->reject();

    open(tdsLagerverwalter);
    EXPECT_EQ(child<QComboBox>("dbeLager")->currentText(), "Lager1") << "a new store keeper";
    EXPECT_EQ(editor->findChild<QWidget*>("dbeERLAUBNIS"), nullptr);
    editor->reject();

    open(tdsEmpfaenger, -1, taXMLExport);
    EXPECT_EQ(child<QLabel>("panelHeaderText")->text(), "Empfänger hinzufügen (XML-Export)");
    EXPECT_FALSE(okEnabled()) << "a new recipient is judged at once";
    EXPECT_FALSE(child<QCheckBox>("dbeERLAUBNIS_SPRENGG")->isChecked());
}

// normalizeCode is copied into the program settings; shown is whether the Kennung field and its
// label are expected to be visible.
struct KennungCase {
    const char* name;
    int normalizeCode;
    tActionType action;
    bool shown;
};
void PrintTo(const KennungCase& c, std::ostream* os) {
    *os << c.name;
}

class KennungRow : public EditAdresse, public ::testing::WithParamInterface<KennungCase> {};

TEST_P(KennungRow, ShowsWithNormalisedCodesAndForDeliveryFiles) {
    // The settings are in place before open() builds the dialog.
    ProgramSettings s;
    s.normalizeCode = GetParam().normalizeCode;
    SetCurrentSettings(s);
    open(tdsEmpfaenger, -1, GetParam().action);
    EXPECT_EQ(!child("dbeKENNUNG")->isHidden(), GetParam().shown);
    EXPECT_EQ(!child("lblKennung")->isHidden(), GetParam().shown);
}

// The row is expected for normalizeCode 1, and with 0 in either XML mode. It is hidden only for
// normalizeCode 0 with no XML action.
INSTANTIATE_TEST_SUITE_P(Settings, KennungRow,
                         ::testing::Values(KennungCase{"Normalised", 1, taNone, true},
                                           KennungCase{"NotNormalised", 0, taNone, false},
                                           KennungCase{"XmlExport", 0, taXMLExport, true},
                                           KennungCase{"XmlImport", 0, taXMLImport, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditAdresse, NewSupplierIsStoredTrimmedWithItsCountryName) {
    open(tdsLieferant);
    fillAddress();
    // Re-types the name with leading and trailing blanks over what fillAddress entered; the stored
    // NAME must come back without them.
    type("dbeNAME", "  Steinbruch Hahn ");
    QTest::mouseClick(child<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // After Ok the dataset is back in Browse, and its current row holds the new ID that the reads
    // below use.
    EXPECT_EQ(ds(tdsLieferant).state(), DatasetState::Browse);
    const int id = ds(tdsLieferant).field("ID").toInt();
    EXPECT_GT(id, 0);
    EXPECT_EQ(stored("LIEFERANT", "NAME", id), "Steinbruch Hahn");
    EXPECT_EQ(stored("LIEFERANT", "LAND", id), "Deutschland");
}

TEST_F(EditAdresse, DuplicateKeepsTheWindowOpenAndGivesTheNumberBack) {
    // Seeds a supplier with exactly the address fillAddress types, so the save below is refused as
    // a duplicate.
    dm->Connection.exec("INSERT INTO LIEFERANT (ID,NAME,STRASSE,PLZ,ORT,LAND) VALUES "
                        "(100,'Steinbruch Hahn','Am Bruch 2','98527','Suhl','Deutschland');");
    const int before = newNumber("LIEFERANT");
    open(tdsLieferant);
    fillAddress();
    QTest::mouseClick(child<QPushButton>("btnOk"), Qt::LeftButton);
    // A refused save leaves the dialog open with no result and the dataset still in Insert. The
    // NEWNUMBER counter is unchanged, so no number is used up.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->result(), 0);
    EXPECT_EQ(prompter.lastText(), "DOPPELTER DATENSATZ\rLieferant ist bereits eingetragen.");
    EXPECT_EQ(ds(tdsLieferant).state(), DatasetState::Insert);
    EXPECT_EQ(newNumber("LIEFERANT"), before);
    // Corrected, the same window stores the row.
    type("dbePLZ", "98528");
    QTest::mouseClick(child<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(editor->result(), QDialog::Accepted) << prompter.lastText().toStdString();
}

TEST_F(EditAdresse, EditedRowKeepsOkOffUntilAChangeAndWritesOnlyWhatChanged) {
    // The 120-character remark is written straight to the table. The dialog shows it whole but
    // blocks Ok until it is shortened.
    const QString remark = QString(120, 'x');
    dm->Connection.exec(
        QString("INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,LAND,ERLAUBNIS_SPRENGG,"
                "AUSWEIS_AUSGESTELLT_AM,BEMERKUNG) VALUES (4,'Bergbau Nord','Schachtweg 1',"
                "'38640','Goslar','Deutschland',1,'2020-05-04 00:00:00','%1');")
            .arg(remark));
    open(tdsEmpfaenger, 4);
    // Opening an existing row without changes leaves Ok disabled.
    EXPECT_FALSE(okEnabled());
    auto* memo = child<QPlainTextEdit>("dbeBEMERKUNG");
    EXPECT_EQ(memo->toPlainText(), remark) << "a longer stored remark is shown whole";
    // The stored text 2020-05-04 00:00:00 is shown as 04.05.2020.
    EXPECT_EQ(child<QLineEdit>("dbeAUSWEIS_AUSGESTELLT_AM")->text(), "04.05.2020");

    type("dbeORT", "Goslar-Hahnenklee");
    EXPECT_FALSE(okEnabled()) << "the remark is too long";
    EXPECT_TRUE(memo->property("markedTooLong").toBool());
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    // Twenty backspaces from the end take the remark from 120 to 100 characters. Ok accepts that
    // length, and it is the value read back below.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_TRUE(okEnabled());
    QTest::mouseClick(child<QPushButton>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(stored("EMPFAENGER", "ORT", 4), "Goslar-Hahnenklee");
    EXPECT_EQ(stored("EMPFAENGER", "BEMERKUNG", 4), QString(100, 'x'));
    EXPECT_EQ(stored("EMPFAENGER", "AUSWEIS_AUSGESTELLT_AM", 4), "2020-05-04 00:00:00")
        << "an untouched date keeps its stored form";
}

// After Cancel the dataset is in Browse and LIEFERANT still has no rows, so the appended row was
// not posted. The count of 0 assumes the fixture starts with an empty table.
TEST_F(EditAdresse, CancelLeavesNothingBehind) {
    open(tdsLieferant);
    fillAddress();
    QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton);
    EXPECT_EQ(ds(tdsLieferant).state(), DatasetState::Browse);
    Statement count(dm->Connection, "SELECT COUNT(*) FROM LIEFERANT");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.value(0).toInt(), 0);
}

// An impossible permit date keeps Ok blocked even after the exempt box is ticked. lblOkReason
// names the field and repeats the typed text.
TEST_F(EditAdresse, AnImpossibleDateBlocksOkAndSaysWhyWhateverIsTicked) {
    open(tdsEmpfaenger);
    fillAddress();
    type("dbeERLAUBNIS_GUELTIG_BIS", "31.02.2027");
    child<QCheckBox>("dbeERLAUBNIS_SPRENGG")->click(); // ticked afterwards
    EXPECT_FALSE(okEnabled());
    EXPECT_TRUE(shows("falseErlaubnis_gueltig_bis"));
    auto* reason = child<QLabel>("lblOkReason");
    EXPECT_FALSE(reason->isHidden());
    EXPECT_EQ(reason->text(), "Ungültiges Datum in Erlaubnis gültig bis: 31.02.2027");
    // The permit's fields are closed while ticked: untick, correct, tick again.
    child<QCheckBox>("dbeERLAUBNIS_SPRENGG")->click();
    // An empty permit date with the box ticked is accepted, so Ok is enabled and the reason label
    // is hidden again.
    type("dbeERLAUBNIS_GUELTIG_BIS", "");
    child<QCheckBox>("dbeERLAUBNIS_SPRENGG")->click();
    EXPECT_TRUE(okEnabled()) << reason->text().toStdString();
    EXPECT_TRUE(reason->isHidden());
}

// editingFinished is emitted directly, so the dialog reformats the field without focus having to
// move. Traced: "1.6.55" becomes 01.06.1955 and "1.6.30" becomes 01.06.2030.
TEST_F(EditAdresse, ShortYearsAreReadAndShownInFull) {
    open(tdsEmpfaenger);
    auto* birth = child<QLineEdit>("dbeAUSWEIS_GEBURTSDATUM");
    EXPECT_EQ(birth->placeholderText(), "TT.MM.JJJJ");
    type("dbeAUSWEIS_GEBURTSDATUM", "1.6.55");
    emit birth->editingFinished();
    EXPECT_EQ(birth->text(), "01.06.1955");
    type("dbeAUSWEIS_GUELTIG_BIS", "1.6.30");
    emit child<QLineEdit>("dbeAUSWEIS_GUELTIG_BIS")->editingFinished();
    EXPECT_EQ(child<QLineEdit>("dbeAUSWEIS_GUELTIG_BIS")->text(), "01.06.2030");
}

// The prompter stub records each prompt in shown and returns the answer set beforehand. mrNo keeps
// the dialog open after Escape. mrYes then lets close(), the path of the close button, discard the
// input, and the dataset returns to Browse.
TEST_F(EditAdresse, EscapeAndTheCloseButtonAskBeforeTypingIsThrownAway) {
    open(tdsLieferant);
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible()) << "nothing typed: nothing to ask";
    EXPECT_TRUE(prompter.shown.empty());

    open(tdsLieferant);
    type("dbeNAME", "Halb getippt");
    prompter.answer(mrNo);
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Bestätigung");
    EXPECT_TRUE(prompter.lastText().contains("Eingaben verwerfen?"));
    EXPECT_TRUE(editor->isVisible());
    prompter.answer(mrYes);
    editor->close();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(ds(tdsLieferant).state(), DatasetState::Browse);
}

} // namespace
