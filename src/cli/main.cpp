// tessarel-cli: start-up, maintenance and batch commands over the same core as the
// desktop program, without windows.

#include "cli/BackupCommands.h"
#include "cli/CliClock.h"
#include "cli/CliCommon.h"
#include "cli/CodesCommands.h"
#include "cli/DataCommands.h"
#include "cli/FeemCommands.h"
#include "cli/FeemOutCommands.h"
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
    "--now ZEITPUNKT legt die Uhrzeit fest (nicht für Befehle, die den Datenbestand ändern).\n"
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
    "  feem-dump [--canonical] DATEI\n"
    "                         Lieferdatei (XML/ZIP) lesen und ausgeben, ohne Datenbank\n"
    "  feem-import-receipt DATEI --storekeeper ID|from-file --supplier ID|from-file\n"
    "                      [--create-missing] [--accept-unknown-format] [--dry-run]\n"
    "                         Lieferdatei als Lagereingang einlesen, alles oder nichts\n"
    "  feem-import-issue DATEI --issuer ID --recipient ID [--dry-run]\n"
    "                         Lagerausgänge über Lieferdatei oder Codeliste, alle oder keiner\n"
    "  feem-export --delivery-note TEXT --out PFAD|ORDNER/ [--ids ID,...]\n"
    "                         Lieferdatei (XML-Feed) aus offenen Lagerausgängen schreiben\n"
    "  feem-pass-on DATEI --issuer ID --recipient ID --delivery-note TEXT --out PFAD|ORDNER/\n"
    "                         Gelesene Lieferdatei mit neuem Kopf weitergeben";
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString user;
    if (TakeOption(args, "--user", user))
        SetCliUser(user);
    QString now;
    const bool fixedClock = TakeOption(args, "--now", now);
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
        {"feem-dump", CmdFeemDump},
        {"feem-import-receipt", CmdFeemImportReceipt},
        {"feem-import-issue", CmdFeemImportIssue},
        {"feem-export", CmdFeemExport},
        {"feem-pass-on", CmdFeemPassOn},
    };
    if (args.isEmpty() || !commands.count(args.first())) {
        PrintErr(kUsage);
        return 2;
    }
    const QString command = args.takeFirst();
    QString error;
    if (fixedClock && !SetFixedClock(command, now, error)) {
        PrintErr(error);
        return 2;
    }
    return commands.at(command)(args);
}
