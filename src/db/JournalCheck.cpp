/*
 * Replays the journal entry by entry in number order, checking each hash against the stored hash
 * of the entry before it and keeping, per table and row, a digest of the row's text after its last
 * entry. CheckJournalChain runs only the chain part of that walk. CheckJournal also flags changes
 * whose before text does not continue the row's replayed state, then compares every journaled
 * table's current rows with that state. Findings come out as chain, then changes, then current
 * rows.
 */
#include "db/JournalCheck.h"

#include "db/Connection.h"
#include "db/Journal.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

namespace tessarel {

namespace {

// Rows are compared by this hash of their UTF-8 text, so only a number per row is kept for the
// whole walk, not its text.
size_t Digest(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::hash<std::string_view>{}(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// What the journal says of one row so far.
struct RowState {
    // `nr` stays 0 until the row's first entry, since entry numbers start at 1; `digest` is 0
    // while the row is deleted.
    size_t digest = 0; // of the row's text after the last entry
    qint64 nr = 0;     // that entry
    bool exists = false;
    bool seen = false; // found among the rows as they stand
};

// Walks the entries in order: the chain into `chain`, the changes that do not continue the
// row's last state into `changes`; `rows` ends with each row's last state.
void WalkJournal(Connection& connection, std::vector<JournalFinding>& chain,
                 std::vector<JournalFinding>* changes,
                 std::map<QString, std::unordered_map<qint64, RowState>>* rows) {
    // A gap is reported once: with `expected` 3 and entry 6 read, the finding names entries 3 to
    // 5, and `expected` moves on to 7.
    qint64 expected = 1;
    QString previousHash;
    ReadJournal(connection, QString(), {}, [&](const JournalEntry& e) {
        if (e.nr != expected)
            chain.push_back({expected, e.nr == expected + 1
                                           ? QStringLiteral("JOURNAL: Eintrag %1 fehlt").arg(expected)
                                           : QStringLiteral("JOURNAL: Einträge %1 bis %2 fehlen")
                                                 .arg(expected)
                                                 .arg(e.nr - 1)});
        // The hash is checked against the stored hash of the entry before, not a recomputed one,
        // so one edited entry gives one finding and does not mark every entry after it.
        if (JournalHash(previousHash, e) != e.hash)
            chain.push_back({e.nr, QStringLiteral("JOURNAL: Eintrag %1 passt nicht zu seiner "
                                                  "Prüfsumme (Eintrag oder Verkettung verändert)")
                                       .arg(e.nr)});
        previousHash = e.hash;
        expected = e.nr + 1;
        // The chain-only walk stops here and builds no row state.
        if (!rows)
            return true;
        // The first entry for a row creates its state with `nr` 0, which makes `known` false.
        RowState& state = (*rows)[e.table][e.row];
        const bool known = state.nr != 0;
        if (changes) {
            QString problem;
            // An entry with an empty before text records an insert; it is a problem only while the
            // replayed row still exists.
            if (e.before.isEmpty() && known && state.exists)
                problem = QStringLiteral("Eintrag %1 legt die Zeile an, die nach Eintrag %2 "
                                         "schon bestand")
                              .arg(e.nr)
                              .arg(state.nr);
            else if (!e.before.isEmpty() && !known)
                problem = QStringLiteral("Eintrag %1 ändert eine Zeile, zu der es keinen "
                                         "früheren Eintrag gibt")
                              .arg(e.nr);
            else if (!e.before.isEmpty() && !state.exists)
                problem = QStringLiteral("Eintrag %1 ändert eine Zeile, die nach Eintrag %2 "
                                         "gelöscht war")
                              .arg(e.nr)
                              .arg(state.nr);
            else if (!e.before.isEmpty() && Digest(e.before) != state.digest)
                problem = QStringLiteral("Zeile vor Eintrag %1 außerhalb des Programms "
                                         "geändert (Stand nach Eintrag %2 weicht ab)")
                              .arg(e.nr)
                              .arg(state.nr);
            if (!problem.isEmpty())
                changes->push_back({e.row, e.table + QStringLiteral(": ") + problem});
        }
        // The state follows the entry even when a problem was found, so later entries are compared
        // with what the journal says, not with a broken state.
        state.nr = e.nr;
        state.exists = !e.after.isEmpty();
        state.digest = state.exists ? Digest(e.after) : 0;
        return true;
    });
}

} // namespace

std::vector<JournalFinding> CheckJournalChain(Connection& connection) {
    std::vector<JournalFinding> chain;
    if (HasJournal(connection))
        WalkJournal(connection, chain, nullptr, nullptr);
    return chain;
}

std::vector<JournalFinding> CheckJournal(Connection& connection) {
    std::vector<JournalFinding> out;
    if (!HasJournal(connection))
        return out;
    std::vector<JournalFinding> changes;
    std::map<QString, std::unordered_map<qint64, RowState>> rows;
    // The chain findings go straight into `out`; the changes are gathered apart and appended so
    // that all chain findings come first.
    WalkJournal(connection, out, &changes, &rows);
    out.insert(out.end(), changes.begin(), changes.end());

    // A table with no entries gets an empty map here, so each of its rows is reported as without
    // entry.
    for (const QString& table : JournaledTables()) {
        auto& states = rows[table];
        Statement s(connection, QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(table));
        const int idColumn = s.columnIndex(QStringLiteral("ID"));
        while (s.step()) {
            const qint64 id = s.int64(idColumn);
            auto it = states.find(id);
            // A row whose last entry deleted it, yet still stands, counts as a row without entry.
            if (it == states.end() || !it->second.exists) {
                out.push_back({id, table + QStringLiteral(": Zeile ohne Journaleintrag")});
                continue;
            }
            // Marks the row as present for the search for rows gone without a deletion entry
            // below.
            it->second.seen = true;
            if (Digest(CanonicalRow(s)) != it->second.digest)
                out.push_back({id, table + QStringLiteral(": Zeile weicht vom Journal ab "
                                                          "(letzter Eintrag %1)")
                                               .arg(it->second.nr)});
        }
        // The map's order is arbitrary; sorting by ID gives a stable order of findings.
        std::vector<std::pair<qint64, qint64>> gone;
        for (const auto& [id, state] : states)
            if (state.exists && !state.seen)
                gone.emplace_back(id, state.nr);
        std::sort(gone.begin(), gone.end());
        for (const auto& [id, nr] : gone)
            out.push_back({id, table + QStringLiteral(": Zeile fehlt ohne Löscheintrag (letzter "
                                                      "Eintrag %1)")
                                           .arg(nr)});
    }
    return out;
}

// Tab-separated; the detail text already begins with the table name.
QString JournalFindingLine(const JournalFinding& finding) {
    return QStringLiteral("JOURNAL\t") + QString::number(finding.id) + u'\t' + finding.detail;
}

} // namespace tessarel
