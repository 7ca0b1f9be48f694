/*
 * Looks for ledger rows whose amounts cannot be right by running one SQL query per kind of anomaly
 * and turning each result row into a LedgerAnomaly through Collect: column 0 gives the ID, and a
 * callback builds the detail from the rest. The kinds are appended in a fixed order, NEGATIVE,
 * ORPHAN_ISSUE, RESIDUE, UNBALANCED and TOTALS, and each query orders by ID. Every amount is
 * compared as an integer through Units, so floating-point noise in stored doubles cannot make
 * equal amounts differ. AnomalyLine turns one result into a tab-separated line.
 */
#include "stock/LedgerCheck.h"

#include "base/Amount.h"
#include "db/Connection.h"
#include "db/StockTotals.h"

#include <algorithm>
#include <functional>

namespace tessarel {

namespace {

// An amount column in whole 1/10000 units, rounded as the ledger rounds.
QString Units(const QString& column) {
    // IFNULL counts a missing amount as 0, and ROUND before the cast keeps 2.49999999 from
    // truncating to 24999: it gives 25000.
    return QString("CAST(ROUND(IFNULL(%1, 0) * 10000) AS INTEGER)").arg(column);
}

// Appends one anomaly per result row, in the statement's order; the query must put the ID in
// column 0.
void Collect(Connection& connection, const QString& sql, const QString& type,
             const std::function<QString(const Statement&)>& detail,
             std::vector<LedgerAnomaly>& out) {
    Statement s(connection, sql);
    while (s.step())
        out.push_back({type, s.int64(0), detail(s)});
}

// The kept stock totals against a full pass over the receipts: one line per article and
// storekeeper that differs, naming each differing value and what it should be.
void CollectTotalsDrift(Connection& connection, std::vector<LedgerAnomaly>& out) {
    for (const StockTotalsDrift& d : StockTotalsDrifts(connection)) {
        QStringList parts{"ID_LAGERVERWALTER=" + d.right.storekeeper};
        auto value = [&](const char* name, qint64 kept, qint64 right, bool amount) {
            // Equal values add nothing, so after the storekeeper the detail names only what
            // drifted.
            if (kept == right)
                return;
            // Quantity and NEM are amounts in 1/10000 units and go through AmountText; the counts
            // are written as plain numbers.
            auto text = [amount](qint64 v) { return amount ? AmountText(v) : QString::number(v); };
            parts << QString("%1=%2 (richtig %3)").arg(name, text(kept), text(right));
        };
        value("ANZAHL", d.kept.units, d.right.units, false);
        value("BESTAND", d.kept.whole, d.right.whole, false);
        value("LOSE", d.kept.loose, d.right.loose, false);
        value("LAGER_MENGE", d.kept.menge, d.right.menge, true);
        value("LAGER_NEM", d.kept.nem, d.right.nem, true);
        // Here the anomaly's ID is the article, not a receipt.
        out.push_back({"TOTALS", d.right.article.toLongLong(), parts.join(' ')});
    }
}

// Writes the columns from `first` onward as NAME=amount, one per name; the callers start at 1 to
// skip the ID.
QString Pairs(const Statement& s, const QStringList& names, int first) {
    QStringList parts;
    for (int i = 0; i < names.size(); ++i)
        parts << names[i] + "=" + AmountText(s.int64(first + i));
    return parts.join(' ');
}

} // namespace

std::vector<LedgerAnomaly> CheckLedger(Connection& connection) {
    std::vector<LedgerAnomaly> out;
    const QString lm = Units("we.LAGER_MENGE"), ln = Units("we.LAGER_NEM");
    const QString am = Units("wa.AUSGANG_MENGE"), an = Units("wa.AUSGANG_NEM");
    const QString sm = Units("sm.MENGE"), sn = Units("sm.NEM");

    // Negative amounts: every column of a row that is below 0, receipts before issues.
    struct Negative {
        const char* table;
        const char* alias;
        const char* columns[2];
    };
    // Each column is queried on its own, so a row with both amounts negative yields two anomalies,
    // and all MENGE lines come before all NEM lines until the sort below.
    for (const Negative& n : {Negative{"LAGER", "we", {"LAGER_MENGE", "LAGER_NEM"}},
                              Negative{"AUSGANG", "wa", {"AUSGANG_MENGE", "AUSGANG_NEM"}}}) {
        for (const char* column : n.columns) {
            const QString units = Units(QString("%1.%2").arg(n.alias, column));
            Collect(
                connection,
                QString("SELECT %1.ID, %2 FROM %3 %1 WHERE %2 < 0 ORDER BY %1.ID")
                    .arg(n.alias, units, n.table),
                "NEGATIVE",
                [&](const Statement& s) { return QString(column) + "=" + AmountText(s.int64(1)); },
                out);
        }
    }
    // Both columns of a row below 0 come out as two lines of that row, in row order.
    std::stable_sort(out.begin(), out.end(), [](const LedgerAnomaly& a, const LedgerAnomaly& b) {
        // The detail begins with the column name, so an AUSGANG_ prefix marks an issue amount and
        // LAGER_ a receipt amount.
        const bool issueA = a.detail.startsWith("AUSGANG"), issueB = b.detail.startsWith("AUSGANG");
        // Receipts come before issues, then each side goes by ID, and the stable sort keeps MENGE
        // before NEM within a row. Only NEGATIVE lines are in the list at this point, so the later
        // kinds stay after them.
        return issueA != issueB ? issueB : a.id < b.id;
    });

    // The LEFT JOIN leaves we.ID NULL exactly when no receipt has the issue's ID_LAGEREINGANG.
    Collect(
        connection,
        "SELECT wa.ID, wa.ID_LAGEREINGANG FROM AUSGANG wa LEFT JOIN LAGER we ON we.ID = "
        "wa.ID_LAGEREINGANG WHERE we.ID IS NULL ORDER BY wa.ID",
        "ORPHAN_ISSUE",
        [](const Statement& s) { return "ID_LAGEREINGANG=" + QString::number(s.int64(1)); }, out);

    // Only articles with both a quantity and a NEM count. A receipt is flagged when exactly one of
    // its amounts is above 0; for example, LAGER_MENGE 0.5 with LAGER_NEM 0 gives 5000 and 0.
    Collect(
        connection,
        QString("SELECT we.ID, %1, %2 FROM LAGER we JOIN SPRENGMITTEL sm ON sm.ID = "
                "we.ID_SPRENGMITTEL WHERE %3 > 0 AND %4 > 0 AND ((%1 > 0 AND %2 = 0) OR "
                "(%1 = 0 AND %2 > 0)) ORDER BY we.ID")
            .arg(lm, ln, sm, sn),
        "RESIDUE",
        [](const Statement& s) {
            return Pairs(s, {"LAGER_MENGE", "LAGER_NEM"}, 1);
        },
        out);

    // For each receipt without a package, its remaining amounts plus its summed issues must equal
    // the article's MENGE and NEM. For example, with article MENGE 25, LAGER_MENGE 10 and issues
    // of 10 and 4, the check compares 100000 + 140000 = 240000 against 250000, so the receipt is
    // listed. A receipt without issues keeps its row through the LEFT JOIN, and IFNULL turns its
    // empty sum into 0.
    Collect(
        connection,
        QString("SELECT we.ID, %1, IFNULL(SUM(%3), 0), %5, %2, IFNULL(SUM(%4), 0), %6 FROM "
                "LAGER we JOIN SPRENGMITTEL sm ON sm.ID = we.ID_SPRENGMITTEL LEFT JOIN "
                "AUSGANG wa ON wa.ID_LAGEREINGANG = we.ID WHERE we.ID_VERPACKUNG = 0 GROUP "
                "BY we.ID HAVING %1 + IFNULL(SUM(%3), 0) <> %5 OR %2 + IFNULL(SUM(%4), 0) "
                "<> %6 ORDER BY we.ID")
            .arg(lm, ln, am, an, sm, sn),
        "UNBALANCED",
        [](const Statement& s) {
            // The names follow the SELECT's column order after the ID: first the MENGE triple,
            // then the NEM triple.
            return Pairs(
                s, {"LAGER_MENGE", "AUSGANG_MENGE", "MENGE", "LAGER_NEM", "AUSGANG_NEM", "NEM"}, 1);
        },
        out);
    // Drifts of the kept totals come last, after all row-level checks.
    CollectTotalsDrift(connection, out);
    return out;
}

QString AnomalyLine(const LedgerAnomaly& anomaly) {
    return anomaly.type + '\t' + QString::number(anomaly.id) + '\t' + anomaly.detail;
}

} // namespace tessarel
