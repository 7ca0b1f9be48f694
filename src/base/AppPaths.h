#pragma once
// The folder values of a run, set once at start; nothing else builds a path of its own.

#include <QString>

namespace tessarel {

struct AppPaths {
    QString appTitle;           // "Tessarel V4.26"
    QString commonAppDataDir;   // machine's common application-data folder
    QString commonDocumentsDir; // default folder of save dialogs and backups
    QString programDataDir;     // Tessarel.ini, messages.ini, Designer.ini
    QString dataDir;            // data.db, logos.db, dmc.scan
    QString reportsDir;
    QString importsDir;
    QString exportsDir;
    QString printsAusgabescheineDir;
    QString printsVerbrauchDir;
    QString printsLagerDir;
    QString printsEingangDir;
    QString printsAusgangDir;
    QString printsInventurDir;        // stocktaking records
    QString printsVerlustanzeigenDir; // draft loss reports to the authority
    QString tempDir;

    QString settingsFile() const { return programDataDir + "/Tessarel.ini"; }
    QString messagesFile() const { return programDataDir + "/messages.ini"; }
    QString designerFile() const { return programDataDir + "/Designer.ini"; }
    QString databaseFile() const { return dataDir + "/data.db"; }
    QString logosFile() const { return dataDir + "/logos.db"; }
    QString scanLogFile() const { return dataDir + "/dmc.scan"; }

    // Fills every value that hangs off dataDir.
    void deriveFromDataDir();
};

// The folder values of this run.
const AppPaths& Paths();
void SetPaths(const AppPaths& paths);

// The platform's common folders: on Linux the user's data location (honouring
// XDG_DATA_HOME) and documents location. Empty when the platform cannot tell.
QString PlatformCommonAppDataDir();
QString PlatformCommonDocumentsDir();

// Removes one trailing "/" or "\" (but keeps a bare root).
QString WithoutTrailingDelimiter(const QString& path);

} // namespace tessarel
