/*
 * Computes the program's folder values, publishes them with SetPaths, creates the folders and
 * writes the data-folder key back into the settings file. InitFolders runs in a fixed order: it
 * asks the platform for its common folders, reads the data folder from the settings file, and
 * checks for a missing ledger before anything is created or written. After that it publishes the
 * values, creates the folders and writes DefaultDir last. A refusal at any of the early checks
 * returns false before SetPaths, so Paths() keeps whatever it held before. FinishFolders repeats
 * the write at the end using the published values. The startup-failed flag is plain process-wide
 * state that other code sets and reads.
 */
#include "app/Startup.h"

#include "base/AppPaths.h"
#include "base/MessageDialog.h"
#include "base/SettingsFile.h"
#include "base/Version.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace tessarel {

namespace {
// Changed only through SetStartupFailed; nothing in this file sets it on its own.
bool startupFailed = false;

// mkpath also creates any missing parent folders; its result is ignored, so a folder that cannot
// be made is passed over silently.
void CreateFolder(const QString& dir) {
    QDir().mkpath(dir);
}

// Whether a new, empty ledger may be made in p.dataDir, which holds no data.db although
// the settings file names it. Asked before any folder is made there.
bool MayCreateLedger(const AppPaths& p, MissingLedger missing) {
    const QString notFound = QString("Im Datenordner %1 wurde keine Datenbank gefunden.")
                                 .arg(QDir::toNativeSeparators(p.dataDir));
    // Every enum value returns from inside the switch; the final return false only catches a value
    // outside the enum.
    switch (missing) {
    case MissingLedger::Create:
        return true;
    case MissingLedger::Ask:
        // Yes means create. No falls through to the closing message, which also names the settings
        // file to edit.
        if (AskYesNo("Bestätigung", notFound + "\r\rNeue, leere Datenbank anlegen?", 0, mtQuestion))
            return true;
        ShowMessageBox("Information",
                       "Programm wird beendet.\r\r" + notFound +
                           QString(" Der Datenordner steht im Eintrag DefaultDir der Datei %1.")
                               .arg(QDir::toNativeSeparators(p.settingsFile())),
                       0, mtInformation);
        return false;
    case MissingLedger::Refuse:
        ShowMessageBox("Fehler",
                       notFound + "\r\rEine neue, leere Datenbank legt \"tessarel-cli init\" an.",
                       0, mtError);
        return false;
    }
    return false;
}
} // namespace

void SetProcessFormats() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

bool InitFolders(MissingLedger missing) {
    AppPaths p;
    p.appTitle = QString("%1 V%2").arg(kProductName, kVersion);
    p.commonAppDataDir = PlatformCommonAppDataDir();
    // The documents folder is only asked for when the app-data folder is known; either one being
    // empty ends the start with the error below.
    if (!p.commonAppDataDir.isEmpty())
        p.commonDocumentsDir = PlatformCommonDocumentsDir();
    if (p.commonAppDataDir.isEmpty() || p.commonDocumentsDir.isEmpty()) {
        ShowMessageBox("Fehler",
                       "Datenordner konnte nicht ermittelt werden!\rProgramm wird gestoppt!", 0,
                       mtError);
        return false;
    }
    p.programDataDir = p.commonAppDataDir + "/" + kProductName;
    // Checked before DataDirFromSettings and before the WriteDefaultDir below, which would create
    // the file; a missing file marks the first start on the machine.
    const bool settingsFileExists = QFileInfo::exists(p.settingsFile());
    p.dataDir = DataDirFromSettings(p.settingsFile(), p.programDataDir);
    p.deriveFromDataDir();
    // Without a settings file the ledger check is skipped, so `missing` only matters when an
    // existing file names a folder that has no database.
    if (settingsFileExists && !QFileInfo::exists(p.databaseFile()) && !MayCreateLedger(p, missing))
        return false;
    // Published before the folders are made, so Paths() already holds the new values while the
    // folders are still being created.
    SetPaths(p);

    // programDataDir comes first because it holds the settings file that the WriteDefaultDir below
    // writes into.
    for (const QString* dir :
         {&p.programDataDir, &p.reportsDir, &p.printsAusgabescheineDir, &p.printsVerbrauchDir,
          &p.printsLagerDir, &p.printsEingangDir, &p.printsAusgangDir, &p.printsInventurDir,
          &p.printsVerlustanzeigenDir, &p.tempDir})
        CreateFolder(*dir);

    WriteDefaultDir(p.settingsFile(), p.dataDir);
    return true;
}

void FinishFolders() {
    // Skipped when Paths() has no common app-data folder, so no settings file is written from
    // empty values.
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
