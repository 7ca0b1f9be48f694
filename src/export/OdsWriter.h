#pragma once
// OpenDocument spreadsheets written by hand: content.xml is streamed to a scratch file
// beside the target while the rows come, then packed with libzip ("mimetype" first and
// stored, as the format requires). One sheet holds every row.

#include "export/ExportFiles.h"
#include "export/ExportWriter.h"

namespace tessarel {

class OdsWriter : public SheetWriter {
public:
    explicit OdsWriter(const QString& target);
    void begin(const QString& sheetName, const std::vector<SheetColumn>& columns,
               const std::vector<NumberFormat>& formats) override;
    void row(const std::vector<SheetCell>& cells) override;
    void finish() override;

private:
    QString target_;
    BufferedFileOut content_; // never committed: removed with the writer
    std::vector<QByteArray> numberStyles_;
};

// Appends a text as the paragraphs of a cell, one per line, with runs of blanks and tabs as
// the elements ODF needs to keep them.
void AppendOdfText(QByteArray& out, const QString& text);

} // namespace tessarel
