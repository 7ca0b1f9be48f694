#pragma once
// What a file chosen for the issue import names: the units of a delivery file (.xml, or
// the first delivery file of a .zip) with their packages, or the codes of a list of scans
// (.txt, .xlsx, .xls) under the pseudo-package of loose units.

#include "feem/CodeLists.h"
#include "feem/FeemReader.h"
#include "feem/IssueImport.h"

#include <QString>

namespace tessarel {

class TDM;

struct IssueFile {
    IssueFileKind kind = IssueFileKind::Unknown;
    QString xmlPath;       // the delivery file read (for a zip: the one unpacked)
    TSummaryDataList list; // lines and packages (a code list: its loose units only)
    IssueFileCodes codes;  // units and packages in file order
    bool isDelivery() const { return !xmlPath.isEmpty(); }
};

// The reading policy of the issue import: no party comes from the file, and no article
// is ever created (an unknown one stops the reading).
class IssueReadPolicy : public FeemReadPolicy {
public:
    bool fromFile(FeemRole) override { return false; }
    int createParty(FeemRole, const AddressInput&) override { return 0; }
    int createArticle(const ArticleInput&) override { return 0; }
};

// Reads the file by its kind. Refusals throw the program's text: an unknown extension,
// a file that cannot be read, a delivery file the reader refuses (FeemDeclined when the
// user declined a question), a list without usable codes ("Keine Produktcodes
// gefunden"). A zip is unpacked into unpackFolder.
IssueFile ReadIssueFile(TDM& dm, const QString& path, FeemReadPolicy& policy,
                        const QString& unpackFolder);

} // namespace tessarel
