// The four export writers read back the way spreadsheet programs read them: hostile cell
// values survive (or are guarded in CSV), and a failed write leaves the old file alone.

#include "base/Error.h"
#include "base/SafeFile.h"
#include "export/CsvWriter.h"
#include "export/Export.h"
#include "export/ExportWriter.h"
#include "support/QtPrinters.h"

#include "ExportSheets.h"
#include "HostileValues.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Every format the writers produce, in the order the loops test them.
constexpr ExportFormat kAllFormats[] = {ExportFormat::Xlsx, ExportFormat::Xml, ExportFormat::Ods,
                                        ExportFormat::Csv};

class ExportWriterTest : public ::testing::Test {
protected:
    // One file per format in the temporary directory; FailedWriteTest relies on this when it
    // checks the directory listing.
    QString path(ExportFormat format) { return dir.filePath("liste" + ExportExtension(format)); }
    // Writes a title row and one row of a text and a quantity of 2,5 kg.
    void write(ExportFormat format, const QString& value, CsvEncoding encoding) {
        // begin takes the sheet name, (title, width) columns and a list of number formats. {-1,
        // {}} marks the text column and {3, "kg"} means three decimals plus "kg". A number cell
        // holds ten-thousandths (25000 reads back as 2.5), and its last field picks formats[1].
        auto writer = MakeSheetWriter(format, path(format), encoding);
        writer->begin("Lieferanten", {{"Wert", 150}, {"Menge", 64}}, {{-1, {}}, {3, "kg"}});
        SheetCell text{SheetCell::Text, value};
        SheetCell number{SheetCell::Number, {}, 25000, 1};
        writer->row({text, number});
        writer->finish();
    }
    QTemporaryDir dir;
};

class HostileValueTest : public ExportWriterTest,
                         public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileValueTest, ReadsBackInEveryFormat) {
    const HostileCase& c = GetParam();
    // Only outside_cp1252 needs UTF-8 with BOM; every other value is written as Windows-1252.
    const CsvEncoding encoding =
        FitsCp1252(c.value) ? CsvEncoding::Windows1252 : CsvEncoding::Utf8Bom;
    for (const ExportFormat format : kAllFormats) {
        SCOPED_TRACE(ExportFormatName(format).toStdString());
        write(format, c.value, encoding);
        const SheetRows rows = ReadSheet(path(format), format);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], (QStringList{"Wert", "Menge"}));
        if (format == ExportFormat::Csv)
            EXPECT_EQ(rows[1], (QStringList{c.inCsv, "2,500 kg"}));
        else
            EXPECT_EQ(rows[1], (QStringList{c.inSheet, "2.5"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, HostileValueTest, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportWriterTest, CsvGuardsTextsButNeverNumbers) {
    auto writer =
        MakeSheetWriter(ExportFormat::Csv, path(ExportFormat::Csv), CsvEncoding::Windows1252);
    writer->begin("Bestand", {{"Wert", 150}, {"Menge", 64}}, {{-1, {}}, {3, "kg"}});
    // The text "-5" gets the apostrophe guard, but the number -2.5 does not and comes out as
    // "-2,500 kg". Every field is quoted and separated by ";", and each line ends with CRLF.
    writer->row({{SheetCell::Text, "-5"}, {SheetCell::Number, {}, -25000, 1}});
    writer->finish();
    EXPECT_EQ(ReadFileBytes(path(ExportFormat::Csv)),
              QByteArray("\"Wert\";\"Menge\"\r\n\"'-5\";\"-2,500 kg\"\r\n"));
}

TEST_F(ExportWriterTest, CsvQuotesEveryValueInWindows1252) {
    // € is byte 0x80 in Windows-1252.
    write(ExportFormat::Csv, "5 €", CsvEncoding::Windows1252);
    EXPECT_EQ(ReadFileBytes(path(ExportFormat::Csv)),
              QByteArray("\"Wert\";\"Menge\"\r\n\"5 \x80\";\"2,500 kg\"\r\n"));
}

TEST_F(ExportWriterTest, OdsStoresMimetypeFirstAndOneSheet) {
    write(ExportFormat::Ods, "x", CsvEncoding::Windows1252);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path(ExportFormat::Ods)).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    // The first ZIP entry must be "mimetype", stored without compression.
    ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
    EXPECT_STREQ(st.name, "mimetype");
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
    zip_close(za);
    const QByteArray bytes = ReadFileBytes(path(ExportFormat::Ods));
    // The file starts with the stored name and content, as file-type detectors expect.
    EXPECT_EQ(bytes.mid(30, 8), QByteArray("mimetype"));
    EXPECT_EQ(bytes.mid(38, 46), QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
    EXPECT_EQ(ZipEntry(path(ExportFormat::Ods), "content.xml").count("<table:table "), 1);
}

struct FaultCase {
    const char* name;
    FileOp op;
    int error;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// TearDown clears faults even when an assertion ends the test early, so no fault leaks into the
// next test.
class FailedWriteTest : public ExportWriterTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void TearDown() override { ClearFileFaults(); }
};

// A full disk or a target held by another program: an error naming the file, the old file
// as it was, no temporary file left behind.
TEST_P(FailedWriteTest, KeepsTheOldFile) {
    for (const ExportFormat format : kAllFormats) {
        // xlsx is written by the library itself; only the rename passes our hook.
        if (format == ExportFormat::Xlsx && GetParam().op != FileOp::Rename)
            continue;
        SCOPED_TRACE(ExportFormatName(format).toStdString());
        {
            // The scope closes the QFile before the export tries to replace it.
            QFile old(path(format));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("alt");
        }
        InjectFileFault(GetParam().op, 1, GetParam().error);
        try {
            write(format, "neu", CsvEncoding::Windows1252);
            ADD_FAILURE() << "no error";
        } catch (const TessarelError& e) {
            EXPECT_TRUE(e.message().contains(QFileInfo(path(format)).fileName()))
                << e.message().toStdString();
        }
        ClearFileFaults();
        EXPECT_EQ(ReadFileBytes(path(format)), QByteArray("alt"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  QStringList{QFileInfo(path(format)).fileName()});
        // Removing the file keeps the one-file directory check valid for the next format.
        QFile::remove(path(format));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedWriteTest,
                         ::testing::Values(FaultCase{"disk_full", FileOp::Write, ENOSPC},
                                           FaultCase{"target_locked", FileOp::Rename, EACCES}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExportWriterTexts, SheetNamesAndPlainAmounts) {
    EXPECT_EQ(SafeSheetName("Lagereingänge"), "Lagereingänge");
    EXPECT_EQ(SafeSheetName("a[b]:c*d?e/f\\g"), "abcdefg");
    EXPECT_EQ(SafeSheetName(QString(40, u'x')).size(), 31);
    EXPECT_EQ(SafeSheetName("[]"), "Tabelle1");
    // Ten-thousandths become the shortest decimal with a point: 125 gives "0.0125", 123450000
    // gives "12345".
    EXPECT_EQ(PlainAmountText(25000), "2.5");
    EXPECT_EQ(PlainAmountText(125), "0.0125");
    EXPECT_EQ(PlainAmountText(123450000), "12345");
    EXPECT_EQ(CsvNumberText(123450000, {0, {}}), "12345");
    // No thousands grouping: 12345678900 ten-thousandths with three decimals gives "1234567,890
    // Stk".
    EXPECT_EQ(CsvNumberText(12345678900, {3, "Stk"}), "1234567,890 Stk");
}

} // namespace
