/*
 * Joins the stock-row anomalies and the journal findings into one list of lines, ledger anomalies
 * first. Turns such a list into a short message with the count and at most five of the lines.
 */
#include "stock/FullLedgerCheck.h"

#include "db/JournalCheck.h"
#include "stock/LedgerCheck.h"

namespace tessarel {

QStringList FullLedgerCheck(Connection& connection) {
    QStringList lines;
    for (const LedgerAnomaly& a : CheckLedger(connection))
        lines << AnomalyLine(a);
    for (const JournalFinding& f : CheckJournal(connection))
        lines << JournalFindingLine(f);
    return lines;
}

QString LedgerCheckSummary(const QStringList& lines) {
    if (lines.isEmpty())
        return QStringLiteral("Prüfung des Lagerbuchs: ohne Befund.");
    constexpr int kShown = 5;
    QStringList shown;
    // Tabs become spaces for display. Seven lines give "7 Befunde" with the first five lines,
    // separated by \r, and then "...". One line gives "Befund" and no "...".
    for (const QString& line : lines.mid(0, kShown))
        shown << QString(line).replace(u'\t', u' ');
    QString text = QStringLiteral("Prüfung des Lagerbuchs: %1 %2 (tessarel-cli check-ledger "
                                  "nennt alle):\r%3")
                       .arg(lines.size())
                       .arg(lines.size() == 1 ? QStringLiteral("Befund")
                                              : QStringLiteral("Befunde"))
                       .arg(shown.join(u'\r'));
    if (lines.size() > kShown)
        text += QStringLiteral("\r...");
    return text;
}

} // namespace tessarel
