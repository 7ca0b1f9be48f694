/*
 * Fills in the stock listing's replaceable action hooks and the print hooks of the trace and
 * stocktake windows with this program's import, export and print functions. ImportIntoListing
 * sends a file import to the importer that matches the listing's kind and returns the ids of the
 * rows it stored. All of this is plain static state: the hooks are in effect from the time
 * InstallListingActions runs.
 */
#include "app/ui/ListingActions.h"

#include "db/TDM.h"
#include "export/ui/ExportDialogs.h"
#include "feem/ui/FeedExport.h"
#include "feem/ui/ImportLagerausgang.h"
#include "feem/ui/ImportLagereingang.h"
#include "reports/ui/ReportPreview.h"
#include "stock/ui/Inventur.h"
#include "stock/ui/LagerListing.h"
#include "stock/ui/ShowVerlauf.h"
#include "widgets/DBGrid.h"

namespace tessarel {

namespace {
// An output tag that sends the selected rows to a delivery file instead of a print.
constexpr int kTagDeliveryFile = 22;

std::vector<qint64> ImportIntoListing(TFormDBLagerListing& listing, tDatasetType kind) {
    TDM& dm = listing.dm();
    if (kind == tdsLagereingang) {
        std::vector<int> stored;
        ImportLagereingang(&listing, dm, -1, &stored);
        // The receipt importer reports ids as int; they are widened to qint64 for the common
        // return type.
        return {stored.begin(), stored.end()};
    }
    // Kinds other than receipts and issues import nothing.
    if (kind != tdsLagerausgang)
        return {};
    // The empty issue row lets the parties' boxes start at the logged-in storekeeper, as
    // they do when the scanner issues; it is never stored.
    Dataset& issues = *dm.GetDataSet(tdsLagerausgang);
    issues.append();
    std::vector<qint64> issued;
    try {
        ImportLagerausgangFile(&listing, dm, &issued);
    } catch (...) {
        // The row is cancelled on both the error path and the normal path, and the rethrow hands
        // the original error to the caller.
        issues.cancel();
        throw;
    }
    issues.cancel();
    return issued;
}
} // namespace

void InstallListingActions() {
    TFormDBLagerListing::importFile = ImportIntoListing;
    TFormVerlauf::printTrace = PrintUnitTraceWindow;
    TFormInventur::printRecord = PrintStocktakeRecordWindow;
    TFormInventur::printLossReport = PrintLossReportWindow;
    TFormDBLagerListing::exportListing = [](TFormDBLagerListing& listing) {
        Dataset* dataset = listing.dm().GetDataSet(listing.kind());
        // A listing whose kind has no dataset offers no export.
        if (dataset)
            ShowExport(&listing, listing.dm(), listing.kind(), *dataset, listing.grid()->columns(),
                       listing.view());
    };
    TFormDBLagerListing::printOrFeedExport = [](TFormDBLagerListing& listing, int tag) {
        if (tag == kTagDeliveryFile) {
            ExportSelectedToFeed(&listing, listing.dm(), listing.outputIds());
            return;
        }
        PrintFromListing(&listing, listing.dm(), tag, listing.kind(), listing.view(),
                         listing.store(), listing.outputIds());
    };
}

} // namespace tessarel
