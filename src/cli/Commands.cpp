/*
 * The command table of tessarel-cli and its German usage text. CliCommands maps each command word
 * to a function that takes the remaining arguments and returns the exit code. The caller looks the
 * word up there. The usage text is a separate literal, so adding, renaming or removing a command
 * means changing both the map and kUsage.
 */
#include "cli/Commands.h"

#include "cli/BackupCommands.h"
#include "cli/CodesCommands.h"
#include "cli/DataCommands.h"
#include "cli/ExportCommands.h"
#include "cli/FeemCommands.h"
#include "cli/FeemOutCommands.h"
#include "cli/InventoryCommands.h"
#include "cli/JournalCommands.h"
#include "cli/LedgerCommands.h"
#include "cli/MasterDataCommands.h"
#include "cli/ReportCommands.h"
#include "cli/StockCommands.h"
#include "cli/StockListCommands.h"
#include "cli/TemplateCommands.h"

namespace tessarel::cli {

namespace {

// Summary lines are indented so their descriptions start in one column, and continuation lines are
// indented to the same column. The exit code 3 appears for restore findings and for stores over
// their limit. The "--now" line reflects the refusal that FixedClockRefusal makes for commands
// that change the data. Umlauts are part of the literal.
const char* const kUsage =
    "Aufruf: tessarel-cli BEFEHL [OPTIONEN] | --help | --version\n"
    "Bei eingeschalteter Anmeldung: --user NAME, das Passwort kommt von der Standardeingabe.\n"
    "--now ZEITPUNKT legt die Uhrzeit fest (nicht für Befehle, die den Datenbestand ändern).\n"
    "  init [--reset-login]   Programmstart ohne Fenster (Ordner, Datenbank, Upgrades)\n"
    "  info                   Ordner, Datenbankversion und Zeilen je Tabelle\n"
    "  check                  Datenbanken vollständig lesen und prüfen (ok oder Befunde)\n"
    "  normalize [--mode 0|1] [--log] [TEXT...]\n"
    "                         Produktcodes normalisieren (ohne TEXT: je Zeile der Eingabe)\n"
    "  clean-scanlog [--block-size N] [DATEI]\n"
    "                         Scandatei bereinigen (Vorgabe: dmc.scan im Datenordner)\n"
    "  backup ARCHIV|ORDNER/  Datensicherung des Datenordners als ZIP-Datei (nachgelesen),\n"
    "                         auch während das Programm geöffnet ist\n"
    "  restore ARCHIV [--force]\n"
    "                         Datensicherung wiederherstellen; der jetzige Datenordner\n"
    "                         bleibt als ...-vor-Wiederherstellung-DATUM erhalten; danach\n"
    "                         wie check-ledger geprüft (Befunde: Rückgabewert 3)\n"
    "  list ART               Stammdaten einer Art ausgeben (TAB-getrennt, nach ID)\n"
    "  list lagereingang|lagerbestand|lagerausgang [--view ...] [--store N] [--package ID]\n"
    "                         Ansicht der Lagerliste ausgeben (wie im Fenster)\n"
    "  add ART FELD=WERT... | add ART [--file ZEILEN.tsv]\n"
    "                         Stammdaten hinzufügen, alle Zeilen oder keine\n"
    "  check-recipients [--days N]\n"
    "                         Empfänger mit abgelaufener oder fehlender Erlaubnis/Ausweis\n"
    "  receive --storekeeper ID --supplier ID --article ID [SCAN...]\n"
    "                         Lagereingang je Scan (je Scan eine Transaktion)\n"
    "  issue --issuer ID --recipient ID [--reason TEXT] [--packages]\n"
    "        [[--quantity MENGE] CODE...]\n"
    "                         Lagerausgang je Code nach Prüfung des Empfängers\n"
    "  return [--quantity MENGE] AUSGANG_ID...\n"
    "                         Lagerausgänge zurück in den Lagereingang, alle oder keiner\n"
    "  book AUSGANG_ID...     Lagerausgänge buchen, alle oder keiner\n"
    "  unbook AUSGANG_ID...   Gebuchte Lagerausgänge wieder öffnen, alle oder keiner\n"
    "  delete-receipts LAGER_ID...\n"
    "                         Lagereingänge ohne Lagerausgang löschen, alle oder keiner\n"
    "  report ART [--view N] [--store N] [--ids ID,...] [--template DATEI]\n"
    "         (--archive | --out DATEI.pdf [--force])\n"
    "                         Ausdruck als PDF (Ausgabeschein, Verbrauch, Listen)\n"
    "  templates [--check] [--restore NAME | --restore-all]\n"
    "                         Berichtsvorlagen prüfen oder die eingebaute Vorlage\n"
    "                         zurückholen (die eigene bleibt als NAME.bak-DATUM erhalten)\n"
    "  feem-dump [--canonical] DATEI\n"
    "                         Lieferdatei (XML/ZIP) lesen und ausgeben, ohne Datenbank\n"
    "  feem-import-receipt DATEI --storekeeper ID|from-file --supplier ID|from-file\n"
    "                      [--create-missing] [--accept-unknown-format] [--dry-run]\n"
    "                         Lieferdatei als Lagereingang einlesen, alles oder nichts\n"
    "  export ART [--view N|--store N] [--from DATUM --to DATUM] [--columns FELD[=Titel],...]\n"
    "         [--format xlsx|xml|ods|csv] (--out DATEI | --out-dir ORDNER) [--force]\n"
    "                         Liste als Excel-, XML-, ODS- oder CSV-Datei ausgeben\n"
    "  feem-import-issue DATEI --issuer ID --recipient ID [--dry-run]\n"
    "                         Lagerausgänge über Lieferdatei oder Codeliste, alle oder keiner\n"
    "  feem-export --delivery-note TEXT --out PFAD|ORDNER/ [--ids ID,...]\n"
    "                         Lieferdatei (XML-Feed) aus offenen Lagerausgängen schreiben\n"
    "  feem-pass-on DATEI --issuer ID --recipient ID --delivery-note TEXT --out PFAD|ORDNER/\n"
    "                         Gelesene Lieferdatei mit neuem Kopf weitergeben\n"
    "  check-ledger           Lagerbuch prüfen (negative Mengen, Ausgänge ohne Eingang,\n"
    "                         Reste ohne NEM, gescannte Eingänge ohne Ausgleich, Journal)\n"
    "  trace CODE             Lebenslauf einer Einheit aus dem Journal (TAB-getrennt)\n"
    "  journal [--from DATUM] [--to DATUM]\n"
    "                         Einträge des Journals ausgeben (TAB-getrennt)\n"
    "  stocktake --store N [DATEI] [--report DATEI.pdf] [--loss-report DATEI.pdf]\n"
    "                         Inventur eines Lagers per Scan (TAB-getrennt, Befund je Code),\n"
    "                         Protokoll und Verlustanzeige als PDF\n"
    "  store-limit N --nem KG [--pieces ANZAHL]\n"
    "                         Grenze eines Lagers laut Lagergenehmigung setzen\n"
    "  stores                 Bestand und Grenze je Lager (Rückgabewert 3: über der Grenze)";

} // namespace

// Returns a pointer to a string literal with static storage, valid for the whole run.
const char* CliUsage() {
    return kUsage;
}

const std::map<QString, std::function<int(QStringList)>>& CliCommands() {
    // A function-local static, built once on the first call; C++ guarantees that initialisation
    // even under concurrent first calls. Being a std::map, iteration runs in the sort order of the
    // QString keys, not in the order of the usage text. Lookup compares the whole word and is
    // case-sensitive. Functions taking const QStringList& or QStringList by value both fit
    // std::function<int(QStringList)>.
    static const std::map<QString, std::function<int(QStringList)>> commands = {
        {"init", CmdInit},
        {"info", CmdInfo},
        {"check", CmdCheck},
        {"normalize", CmdNormalize},
        {"clean-scanlog", CmdCleanScanLog},
        {"backup", CmdBackup},
        {"restore", CmdRestore},
        {"list", CmdListAny},
        {"add", CmdAdd},
        {"check-recipients", CmdCheckRecipients},
        {"receive", CmdReceive},
        {"issue", CmdIssue},
        {"return", CmdReturn},
        {"book", CmdBook},
        {"unbook", CmdUnbook},
        {"delete-receipts", CmdDeleteReceipts},
        {"report", CmdReport},
        {"templates", CmdTemplates},
        {"feem-dump", CmdFeemDump},
        {"feem-import-receipt", CmdFeemImportReceipt},
        {"export", CmdExport},
        {"feem-import-issue", CmdFeemImportIssue},
        {"feem-export", CmdFeemExport},
        {"feem-pass-on", CmdFeemPassOn},
        {"check-ledger", CmdCheckLedger},
        {"trace", CmdTrace},
        {"journal", CmdJournal},
        {"stocktake", CmdStocktake},
        {"store-limit", CmdStoreLimit},
        {"stores", CmdStores},
    };
    // A reference to the static map, so callers share one table and copy nothing.
    return commands;
}

} // namespace tessarel::cli
