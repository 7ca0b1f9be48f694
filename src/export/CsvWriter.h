#pragma once
// CSV as spreadsheet programs on German Windows read it: ";" between values, every value in
// double quotes with embedded quotes doubled, CR LF after each record, Windows-1252 (or
// UTF-8 with BOM when the texts do not fit). A value that a spreadsheet would run as a
// formula gets a leading apostrophe; line breaks in memos become " | " and other control
// characters a blank, so every record stays on one line.

#include "export/ExportFiles.h"
#include "export/ExportWriter.h"

#include <string_view>

namespace tessarel {

class CsvWriter : public SheetWriter {
public:
    CsvWriter(const QString& target, CsvEncoding encoding);
    void begin(const QString& sheetName, const std::vector<SheetColumn>& columns,
               const std::vector<NumberFormat>& formats) override;
    void row(const std::vector<SheetCell>& cells) override;
    void finish() override;

private:
    void appendField(const QString& value);
    // The quick way for a text that needs no guard or cleaning; false (nothing appended) when
    // the text needs the general way.
    bool appendPlainField(std::string_view utf8);
    void appendText(QStringView text);

    BufferedFileOut out_;
    CsvEncoding encoding_;
    std::vector<NumberFormat> formats_;
    std::vector<QByteArray> units_; // per format: " kg" in the file's encoding
};

// The text of one CSV value before quoting: formula guard, line breaks, control characters.
QString CsvValueText(const QString& value);
// The shown text of a number cell: decimal comma, no grouping, the unit after a blank.
QString CsvNumberText(qint64 amount, const NumberFormat& format);

} // namespace tessarel
