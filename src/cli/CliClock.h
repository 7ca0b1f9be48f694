#pragma once
// The global option --now TIMESTAMP: one fixed time for the whole run, so that files
// written with time stamps, hash and message ID can be reproduced byte for byte.

#include <QString>

namespace tessarel::cli {

// Why a command may not run under a fixed clock (it writes the ledger, whose rows must carry
// the real time, or makes or replaces the ledger); empty when it may.
QString FixedClockRefusal(const QString& command);

// For the command, reads "2025-03-04T10:15:02.123+01:00" (ISO 8601; seconds, milliseconds and the
// offset may be left out: then local time) and sets the process clock to it for the rest of the
// run. False with error set for any other text.
bool SetFixedClock(const QString& command, const QString& text, QString& error);

} // namespace tessarel::cli
