// libFuzzer target: any bytes as a report template file. A template is read or refused
// with the line and reason; a refused one is empty, a read one names no problem.

#include "reports/ReportTemplate.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessarel::report;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TemplateProblem problem;
    const ReportTemplate t = ParseReportTemplate(bytes, problem);
    if (problem.kind != TemplateProblem::None) {
        if (!t.bands.empty() || problem.reason.isEmpty())
            abort();
        TemplateProblemText(QStringLiteral("x.xml"), problem);
    }
    return 0;
}
