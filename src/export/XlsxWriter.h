#pragma once
// Excel workbooks through libxlsxwriter in constant-memory mode (rows go to disk as they
// come, strings inline), every return code checked: a cell the library refuses ends the
// export with an error instead of a file with holes.

#include "export/ExportFiles.h"
#include "export/ExportWriter.h"

#include <xlsxwriter.h>

#include <string>

namespace tessarel {

class XlsxWriter : public SheetWriter {
public:
    explicit XlsxWriter(const QString& target);
    ~XlsxWriter() override;
    void begin(const QString& sheetName, const std::vector<SheetColumn>& columns,
               const std::vector<NumberFormat>& formats) override;
    void row(const std::vector<SheetCell>& cells) override;
    void finish() override;

private:
    void check(lxw_error error) const;

    TempFileBeside temp_;
    QByteArray tempDir_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::vector<lxw_format*> formats_;
    lxw_row_t row_ = 0;
    std::string bytes_; // a cell's text with its terminating zero
};

} // namespace tessarel
