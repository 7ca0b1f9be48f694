/*
 * Builds a unit's history from the journal: finds the receipts whose entries ever carried a code,
 * collects every journal entry of those receipts in entry-number order, and turns them into one
 * event per issue row touched or per receipt change. Entries are grouped by their event field, and
 * each issue line takes its store from the receipt state last seen in that walk. Names caches name
 * lookups for one trace. TraceUnit falls back to the normalised scan when the text itself finds
 * nothing.
 */
#include "stock/UnitTrace.h"

#include "base/ProgramSettings.h"
#include "codes/ProductCode.h"
#include "db/Journal.h"
#include "db/TDM.h"

#include <QHash>
#include <QSet>

#include <map>

namespace tessarel {

namespace {

using Fields = QHash<QString, QString>;

Amount Units(const Fields& fields, const char* column) {
    // Empty or non-numeric text yields 0.
    return fields.value(QLatin1String(column)).toLongLong();
}

// Names of the rows an event refers to, looked up once per trace.
class Names {
public:
    explicit Names(TDM& dm) : dm_(dm) {}
    QString of(const char* table, const QString& id, const char* column = "NAME") {
        if (id.isEmpty())
            return {};
        // The column is part of the key because one table is read for different columns, such as
        // LAGERVERWALTER for LAGER and for NAME.
        const QString key = QLatin1String(table) + u'.' + QLatin1String(column) + u'.' + id;
        auto it = cache_.find(key);
        if (it != cache_.end())
            return *it;
        Statement s(dm_.Connection,
                    QStringLiteral("SELECT %1 FROM %2 WHERE ID=?1").arg(column, table));
        s.bind(1, id.toLongLong());
        // A missing row is cached as an empty string, so repeated misses do not query again.
        const QString value = s.step() ? s.text(0) : QString();
        cache_.insert(key, value);
        return value;
    }
    QString store(const Fields& receipt) {
        const QString number = of("LAGERVERWALTER", receipt.value("ID_LAGERVERWALTER"), "LAGER");
        // A LAGER of "2" gives "Lager2"; a missing storekeeper or number gives an empty store.
        return number.isEmpty() ? QString() : QStringLiteral("Lager") + number;
    }

private:
    TDM& dm_;
    QHash<QString, QString> cache_;
};

// The receipts (LAGER.ID) whose entries carried `code` when they were written.
QSet<qint64> ReceiptsOfCode(TDM& dm, const QString& code) {
    QSet<qint64> receipts;
    ReadJournal(dm.Connection, QStringLiteral("WHERE PRODUKTCODE=?1 AND LAGER_ID IS NOT NULL"),
                {code}, [&](const JournalEntry& e) {
                    receipts.insert(e.lagerId);
                    return true;
                });
    return receipts;
}

// Every entry of those receipts in journal order, whatever code the unit had at the time:
// a rewritten code keeps the whole life of its unit.
std::vector<JournalEntry> EntriesOfReceipts(TDM& dm, const QSet<qint64>& receipts) {
    // Keyed by entry number, so the entries of several receipts merge in journal order, and an
    // entry read twice is kept once.
    std::map<qint64, JournalEntry> entries;
    for (const qint64 id : receipts)
        ReadJournal(dm.Connection, QStringLiteral("WHERE LAGER_ID=?1"), {id},
                    [&](const JournalEntry& e) {
                        entries.emplace(e.nr, e);
                        return true;
                    });
    std::vector<JournalEntry> out;
    out.reserve(entries.size());
    for (auto& [nr, e] : entries)
        out.push_back(std::move(e));
    return out;
}

UnitEvent IssueEvent(const JournalEntry& e, const Fields& receipt, Names& names) {
    const Fields before = ParseCanonicalRow(e.before), after = ParseCanonicalRow(e.after);
    // A deleted issue row has no after state, so its last state before deletion is shown.
    const Fields& row = e.after.isEmpty() ? before : after;
    UnitEvent event{e.time,
                    e.action,
                    Units(row, "AUSGANG_MENGE"),
                    Units(row, "AUSGANG_NEM"),
                    names.store(receipt),
                    names.of("EMPFAENGER", row.value("ID_EMPFAENGER")),
                    e.document};
    // If before holds 10 and after holds 4, the event shows 6 moved. This applies only when both
    // states exist and either amount shrank.
    if (!e.before.isEmpty() && !e.after.isEmpty() &&
        (Units(before, "AUSGANG_MENGE") > event.menge ||
         Units(before, "AUSGANG_NEM") > event.nem)) {
        // A part went back: the event moved the difference.
        event.menge = Units(before, "AUSGANG_MENGE") - event.menge;
        event.nem = Units(before, "AUSGANG_NEM") - event.nem;
    }
    return event;
}

UnitEvent ReceiptEvent(const JournalEntry& e, const Fields& row, Names& names) {
    UnitEvent event{
        e.time, e.action,  Units(row, "LAGER_MENGE"), Units(row, "LAGER_NEM"), names.store(row),
        e.user, e.document};
    // Only the insert of a receipt names the supplier; later changes keep the user who made them.
    if (e.before.isEmpty()) {
        event.person = names.of("LIEFERANT", row.value("ID_LIEFERANT"));
        const QString package = row.value("ID_VERPACKUNG");
        // An ID of 0 or an empty ID means no package.
        if (package.toLongLong() > 0) {
            QStringList parts;
            if (!e.document.isEmpty())
                parts << e.document;
            parts << QStringLiteral("Verpackung %1")
                         .arg(names.of("VERPACKUNG", package, "VERPACKUNGSCODE"));
            event.document = parts.join(QStringLiteral(", "));
        }
    }
    return event;
}

// One line per event: each issue row an event touched, or the receipt's change when the
// event touched no issue row (the receipt's side of an issue or return is that line).
std::vector<UnitEvent> EventsOf(const std::vector<JournalEntry>& entries, Names& names) {
    std::vector<UnitEvent> events;
    QHash<qint64, Fields> receipts; // the last state of each receipt seen
    for (size_t i = 0; i < entries.size();) {
        size_t end = i;
        bool touchesIssue = false;
        // This relies on the entries of one event being adjacent in entry-number order.
        while (end < entries.size() && entries[end].event == entries[i].event) {
            touchesIssue = touchesIssue || entries[end].table == QLatin1String("AUSGANG");
            ++end;
        }
        for (size_t k = i; k < end; ++k) {
            const JournalEntry& e = entries[k];
            if (e.table == QLatin1String("LAGER")) {
                const Fields row = ParseCanonicalRow(e.after.isEmpty() ? e.before : e.after);
                // The state is kept even when no line is emitted, so later issue entries can name
                // the store. An issue entry that comes before any LAGER entry of its receipt gets
                // empty fields and no store.
                receipts.insert(e.lagerId, row);
                if (!touchesIssue)
                    events.push_back(ReceiptEvent(e, row, names));
            } else {
                events.push_back(IssueEvent(e, receipts.value(e.lagerId), names));
            }
        }
        i = end;
    }
    return events;
}

UnitTrace Trace(TDM& dm, const QString& code, const QSet<qint64>& receipts) {
    UnitTrace trace;
    trace.code = code;
    Names names(dm);
    trace.events = EventsOf(EntriesOfReceipts(dm, receipts), names);
    return trace;
}

} // namespace

UnitTrace TraceUnit(TDM& dm, const QString& codeOrScan) {
    // The text is tried exactly as given first.
    UnitTrace trace = Trace(dm, codeOrScan, ReceiptsOfCode(dm, codeOrScan));
    if (!trace.events.empty())
        return trace;
    QString code = codeOrScan, herstellercode;
    // The normalised code is used only when normalisation succeeds and yields a non-empty code
    // that differs from the text. Otherwise the empty trace carrying the raw text is returned.
    if (NormalizeCode(code, herstellercode, CurrentSettings().normalizeCode, false, false) &&
        !code.trimmed().isEmpty() && code.trimmed() != codeOrScan)
        return Trace(dm, code.trimmed(), ReceiptsOfCode(dm, code.trimmed()));
    return trace;
}

UnitTrace TraceReceipt(TDM& dm, qint64 lagerId) {
    Statement s(dm.Connection, "SELECT PRODUKTCODE FROM LAGER WHERE ID=?1");
    s.bind(1, lagerId);
    // An unknown receipt gives an empty trace with an empty code.
    if (!s.step())
        return {};
    // Only this receipt's entries are read, not those of other receipts that carried the same
    // code.
    return Trace(dm, s.text(0), {lagerId});
}

const QStringList& UnitTraceColumns() {
    static const QStringList columns{"ZEIT", "VORGANG", "MENGE", "NEM", "LAGER", "PERSON", "BELEG"};
    return columns;
}

QStringList UnitEventFields(const UnitEvent& e) {
    // The order matches UnitTraceColumns.
    return {e.time,  e.action, AmountText(e.menge), AmountText(e.nem),
            e.store, e.person, e.document};
}

} // namespace tessarel
