/*
 * Turns a dataset kind with its view or store number into a LagerView: the filter, grouping, store
 * parameter and allowed buttons of a stock listing. ApplyLagerView puts the view onto a dataset,
 * and LagerQuery builds the same query as a copy without touching the dataset. LagerListColumns
 * names the listed columns for each kind.
 */
#include "stock/LagerViews.h"

#include "base/Error.h"
#include "db/Dataset.h"

namespace tessarel {

namespace {

const char* const kGroupByArticle = "GROUP BY bs.ID_SPRENGMITTEL";

// Both bounds are inclusive; a value outside them throws, naming the listing and the value.
void CheckRange(int value, int low, int high, const char* what) {
    if (value < low || value > high)
        throw TessarelError(QStringLiteral("Ungültige Ansicht: %1 %2").arg(what).arg(value));
}

} // namespace

LagerView LagerViewOf(tDatasetType kind, int view, int store, int packageId) {
    LagerView v;
    switch (kind) {
    case tdsLagereingang:
        CheckRange(view, kViewFirst, kViewThird, "Lagereingang");
        // With a package ID only the filter is set, and every button flag keeps its default. The
        // first view keeps rows with NEM left, the second those at 0, and the third all of the
        // package's rows.
        if (packageId > 0) {
            // A package's receipts are only read: no button changes anything there.
            const QString package = QStringLiteral("WHERE ID_VERPACKUNG=%1").arg(packageId);
            v.where = view == kViewFirst    ? package + QStringLiteral(" AND LAGER_NEM>0")
                      : view == kViewSecond ? package + QStringLiteral(" AND LAGER_NEM=0")
                                            : package;
            return v;
        }
        // Only the first view, rows with NEM left, allows insert, delete, edit and multi-select.
        // The second view is read-only, and the third lists every row with edit only.
        if (view == kViewFirst) {
            v.where = QStringLiteral("WHERE LAGER_NEM>0");
            v.insert = v.remove = v.edit = v.multiSelect = true;
        } else if (view == kViewSecond) {
            v.where = QStringLiteral("WHERE LAGER_NEM=0");
        } else {
            v.edit = true;
        }
        return v;
    case tdsLager:
        // store runs from kAllStores to kLastStore, and the totals are grouped by article. A
        // single store adds its own filter and is carried in v.store for the :LAGER parameter.
        CheckRange(store, kAllStores, kLastStore, "Lager");
        // Totals rows of articles whose units all went out stay (with nothing in them).
        v.where = store == kAllStores
                      ? QStringLiteral("WHERE bs.ANZAHL>0")
                      : QStringLiteral("WHERE bs.ANZAHL>0 AND lv.LAGER=%1").arg(store);
        v.groupBy = QString::fromLatin1(kGroupByArticle);
        if (store != kAllStores)
            v.store = store;
        return v;
    case tdsLagerausgang:
        CheckRange(view, kViewFirst, kViewThird, "Lagerausgang");
        // Open rows (GEBUCHT 0) allow every action. Booked rows, and all rows in the third view,
        // allow edit only.
        if (view == kViewFirst) {
            v.where = QStringLiteral("WHERE GEBUCHT=0");
            v.insert = v.remove = v.edit = v.multiSelect = true;
        } else {
            if (view == kViewSecond)
                v.where = QStringLiteral("WHERE GEBUCHT=1");
            v.edit = true;
        }
        return v;
    // Any other kind is not a stock listing and throws with its name.
    default:
        throw TessarelError(QStringLiteral("Ungültige Ansicht: %1").arg(GetNamePath(kind, false)));
    }
}

void ApplyLagerView(Dataset& dataset, const LagerView& view) {
    // The dataset is closed first, and both macros are cleared, so the previous view's filter does
    // not stay when the new view has none.
    dataset.close();
    dataset.clearMacro("WHERE");
    dataset.clearMacro("GROUPBY");
    if (!view.where.isEmpty())
        dataset.setMacro("WHERE", view.where);
    if (!view.groupBy.isEmpty())
        dataset.setMacro("GROUPBY", view.groupBy);
    // The store parameter is set only when the dataset's SQL uses :LAGER.
    if (dataset.sql().contains(QLatin1String(":LAGER")))
        dataset.setParam("LAGER", view.store);
}

Dataset::Query LagerQuery(const Dataset& dataset, const LagerView& view) {
    Dataset::Query query = dataset.query();
    // What closing the data module's datasets clears, and what ApplyLagerView sets.
    for (const char* macro : {"CALC", "WHERE", "GROUPBY"})
        query.macros.remove(QString::fromLatin1(macro));
    if (!view.where.isEmpty())
        query.macros[QStringLiteral("WHERE")] = view.where;
    if (!view.groupBy.isEmpty())
        query.macros[QStringLiteral("GROUPBY")] = view.groupBy;
    if (dataset.sql().contains(QLatin1String(":LAGER")))
        query.params[QStringLiteral("LAGER")] = view.store;
    return query;
}

QStringList LagerListColumns(tDatasetType kind) {
    switch (kind) {
    case tdsLagereingang:
        return {"ID",
                "EINGANG",
                "PRODUKTCODE",
                "ID_SPRENGMITTEL",
                "HERSTELLERCODE",
                "ARTIKEL",
                "KATEGORIE",
                "EINHEIT",
                "LAGER_MENGE",
                "LAGER_NEM",
                "LOSE",
                "ID_LAGERVERWALTER",
                "LAGER",
                "ID_LIEFERANT",
                "ID_VERPACKUNG",
                "VERPACKUNGSCODE"};
    case tdsLager:
        return {"ID_SPRENGMITTEL", "HERSTELLERCODE", "ARTIKEL", "KATEGORIE", "EINHEIT",
                "LAGER_MENGE",     "LAGER_NEM",      "BESTAND", "LOSE",      "LAGER"};
    case tdsLagerausgang:
        return {"ID",
                "AUSGANG",
                "PRODUKTCODE",
                "ID_LAGEREINGANG",
                "ID_SPRENGMITTEL",
                "ARTIKEL",
                "EINHEIT",
                "AUSGANG_MENGE",
                "AUSGANG_NEM",
                "ID_AUSGEBER",
                "ID_EMPFAENGER",
                "GEBUCHT",
                "AUSGABEGRUND"};
    // Kinds without a listing get an empty column list.
    default:
        return {};
    }
}

} // namespace tessarel
