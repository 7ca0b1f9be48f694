#pragma once
// The views of the stock listing: which rows of receipts, stock totals and issues a view
// shows (the WHERE and GROUP BY macros of the kind's dataset), which navigator buttons it
// offers and whether rows can be marked. The listing window and `tessarel-cli list` open
// their datasets through this one path, so both always show the same rows.

#include "db/Dataset.h"
#include "db/DatasetKind.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace tessarel {

// Receipts: in stock, used up, all. Issues: open, booked, all. Stock totals have one view.
enum LagerViewIndex { kViewFirst = 0, kViewSecond = 1, kViewThird = 2 };

// Stores of the stock totals' filter: 0 = all stores, 1..4 = the storekeepers' LAGER.
inline constexpr int kAllStores = 0;
inline constexpr int kLastStore = 4;

struct LagerView {
    QString where;
    QString groupBy;
    QVariant store; // the stock totals' LAGER column: the chosen store, NULL for all
    bool insert = false;
    bool remove = false;
    bool edit = false;
    bool multiSelect = false;
    // Navigator buttons besides first..last that this view lacks (of insert, delete, edit).
    int missingButtons() const { return int(!insert) + int(!remove) + int(!edit); }
};

// The view of a kind: view is 0..2 (ignored for the stock totals), store 0..4 (stock totals
// only), packageId above 0 lists the receipts of that package. Out-of-range values throw.
LagerView LagerViewOf(tDatasetType kind, int view, int store = kAllStores, int packageId = 0);

// Closes the dataset (which empties its macros) and sets the view's macros and parameters;
// opening is left to the caller.
void ApplyLagerView(Dataset& dataset, const LagerView& view);

// The macros and parameters ApplyLagerView gives the dataset, made without closing it: a
// window reads the new view on a worker thread while it still shows the previous one.
Dataset::Query LagerQuery(const Dataset& dataset, const LagerView& view);

// The columns `tessarel-cli list` writes for a kind, in this order.
QStringList LagerListColumns(tDatasetType kind);

} // namespace tessarel
