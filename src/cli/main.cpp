// tessarel-cli: start-up, maintenance and batch commands over the same core as the
// desktop program, without windows.

#include "cli/BackupCommands.h"
#include "cli/CliCommon.h"
#include "cli/CodesCommands.h"
#include "cli/DataCommands.h"
#include "cli/LedgerCommands.h"
#include "cli/MasterDataCommands.h"
#include "cli/StockCommands.h"

#include <QCoreApplication>

#include <functional>
#include <map>

using namespace tessarel::cli;

namespace {
const char* const kUsage =
    "Aufruf: tessarel-cli BEFEHL [OPTIONEN]\n"
    "Bei eingeschalteter Anmeldung: --user NAME, das Passwort kommt von der Standardeingabe.\n"
    "  init [--reset-login]   Programmstart ohne Fenster (Ordner, Datenbank, Upgrades)\n"
    "  info                   Ordner, Datenbankversion und Zeilen je Tabelle\n"
    "  check                  Datenbanken vollständig lesen und prüfen (ok oder Befunde)\n"
    "  normalize [--mode 0|1] [--log] [TEXT...]\n"
    "                         Produktcodes normalisieren (ohne TEXT: je Zeile der Eingabe)\n"
    "  clean-scanlog [--block-size N] [DATEI]\n"
    "                         Scandatei bereinigen (Vorgabe: dmc.scan im Datenordner)\n"
    "  backup ARCHIV          Datensicherung des Datenordners als ZIP-Datei (nachgelesen)\n"
    "  restore ARCHIV [--force]\n"
    "                         Datensicherung wiederherstellen; der jetzige Datenordner\n"
    "                         bleibt als ...-vor-Wiederherstellung-DATUM erhalten\n"
    "  list ART               Stammdaten einer Art ausgeben (TAB-getrennt, nach ID)\n"
    "  add ART FELD=WERT... | add ART [--file ZEILEN.tsv]\n"
    "                         Stammdaten hinzufügen, alle Zeilen oder keine\n"
    "  check-recipients [--days N]\n"
    "                         Empfänger mit abgelaufener oder fehlender Erlaubnis/Ausweis\n"
    "  receive --storekeeper ID --supplier ID --article ID [SCAN...]\n"
    "                         Lagereingang je Scan (je Scan eine Transaktion)\n"
    "  issue --issuer ID --recipient ID [--reason TEXT] [--packages] [CODE[=MENGE]...]\n"
    "                         Lagerausgang je Code nach Prüfung des Empfängers\n"
    "  return [--quantity MENGE] AUSGANG_ID...\n"
    "                         Lagerausgänge zurück in den Lagereingang, alle oder keiner\n"
    "  book AUSGANG_ID...     Lagerausgänge buchen, alle oder keiner\n"
    "  unbook AUSGANG_ID...   Gebuchte Lagerausgänge wieder öffnen, alle oder keiner\n"
    "  delete-receipts LAGER_ID...\n"
    "                         Lagereingänge ohne Lagerausgang löschen, alle oder keiner\n"
    "  check-ledger           Lagerbuch prüfen (negative Mengen, Ausgänge ohne Eingang,\n"
    "                         Reste ohne NEM, gescannte Eingänge ohne Ausgleich)";
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString user;
    if (TakeOption(args, "--user", user))
        SetCliUser(user);
    const std::map<QString, std::function<int(QStringList)>> commands = {
        {"init", CmdInit},
        {"info", CmdInfo},
        {"check", CmdCheck},
        {"normalize", CmdNormalize},
        {"clean-scanlog", CmdCleanScanLog},
        {"backup", CmdBackup},
        {"restore", CmdRestore},
        {"list", CmdList},
        {"add", CmdAdd},
        {"check-recipients", CmdCheckRecipients},
        {"receive", CmdReceive},
        {"issue", CmdIssue},
        {"return", CmdReturn},
        {"book", CmdBook},
        {"unbook", CmdUnbook},
        {"delete-receipts", CmdDeleteReceipts},
        {"check-ledger", CmdCheckLedger},
    };
    if (args.isEmpty() || !commands.count(args.first())) {
        PrintErr(kUsage);
        return 2;
    }
    const QString command = args.takeFirst();
    return commands.at(command)(args);
}
