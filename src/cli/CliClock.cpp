#include "cli/CliClock.h"

#include "base/Clock.h"

#include <QSet>

namespace tessarel::cli {

QString FixedClockRefusal(const QString& command) {
    // The commands that write rows of the ledger, whose time stamps must be the real ones,
    // and those that make or replace the ledger itself. Every other command only reads it
    // or writes files of its own (exports, printouts, backups), where a fixed time makes
    // the result reproducible.
    static const QSet<QString> writers = {"add",
                                          "receive",
                                          "issue",
                                          "return",
                                          "book",
                                          "unbook",
                                          "delete-receipts",
                                          "feem-import-receipt",
                                          "feem-import-issue",
                                          "stocktake",
                                          "store-limit"};
    if (writers.contains(command))
        return QStringLiteral("--now ist für %1 nicht erlaubt: der Befehl schreibt in den "
                              "Datenbestand, und dessen Zeitangaben müssen die echten sein.")
            .arg(command);
    if (command == u"init" || command == u"restore")
        return QStringLiteral("--now ist für %1 nicht erlaubt: der Befehl legt den Datenbestand "
                              "an oder ersetzt ihn.")
            .arg(command);
    return {};
}

bool SetFixedClock(const QString& command, const QString& text, QString& error) {
    if (const QString refusal = FixedClockRefusal(command); !refusal.isEmpty()) {
        error = refusal;
        return false;
    }
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid() || text.size() < 16 || text[10] != u'T') {
        error =
            QStringLiteral("--now erwartet einen Zeitpunkt wie 2025-03-04T10:15:02.123+01:00: %1")
                .arg(text);
        return false;
    }
    static FixedClock clock{QDateTime()};
    clock.set(at);
    SetClock(&clock);
    return true;
}

} // namespace tessarel::cli
