/*
 * Builds the loss report's rows from a stocktaking's findings. Each unit found missing gets its
 * receipt's article and category unit, its amounts rolled back through the journal to the cutoff,
 * its last traced event up to the cutoff and the latest earlier closed stocktaking that saw it.
 * The cutoff is the stocktaking's closing time, or the present while the stocktaking is open. The
 * receipt and sighting statements are prepared once, then bound and reset for every finding.
 */
#include "stock/LossReportData.h"

#include "base/Clock.h"
#include "db/Journal.h"
#include "db/TDM.h"
#include "stock/UnitTrace.h"

namespace tessarel {

namespace {

struct Amounts {
    Amount menge = 0;
    Amount nem = 0;
};

// The unit's quantity and NEM as its receipt row stood at `until`: the last LAGER entry of
// the journal up to then, else the row as it is now.
Amounts AmountsAt(TDM& dm, qint64 lagerId, const QString& until, Amounts now) {
    // Every matching journal entry overwrites `now`, so the one ReadJournal delivers last decides.
    // An entry with no after image (a deleted row) uses its before image.
    ReadJournal(dm.Connection, QStringLiteral("WHERE LAGER_ID=?1 AND TABELLE='LAGER' AND ZEIT<=?2"),
                {lagerId, until}, [&](const JournalEntry& e) {
                    const auto row = ParseCanonicalRow(e.after.isEmpty() ? e.before : e.after);
                    now = {row.value(QStringLiteral("LAGER_MENGE")).toLongLong(),
                           row.value(QStringLiteral("LAGER_NEM")).toLongLong()};
                    return true;
                });
    return now;
}

} // namespace

std::vector<LostUnit> LostUnits(TDM& dm, qint64 stocktakeId) {
    return LostUnits(dm, StocktakingInfo(dm, stocktakeId), StocktakeFindings(dm, stocktakeId));
}

std::vector<LostUnit> LostUnits(TDM& dm, const StocktakeInfo& info,
                                const std::vector<StocktakeFinding>& findings) {
    // The cutoff has the same text format as the stored times, so the <= comparisons in SQL and on
    // event times follow time order.
    const QString until = info.closed.isEmpty()
                              ? CurrentClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                              : info.closed;
    Statement receipt(
        dm.Connection,
        "SELECT we.LAGER_MENGE, we.LAGER_NEM, we.EINGANG, sm.ARTIKEL, ka.EINHEIT FROM "
        "LAGER we LEFT JOIN SPRENGMITTEL sm ON sm.ID=we.ID_SPRENGMITTEL LEFT JOIN "
        "KATEGORIE ka ON ka.ID=sm.ID_KATEGORIE WHERE we.ID=?1");
    // Found by its receipt, not its code: a rewritten code is still the same unit.
    Statement found(dm.Connection,
                    "SELECT MAX(i.ABGESCHLOSSEN) FROM INVENTUR_BEFUND b JOIN INVENTUR i ON "
                    "i.ID=b.ID_INVENTUR WHERE b.BEFUND='VORHANDEN' AND b.ID_LAGEREINGANG=?1 AND "
                    "i.ID<>?2 AND i.ABGESCHLOSSEN IS NOT NULL AND i.ABGESCHLOSSEN<=?3");
    std::vector<LostUnit> units;
    for (const StocktakeFinding& f : findings) {
        if (f.finding != Finding::Missing)
            continue;
        LostUnit u;
        u.lagerId = f.lagerId;
        u.code = f.code;
        u.article = f.article;
        QString received;
        Amounts now;
        receipt.bind(1, f.lagerId);
        // If no receipt row is found, the amounts stay 0 and the unit stays empty. The LEFT JOINs
        // keep the receipt's row when its article or category is gone.
        if (receipt.step()) {
            now = {AmountFromStored(receipt.value(0)).value_or(0),
                   AmountFromStored(receipt.value(1)).value_or(0)};
            received = receipt.text(2);
            // The finding's article wins; the receipt's article is only the fallback.
            if (u.article.isEmpty())
                u.article = receipt.text(3);
            u.unit = receipt.text(4);
        }
        receipt.reset();
        const Amounts then = AmountsAt(dm, f.lagerId, until, now);
        u.menge = then.menge;
        u.nem = then.nem;
        const UnitTrace trace = TraceReceipt(dm, f.lagerId);
        // Walks the trace from its end and takes the first event that is not after the cutoff.
        for (auto e = trace.events.rbegin(); e != trace.events.rend(); ++e) {
            if (e->time <= until) {
                u.lastMovement = e->time;
                u.lastAction = e->action;
                break;
            }
        }
        if (u.lastMovement.isEmpty() && !received.isEmpty()) {
            u.lastMovement = received;
            u.lastAction = QStringLiteral("EINGANG");
        }
        // MAX picks the latest earlier sighting. The stocktaking itself, stocktakings still open
        // and those closed after the cutoff are all left out.
        found.bind(1, f.lagerId).bind(2, info.id).bind(3, until);
        if (found.step())
            u.lastFound = found.text(0);
        found.reset();
        units.push_back(std::move(u));
    }
    return units;
}

} // namespace tessarel
