/*
 * Stores and reads per-store limits in LAGERGRENZE and compares them with the kept stock totals.
 * StoreStocks merges three queries into one entry per store: the stores named by storekeepers, the
 * LAGERSUMME totals and the limits. The warning functions build on it, asking first whether a
 * store has a limit at all; they only report and block no write.
 */
#include "stock/StoreLimits.h"

#include "base/Error.h"
#include "db/TDM.h"

#include <map>
#include <optional>
#include <set>

namespace tessarel {

void SetStoreLimit(TDM& dm, int store, Amount nem, std::optional<qint64> pieces) {
    // Validation comes first, so a refused limit opens no transaction.
    if (store <= 0)
        throw TessarelError(QStringLiteral("Ungültiges Lager: %1").arg(store));
    if (nem <= 0)
        throw TessarelError(QString::fromUtf8(kLimitNemText));
    if (pieces && *pieces <= 0)
        throw TessarelError(QString::fromUtf8(kLimitPiecesText));
    // Joins a transaction the caller already has open, so several limits can be set or cleared
    // together.
    JoinedTransaction transaction(dm.Connection);
    Statement s(dm.Connection,
                "INSERT OR REPLACE INTO LAGERGRENZE (LAGER, NEM_E4, STUECK) VALUES (?1, ?2, ?3)");
    // A missing piece limit is stored as NULL, which StoreStocks reads back as an empty
    // limitPieces.
    s.bind(1, store).bind(2, qint64(nem)).bind(3, pieces ? QVariant(*pieces) : QVariant());
    s.exec();
    transaction.commit();
}

void ClearStoreLimit(TDM& dm, int store) {
    if (store <= 0)
        throw TessarelError(QStringLiteral("Ungültiges Lager: %1").arg(store));
    JoinedTransaction transaction(dm.Connection);
    Statement s(dm.Connection, "DELETE FROM LAGERGRENZE WHERE LAGER=?1");
    s.bind(1, store);
    s.exec();
    transaction.commit();
}

std::vector<StoreStock> StoreStocks(TDM& dm) {
    // Keyed by store number, so each store gets one entry and the result comes out sorted by
    // number.
    std::map<int, StoreStock> stores;
    Statement named(dm.Connection, "SELECT DISTINCT LAGER FROM LAGERVERWALTER WHERE LAGER>0");
    while (named.step())
        stores[int(named.int64(0))].store = int(named.int64(0));
    // The kept totals per article and storekeeper: detonators are counted in pieces (their
    // quantity), everything in NEM.
    Statement stock(dm.Connection,
                    "SELECT lv.LAGER, TOTAL(bs.NEM_E4), TOTAL(CASE WHEN ka.KATEGORIE LIKE "
                    "'Zündmittel%' THEN bs.MENGE_E4 ELSE 0 END) FROM LAGERSUMME bs JOIN "
                    "LAGERVERWALTER lv ON lv.ID=bs.ID_LAGERVERWALTER LEFT JOIN SPRENGMITTEL sm ON "
                    "sm.ID=bs.ID_SPRENGMITTEL LEFT JOIN KATEGORIE ka ON ka.ID=sm.ID_KATEGORIE "
                    "WHERE lv.LAGER>0 GROUP BY lv.LAGER");
    while (stock.step()) {
        StoreStock& s = stores[int(stock.int64(0))];
        s.store = int(stock.int64(0));
        s.nem = Amount(stock.value(1).toDouble());
        // TOTAL gives 0.0 rather than NULL for an empty group. Quantities are kept in 1/10000, so
        // the piece sum is divided down: 30000 becomes 3 pieces, any fraction cut off.
        s.pieces = qint64(stock.value(2).toDouble()) / 10000;
    }
    Statement limits(dm.Connection, "SELECT LAGER, NEM_E4, STUECK FROM LAGERGRENZE");
    while (limits.step()) {
        // A store that has only a limit and is named by no storekeeper still gets an entry here,
        // with zero stock.
        StoreStock& s = stores[int(limits.int64(0))];
        s.store = int(limits.int64(0));
        s.limitNem = limits.int64(1);
        if (!limits.value(2).isNull())
            s.limitPieces = limits.int64(2);
    }
    std::vector<StoreStock> out;
    for (const auto& [store, s] : stores)
        out.push_back(s);
    return out;
}

int StoreOfStorekeeper(TDM& dm, int storekeeper) {
    Statement s(dm.Connection, "SELECT LAGER FROM LAGERVERWALTER WHERE ID=?1");
    s.bind(1, storekeeper);
    return s.step() ? int(s.int64(0)) : 0;
}

QString StoreLimitWarning(TDM& dm, int store) {
    // Most stores have no limit: asked first, so a scan pays no sum for them.
    Statement limited(dm.Connection, "SELECT 1 FROM LAGERGRENZE WHERE LAGER=?1");
    limited.bind(1, store);
    if (!limited.step())
        return {};
    // StoreStocks sums every store, so this store's entry is picked out; a store within its limits
    // yields no text.
    for (const StoreStock& s : StoreStocks(dm)) {
        if (s.store != store || !s.over())
            continue;
        QStringList parts;
        // Only exceeded limits are named: over in NEM but within pieces gives a single part.
        if (s.limitNem && s.nem > *s.limitNem)
            parts << QStringLiteral("Bestand %1 kg NEM, Grenze %2 kg NEM")
                         .arg(FormatAmount(s.nem, 3), FormatAmount(*s.limitNem, 3));
        if (s.limitPieces && s.pieces > *s.limitPieces)
            parts << QStringLiteral("Bestand %1 Zünder, Grenze %2 Zünder")
                         .arg(s.pieces)
                         .arg(*s.limitPieces);
        return QStringLiteral("Warnung: Lager %1 ist über seiner Grenze: %2.")
            .arg(store)
            .arg(parts.join(QStringLiteral("; ")));
    }
    return {};
}

QStringList StoreLimitWarningsOf(TDM& dm, const std::vector<qint64>& lagerIds) {
    std::set<int> stores;
    Statement s(dm.Connection, "SELECT lv.LAGER FROM LAGER we JOIN LAGERVERWALTER lv ON "
                               "lv.ID=we.ID_LAGERVERWALTER WHERE we.ID=?1");
    // One prepared query serves every id; ids without a receipt row or storekeeper are skipped,
    // and the set merges stores that several rows share.
    for (const qint64 id : lagerIds) {
        s.bind(1, id);
        if (s.step())
            stores.insert(int(s.int64(0)));
        s.reset();
    }
    QStringList warnings;
    for (const int store : stores)
        if (QString warning = StoreLimitWarning(dm, store); !warning.isEmpty())
            warnings << warning;
    return warnings;
}

} // namespace tessarel
