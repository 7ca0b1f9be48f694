// The delivery-file reader: variants, line values, package shapes, the whole-file checks,
// and the look-up and creation of parties and articles through the policy.

#include "feem/FeemReader.h"
#include "base/Amount.h"
#include "feem/DeliveryText.h"
#include "feem/FeemPolicy.h"
#include "support/DataModuleFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Only parses and reads the file's content; no ledger, policy or party look-up is involved.
TSummaryDataList Content(const DeliveryText& t) {
    TSummaryDataList list;
    ReadDeliveryContent(LoadShipmentFromBytes(t.bytes()), list);
    return list;
}

// The text of the refusal, the detail of a format refusal.
QString Refusal(const DeliveryText& t) {
    // FeemFormatError is caught first and reported with the "Format: " prefix and its detail, any
    // other TessarelError yields its message, and a file that reads without error yields
    // "accepted".
    try {
        Content(t);
    } catch (const FeemFormatError& e) {
        return "Format: " + e.detail();
    } catch (const TessarelError& e) {
        return e.message();
    }
    return QStringLiteral("accepted");
}

// ---- variants --------------------------------------------------------------------------

struct VariantCase {
    // Used as the test name, through both PrintTo and the name generator of the instantiation.
    const char* name;
    QString creator, type;
    // known: the creator/type pair is recognised; totalNew: NEW holds the total of a line rather
    // than the NEM of one unit.
    bool known, totalNew;
    bool own = false;
};
// Prints only the case name, so gtest does not dump the raw bytes of the struct.
void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}
class Variant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(Variant, IsRecognisedByCreatorAndType) {
    const FeemVariant v = RecogniseVariant(GetParam().creator, GetParam().type);
    EXPECT_EQ(GetParam().known, v.known);
    EXPECT_EQ(GetParam().totalNew, v.totalNew);
    EXPECT_EQ(GetParam().own, v.own);
}

// The MAXAM creator needs its colon, the Ontaris creator must match exactly, and TTE needs its
// release suffix. The type is compared without regard to case. The own creator is recognised after
// surrounding blanks and control characters are trimmed and with case ignored, and an empty
// creator and type is unknown.
INSTANTIATE_TEST_SUITE_P(
    Reader, Variant,
    ::testing::Values(
        VariantCase{"maxam", "MAXAM: Explosives", "FEEM-Std", true, true},
        VariantCase{"maxam_without_colon", "MAXAM Explosives", "FEEM-Std", false, false},
        VariantCase{"ontaris", "Ontaris.ExploderStockBook", "FEEM-STD", true, false},
        VariantCase{"ontaris_with_suffix", "Ontaris.ExploderStockBook 2", "FEEM-Std", false, false},
        VariantCase{"own_files", "Brivolan: Tessarel V4.26.534", "FEEM-Std", true, false, true},
        VariantCase{"expedo", "Expedo 3.1", "feem-std", true, false},
        VariantCase{"expedo_other_type", "Expedo 3.1", "FEEM-1", false, false},
        VariantCase{"tte", "TTE-Europe 5 release-TTE-Enterprise", "FEEM-Std", true, true},
        VariantCase{"tte_without_release", "TTE-Europe 5", "FEEM-Std", false, false},
        VariantCase{"blanks_and_controls", "\t brivolan \r\n", " FEEM-Std\t", true, false, true},
        VariantCase{"empty", "", "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- line values -----------------------------------------------------------------------

struct LineCase {
    const char* name;
    QString creator;
    // A null string leaves the ItemQuantity element out; an empty one writes it empty.
    QString qty; // null: no ItemQuantity element
    QString nw;
    QString extra;
    int quantity;
    // Amounts are in ten-thousandths: NEW "5" is 50000, and "0.0008" is 8.
    Amount fileNem, total, length;
    QString vpe;
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}
class LineValues : public ::testing::TestWithParam<LineCase> {};

const QString kOwn = QStringLiteral("Brivolan: Tessarel");
const QString kMaxam = QStringLiteral("MAXAM: Explosives");

TEST_P(LineValues, FollowTheVariant) {
    const LineCase& c = GetParam();
    DeliveryText t;
    t.creator = c.creator;
    // Any "extra" XML is inserted into the line after the unit of measure.
    t.lines = Line("DE033", "S00001", "EMU", "Emulsion", c.qty, c.nw, "KGM", c.extra);
    const TSummaryDataList list = Content(t);
    ASSERT_EQ(1u, list.Lines.size());
    const TSummaryDataItem& l = list.Lines[0];
    EXPECT_EQ(c.quantity, l.Quantity);
    EXPECT_EQ(c.fileNem, l.FileNEM);
    EXPECT_EQ(c.total, l.Total);
    EXPECT_EQ(c.length, l.Length);
    EXPECT_EQ(c.vpe, l.VPE);
}

// For an own file, NEW is per unit: qty 10 with NEW 5 gives 50000 per unit and 500000 in total.
// For MAXAM, NEW is the line total: 5/10 gives 5000 per unit. With qty 3, 1/3 kg gives 3333 and
// 2/3 kg gives 6666.67, which rounds to 6667. A missing or non-integer quantity counts as 1. A
// quantity of 1 gives VPE "Stk", and the larger quantities here give "Verp".
INSTANTIATE_TEST_SUITE_P(
    Reader, LineValues,
    ::testing::Values(
        LineCase{"per_unit_new", kOwn, "10", "5", {}, 10, 50000, 500000, 0, "Verp"},
        LineCase{"total_new", kMaxam, "10", "5", {}, 10, 5000, 50000, 0, "Verp"},
        LineCase{"total_new_thirds", kMaxam, "3", "1", {}, 3, 3333, 10000, 0, "Verp"},
        LineCase{"total_new_two_thirds_round_up", kMaxam, "3", "2", {}, 3, 6667, 20000, 0, "Verp"},
        LineCase{"quantity_missing", kOwn, QString(), "0.5", {}, 1, 5000, 5000, 0, "Stk"},
        LineCase{"quantity_no_integer", kOwn, "x", "0.5", {}, 1, 5000, 5000, 0, "Stk"},
        LineCase{"new_with_comma", kOwn, "1", "0,5", {}, 1, 5000, 5000, 0, "Stk"},
        LineCase{"new_in_ten_thousandths", kOwn, "1", "0.0008", {}, 1, 8, 8, 0, "Stk"},
        LineCase{"new_three_decimals_as_before", kOwn, "1", "0,125", {}, 1, 1250, 1250, 0, "Stk"},
        LineCase{"new_fifth_decimal_rounds_half_up", kOwn, "1", "0.00005", {}, 1, 1, 1, 0, "Stk"},
        LineCase{"length_in_ten_thousandths", kOwn, "1", "1", "<Length>12.3456</Length>", 1, 10000,
                 10000, 123456, "Stk"},
        LineCase{"length_empty", kOwn, "1", "1", "<Length> </Length>", 1, 10000, 10000, 0, "Stk"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, SkipsLinesAsTheRulesSayAndCutsTheName) {
    DeliveryText t;
    t.creator = "Expedo 3.1";
    // Each line is skipped for a different reason: site LOCAL, an empty producer code, a name that
    // is blank before ";", and an empty SID. The last line is padded with blanks and has a blank
    // unit of measure.
    t.lines =
        Line("LOCAL", "S1", "A", "A", "1", "1") + Line("DE033", "S2", "", "B", "1", "1") +
        Line("DE033", "S3", "C", " ;x", "1", "1") + Line("DE033", "", "D", "D", "1", "1") +
        Line(" DE033 ", " S00001 ", " EMU-25-500 ", " Emulsion 25x500;Karton ", "2", "0.25", " ");
    const TSummaryDataList list = Content(t);
    QStringList skipped;
    for (const FeemSkippedLine& s : list.Skipped)
        skipped << s.SID + ":" + s.reason;
    // Skipped lines are reported in file order with their SID and reason code; the line without
    // SID reports an empty SID.
    EXPECT_EQ(QStringList({"S1:LOCAL", "S2:NOCODE", "S3:NONAME", ":NOSID"}), skipped);
    ASSERT_EQ(1u, list.Lines.size());
    // Values are trimmed, the name is cut at ";", and a blank unit of measure reads as KGM.
    EXPECT_EQ("DE033", list.Lines[0].PSN);
    EXPECT_EQ("EMU-25-500", list.Lines[0].ProductCode);
    EXPECT_EQ("Emulsion 25x500", list.Lines[0].ProductName);
    EXPECT_EQ("KGM", list.Lines[0].UnitOfMeasure);
}

TEST(Reader, OwnFilesKeepTheWholeName) {
    DeliveryText t;
    t.lines = Line("DE033", "S00001", "EMU-S", " Emulsion; Spezial ", "2", "2.5");
    // For this file's creator the name is only trimmed and keeps its ";" part; for MAXAM it is cut
    // at the semicolon.
    EXPECT_EQ("Emulsion; Spezial", Content(t).Lines.at(0).ProductName);
    t.creator = "MAXAM: Explosives";
    EXPECT_EQ("Emulsion", Content(t).Lines.at(0).ProductName);
}

// Numbers that could be read more than one way: the file is refused, naming the line.
struct RefusedNumberCase {
    const char* name;
    QString nw, extra;
    // element and text are the element name and the text the message must quote; a blank value is
    // quoted as "", so the quoted text is trimmed.
    QString element, text;
};
void PrintTo(const RefusedNumberCase& c, std::ostream* os) {
    *os << c.name;
}
class RefusedNumber : public ::testing::TestWithParam<RefusedNumberCase> {};

TEST_P(RefusedNumber, NamesTheLineAndItsCode) {
    const RefusedNumberCase& c = GetParam();
    DeliveryText t;
    t.lines = Line("DE033", "S00001", "EMU", "Emulsion", "2", c.nw, "KGM", c.extra);
    // The refusal names the line by its PSN, SID and product code, then names the element and the
    // text that is not a number.
    EXPECT_EQ(QStringLiteral("Keine gültige Zahl\r\rArtikelzeile PSN \"DE033\" SID \"S00001\" "
                             "(Produktcode \"EMU\"): %1 \"%2\" ist keine Zahl.")
                  .arg(c.element, c.text),
              Refusal(t));
}

// Exponents, mixed or repeated decimal marks, blank grouping and a trailing unit are all refused
// rather than guessed; Length follows the same rules as NEW.
INSTANTIATE_TEST_SUITE_P(
    Reader, RefusedNumber,
    ::testing::Values(RefusedNumberCase{"letters", "abc", {}, "NEW", "abc"},
                      RefusedNumberCase{"empty", "", {}, "NEW", ""},
                      RefusedNumberCase{"blank", " ", {}, "NEW", ""},
                      RefusedNumberCase{"exponent", "2.5e-1", {}, "NEW", "2.5e-1"},
                      RefusedNumberCase{"no_digit", ".", {}, "NEW", "."},
                      RefusedNumberCase{"comma_and_point", "1,234.5", {}, "NEW", "1,234.5"},
                      RefusedNumberCase{"point_and_comma", "1.234,5", {}, "NEW", "1.234,5"},
                      RefusedNumberCase{"two_points", "1.234.5", {}, "NEW", "1.234.5"},
                      RefusedNumberCase{"two_commas", "1,5,0", {}, "NEW", "1,5,0"},
                      RefusedNumberCase{"grouped_by_blank", "1 234", {}, "NEW", "1 234"},
                      RefusedNumberCase{"unit_after_number", "0,5 kg", {}, "NEW", "0,5 kg"},
                      RefusedNumberCase{"length_letters", "1", "<Length>fünf</Length>", "Length",
                                        "fünf"},
                      RefusedNumberCase{"length_two_marks", "1", "<Length>1.000,5</Length>",
                                        "Length", "1.000,5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, NewMissingIsRefusedAndSkippedLinesAreNotRead) {
    DeliveryText t;
    t.lines = "<SummaryItem PSN=\"DE033\" SID=\"S00001\"><ProducerProductCode>EMU"
              "</ProducerProductCode><ProducerProductName>Emulsion</ProducerProductName>"
              "</SummaryItem>";
    // A line without any NEW element is refused as if NEW were empty.
    EXPECT_TRUE(Refusal(t).endsWith("NEW \"\" ist keine Zahl.")) << Refusal(t).toStdString();
    // Lines that are skipped anyway are not refused for their numbers.
    t.lines = Line("LOCAL", "S1", "A", "A", "1", "abc") + Line("DE033", "", "B", "B", "1", "x") +
              Line("DE033", "S00001", "EMU", "Emulsion", "2", "0.25");
    // Both invalid NEW values sit in lines skipped as LOCAL and as NOSID, so only the valid line
    // is read and nothing is refused.
    EXPECT_EQ(1u, Content(t).Lines.size());
}

struct RefusedLineCase {
    const char* name;
    QString creator, qty, nw, extra;
};
void PrintTo(const RefusedLineCase& c, std::ostream* os) {
    *os << c.name;
}
class RefusedLine : public ::testing::TestWithParam<RefusedLineCase> {};

// Each value here parses as a number but is out of range, and the file is refused as a format
// error.
TEST_P(RefusedLine, RefusesTheFile) {
    DeliveryText t;
    t.creator = GetParam().creator;
    t.lines = Line("DE033", "S00001", "EMU", "Emulsion", GetParam().qty, GetParam().nw, "KGM",
                   GetParam().extra);
    EXPECT_TRUE(Refusal(t).startsWith("Format: ")) << Refusal(t).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Reader, RefusedLine,
    ::testing::Values(RefusedLineCase{"quantity_zero_total_new", kMaxam, "0", "5", {}},
                      RefusedLineCase{"quantity_negative", kOwn, "-2", "5", {}},
                      RefusedLineCase{"new_negative", kOwn, "1", "-0.5", {}},
                      RefusedLineCase{"new_too_large", kOwn, "1", "99999999999999", {}},
                      RefusedLineCase{"length_negative", kOwn, "1", "1", "<Length>-1</Length>"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- package shapes --------------------------------------------------------------------

QString Flattened(const TSummaryDataList& list) {
    // Each package appears as its code and item count, and loose units appear as "loose" with
    // their count, joined by "|".
    QStringList parts;
    for (const TUnitDataItem& p : list.UnitsData)
        parts << (p.IsLoose ? QStringLiteral("loose") : p.Code()) +
                     QStringLiteral(":%1").arg(p.UnitItems.size());
    return parts.join(u'|');
}

struct ShapeCase {
    const char* name;
    QString units, loose;
    // Either the flattened packages or the full refusal text, which includes the "Format: "
    // prefix.
    QString expected; // flattened packages, or the refusal
};
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}
class PackageShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PackageShape, FlattensInFileOrder) {
    DeliveryText t;
    t.units = GetParam().units;
    t.loose = GetParam().loose;
    // The file is read once to find a refusal and read again only when it is accepted, to get the
    // flattened packages.
    const QString refusal = Refusal(t);
    if (refusal != "accepted")
        EXPECT_EQ(GetParam().expected, refusal);
    else
        EXPECT_EQ(GetParam().expected, Flattened(Content(t)));
}

// An item at site LOCAL, dropped wherever it occurs.
const QString kLocalItem = Item("LOCAL", "X1", "S00001");

// An outer package that holds only packages disappears and its children stay. An outer package
// with its own units is kept ahead of its nested packages. LOCAL packages, LOCAL items and
// packages left with no items are dropped, and loose units come last. A package with site "XX" and
// an empty UID counts as loose. A file with no usable package, or only an empty one, is refused.
INSTANTIATE_TEST_SUITE_P(
    Reader, PackageShape,
    ::testing::Values(
        ShapeCase{"flat",
                  Unit("DE033", "P1", Items("U", 1, 2)) + Unit("DE033", "P2", Items("U", 3, 1)),
                  {},
                  "DE033P1:2|DE033P2:1"},
        ShapeCase{
            "outer_holding_only_packages",
            Unit("DE033", "P0", {},
                 Unit("DE033", "P1", Items("U", 1, 2)) + Unit("DE033", "P2", Items("U", 3, 1))),
            {},
            "DE033P1:2|DE033P2:1"},
        ShapeCase{
            "outer_with_units_and_packages",
            Unit("DE033", "P0", Items("U", 1, 1),
                 Unit("DE033", "P1", Items("U", 2, 2), Unit("DE033", "P2", Items("U", 4, 1)))) +
                Unit("DE033", "P3", Items("U", 5, 1)),
            {},
            "DE033P0:1|DE033P1:2|DE033P2:1|DE033P3:1"},
        ShapeCase{"local_package_and_local_units",
                  Unit("LOCAL", "P9", Items("U", 9, 1)) +
                      Unit("DE033", "P1", Items("U", 1, 1) + kLocalItem) +
                      Unit("DE033", "P2", kLocalItem),
                  {},
                  "DE033P1:1"},
        ShapeCase{"loose_units_last", Unit("DE033", "P1", Items("U", 1, 1)),
                  Items("L", 1, 2) + kLocalItem, "DE033P1:1|loose:2"},
        ShapeCase{"loose_package_of_own_files",
                  Unit("DE033", "P1", Items("U", 1, 1)) + Unit("XX", "", Items("L", 1, 2)),
                  {},
                  "DE033P1:1|loose:2"},
        ShapeCase{"local_nest_after_real_package",
                  Unit("DE033", "P1", Items("U", 1, 1)) +
                      Unit("DE033", "P0", {}, Unit("DE033", "P2", kLocalItem)),
                  {},
                  "Format: Die Datei enthält keine verwertbare Verpackung."},
        ShapeCase{"no_packages",
                  {},
                  Items("L", 1, 2),
                  "Format: Die Datei enthält keine verwertbare Verpackung."},
        ShapeCase{"empty_package",
                  Unit("DE033", "P1", {}),
                  {},
                  "Format: Die Datei enthält keine verwertbare Verpackung."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, NestingOfPackagesIsCapped) {
    // The loop wraps the innermost package kMaxUnitNesting times, giving one level more than the
    // cap, which must be refused as a format error.
    QString nest = Unit("DE033", "Q", Items("U", 1, 1));
    for (int i = 0; i < kMaxUnitNesting; ++i)
        nest = Unit("DE033", QStringLiteral("P%1").arg(i), {}, nest);
    DeliveryText t;
    t.units = nest;
    EXPECT_TRUE(Refusal(t).startsWith("Format: ")) << Refusal(t).toStdString();
}

// ---- whole-file checks -----------------------------------------------------------------

struct CheckCase {
    const char* name;
    QString lines, units, loose;
    QString refusal;
};
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}
class FileCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FileCheck, RefusesNamingTheCode) {
    DeliveryText t;
    // Empty lines keep the default lines of DeliveryText instead of writing none.
    if (!GetParam().lines.isEmpty())
        t.lines = GetParam().lines;
    t.units = GetParam().units;
    t.loose = GetParam().loose;
    EXPECT_EQ(GetParam().refusal, Refusal(t));
}

const QString kTwoLines =
    Line("DE033", "S00001", "A", "A", "1", "1") + Line("DE033", "S00002", "B", "B", "1", "1");

// A product code may occur only once in the whole file: across packages, within one package,
// between a package and the loose units, and between a package code and a unit code. Lines are
// compared without regard to case, and the message quotes the later spelling. A unit must find a
// line with both its PSN and its SID. A code is refused when its UID is empty, when it holds a
// blank, when it is longer than 80 characters (5 + 76 = 81 here), or when its PSN does not have 5
// characters.
INSTANTIATE_TEST_SUITE_P(
    Reader, FileCheck,
    ::testing::Values(
        CheckCase{"unit_in_two_packages",
                  {},
                  Unit("DE033", "P1", Items("U", 1, 1)) + Unit("DE033", "P2", Items("U", 1, 1)),
                  {},
                  "Produktcode DE033U0001 ist in der Datei mehrfach enthalten."},
        CheckCase{"unit_twice_in_one_package",
                  {},
                  Unit("DE033", "P1", Items("U", 1, 1) + Items("U", 1, 1)),
                  {},
                  "Produktcode DE033U0001 ist in der Datei mehrfach enthalten."},
        CheckCase{"unit_in_package_and_loose",
                  {},
                  Unit("DE033", "P1", Items("U", 1, 1)),
                  Items("U", 1, 1),
                  "Produktcode DE033U0001 ist in der Datei mehrfach enthalten."},
        CheckCase{"package_twice",
                  {},
                  Unit("DE033", "P1", Items("U", 1, 1)) + Unit("DE033", "P1", Items("U", 2, 1)),
                  {},
                  "Produktcode DE033P1 ist in der Datei mehrfach enthalten."},
        CheckCase{"package_code_is_a_unit_code",
                  {},
                  Unit("DE033", "U0001", Items("U", 1, 1)),
                  {},
                  "Produktcode DE033U0001 ist in der Datei mehrfach enthalten."},
        CheckCase{"line_twice",
                  kTwoLines + Line("de033", "s00002", "C", "C", "1", "1"),
                  Unit("DE033", "P1", Items("U", 1, 1)),
                  {},
                  "Artikelzeile PSN \"de033\" SID \"s00002\" ist in der Datei mehrfach enthalten."},
        CheckCase{"unit_of_no_line",
                  kTwoLines,
                  Unit("DE033", "P1", Items("U", 1, 1, "S00009")),
                  {},
                  "Produktcode DE033U0001: keine Artikelzeile PSN \"DE033\" SID \"S00009\" in "
                  "der Datei."},
        CheckCase{"unit_of_other_site",
                  kTwoLines,
                  Unit("DE033", "P1", Items("U", 1, 1, "S00001", "DE034")),
                  {},
                  "Produktcode DE034U0001: keine Artikelzeile PSN \"DE034\" SID \"S00001\" in "
                  "der Datei."},
        CheckCase{"loose_unit_of_no_line", kTwoLines, Unit("DE033", "P1", Items("U", 1, 1)),
                  Items("L", 1, 1, "S7"),
                  "Produktcode DE033L0001: keine Artikelzeile PSN \"DE033\" SID \"S7\" in der "
                  "Datei."},
        CheckCase{"empty_uid",
                  {},
                  Unit("DE033", "P1", Item("DE033", "", "S00001")),
                  {},
                  "Produktcode \"DE033\" ist ungültig: die UID ist leer."},
        CheckCase{"blank_in_code",
                  {},
                  Unit("DE033", "P1", Item("DE033", "U 1", "S00001")),
                  {},
                  "Produktcode \"DE033U 1\" ist ungültig: er enthält Leer- oder Steuerzeichen."},
        CheckCase{"code_too_long",
                  {},
                  Unit("DE033", "P1", Item("DE033", QString(76, u'9'), "S00001")),
                  {},
                  "Produktcode \"DE033" + QString(76, u'9') +
                      "\" ist ungültig: länger als 80 Zeichen."},
        CheckCase{"psn_not_five",
                  {},
                  Unit("DE03", "P1", Items("U", 1, 1)),
                  {},
                  "Produktcode \"DE03P1\" ist ungültig: die PSN hat nicht 5 Zeichen."}),
    [](const auto& info) { return std::string(info.param.name); });

// Units in the LOCAL package are not counted, so the line expecting 3 finds only the 2 in P1; this
// gives a warning, not a refusal.
TEST(Reader, WarnsWhenUnitsReadDifferFromItemQuantity) {
    DeliveryText t;
    t.lines = Line("DE033", "S00001", "EMU", "Emulsion", "3", "1");
    t.units = Unit("LOCAL", "P0", Items("U", 5, 1)) + Unit("DE033", "P1", Items("U", 1, 2));
    EXPECT_EQ(QStringList{"Achtung: Zeile SID S00001 erwartet 3 Artikel, gefunden 2."},
              Content(t).QuantityWarnings);
}

// ---- with the ledger -------------------------------------------------------------------

class ScriptedPolicy : public FeemCreatingPolicy {
public:
    using FeemCreatingPolicy::FeemCreatingPolicy;
    // Counts each question about an unknown format and answers with accept, which is false unless
    // a test sets it.
    bool continueUnknownFormat() override {
        ++asked;
        return accept;
    }
    // Keeps the last party ID reported for each role; -1 means none was reported.
    void selected(FeemRole role, int id) override {
        (role == FeemRole::Receiver ? receiver : sender) = id;
    }
    int asked = 0;
    bool accept = false;
    int receiver = -1, sender = -1;
};

class ReaderLedgerTest : public DataModuleTest {
protected:
    // Each call overwrites the same file and creates a new policy, so counters and selected IDs
    // come from that read alone.
    TSummaryDataList read(const DeliveryText& t, FeemPolicyOptions options = allFromFile()) {
        const QString path = dir.filePath("lieferung.xml");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(t.bytes());
        f.close();
        policy = std::make_unique<ScriptedPolicy>(*dm, options);
        TSummaryDataList list;
        ReadDelivery(*dm, path, *policy, FeemAction::Receipt, list);
        return list;
    }
    // Both parties are taken from the file, and missing parties and articles are created.
    static FeemPolicyOptions allFromFile() {
        FeemPolicyOptions o;
        o.receiverFromFile = o.senderFromFile = o.createMissing = true;
        return o;
    }
    // Counts the rows of one table; it is called only with literal table names.
    qint64 count(const char* table) {
        Statement s(dm->Connection, Fmt("SELECT COUNT(*) FROM %s", {table}));
        s.step();
        return s.int64(0);
    }
    QTemporaryDir dir;
    std::unique_ptr<ScriptedPolicy> policy;
};

TEST_F(ReaderLedgerTest, NewArticleAndPartiesAsTheEditorsWouldStoreThem) {
    DeliveryText t;
    t.lines = Line("DE033", "S00001", "EMU-25-500", "Emulsion 25x500", "2", "0.25", "KGM",
                   "<ProductionDate>2025-01-15</ProductionDate><UNNumber>0241</UNNumber>"
                   "<RiskIdentification>1.5D</RiskIdentification>");
    // Starting from an empty ledger, the read creates one article and both parties, each with ID
    // 1.
    const TSummaryDataList list = read(t);
    EXPECT_EQ(1, policy->receiver);
    EXPECT_EQ(1, policy->sender);
    Statement a(dm->Connection, "SELECT ID_KATEGORIE, MENGE, NEM, MASSEINHEIT, UNNUMMER, "
                                "RISIKOIDENTIFIKATION FROM SPRENGMITTEL");
    ASSERT_TRUE(a.step());
    EXPECT_EQ(1, a.int64(0));
    // Stored amounts are read back in ten-thousandths: 0.25 kg is 2500 for both MENGE and NEM.
    EXPECT_EQ(2500, *AmountFromStored(a.value(1)));
    EXPECT_EQ(2500, *AmountFromStored(a.value(2)));
    EXPECT_EQ("KGM", a.text(3));
    EXPECT_EQ("0241", a.text(4));
    EXPECT_EQ("1.5D", a.text(5));
    // The receiver of the default file is stored as a LAGERVERWALTER row with the columns an
    // editor would fill.
    Statement s(dm->Connection, "SELECT NAME, ORT, LAND, KENNUNG, LAGER FROM LAGERVERWALTER");
    ASSERT_TRUE(s.step());
    EXPECT_EQ("Baustelle Nord GmbH", s.text(0));
    EXPECT_EQ("Beispielstadt", s.text(1));
    EXPECT_EQ("Deutschland", s.text(2));
    EXPECT_EQ("DE-BN-4711", s.text(3));
    EXPECT_EQ(1, s.int64(4));

    // One tree node per line, then one per package; a package's children are its items, each with
    // PSN, UID and SID.
    const std::vector<FeemTreeNode> tree = list.TreeTexts();
    ASSERT_EQ(2u, tree.size());
    EXPECT_EQ("SummaryItem PSN=\"DE033\" SID=\"S00001\"", tree[0].text);
    EXPECT_EQ(QStringList({"EMU-25-500", "Emulsion 25x500", "Inhalt: 2 Stk", "Menge: 0,25 kg (KGM)",
                           "NEM: 0,25 kg", "Ebene: Verp"}),
              tree[0].children);
    EXPECT_EQ("Unit PSN=\"DE033\" UID=\"9000000000000001\"", tree[1].text);
    EXPECT_EQ(QStringList({"Item PSN=\"DE033\" UID=\"8000196207000001\" SID=\"S00001\"",
                           "Item PSN=\"DE033\" UID=\"8000196207000002\" SID=\"S00001\""}),
              tree[1].children);
}

// A MAXAM line with qty 10 and NEW 5 keeps its total of 50000 as NEM, while each unit carries 5/10
// kg, that is 5000.
TEST_F(ReaderLedgerTest, TotalNewLinesBookTheNemOfOneUnit) {
    DeliveryText t;
    t.creator = kMaxam;
    t.lines = Line("DE033", "S00001", "EMU", "Emulsion", "10", "5");
    t.units = Unit("DE033", "P1", Items("U", 1, 10));
    const TSummaryDataList list = read(t);
    const TSummaryDataItem& l = list.Lines[0];
    EXPECT_EQ(50000, l.NEM);    // the line shows its total
    EXPECT_EQ(5000, l.UnitNEM); // each unit carries 0,5 kg
    EXPECT_EQ("Verp", l.VPE);
}

TEST_F(ReaderLedgerTest, KnownArticleIsFoundByItsExactNem) {
    dm->Connection.exec(
        "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM) "
        "VALUES (5,1,'EMU','Emulsion',0.25,0.25),(6,1,'EMU','Emulsion',0.3,0.3)");
    DeliveryText t;
    // "0.2500" is equal to the stored 0.25, so article 5 is found, article 6 at 0.3 is not chosen,
    // and no third article is created.
    t.lines = Line("DE033", "S00001", "EMU", "Emulsion", "2", "0.2500");
    const TSummaryDataList list = read(t);
    EXPECT_EQ(5, list.Lines[0].ProductID);
    EXPECT_EQ(2, count("SPRENGMITTEL"));
}

struct CategoryCase {
    const char* name;
    QString unit, nw, extra;
    // category 0 marks a case that must be refused; menge is in ten-thousandths.
    int category;
    Amount menge;
    QString masseinheit;
    QString creator = kOwn;
};
void PrintTo(const CategoryCase& c, std::ostream* os) {
    *os << c.name;
}
class NewArticle : public ReaderLedgerTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(NewArticle, GetsCategoryAndMengeByUnitCode) {
    const CategoryCase& c = GetParam();
    DeliveryText t;
    t.creator = c.creator;
    t.lines = Line("DE033", "S00001", "A1", "Artikel", "1", c.nw, c.unit, c.extra);
    t.units = Unit("DE033", "P1", Items("U", 1, 1));
    // On a refusal, the message must start with the unknown-unit text, and no article may be left
    // behind.
    if (c.category == 0) {
        try {
            read(t);
            FAIL() << "accepted";
        } catch (const TessarelError& e) {
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("UnitOfMeasure \"%1\" unbekannt\r\rXML-Format unbekannt")
                    .arg(c.unit)));
        }
        EXPECT_EQ(0, count("SPRENGMITTEL"));
        return;
    }
    read(t);
    Statement a(dm->Connection, "SELECT ID_KATEGORIE, MENGE, MASSEINHEIT FROM SPRENGMITTEL");
    ASSERT_TRUE(a.step());
    EXPECT_EQ(c.category, a.int64(0));
    EXPECT_EQ(c.menge, *AmountFromStored(a.value(1)));
    EXPECT_EQ(c.masseinheit, a.text(2));
}

// KGM, or an empty unit, gives category 1 with MENGE equal to NEW. MTR gives category 2 with MENGE
// equal to the length, or 1 without one, and C62 with a length becomes MTR. C62 gives category 3
// at NEW 0.01 and 0.0008, but category 4 with PCE at 0.02. PCE in own files stays category 4,
// while in Expedo files PCE is classed by NEW like C62. Lower-case "kgm" and LTR are refused.
INSTANTIATE_TEST_SUITE_P(
    Reader, NewArticle,
    ::testing::Values(
        CategoryCase{"kilogram", "KGM", "2.5", {}, 1, 25000, "KGM"},
        CategoryCase{"empty_unit_is_kilogram", "", "2.5", {}, 1, 25000, "KGM"},
        CategoryCase{"metre_with_length", "MTR", "0.012", "<Length>500</Length>", 2, 5000000,
                     "MTR"},
        CategoryCase{"metre_without_length", "MTR", "0.012", {}, 2, 10000, "MTR"},
        CategoryCase{"piece_with_length", "C62", "0.012", "<Length>2.5</Length>", 2, 25000, "MTR"},
        CategoryCase{"detonator", "C62", "0.01", {}, 3, 10000, "C62"},
        CategoryCase{"piece_above_detonator_limit", "C62", "0.02", {}, 4, 10000, "PCE"},
        CategoryCase{"own_pieces_stay_explosive", "PCE", "0.01", {}, 4, 10000, "PCE"},
        CategoryCase{"own_detonator_in_ten_thousandths", "C62", "0.0008", {}, 3, 10000, "C62"},
        CategoryCase{
            "manufacturers_pieces_by_nem", "PCE", "0.01", {}, 3, 10000, "C62", "Expedo 3.1"},
        CategoryCase{
            "manufacturers_pieces_above_limit", "PCE", "0.02", {}, 4, 10000, "PCE", "Expedo 3.1"},
        CategoryCase{"lower_case_unit", "kgm", "1", {}, 0, 0, {}},
        CategoryCase{"litre", "LTR", "1", {}, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderLedgerTest, PartiesMatchIgnoringCaseOfUmlautsAndTakeTheLowestId) {
    // Rows 3 and 7 differ in case, in ß against upper case, in city and in a leading blank of the
    // postcode, yet both match. Row 4 spells the street with "SS" and does not match.
    dm->Connection.exec("INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
                        "(4,'BAUSTELLE NORD GMBH','RINGSTRASSE 9','54321','Ort',1),"
                        "(7,'baustelle nord gmbh','ringstraße 9',' 54321','Anderswo',1),"
                        "(3,'Baustelle Nord GmbH','RINGSTRAßE 9','54321','Ort B',1);"
                        "INSERT INTO LIEFERANT (ID,NAME,STRASSE,PLZ) VALUES "
                        "(2,'SPRENGMITTELLAGER MUSTER','am steinbruch 4','12345')");
    DeliveryText t;
    FeemPolicyOptions o = allFromFile();
    o.ambiguousIsError = false;
    // With ambiguity allowed, the lowest matching ID, 3, is taken for the receiver, and the sender
    // matches the supplier regardless of case.
    read(t, o);
    EXPECT_EQ(3, policy->receiver);
    EXPECT_EQ(2, policy->sender);
    o.ambiguousIsError = true;
    try {
        read(t, o);
        FAIL() << "accepted";
    } catch (const TessarelError& e) {
        // With ambiguity as an error, the message lists the matching IDs in ascending order.
        EXPECT_EQ("Lagerverwalter nicht eindeutig\r\rDie Adresse der Datei passt zu mehreren "
                  "Einträgen (ID 3, 7).",
                  e.message());
    }
}

TEST_F(ReaderLedgerTest, DeclinedUnknownFormatLeavesNothingBehind) {
    DeliveryText t;
    t.creator = "Unbekannt 1.0";
    // The unknown creator is asked about once, and declining throws FeemDeclined before any party
    // or article is created.
    EXPECT_THROW(read(t), FeemDeclined);
    EXPECT_EQ(1, policy->asked);
    EXPECT_EQ(0, count("LAGERVERWALTER") + count("LIEFERANT") + count("SPRENGMITTEL"));
}

TEST_F(ReaderLedgerTest, UnknownArticleIsRefusedWithoutCreation) {
    FeemPolicyOptions o = allFromFile();
    // Parties are not taken from the file and nothing is created, so the default line's article
    // must already exist.
    o.receiverFromFile = o.senderFromFile = false;
    o.createMissing = false;
    try {
        read(DeliveryText(), o);
        FAIL() << "accepted";
    } catch (const TessarelError& e) {
        EXPECT_EQ("Sprengmittel unbekannt\r\rSprengmittel mit Produktcode \"EMU-25-500\" im "
                  "Datenbestand nicht gefunden.",
                  e.message());
    }
}

TEST_F(ReaderLedgerTest, FindCodeNamesPackageUnitAndLine) {
    DeliveryText t;
    t.lines = Line("DE033", "S00001", "A", "Artikel A", "2", "1") +
              Line("DE033", "S00002", "B", "Artikel B", "1", "1");
    // The package carries SID S00002, its units keep the default SID, and the loose unit refers to
    // S00002.
    t.units = Unit("DE033", "P1", Items("U", 1, 2), {}, "S00002");
    t.loose = Items("L", 1, 1, "S00002");
    const TSummaryDataList list = read(t);
    const TUnitDataItem* package = nullptr;
    const TUnitDataItem* unit = nullptr;
    const TSummaryDataItem* line = nullptr;
    // The look-up ignores case; for a package, the unit stays null and the line is the package's
    // own line.
    ASSERT_TRUE(list.FindCode("de033p1", package, unit, line));
    EXPECT_EQ("DE033P1", package->Code());
    EXPECT_EQ(nullptr, unit);
    EXPECT_EQ("Artikel B", line->ProductName);
    // A unit resolves to the line of its own SID, S00001, not to the line of its package.
    ASSERT_TRUE(list.FindCode("DE033U0002", package, unit, line));
    EXPECT_EQ("DE033U0002", unit->Code());
    EXPECT_EQ("Artikel A", line->ProductName);
    ASSERT_TRUE(list.FindCode("DE033L0001", package, unit, line));
    EXPECT_TRUE(package->IsLoose);
    // A code that is not found returns false and resets the package output to null.
    EXPECT_FALSE(list.FindCode("DE033U0003", package, unit, line));
    EXPECT_EQ(nullptr, package);
}

} // namespace
