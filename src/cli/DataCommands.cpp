/*
 * Three commands show the start-up and the data folder. init starts the data module with
 * MissingLedger::Create, so only it may make a new ledger. info starts with the login and prints
 * the folders, the schema version and a row count per table. check skips the data module: it sets
 * up the folders, holds the data folder lock and reads the databases as they are.
 */
#include "cli/DataCommands.h"

#include "app/Startup.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "cli/CliCommon.h"
#include "db/DataFolderLock.h"
#include "db/DatabaseCheck.h"
#include "db/TDM.h"

namespace tessarel::cli {

int CmdInit(QStringList args) {
    // Removed first, so any argument left over is unknown.
    const bool resetLogin = TakeFlag(args, "--reset-login");
    if (!args.isEmpty()) {
        PrintErr("Unbekanntes Argument: " + args.first());
        return 2;
    }
    // With "--reset-login", "-RESETLOGIN" is passed to DataModuleCreate.
    auto dm = StartDataModule(resetLogin ? QStringList{"-RESETLOGIN"} : QStringList{},
                              MissingLedger::Create);
    if (!dm)
        return 1;
    // The data module goes before FinishFolders releases the folder.
    dm.reset();
    FinishFolders();
    return 0;
}

int CmdInfo(QStringList args) {
    if (!args.isEmpty()) {
        PrintErr("Unbekanntes Argument: " + args.first());
        return 2;
    }
    auto dm = StartLedger();
    if (!dm)
        return 1;
    const AppPaths& p = Paths();
    // Each pair holds a label and a pointer into the AppPaths object returned by Paths(), which
    // outlives this loop.
    const std::pair<const char*, const QString*> folders[] = {
        {"AppTitle", &p.appTitle},
        {"CommonAppDataDir", &p.commonAppDataDir},
        {"CommonDocumentsDir", &p.commonDocumentsDir},
        {"ProgramDataDir", &p.programDataDir},
        {"DataDir", &p.dataDir},
        {"ReportsDir", &p.reportsDir},
        {"ImportsDir", &p.importsDir},
        {"ExportsDir", &p.exportsDir},
        {"PrintsAusgabescheineDir", &p.printsAusgabescheineDir},
        {"PrintsVerbrauchDir", &p.printsVerbrauchDir},
        {"PrintsLagerDir", &p.printsLagerDir},
        {"PrintsEingangDir", &p.printsEingangDir},
        {"PrintsAusgangDir", &p.printsAusgangDir},
        {"PrintsInventurDir", &p.printsInventurDir},
        {"PrintsVerlustanzeigenDir", &p.printsVerlustanzeigenDir},
        {"TempDir", &p.tempDir},
    };
    for (const auto& [name, value] : folders)
        PrintOut(QString("%1: %2").arg(name, *value));
    PrintOut(QString("DatabaseVersion: %1").arg(dm->schemaVersion()));
    // Returns the count, or 0 if the query yields no row. The table name is placed into the SQL by
    // Fmt, so only the fixed names below should pass through here.
    auto count = [](Connection& c, const QString& table) {
        Statement stmt(c, Fmt("SELECT COUNT(*) FROM %s", {table}));
        return stmt.step() ? stmt.int64(0) : 0;
    };
    for (const char* table :
         {"NEWNUMBER", "KATEGORIE", "EINSTELLUNG", "LIEFERANT", "SPRENGMITTEL", "VERPACKUNG",
          "LAGERVERWALTER", "EMPFAENGER", "LAGER", "AUSGANG", "LAGERTEMP"})
        PrintOut(QString("%1: %2").arg(table).arg(count(dm->Connection, table)));
    // LOGOS is counted on the second connection, not the main one.
    PrintOut(QString("LOGOS: %1").arg(count(dm->ConnectionLogos, "LOGOS")));
    dm.reset();
    FinishFolders();
    return 0;
}

int CmdCheck(QStringList args) {
    if (!args.isEmpty()) {
        PrintErr("Unbekanntes Argument: " + args.first());
        return 2;
    }
    // No start-up here: it would write, and a damaged file must be read as it is.
    if (!StartFolders())
        return 1;
    // The lock lives until the command returns, so no other start-up can change the files while
    // they are read.
    DataFolderLock lock(Paths().dataDir);
    try {
        lock.acquire();
    } catch (const TessarelError& e) {
        PrintErr(ForTerminal(e.message()));
        return 1;
    }
    // Each problem text has its line breaks turned to spaces, one output line each. Exit 3 keeps
    // findings apart from usage errors (2) and failures to start (1).
    const QStringList problems = CheckDatabaseFolder(Paths().dataDir, DatabaseKey());
    if (problems.isEmpty()) {
        PrintOut("ok");
        return 0;
    }
    for (const QString& p : problems)
        PrintOut(QString(p).replace('\r', ' ').replace('\n', ' '));
    return 3;
}

} // namespace tessarel::cli
