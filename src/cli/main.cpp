// tessarel-cli: start-up, maintenance and batch commands over the same core as the
// desktop program, without windows.

#include "cli/CliCommon.h"
#include "cli/CodesCommands.h"
#include "cli/DataCommands.h"
#include "cli/MasterDataCommands.h"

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
    "  normalize [--mode 0|1] [--log] [TEXT...]\n"
    "                         Produktcodes normalisieren (ohne TEXT: je Zeile der Eingabe)\n"
    "  clean-scanlog [--block-size N] [DATEI]\n"
    "                         Scandatei bereinigen (Vorgabe: dmc.scan im Datenordner)\n"
    "  list ART               Stammdaten einer Art ausgeben (TAB-getrennt, nach ID)\n"
    "  add ART FELD=WERT... | add ART [--file ZEILEN.tsv]\n"
    "                         Stammdaten hinzufügen, alle Zeilen oder keine\n"
    "  check-recipients [--days N]\n"
    "                         Empfänger mit abgelaufener oder fehlender Erlaubnis/Ausweis";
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
        {"normalize", CmdNormalize},
        {"clean-scanlog", CmdCleanScanLog},
        {"list", CmdList},
        {"add", CmdAdd},
        {"check-recipients", CmdCheckRecipients},
    };
    if (args.isEmpty() || !commands.count(args.first())) {
        PrintErr(kUsage);
        return 2;
    }
    const QString command = args.takeFirst();
    return commands.at(command)(args);
}
