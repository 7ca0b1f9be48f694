#pragma once
// The dataset kinds over which the windows are generic, with the names and pictures
// that do not need the database.

#include <QString>

namespace tessarel {

enum tDatasetType : int {
    tdsLieferant = 0,
    tdsKategorie,
    tdsSprengmittel,
    tdsLagerverwalter,
    tdsEmpfaenger,
    tdsLagereingang,
    tdsLager,
    tdsLagerausgang,
    tdsEinstellung,
    tdsLagereingangImport,
    tdsLagerausgangImport,
    tdsVerpackung,
    tdsTeilmenge,
    tdsNone,
};

// Table of the kind; empty for kinds without one.
QString GetTablename(tDatasetType kind);
// Singular (doSingle) or plural display name; empty for kinds without one.
QString GetNamePath(tDatasetType kind, bool doSingle);
// Index into the 64-pixel picture list; -1 for kinds without a picture.
int GetIconNr(tDatasetType kind);

// Names of the 64-pixel picture list, in index order.
inline constexpr const char* kPictureNames[30] = {
    "bomb64",
    "bookkeeper64",
    "delivery_man_parcel64",
    "invoice64",
    "safe_information64",
    "safe_into64",
    "safe_out64",
    "worker2_64",
    "worker64",
    "about64",
    "gear64",
    "exit64",
    "invoice_euro64",
    "barcode_scanner64",
    "cannon64",
    "dynamite64",
    "application_certificate64",
    "user_lock64",
    "data_floppy_disk64",
    "data_floppy_disk_replace64",
    "help64",
    "xml_import",
    "box64",
    "box64_unknown",
    "dynamite64_select",
    "worker64_bomb32",
    "safe_into64_cube",
    "safe_out64_cube",
    "box64",
    "safe_folder_out64_",
};

} // namespace tessarel
