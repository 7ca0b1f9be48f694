#pragma once
// Issues a whole set of stock rows, named by a file (a delivery file or a list of scans),
// to one recipient in one transaction: every code must be in stock and not yet issued;
// each becomes one AUSGANG row with the whole remaining quantity and NEM of its stock row.

#include "base/Amount.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tessarel {

class TDM;

// The codes a file names, in file order: the units (single articles) to issue and the
// codes of the packages they stand in (which are never issued themselves).
struct IssueFileCodes {
    QStringList units;
    QStringList packages;
    QString source; // the file they came from, as the journal names it
};

struct IssueImportRow {
    int ausgangId = 0;
    int lagerId = 0;
    QString code;
    Amount menge = 0; // issued: the whole remaining stock of the row
    Amount nem = 0;
};

struct IssueImportOptions {
    bool dryRun = false; // check and write everything, then roll back
    // Called before each unit is written (the window shows the code, throttled).
    std::function<void(const QString& code)> progress;
};

// Every message of a refused import begins with this.
inline constexpr const char* kIssueRefusedText = "Vorgang komplett verworfen!\r\r";

// Throws the refusal when a code occurs more than once in the file, as a unit in two
// packages, twice in one, or as a unit and a package.
void CheckIssueFileCodes(const IssueFileCodes& codes);

// The booking. The caller has run the recipient check with its correction; here it runs
// once more inside the transaction, without an editor. Rows come back in file order, so
// the AUSGANG IDs follow the file. Any failure throws a message beginning with
// kIssueRefusedText and leaves nothing written.
std::vector<IssueImportRow> ImportIssue(TDM& dm, const IssueFileCodes& codes, int issuer,
                                        int recipient, const IssueImportOptions& options = {});

} // namespace tessarel
