#pragma once
// Laid-out pages written as a PDF: fonts embedded (subsets), one page per report page.

#include "reports/ReportPages.h"

#include <QString>

class QIODevice;

namespace tessarel::report {

struct PdfOptions {
    QString title;
    QString creator = "Tessarel";
    QString subject = "PDF Export";
    int resolution = 1200;
};

// Writes every page to `out`; false when the device refused the data.
bool WriteReportPdf(const ReportPages& pages, QIODevice& out, const PdfOptions& options);

// Writes the PDF to `path` through a temporary file beside it that replaces the file only
// when complete; throws TessarelError naming the file.
void SaveReportPdf(const ReportPages& pages, const QString& path, const PdfOptions& options);

} // namespace tessarel::report
