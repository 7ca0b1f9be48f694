#pragma once
// The export of a listing as the user runs it: the date filter for receipts, packages and
// issues, the confirmation, the save dialog, writing with progress, and the outcome told
// in every case. The windows answer the dialogs; the boxes go through the Prompter.

#include "export/Export.h"

namespace tessarel {

// The dialogs an export asks, answered by the listing's window (or a test).
class ExportChoices {
public:
    virtual ~ExportChoices() = default;
    // The export filter dialog: mrYes with the range set, mrNo (all rows) or mrCancel.
    virtual int askFilter(tDatasetType exportKind, DateRange& range) = 0;
    // The save dialog over the proposed path; false when cancelled. `selected` is the file
    // type chosen in the dialog.
    virtual bool askTarget(const QString& proposedPath, QString& chosen,
                           ExportFormat& selected) = 0;
    virtual ExportProgress* progress() { return nullptr; }
    // Opens the written file with the program the system associates with it.
    virtual void openFile(const QString& /*path*/) {}
};

struct ExportListing {
    Dataset& dataset;
    GridColumns columns;     // the grid's columns
    tDatasetType exportKind; // decides the date filter
    QString proposedName;    // "Export_Lieferanten_20240305-140709.xlsx"
    QString sheetName;       // the listed kind's plural name
};

// Runs the export; true when a file was written. The dataset is returned unfiltered to its
// row, and its controls follow again, on every path.
bool DoExport(const ExportListing& listing, ExportChoices& choices);

} // namespace tessarel
