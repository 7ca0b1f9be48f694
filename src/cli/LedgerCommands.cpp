/*
 * Implements the check-ledger command. It takes no arguments, runs FullLedgerCheck on the data
 * module's connection, and prints each line it returns unchanged. The exit code is 3 when there is
 * at least one line, and 0 otherwise.
 */
#include "cli/LedgerCommands.h"

#include "base/Error.h"
#include "cli/CliCommon.h"
#include "db/TDM.h"
#include "stock/FullLedgerCheck.h"

namespace tessarel::cli {

namespace {

// The help text lists the TYP values that may appear in the check's lines.
const char* const kCheckLedgerHelp =
    "Aufruf: tessarel-cli check-ledger\n"
    "Prüft das Lagerbuch und listet je Auffälligkeit TYP, ID und Angaben (TAB-getrennt):\n"
    "  NEGATIVE      negative Menge oder NEM im Lagereingang oder Lagerausgang\n"
    "  ORPHAN_ISSUE  Lagerausgang ohne seinen Lagereingang\n"
    "  RESIDUE       Restmenge ohne NEM oder NEM ohne Restmenge\n"
    "  UNBALANCED    gescannter Lagereingang, dessen Bestand und Ausgänge nicht die\n"
    "                Menge und NEM des Artikels ergeben\n"
    "  JOURNAL       Journal und Tabellen passen nicht zusammen: unterbrochene Kette der\n"
    "                Prüfsummen (ID = Eintrag), Zeile außerhalb des Programms geändert,\n"
    "                ohne Journaleintrag oder ohne Löscheintrag verschwunden (ID = Zeile)\n"
    "Mengen werden auf 1/10000 genau verglichen. Rückgabewert 3, wenn etwas gelistet wurde.";

} // namespace

int RunCheckLedger(TDM& dm, const QStringList& args, CommandOutput& output) {
    if (!args.isEmpty()) {
        output.err << QStringLiteral("Unbekanntes Argument: %1").arg(args.first());
        return 2;
    }
    // The check's lines are written as they come, without passing through Tsv or TsvText.
    const QStringList found = FullLedgerCheck(dm.Connection);
    output.out << found;
    return found.isEmpty() ? 0 : 3;
}

// The usage check here and the one in RunCheckLedger refuse the same arguments, so a stray
// argument gives exit code 2 before start-up.
int CmdCheckLedger(QStringList args) {
    return LedgerCommand(
        args, kCheckLedgerHelp,
        [](const QStringList& a) {
            return a.isEmpty() ? QString()
                               : QStringLiteral("Unbekanntes Argument: %1").arg(a.first());
        },
        [&](TDM& dm) {
            // Writes all of standard output first, then standard error, in the same order as
            // Print.
            CommandOutput output;
            const int code = RunCheckLedger(dm, args, output);
            for (const QString& line : output.out)
                PrintOut(line);
            for (const QString& line : output.err)
                PrintErr(line);
            return code;
        });
}

} // namespace tessarel::cli
