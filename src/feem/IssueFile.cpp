#include "feem/IssueFile.h"

#include "app/Error.h"
#include "app/ProgramSettings.h"
#include "feem/CodeLists.h"

namespace tessarel {

IssueFileCodes ReadIssueFileCodes(TDM& /*dm*/, const QString& path) {
    IssueFileCodes codes;
    switch (IssueFileKindOf(path)) {
    case IssueFileKind::Txt:
    case IssueFileKind::Xlsx:
    case IssueFileKind::Xls:
        codes.units = CodesFromTexts(ReadCodeListTexts(path), CurrentSettings().normalizeCode);
        break;
    default:
        throw TessarelError(QString::fromUtf8(kInvalidFileText));
    }
    if (codes.units.isEmpty())
        throw TessarelError(QString::fromUtf8(kNoCodesFoundText));
    return codes;
}

} // namespace tessarel
