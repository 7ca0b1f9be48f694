#pragma once
// Stocktaking by scan: every unit on a store's shelves is scanned and compared with what the
// book says is in that store. A stocktaking changes no stock row; it is kept (its scans as
// they come, its findings when it is closed) so that it can be printed again, and an
// interrupted one (program closed, power cut) resumes with the scans taken so far.

#include <QString>

#include <map>
#include <vector>

namespace tessarel {

class TDM;

// What a scanned code or an unscanned unit of the store comes to.
enum class Finding {
    Present,    // VORHANDEN: in stock in this store and scanned
    Missing,    // FEHLT: in stock in this store, not scanned
    OtherStore, // ANDERES_LAGER: scanned, in stock in another store
    Issued,     // AUSGEGEBEN: scanned, but nothing of it is left in stock
    Unknown,    // UNBEKANNT: scanned, never received
};

// The word a finding is written as (BEFUND).
QString FindingWord(Finding finding);

struct StocktakeFinding {
    Finding finding = Finding::Unknown;
    QString code;
    QString article;    // empty for an unknown code
    int store = 0;      // the store the book has the unit in; 0 where none
    qint64 lagerId = 0; // 0 for an unknown code
};

// What one scan did.
struct StocktakeScan {
    bool taken = false;   // false: no code, or refused (the reason says why)
    QString refusal;      // why a scan was not taken
    QStringList codes;    // the units it counted (a package code: all of its units)
    int repeated = 0;     // of them already counted before ("bereits erfasst")
    bool package = false; // the scan was a package code
};

struct StocktakeCounts {
    int present = 0;
    int missing = 0;
    int otherStore = 0;
    int issued = 0;
    int unknown = 0;
    int scanned = 0; // distinct units counted
};

// The open stocktaking of the store, or a new one (user: who takes it). Its scans stay in
// the ledger as they come, each in its own transaction.
qint64 BeginStocktaking(TDM& dm, int store, const QString& user);

// The store of a stocktaking and whether it was closed.
struct StocktakeInfo {
    qint64 id = 0;
    int store = 0;
    QString started, closed, user;
};
StocktakeInfo StocktakingInfo(TDM& dm, qint64 id);
// The closed stocktakings of a store, the latest first: kept so that they can be printed
// again.
std::vector<StocktakeInfo> ClosedStocktakings(TDM& dm, int store);

// One scan (raw as the scanner typed it, or a stored code, or a package code).
StocktakeScan AddStocktakeScan(TDM& dm, qint64 id, const QString& raw);

// Every scanned code and every unscanned unit in stock in the store, in that order
// (scans as they came, the missing by code), compared with the book as it stands now.
std::vector<StocktakeFinding> StocktakeFindings(TDM& dm, qint64 id);
StocktakeCounts CountFindings(const std::vector<StocktakeFinding>& findings);

// Closes the stocktaking: its findings are kept with the time; no stock row is written.
std::vector<StocktakeFinding> CloseStocktaking(TDM& dm, qint64 id);

} // namespace tessarel
