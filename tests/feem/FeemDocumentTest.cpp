// The delivery-file document: what loading refuses and accepts, reading without side
// effects, setters in element order, the written layout and the number forms.

#include "feem/FeemDocument.h"
#include "base/SafeFile.h"
#include "feem/DeliveryText.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// A minimal shipment with a FileType attribute. Inner is inserted as raw bytes, so it may be
// malformed on purpose.
QByteArray Wrap(const QByteArray& inner) {
    return "<?xml version=\"1.0\"?><Shipment FileType=\"FEEM-Std\">" + inner + "</Shipment>";
}

// Writes all openings, then all closings. For example Nest("<a>", "</a>", 2) gives
// "<a><a></a></a>".
QByteArray Nest(const char* open, const char* close, int depth) {
    QByteArray s;
    for (int i = 0; i < depth; ++i)
        s += open;
    for (int i = 0; i < depth; ++i)
        s += close;
    return s;
}

// A shipment in UTF-16 whose message ID holds U+FFFF, which XML forbids and the UTF-16
// decoder lets pass.
QByteArray Utf16LeWithNoncharacter() {
    // The placeholder '#' is replaced after decoding, so U+FFFF never passes through a UTF-8
    // source literal. The code units are then copied raw, two bytes each, behind the little-endian
    // mark.
    QString text = QString::fromUtf8(Wrap("<MessageID>2#5</MessageID>"));
    text.replace(u'#', QChar(0xFFFF));
    return "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Either fixed bytes or, when nestedDepth is set, a deep nesting built at run time.
struct BadCase {
    const char* name;
    QByteArray bytes;
    int nestedDepth = 0; // > 0: elements nested this deep, built when the test runs
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusedFile, IsNoDeliveryFile) {
    // A deep file is built here, not where the cases are listed: every test process lists
    // every case when it starts.
    const BadCase& c = GetParam();
    const QByteArray bytes = c.nestedDepth > 0 ? Wrap(Nest("<a>", "</a>", c.nestedDepth)) : c.bytes;
    try {
        // Only FeemFormatError is caught. Acceptance fails explicitly, and any other exception
        // escapes and fails too.
        LoadShipmentFromBytes(bytes);
        FAIL() << "accepted";
    } catch (const FeemFormatError& e) {
        // Each refusal carries a common message prefix plus a non-empty detail for the sender.
        EXPECT_TRUE(e.message().startsWith("XML-Format unbekannt"));
        EXPECT_FALSE(e.detail().isEmpty());
    }
}

// Expands to only 16 characters, so the refusal cannot depend on the expanded text being large.
const QByteArray kLaughs = "<?xml version=\"1.0\"?><!DOCTYPE Shipment [<!ENTITY a \"aaaa\">"
                           "<!ENTITY b \"&a;&a;&a;&a;\">]><Shipment><MessageID>&b;</MessageID>"
                           "</Shipment>";

INSTANTIATE_TEST_SUITE_P(
    Document, RefusedFile,
    ::testing::Values(
        BadCase{"empty", ""}, BadCase{"not_xml", "das ist keine Lieferdatei"},
        BadCase{"binary", QByteArray("PK\x03\x04\x14\x00\x00\x00", 8)},
        BadCase{"truncated", Wrap("<Units><Unit PSN=\"DE033\"").left(60)},
        BadCase{"mismatched_tags", Wrap("<Units></Items>")},
        BadCase{"two_roots", Wrap("") + "<Shipment/>"},
        BadCase{"text_after_root", Wrap("") + "Rest"}, BadCase{"billion_laughs", kLaughs},
        BadCase{"external_entity", "<?xml version=\"1.0\"?><!DOCTYPE Shipment [<!ENTITY x SYSTEM "
                                   "\"file:///etc/passwd\">]><Shipment>&x;</Shipment>"},
        BadCase{"undefined_entity", Wrap("<MessageID>&foo;</MessageID>")},
        BadCase{"raw_ampersand", Wrap("<MessageID>A & B</MessageID>")},
        BadCase{"lt_in_attribute", Wrap("<Units><Unit PSN=\"DE<33\" UID=\"1\"/></Units>")},
        BadCase{"control_character", Wrap("<MessageID>A\x01</MessageID>")},
        BadCase{"forbidden_char_reference", Wrap("<MessageID>&#1;</MessageID>")},
        BadCase{"c1_control_in_utf8", Wrap("<MessageID>A\xC2\x85</MessageID>")},
        BadCase{"c1_control_reference", Wrap("<MessageID>&#x85;</MessageID>")},
        BadCase{"delete_character", Wrap("<MessageID>A\x7F</MessageID>")},
        BadCase{"latin1_declared_byte_windows1252_leaves_undefined",
                "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Shipment><Sender><Name>A\x81"
                "</Name></Sender></Shipment>"},
        BadCase{"invalid_utf8", Wrap("<MessageID>M\xFCller</MessageID>")},
        BadCase{"noncharacter_in_utf8", Wrap("<MessageID>2\xEF\xBF\xBF"
                                             "5</MessageID>")},
        BadCase{"noncharacter_in_utf16", Utf16LeWithNoncharacter()},
        BadCase{"default_namespace", "<Shipment xmlns=\"urn:feem\"></Shipment>"},
        BadCase{"prefixed_root", "<f:Shipment xmlns:f=\"urn:feem\"></f:Shipment>"},
        BadCase{"other_root", "<Delivery></Delivery>"},
        BadCase{"repeated_attribute",
                Wrap("<Units><Unit PSN=\"DE033\" UID=\"1\" UID=\"2\"/></Units>")},
        BadCase{"units_nested_33_deep",
                Wrap("<Units>" +
                     Nest("<Unit PSN=\"DE033\" UID=\"1\"><Units>", "</Units></Unit>", 33) +
                     "</Units>")},
        BadCase{"elements_nested_a_million_deep", {}, 1000000},
        BadCase{"declared_shift_jis",
                "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><Shipment></Shipment>"},
        BadCase{"utf16_declared_without_bom",
                "<?xml version=\"1.0\" encoding=\"UTF-16\"?><Shipment></Shipment>"}),
    [](const auto& info) { return std::string(info.param.name); });

// name labels the test. name_ is the sender name the file must read as.
struct GoodCase {
    const char* name;
    QByteArray bytes;
    QString name_; // the sender's name as read
};

void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << c.name;
}

class AcceptedFile : public ::testing::TestWithParam<GoodCase> {};

TEST_P(AcceptedFile, ReadsTheNameAsWritten) {
    // Loads from memory and compares the sender's Name after decoding and unescaping.
    const FeemDocument doc = LoadShipmentFromBytes(GetParam().bytes);
    EXPECT_EQ(GetParam().name_, doc.Shipment().Sender().Name());
}

// A comment before the root and a CRLF after it must not stop the file from loading.
QByteArray Named(const QByteArray& declaration, const QByteArray& name) {
    return declaration + "<!-- Kommentar --><Shipment><Sender><Name>" + name +
           "</Name></Sender></Shipment>\r\n";
}

// Writes a byte-order mark in front. A declaration inside stays as given, so a UTF-16 file may or
// may not name its encoding.
QByteArray Utf16(const QByteArray& utf8, QStringConverter::Encoding encoding) {
    QStringEncoder enc(encoding, QStringConverter::Flag::WriteBom);
    return enc.encode(QString::fromUtf8(utf8));
}

// A file declared ISO-8859-1 is expected to read its bytes 0x80 to 0x9F as Windows-1252
// characters. A byte Windows-1252 leaves undefined is among the refused cases instead.
INSTANTIATE_TEST_SUITE_P(
    Document, AcceptedFile,
    ::testing::Values(
        GoodCase{"utf8_without_declaration", Named("", "M\xC3\xBCller"), QStringLiteral("Müller")},
        GoodCase{"utf8_with_bom",
                 "\xEF\xBB\xBF" + Named("<?xml version=\"1.0\"?>", "M\xC3\xBCller"),
                 QStringLiteral("Müller")},
        GoodCase{"utf16le_with_bom",
                 Utf16(Named("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "M\xC3\xBCller"),
                       QStringConverter::Utf16LE),
                 QStringLiteral("Müller")},
        GoodCase{"utf16be_with_bom", Utf16(Named("", "M\xC3\xBCller"), QStringConverter::Utf16BE),
                 QStringLiteral("Müller")},
        GoodCase{"latin1_declared",
                 Named("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "M\xFCller"),
                 QStringLiteral("Müller")},
        GoodCase{"windows1252_declared",
                 Named("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "M\xFCller \x80"),
                 QStringLiteral("Müller €")},
        GoodCase{"latin1_declared_written_in_windows1252",
                 Named("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
                       "M\xFCller \x96 \x80 \x84Nord\x93"),
                 QStringLiteral("Müller – € „Nord“")},
        GoodCase{"latin9_declared",
                 Named("<?xml version='1.0' encoding='ISO-8859-15'?>", "\xA4 M\xFCller"),
                 QStringLiteral("€ Müller")},
        GoodCase{"escapes_and_cdata", Named("", "A &amp; B &#xFC;<![CDATA[ & C]]>"),
                 QStringLiteral("A & B ü & C")}),
    [](const auto& info) { return std::string(info.param.name); });

// A control character left after decoding is refused with the line of the file it stands
// in, so that the sender can be told where the file is wrong.
TEST(FeemDocument, AControlCharacterIsRefusedWithItsLine) {
    try {
        LoadShipmentFromBytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Shipment>\r\n"
                              "<Sender><Name>Sprengstoff\x8D</Name></Sender></Shipment>");
        FAIL() << "accepted";
    } catch (const FeemFormatError& e) {
        EXPECT_EQ("Ein Steuerzeichen (U+008D) steht in Zeile 3 der Datei.", e.detail());
        // FeemErrorText places the detail last, after two CRs.
        EXPECT_TRUE(FeemErrorText(e).endsWith("\r\r" + e.detail()));
    }
}

// Reading an absent element gives a null QString and creates nothing. Here that includes an
// address over a child node that does not exist. The saved text is compared before and after to
// prove it.
TEST(FeemDocument, ReadingMissingElementsAddsNothing) {
    DeliveryText t;
    FeemDocument doc = LoadShipmentFromBytes(t.bytes());
    const QByteArray before = ShipmentText(doc);
    const TXMLShipmentType s = doc.Shipment();
    EXPECT_EQ(QString(), s.text("ShipmentNumber"));
    EXPECT_EQ(QString(), s.Sender().text("State"));
    EXPECT_EQ(QString(), TXMLAddressType(s.node().child("Shipper")).Name());
    EXPECT_EQ(before, ShipmentText(doc));
}

// Elements land in schema order whatever the call order. ExpectedDeliveryDate is set first yet
// ends after MessageType, and Code is set last yet becomes the Sender's first child. Setting the
// existing MessageID replaces its text rather than adding a second element.
TEST(FeemDocument, SettersInsertMissingElementsAtTheirPlace) {
    FeemDocument doc = LoadShipmentFromBytes(
        "<Shipment><MessageID>M</MessageID><Sender><Name>N</Name><City>C</City></Sender>"
        "<Receiver/><Units/></Shipment>");
    TXMLShipmentType s = doc.Shipment();
    s.setText("ExpectedDeliveryDate", "2025-03-04");
    s.setText("MessageType", "Shipment");
    s.EditSender().setText("Zipcode", "12345");
    s.EditSender().setText("Code", "K");
    s.setText("MessageID", "M2");
    QStringList order;
    for (pugi::xml_node c = s.node().first_child(); c; c = c.next_sibling())
        order << c.name();
    EXPECT_EQ(QStringList({"MessageID", "MessageType", "ExpectedDeliveryDate", "Sender", "Receiver",
                           "Units"}),
              order);
    QStringList sender;
    for (pugi::xml_node c = s.Sender().node().first_child(); c; c = c.next_sibling())
        sender << c.name();
    EXPECT_EQ(QStringList({"Code", "Name", "Zipcode", "City"}), sender);
    EXPECT_EQ("M2", s.text("MessageID"));
}

// Saving writes UTF-8 with a byte-order mark, CRLF line ends and a two-space indent. It drops
// empty elements and elements it never writes (Name2, State). The Unit whose Items were empty
// comes out self-closing, with a blank before "/>".
TEST(FeemDocument, SaveWritesTheLayoutAndDropsWhatIsNeverWritten) {
    FeemDocument doc = LoadShipmentFromBytes(
        "<Shipment FileVersion=\"1.0\"><Sender><Name>A &amp; B</Name><Name2>x</Name2>"
        "<State>BY</State></Sender><SummaryItems><SummaryItem PSN=\"DE033\" SID=\"S00001\">"
        "<ProducerProductCode>E</ProducerProductCode><ItemQuantity></ItemQuantity>"
        "<ProductionDate/><NEW>0.25</NEW></SummaryItem></SummaryItems>"
        "<Units><Unit PSN=\"DE033\" UID=\"1\"><Items/></Unit></Units><Items></Items></Shipment>");
    const QByteArray expected = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                "<Shipment FileVersion=\"1.0\">\r\n"
                                "  <Sender>\r\n"
                                "    <Name>A &amp; B</Name>\r\n"
                                "  </Sender>\r\n"
                                "  <SummaryItems>\r\n"
                                "    <SummaryItem PSN=\"DE033\" SID=\"S00001\">\r\n"
                                "      <ProducerProductCode>E</ProducerProductCode>\r\n"
                                "      <NEW>0.25</NEW>\r\n"
                                "    </SummaryItem>\r\n"
                                "  </SummaryItems>\r\n"
                                "  <Units>\r\n"
                                "    <Unit PSN=\"DE033\" UID=\"1\" />\r\n"
                                "  </Units>\r\n"
                                "</Shipment>\r\n";
    EXPECT_EQ(expected, ShipmentText(doc));
}

TEST(FeemDocument, SaveKeepsTheOldFileWhenWritingFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.xml");
    FeemDocument doc = NewShipment();
    doc.Shipment().setText("MessageID", "alt");
    // The first save must succeed so that an old file exists to be kept.
    SaveShipment(doc, path);
    doc.Shipment().setText("MessageID", "neu");
    // Faults are cleared before reloading, so the load itself is not hit. The directory listing
    // shows that the failed save left no extra file beside a.xml.
    InjectFileFault(FileOp::Rename, 1, 28);
    EXPECT_THROW(SaveShipment(doc, path), TessarelError);
    ClearFileFaults();
    EXPECT_EQ("alt", LoadShipment(path).Shipment().text("MessageID"));
    EXPECT_EQ(QStringList{"a.xml"}, QDir(dir.path()).entryList(QDir::Files));
}

// value is in Amount units of ten-thousandths: "0.5" is 5000.
struct NumberCase {
    const char* name;
    QString text;
    bool number;
    Amount value;
    bool negative;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class FileNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FileNumber, IsReadDecimally) {
    const NumberCase& c = GetParam();
    const FeemAmount a = ParseFeemAmount(c.text);
    EXPECT_EQ(c.number, a.number);
    EXPECT_EQ(c.value, a.value);
    EXPECT_EQ(c.negative, a.negative);
    // No case sets tooLarge, not even "1e400", which is refused as not a number.
    EXPECT_FALSE(a.tooLarge);
}

// Either a point or a comma alone is a decimal mark. Both together, or two of one, give no number,
// and exponents are refused. "1.00005" is 10000.5 ten-thousandths and rounds half up to 10001,
// while "1.000049999" stays 10000.
INSTANTIATE_TEST_SUITE_P(
    Document, FileNumber,
    ::testing::Values(NumberCase{"point", "0.5", true, 5000, false},
                      NumberCase{"comma", "0,5", true, 5000, false},
                      NumberCase{"point_beside_comma", "1.234,5", false, 0, false},
                      NumberCase{"comma_beside_point", "1,234.5", false, 0, false},
                      NumberCase{"two_points", "1.234.5", false, 0, false},
                      NumberCase{"small_exponent", "2.5e-1", false, 0, false},
                      NumberCase{"no_digit", ",", false, 0, false},
                      NumberCase{"trailing_mark", "5.", true, 50000, false},
                      NumberCase{"blanks", " 12.50 ", true, 125000, false},
                      NumberCase{"half_rounds_up", "1.00005", true, 10001, false},
                      NumberCase{"below_half", "1.000049999", true, 10000, false},
                      NumberCase{"leading_point", ".25", true, 2500, false},
                      NumberCase{"negative", "-0.5", true, -5000, true},
                      NumberCase{"word", "abc", false, 0, false},
                      NumberCase{"empty", "", false, 0, false},
                      NumberCase{"exponent", "1e400", false, 0, false},
                      NumberCase{"two_groups", "1.234.567,8", false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// FeemNumberText takes a double, while FeemAmountText takes ten-thousandths, so 125 is written as
// "0.0125" and 120000 as "12".
TEST(FeemDocument, NumbersAreWrittenWithoutExponentOrTrailingZeros) {
    EXPECT_EQ("0.25", FeemNumberText(0.25));
    EXPECT_EQ("1", FeemNumberText(1.0));
    EXPECT_EQ("1234.5", FeemNumberText(1234.5));
    EXPECT_EQ("0.0001", FeemNumberText(0.0001));
    EXPECT_EQ("1234.56789", FeemNumberText(1234.56789));
    EXPECT_EQ("0.25", FeemAmountText(2500));
    EXPECT_EQ("12", FeemAmountText(120000));
    EXPECT_EQ("0.0125", FeemAmountText(125));
}

} // namespace
