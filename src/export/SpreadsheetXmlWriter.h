#pragma once
// The XML spreadsheet of Excel 2003 (SpreadsheetML), written as a stream: one worksheet,
// a grey framed title row, numbers as Number cells with their format, line breaks in a
// cell as "&#10;".

#include "export/ExportFiles.h"
#include "export/ExportWriter.h"

namespace tessarel {

class SpreadsheetXmlWriter : public SheetWriter {
public:
    explicit SpreadsheetXmlWriter(const QString& target) : out_(target) {}
    void begin(const QString& sheetName, const std::vector<SheetColumn>& columns,
               const std::vector<NumberFormat>& formats) override;
    void row(const std::vector<SheetCell>& cells) override;
    void finish() override;

private:
    BufferedFileOut out_;
    std::vector<QByteArray> numberStyles_; // per format: ' ss:StyleID="n1"' or empty
};

// The number format code of a format as spreadsheets write it: "0.000\" kg\"".
QString SpreadsheetNumberFormat(const NumberFormat& format);

} // namespace tessarel
