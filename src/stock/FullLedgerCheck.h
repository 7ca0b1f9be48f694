#pragma once
// Everything the ledger check lists (tessarel-cli check-ledger, and after a restore): the
// anomalies of the stock rows, then what the journal finds, one line each.

#include <QString>
#include <QStringList>

namespace tessarel {

class Connection;

// "TYPE<TAB>ID<TAB>detail" per finding; empty when the ledger is sound.
QStringList FullLedgerCheck(Connection& connection);

// The result in words for the user: "Prüfung des Lagerbuchs: ohne Befund." or the number
// of findings with the first of them.
QString LedgerCheckSummary(const QStringList& lines);

} // namespace tessarel
