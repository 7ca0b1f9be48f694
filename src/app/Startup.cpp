#include "app/Startup.h"

#include "app/AppPaths.h"
#include "app/MessageDialog.h"
#include "app/SettingsFile.h"
#include "app/Version.h"

#include <QDir>
#include <QLocale>

namespace tessarel {

namespace {
bool startupFailed = false;

void CreateFolder(const QString& dir) {
    QDir().mkpath(dir);
}
} // namespace

void SetProcessFormats() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

bool InitFolders() {
    AppPaths p;
    p.appTitle = QString("%1 V%2").arg(kProductName, kVersion);
    p.commonAppDataDir = PlatformCommonAppDataDir();
    if (!p.commonAppDataDir.isEmpty())
        p.commonDocumentsDir = PlatformCommonDocumentsDir();
    if (p.commonAppDataDir.isEmpty() || p.commonDocumentsDir.isEmpty()) {
        ShowMessageBox("Fehler",
                       "Datenordner konnte nicht ermittelt werden!\rProgramm wird gestoppt!", 0,
                       mtError);
        return false;
    }
    p.programDataDir = p.commonAppDataDir + "/" + kProductName;
    p.dataDir = WithoutTrailingDelimiter(ReadDefaultDir(p.settingsFile(), p.programDataDir));
    p.deriveFromDataDir();
    SetPaths(p);

    for (const QString* dir :
         {&p.programDataDir, &p.reportsDir, &p.printsAusgabescheineDir, &p.printsVerbrauchDir,
          &p.printsLagerDir, &p.printsEingangDir, &p.printsAusgangDir, &p.tempDir})
        CreateFolder(*dir);

    WriteDefaultDir(p.settingsFile(), p.dataDir);
    return true;
}

void FinishFolders() {
    if (!Paths().commonAppDataDir.isEmpty())
        WriteDefaultDir(Paths().settingsFile(), Paths().dataDir);
}

bool StartupFailed() {
    return startupFailed;
}

void SetStartupFailed(bool failed) {
    startupFailed = failed;
}

} // namespace tessarel
