#pragma once
// What the journal proves about the ledger: that its chain of hashes holds from the first
// entry to the last, and that every journaled row as it stands is what its last entry says
// (changes made with another tool, rows deleted or added around the program, entries
// edited or deleted). Reads only; never repairs anything.

#include <QString>

#include <vector>

namespace tessarel {

class Connection;

struct JournalFinding {
    qint64 id = 0;  // the row's ID, or the entry's number for findings on the journal itself
    QString detail; // begins with the table ("LAGER: ...", "JOURNAL: ...")

    bool operator==(const JournalFinding&) const = default;
};

// The chain alone: missing entry numbers and entries whose hash does not match their
// content and the entry before them, in entry order. Empty for a ledger without journal.
std::vector<JournalFinding> CheckJournalChain(Connection& connection);

// The chain, then every change whose row did not look as the entry before it says (changed
// around the program in between), then the rows as they stand against their last entry:
// rows that differ, rows without entries, and rows gone without a deletion entry (each
// table in journal order, by ID).
std::vector<JournalFinding> CheckJournal(Connection& connection);

// "JOURNAL<TAB>ID<TAB>detail", the line of the ledger check.
QString JournalFindingLine(const JournalFinding& finding);

} // namespace tessarel
