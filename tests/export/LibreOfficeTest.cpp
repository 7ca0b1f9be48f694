// The four export formats opened by LibreOffice (when installed): each file converted to CSV
// by soffice gives back the cells that were written, texts unchanged and never run as
// formulas, numbers as numbers.

#include "export/Export.h"
#include "export/ExportWriter.h"

#include "ExportSheets.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Converts files with soffice to UTF-8 CSV (";", '"') of the raw cell values.
bool ConvertToCsv(const QString& soffice, const QString& profile, const QStringList& files,
                  const QString& outDir, const QString& inFilter = {}) {
    // The UserInstallation profile sits in the temporary directory, so the run uses a fresh
    // profile of its own.
    QStringList args{"--headless", "--norestore", "-env:UserInstallation=file://" + profile};
    if (!inFilter.isEmpty())
        args << "--infilter=" + inFilter;
    args << "--convert-to"
         << "csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,false"
         << "--outdir" << outDir;
    args << files;
    QProcess p;
    p.start(soffice, args);
    // Waits up to 180000 ms; a timeout or a nonzero exit code counts as failure.
    return p.waitForFinished(180000) && p.exitCode() == 0;
}

TEST(LibreOffice, OpensEveryFormatWithTheWrittenCells) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    QTemporaryDir dir;
    const std::vector<SheetColumn> columns{
        {"Name", 150}, {"Bemerkung", 150}, {"Menge", 64}, {"ID", 50}};
    // The three formats are text, whole number and three decimals in kg. The Menge cells pick
    // index 2 and the ID cells index 1.
    const std::vector<NumberFormat> formats{{-1, {}}, {0, {}}, {3, "kg"}};
    const QString name = "Firma \"Nord\"; =1+2";
    const std::vector<std::vector<SheetCell>> rows{
        {{SheetCell::Text, name},
         {SheetCell::Text, "Zeile1\r\nZeile2"},
         {SheetCell::Number, {}, 25000, 2},
         {SheetCell::Number, {}, 123450000, 1}},
        {{SheetCell::Text, "@SUM(A1) € Größe"},
         {},
         {SheetCell::Number, {}, 125, 2},
         {SheetCell::Number, {}, 70000, 1}},
    };
    QStringList sheets;
    for (const ExportFormat format :
         {ExportFormat::Xlsx, ExportFormat::Xml, ExportFormat::Ods, ExportFormat::Csv}) {
        const QString path =
            dir.filePath("sheet_" + ExportFormatName(format) + ExportExtension(format));
        auto writer = MakeSheetWriter(format, path);
        writer->begin("Liste", columns, formats);
        for (const auto& row : rows)
            writer->row(row);
        writer->finish();
        // The CSV file is converted apart from the sheets because it needs its own input filter.
        if (format != ExportFormat::Csv)
            sheets << path;
    }
    const QString profile = dir.filePath("profile");
    const QString out = dir.filePath("out");
    ASSERT_TRUE(ConvertToCsv(soffice, profile, sheets, out));
    // Our CSV is Windows-1252 with ";" and quotes.
    ASSERT_TRUE(
        ConvertToCsv(soffice, profile, {dir.filePath("sheet_csv.csv")}, out, "CSV:59,34,1,1"));

    // Sheets give raw values: 2.5, 0.0125 and 12345. The line break comes back as "\n", and "=1+2"
    // inside the name stays text.
    const SheetRows expected{{"Name", "Bemerkung", "Menge", "ID"},
                             {name, "Zeile1\nZeile2", "2.5", "12345"},
                             {"@SUM(A1) € Größe", "", "0.0125", "7"}};
    for (const char* kind : {"xlsx", "xml", "ods"}) {
        SCOPED_TRACE(kind);
        const QString csv = QString::fromUtf8(ReadFileBytes(out + "/sheet_" + kind + ".csv"));
        EXPECT_EQ(ParseCsv(csv), expected);
    }
    // In CSV the line break becomes " | ", the leading "@" gets an apostrophe, and amounts keep
    // the comma and unit. The name starts with "F", so its "=1+2" stays unguarded.
    const SheetRows fromCsv{{"Name", "Bemerkung", "Menge", "ID"},
                            {name, "Zeile1 | Zeile2", "2,500 kg", "12345"},
                            {"'@SUM(A1) € Größe", "", "0,0125 kg", "7"}};
    EXPECT_EQ(ParseCsv(QString::fromUtf8(ReadFileBytes(out + "/sheet_csv.csv"))), fromCsv);
}

} // namespace
