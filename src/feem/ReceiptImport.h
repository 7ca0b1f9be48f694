#pragma once
// Booking a delivery file into stock: one package row per package and one stock row per
// unit, all in one transaction; the codes already in the ledger are found in one pass
// before anything is written. Also the delivery file's way in (zip archives) and its copy
// into the imports folder.

#include "feem/FeemReader.h"

#include <QString>

#include <functional>
#include <vector>

namespace tessarel {

class TDM;

struct ReceiptImportRow {
    int lagerId = 0;
    QString code;
    int packageId = 0; // 0: the unit lies in no package
};

struct ReceiptImportResult {
    int units = 0;    // stock rows written; 0: nothing was stored
    int packages = 0; // package codes that were not yet a package with stock
    std::vector<ReceiptImportRow> rows;
};

// Called before each stock row is written (index from 0); the window shows the code, the
// tests make it fail. An exception from it rolls the whole import back.
using ReceiptImportProgress = std::function<void(int index, const QString& code)>;

// Books every unit of the list (resolved by ResolveDelivery) for the storekeeper and the
// supplier. Runs in its own transaction, or in the caller's when one is open (the caller
// then commits). Nothing is stored when it throws, nor when the list holds no unit
// (units 0). A code already in the ledger: "XML-Import komplett verworfen!\r\r<code>\r\r
// Produktcode wurde bereits in die Datenbank eingetragen."
ReceiptImportResult ImportReceipt(TDM& dm, const TSummaryDataList& list, int storekeeper,
                                  int supplier, const ReceiptImportProgress& progress = {});

// The message of a successful import (after the header text and "\r\r").
QString ReceiptImportedText(const ReceiptImportResult& result);

// Copies the delivery file into folder under its own name, never replacing an earlier
// file: a different file of that name makes "name_2.xml", "name_3.xml", ...; an identical
// one is kept and nothing is written. Returns the path of the copy. Throws on failure.
QString CloneXMLFile(const QString& folder, const QString& source);

// The XML file of a zip archive: among the top-level entries whose names end in ".xml"
// (ignoring case) the first in case-insensitive name order is extracted into folder, alone.
// Empty when there is none. Throws for encrypted entries, unsafe names, oversized or
// damaged archives.
QString ExtractDeliveryFromZip(const QString& archive, const QString& folder);
// A zip archive by its extension (".zip", any case).
bool IsZipFileName(const QString& fileName);

inline constexpr const char* kNoXmlInZipText =
    "Keine XML Datei\r\rInnerhalb der komprimierten Zip-Datei wurde keine XML-Datei gefunden.";
inline constexpr const char* kNothingImportedText = "Keine Datensätze importiert!";
inline constexpr const char* kReceiptImportHeader = "XML-Import (Lagereingang)";

} // namespace tessarel
