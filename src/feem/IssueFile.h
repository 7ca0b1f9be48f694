#pragma once
// What a file chosen for the issue import names: the units of a delivery file (.xml, or
// the first delivery file of a .zip) with their packages, or the codes of a list of scans
// (.txt, .xlsx, .xls).

#include "feem/IssueImport.h"

#include <QString>

namespace tessarel {

class TDM;

// Reads the file by its kind. Refusals throw the program's text: an unknown extension,
// a file that cannot be read, a list without usable codes ("Keine Productcodes
// gefunden").
IssueFileCodes ReadIssueFileCodes(TDM& dm, const QString& path);

} // namespace tessarel
