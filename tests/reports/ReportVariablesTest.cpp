// Report variables from the settings, the operator identity and the run's state; the
// per-row recipient text; the BETREIBER row.

#include "reports/ReportVariables.h"
#include "base/AppPaths.h"
#include "base/ProgramSettings.h"
#include "masterdata/OperatorIdentity.h"
#include "reports/ReportLedger.h"

#include <QBuffer>

using namespace tessarel;
using namespace tessarel::report;
using namespace tessarel::test;

namespace {

QString Answer(const VariableSource& source, const QString& name) {
    QVariant v;
    return source.variable(name, v) ? v.toString() : QStringLiteral("<none>");
}

struct VarCase {
    const char* name;
    const char* variable;
    const char* value;
};
void PrintTo(const VarCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportVariableTest : public ::testing::TestWithParam<VarCase> {
protected:
    // Builds a fresh source for each case from a fixed run state, settings and an operator
    // identity with permit "E-123".
    static ReportVariables Make() {
        ReportState state;
        state.docNumber = "AS20261213-100000-2";
        state.lagerzusatzinfo = "Komplett entnommen";
        state.lagerInfo = "Lager2";
        ProgramSettings settings;
        settings.decimalsMenge = 2;
        settings.decimalsNem = 9; // out of range in the row: printed as 4
        settings.footerMiddle = "IBAN [Pages]";
        settings.footerRight = "Tel. 0351";
        return ReportVariables(state, settings, Operator("E-123"), "Tessarel V4.26");
    }
};

} // namespace

// Names are matched without regard to case, as the mixed spellings in the cases below show.
TEST_P(ReportVariableTest, AnswersByNameIgnoringCase) {
    const VarCase& c = GetParam();
    EXPECT_EQ(Answer(Make(), QString::fromUtf8(c.variable)), QString::fromUtf8(c.value));
}

// Values are returned as stored: "[Number]" in the operator name and "[Pages]" in the footer stay
// literal. Blocks join their lines with "\r". The permit block drops the country line and adds the
// permit and its issuer. Both footer headers answer with text although Make sets neither. Decimal
// settings come back quoted, and 9 NEM decimals is clamped to 4. "Page" is not answered, which
// leaves it to the engine.
INSTANTIATE_TEST_SUITE_P(
    Variables, ReportVariableTest,
    ::testing::Values(
        VarCase{"Number", "number", "AS20261213-100000-2"},
        VarCase{"Proginfo", "PROGINFO", "Tessarel V4.26\rLagerbuch für Explosivstoffe"},
        VarCase{"AddressBlock", "BetreiberAdressblock",
                "Steinbruch [Number] GmbH\rBergweg 5\r01067 Dresden\rDeutschland"},
        VarCase{"PermitBlock", "betreibererlaubnisblock",
                "Steinbruch [Number] GmbH\rBergweg 5\r01067 Dresden\rErlaubnis E-123\r"
                "Aussteller: Landesdirektion"},
        VarCase{"Name", "BetreiberName", "Steinbruch [Number] GmbH"},
        VarCase{"Street", "BetreiberStrasse", "Bergweg 5"},
        VarCase{"PostalCode", "BetreiberPLZ", "01067"}, VarCase{"Town", "BetreiberOrt", "Dresden"},
        VarCase{"Country", "BetreiberLand", "Deutschland"},
        VarCase{"Permit", "BetreiberErlaubnis", "E-123"},
        VarCase{"PermitAuthority", "BetreiberErlaubnis_Aussteller", "Landesdirektion"},
        VarCase{"PermitDate", "BetreiberErlaubnis_Datum", "01.04.2025"},
        VarCase{"FooterMiddleHeader", "FooterMiddleHeader", "Bankverbindung"},
        VarCase{"FooterMiddleBlockLiteral", "FooterMiddleBlock", "IBAN [Pages]"},
        VarCase{"FooterRightHeader", "footerrightheader", "Information"},
        VarCase{"FooterRightBlock", "FooterRightBlock", "Tel. 0351"},
        VarCase{"UnitNem", "EinheitNEM", "kg"},
        VarCase{"View", "LAGERZUSATZINFO", "Komplett entnommen"},
        VarCase{"Store", "LagerInfo", "Lager2"}, VarCase{"DecimalsMenge", "DecimalsMenge", "'2'"},
        VarCase{"DecimalsNemClamped", "DecimalsNEM", "'4'"},
        VarCase{"UnknownLeftToTheEngine", "Page", "<none>"}),
    [](const auto& info) { return std::string(info.param.name); });

// With an empty permit number, the permit block falls back to the address block. An empty
// identity's address block is four empty lines joined by three "\r", so the empty postal code and
// town leave no blank between them.
TEST(OperatorIdentityTest, WithoutPermitNumberThePermitBlockIsTheAddressBlock) {
    const OperatorIdentity o = Operator("");
    EXPECT_EQ(o.permitBlock(), o.addressBlock());
    EXPECT_EQ(OperatorIdentity{}.addressBlock(), "\r\r\r") << "no stray blank without PLZ and Ort";
}

// Rows are ordered by ID. The cursor sits on the recipient with ID 22, yet the exemption text is
// worked out for each row by itself, and only the fifth row gets one. Its "[BetreiberName]" stays
// literal.
TEST_F(ReportLedgerTest, ExemptTextIsDecidedForEachRowAndPrintedLiterally) {
    Dataset& ds = dm->dsLagerausgang;
    ds.setIndexFieldNames("ID");
    ds.open();
    ds.locate("ID", 22); // the cursor on a recipient who needs a permit
    const DatasetRows rows(ds);
    ASSERT_EQ(rows.rowCount(), 5);
    QStringList texts;
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        texts << rows.value(r, "empfaenger_sprengg_text").toString();
    EXPECT_EQ(texts, (QStringList{"", "", "", "",
                                  "[BetreiberName] & Söhne, Str. 3\r33333 Dorf\r"
                                  "Erlaubnis nicht erforderlich (SprengG)"}));
    // A row without exemption holds null here rather than an empty string; toString above turns
    // that null into "".
    EXPECT_TRUE(rows.value(0, kExemptTextField).isNull());
    EXPECT_EQ(rows.value(4, "EMPFAENGER").toString(), "[BetreiberName] & Söhne");
    // Asking for a row past the end gives a null value instead of failing.
    EXPECT_TRUE(rows.value(9, "ID").isNull()) << "past the end";
    EXPECT_EQ(ExemptRecipientTemplateText(),
              "[ReportDataset.\"EMPFAENGER\"], [ReportDataset.\"EMPFAENGER_STRASSE\"]\r"
              "[ReportDataset.\"EMPFAENGER_PLZ\"] [ReportDataset.\"EMPFAENGER_ORT\"]\r"
              "Erlaubnis nicht erforderlich (SprengG)");
}

// Loading from the empty table gives a default identity. A second save updates the single row. The
// permit number is stored trimmed, so "  E-124 " becomes "E-124", and a null permit date survives
// the restart as null.
TEST_F(ReportLedgerTest, OperatorRowIsMadeAtStartAndKeptAcrossRestarts) {
    EXPECT_EQ(LoadOperatorIdentity(dm->Connection), OperatorIdentity{}) << "table there, empty";
    const OperatorIdentity o = Operator("E-123");
    SaveOperatorIdentity(dm->Connection, o);
    OperatorIdentity changed = o;
    changed.erlaubnis = "  E-124 ";
    changed.erlaubnisDatum = QDate();
    SaveOperatorIdentity(dm->Connection, changed); // still one row
    Restart();
    OperatorIdentity expected = o;
    expected.erlaubnis = "E-124";
    expected.erlaubnisDatum = QDate();
    EXPECT_EQ(LoadOperatorIdentity(dm->Connection), expected);
    Statement count(dm->Connection, "SELECT COUNT(*) FROM BETREIBER");
    count.step();
    EXPECT_EQ(count.int64(0), 1);
}

// Logos are stored as hex text. Row 10 gets a 4×3 PNG and returns it at that size. Row 20 gets hex
// that is no PNG and yields a null image, as do a row without a picture and a missing ID. Lookup
// takes the picture tag as a string, so an item name finds nothing.
TEST_F(ReportLedgerTest, BrokenOrMissingLogoIsLeftOutAndAGoodOneIsGiven) {
    QImage png(4, 3, QImage::Format_ARGB32);
    png.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    Statement set(dm->ConnectionLogos, "UPDATE LOGOS SET ICONHEX=?1 WHERE ID=?2");
    set.bind(1, QString::fromLatin1(bytes.toHex())).bind(2, 10).exec();
    // reset() lets the same statement be bound and run again for the second row.
    set.reset();
    set.bind(1, "00ff00ff").bind(2, 20).exec();
    const LogoPictures logos(*dm);
    EXPECT_EQ(logos.picture("10").size(), QSize(4, 3));
    EXPECT_TRUE(logos.picture("40").isNull()) << "no picture stored";
    EXPECT_TRUE(logos.picture("20").isNull()) << "no PNG";
    EXPECT_TRUE(logos.picture("99").isNull()) << "no row";
    EXPECT_TRUE(logos.picture("ImgIcon").isNull()) << "the template's tag decides, not its name";
}
