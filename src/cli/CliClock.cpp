#include "cli/CliClock.h"

#include "base/Clock.h"

#include <QSet>

namespace tessarel::cli {

bool AllowsFixedClock(const QString& command) {
    static const QSet<QString> readers = {"feem-export", "feem-pass-on", "feem-dump",       "list",
                                          "info",        "check",        "check-recipients"};
    return readers.contains(command);
}

bool SetFixedClock(const QString& command, const QString& text, QString& error) {
    if (!AllowsFixedClock(command)) {
        error =
            QStringLiteral("--now ist für %1 nicht erlaubt: der Befehl ändert den Datenbestand.")
                .arg(command);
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
