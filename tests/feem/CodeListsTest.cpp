// Code lists for the issue import: which texts of a text file or of column A of a
// spreadsheet become product codes, and which files are refused before anything is read.

#include "feem/CodeLists.h"
#include "base/Error.h"
#include "feem/XlsWorkbook.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <functional>

using namespace tessarel;

namespace {

// The two scans differ in one digit only. With normalising set to 1 the tests expect kCode1 and
// kCode2 from them, but not from the short forms themselves (TextShortForms).
const QString kScan1 = QStringLiteral("90DE0332508000196207005326240ABC1234567810L123");
const QString kScan2 = QStringLiteral("90DE0332508000196207005327240ABC1234567810L123");
const QString kCode1 = QStringLiteral("DE0338000196207005326");
const QString kCode2 = QStringLiteral("DE0338000196207005327");

// A failed ASSERT here leaves only this helper, not the calling test. gtest still records the
// failure.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Writes each UTF-16 code unit as two bytes in the chosen order, with an optional byte-order mark
// first. For example 'A' (0x0041) becomes 41 00 little-endian and 00 41 big-endian. QByteArray{1,
// c} is one byte with value c.
QByteArray Utf16(const QString& text, bool bigEndian, bool bom) {
    QByteArray out;
    if (bom)
        out += bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? QByteArray{1, hi} + QByteArray{1, lo}
                         : QByteArray{1, lo} + QByteArray{1, hi};
    }
    return out;
}

// Cells as (row, column, text); a text of digits only is written as a number.
void WriteXlsx(const QString& path, const std::vector<std::tuple<int, int, QString>>& cells) {
    // Rows and columns are zero-based as libxlsxwriter counts them. The file is only written at
    // workbook_close, and its result is asserted.
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Codes");
    for (const auto& [row, col, text] : cells) {
        bool number = false;
        const double value = text.toDouble(&number);
        if (number)
            worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col), value, nullptr);
        else
            worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(),
                                   nullptr);
    }
    ASSERT_EQ(LXW_NO_ERROR, workbook_close(book));
}

// A zip whose one entry inflates far beyond the cap of a list file.
void WriteZipBomb(const QString& path) {
    // Writes one entry of blanks, kMaxCodeListBytes + 1024 bytes long, under the workbook's part
    // name, so it is reached when the file is read as .xlsx. Passing 1 to zip_source_buffer hands
    // the malloc'd buffer to libzip to free.
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(nullptr, za);
    const qsizetype size = qsizetype(kMaxCodeListBytes) + 1024;
    char* data = static_cast<char*>(std::malloc(size_t(size)));
    std::memset(data, ' ', size_t(size));
    zip_source_t* src = zip_source_buffer(za, data, zip_uint64_t(size), 1);
    ASSERT_GE(zip_file_add(za, "xl/workbook.xml", src, 0), 0);
    ASSERT_EQ(0, zip_close(za));
}

// One file case: make writes the file at the path, and the outcome is either the list in codes or
// an error text containing refusal.
struct CodeListCase {
    const char* name;
    const char* file; // name in the temporary folder; kind by extension
    std::function<void(const QString& path)> make;
    QStringList codes = {};        // expected codes
    const char* refusal = nullptr; // part of the error text; nullptr: read fine
};

// gtest prints a parameter with this in test output. Only the name is printed, since the maker
// function has no readable form.
void PrintTo(const CodeListCase& c, std::ostream* os) {
    *os << c.name;
}

QString Fixture(const char* name) {
    // TESSAREL_FIXTURES is a string literal, joined to "/feem/" at compile time.
    return QStringLiteral(TESSAREL_FIXTURES "/feem/") + name;
}

// Returns a maker that copies the named fixture. The pointer is kept as captured and must outlive
// the case, which holds for string literals.
auto Copy(const char* fixture) {
    return [fixture](const QString& path) { ASSERT_TRUE(QFile::copy(Fixture(fixture), path)); };
}

// The bytes are captured by value, so each case owns its content from the moment the cases are
// listed.
auto Text(const QByteArray& bytes) {
    return [bytes](const QString& path) { WriteBytes(path, bytes); };
}

QByteArray FixtureBytes(const char* name) {
    QFile f(Fixture(name));
    // A fixture that cannot be opened yields empty bytes rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The workbook with its code-page record turned into the record that says "encrypted".
QByteArray EncryptedXls() {
    QByteArray bytes = FixtureBytes("codes-column-a.xls");
    // Only the first occurrence of the four-byte pattern is changed. If it is absent the bytes
    // stay as read.
    const qsizetype at = bytes.indexOf(QByteArrayLiteral("\x42\x00\x02\x00"));
    if (at >= 0)
        bytes[at] = 0x2F;
    return bytes;
}

// A heading, CRLF ends, an empty line and a scan padded with blanks ending in LF. With kBoth
// expected, the heading and empty line yield nothing and the padding is trimmed.
const QString kLines = "Produktcodes\r\n" + kScan1 + "\r\n\r\n  " + kScan2 + "  \n";

class CodeListTest : public ::testing::TestWithParam<CodeListCase> {};

// Reads the file's texts and turns them into codes with normalising 1. For a refusal case only
// part of the message is checked. For the others there must be no error and exactly the expected
// codes, in order.
TEST_P(CodeListTest, ReadsOnlyFullCodes) {
    const CodeListCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(c.file);
    c.make(path);
    QString error;
    QStringList codes;
    try {
        // Only TessarelError is caught; any other exception escapes and fails the test.
        codes = CodesFromTexts(ReadCodeListTexts(path), 1);
    } catch (const TessarelError& e) {
        error = e.message();
    }
    if (c.refusal) {
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.refusal))) << error.toStdString();
    } else {
        EXPECT_EQ("", error);
        EXPECT_EQ(c.codes, codes);
    }
}

const QStringList kBoth = {kCode1, kCode2};

// The last argument names each instance after its case, so a failure names the file situation.
INSTANTIATE_TEST_SUITE_P(
    Files, CodeListTest,
    ::testing::Values(
        CodeListCase{"TextWithHeadingAndBlankLines", "codes.txt", Text(kLines.toUtf8()), kBoth},
        CodeListCase{"TextUtf8WithMark", "codes.txt", Text("\xEF\xBB\xBF" + kLines.toUtf8()),
                     kBoth},
        CodeListCase{"TextUtf16LeWithMark", "codes.txt", Text(Utf16(kLines, false, true)), kBoth},
        CodeListCase{"TextUtf16BeWithMark", "codes.txt", Text(Utf16(kLines, true, true)), kBoth},
        CodeListCase{"TextUtf16LeWithoutMark", "codes.txt", Text(Utf16(kLines, false, false)),
                     kBoth},
        CodeListCase{"TextOldMacLineEnds", "codes.txt", Text((kScan1 + "\r" + kScan2).toUtf8()),
                     kBoth},
        CodeListCase{"TextShortForms", "codes.txt", Text((kCode1 + "\n" + kCode2).toUtf8()), {}},
        CodeListCase{"TextShortScan", "codes.txt", Text("90DE033250123\n"), {}},
        CodeListCase{"XlsxColumnA", "codes.xlsx",
                     [](const QString& p) {
                         // Only column A counts. The scan in column B is skipped, the number
                         // 9012345 in A gives no code, and the empty row 4 does not stop reading,
                         // so row 5 still yields the second code.
                         WriteXlsx(p, {{0, 0, "Produktcode"},
                                       {1, 0, kScan1},
                                       {2, 1, kScan2},
                                       {3, 0, "9012345"},
                                       {5, 0, kScan2}});
                     },
                     kBoth},
        CodeListCase{"XlsxColumnB",
                     "codes.xlsx",
                     [](const QString& p) {
                         // Column A holds only a heading and the number 1, so the scans in B yield
                         // an empty list, not an error.
                         WriteXlsx(p, {{0, 0, "Nr"}, {1, 0, "1"}, {1, 1, kScan1}, {2, 1, kScan2}});
                     },
                     {}},
        CodeListCase{"XlsColumnA", "codes.xls", Copy("codes-column-a.xls"), kBoth},
        CodeListCase{"XlsColumnB", "codes.xls", Copy("codes-column-b.xls"), {}},
        CodeListCase{"XlsxTruncated",
                     "codes.xlsx",
                     [](const QString& p) {
                         // The first half of a valid workbook, so the zip's structure is cut off.
                         WriteXlsx(p, {{0, 0, kScan1}});
                         QFile f(p);
                         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                         f.resize(f.size() / 2);
                     },
                     {},
                     "keine gültige Excel-Datei"},
        CodeListCase{"XlsxPasswordProtected",
                     "codes.xlsx",
                     Text(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, 0) +
                          Utf16("EncryptionInfo", false, false)),
                     {},
                     "verschlüsselt"},
        CodeListCase{"XlsxZipBomb", "codes.xlsx", WriteZipBomb, {}, "zu groß"},
        // Found by fuzzing: shared strings whose lengths run past their record.
        CodeListCase{"XlsDamagedStrings",
                     "codes.xls",
                     Copy("codes-damaged-strings.xls"),
                     {},
                     "keine gültige Excel-Datei"},
        CodeListCase{"XlsCutShort",
                     "codes.xls",
                     Text(FixtureBytes("codes-column-a.xls").first(3000)),
                     {},
                     "keine gültige Excel-Datei"},
        CodeListCase{"XlsEncrypted", "codes.xls", Text(EncryptedXls()), {}, "verschlüsselt"},
        CodeListCase{"XlsRandomBytes",
                     "codes.xls",
                     Text(QByteArray(2048, 'x')),
                     {},
                     "keine gültige Excel-Datei"},
        CodeListCase{"XlsxThatIsAnXls",
                     "codes.xlsx",
                     Copy("codes-column-a.xls"),
                     {},
                     "keine gültige Excel-Datei"},
        CodeListCase{"WrongExtension",
                     "codes.csv",
                     Text(kScan1.toUtf8()),
                     {},
                     "Die Endung der gewählten Datei ist ungültig."}),
    [](const auto& info) { return std::string(info.param.name); });

// Over 8 KB of shared strings run on into continuation records; numbers come back as
// written.
TEST(XlsWorkbookTest, ReadsLongStringTablesTextsAndNumbers) {
    // Index 1 is not checked here. Index 2 has a non-ASCII text, index 3 an integer and index 4 a
    // fraction, each read back as text without a trailing ".0".
    const XlsColumn column = XlsColumnA(FixtureBytes("codes-many.xls"));
    ASSERT_EQ(XlsOutcome::Read, column.outcome);
    ASSERT_EQ(324, column.texts.size());
    EXPECT_EQ("Produktcode", column.texts[0]);
    EXPECT_EQ(QString::fromUtf8("Zünder € 1"), column.texts[2]);
    EXPECT_EQ("123456", column.texts[3]);
    EXPECT_EQ("2.5", column.texts[4]);
    EXPECT_EQ("90G88M9PJBFXQWQHD2MCF66P", column.texts.last());
}

// Only the last extension counts, in any case: "x.xml.bak" is Unknown, and "xml" with no dot has
// no extension at all.
TEST(CodeListKindTest, ExtensionDecidesCaseInsensitively) {
    EXPECT_EQ(IssueFileKind::Xml, IssueFileKindOf("/a/Lieferung.XML"));
    EXPECT_EQ(IssueFileKind::Zip, IssueFileKindOf("x.zip"));
    EXPECT_EQ(IssueFileKind::Xlsx, IssueFileKindOf("x.Xlsx"));
    EXPECT_EQ(IssueFileKind::Xls, IssueFileKindOf("x.xls"));
    EXPECT_EQ(IssueFileKind::Unknown, IssueFileKindOf("x.xml.bak"));
    EXPECT_EQ(IssueFileKind::Unknown, IssueFileKindOf("xml"));
}

// With 0 the long scan is kept whole and not cut down to a code, while the short text is still
// dropped.
TEST(CodeListNormalizeTest, WithoutNormalisingALongScanStaysWhole) {
    EXPECT_EQ(QStringList{kScan1}, CodesFromTexts({kScan1, "90DE03325"}, 0));
}

// Found by fuzzing: a blank inside a scan that the rules cut to its edge. No code is taken,
// neither with the blank nor as the wrong code without it; an ASCII blank the rules drop.
TEST(CodeListNormalizeTest, ABlankCutToTheEdgeIsNoCode) {
    // The first text, with U+3000 after "90", gives nothing. The second, with an ASCII blank,
    // gives kCode1.
    EXPECT_EQ(
        QStringList{"DE0338000196207005326"},
        CodesFromTexts({QStringLiteral("90\u3000") + kScan1.mid(2), "90 " + kScan1.mid(2)}, 1));
}

} // namespace
