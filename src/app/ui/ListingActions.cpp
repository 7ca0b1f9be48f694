#include "app/ui/ListingActions.h"

#include "feem/ui/ImportLagereingang.h"
#include "stock/ui/LagerListing.h"

namespace tessarel {

void InstallListingActions() {
    TFormDBLagerListing::importFile = [](TFormDBLagerListing& listing, tDatasetType kind) {
        if (kind == tdsLagereingang)
            ImportLagereingang(&listing, listing.dm());
    };
}

} // namespace tessarel
