/*
 * Keeps the program's settings INI file: the default-folder key, the default content with the
 * listing grids' column layouts, a reset to those defaults, and one cached IniFile shared by the
 * windows. AppSettings loads that cached copy on first use and loads it again whenever the
 * settings path changes. ResetSettings writes the file and then drops the cache, so the next
 * AppSettings call reads the new file. WriteDefaultDir writes straight to the file and also copies
 * the key into the cache, so that a later SaveAppSettings keeps the new value.
 */
#include "app/SettingsFile.h"

#include "app/AppPaths.h"
#include "app/MessageDialog.h"

#include <optional>

namespace tessarel {

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kDefaultDir = QStringLiteral("DefaultDir");

struct GridLayout {
    const char16_t* section;
    const char16_t* columns; // field:width in position order
};

// The listing windows' grid layouts as shipped; a reset brings them back.
constexpr GridLayout kDefaultGrids[] = {
    {u"FormSprengmittel\\TFormDBDatasetListingDBGrid",
     u"ID:50,KATEGORIE:90,HERSTELLERCODE:100,ARTIKEL:160,MENGE:64,NEM:64"},
    {u"FormLagereingänge\\TFormDBLagerListingDBGrid",
     u"ID:50,EINGANG:112,PRODUKTCODE:140,KATEGORIE:90,HERSTELLERCODE:100,ARTIKEL:160,"
     u"LAGER_MENGE:76,LAGER_NEM:64,MENGE:64,NEM:64"},
    {u"FormLagerbestände\\TFormDBLagerListingDBGrid",
     u"KATEGORIE:90,HERSTELLERCODE:100,ARTIKEL:160,BESTAND:50,LOSE:50,LAGER_MENGE:76,"
     u"LAGER_NEM:64,MENGE:64,NEM:64"},
    {u"FormVerpackungen\\TFormDBDatasetListingDBGrid",
     u"EINGANG:112,VERPACKUNGSCODE:120,KATEGORIE:90,HERSTELLERCODE:100,ARTIKEL:160,INHALT:50,"
     u"LOSE:50,LAGER_MENGE:76,LAGER_NEM:64,MENGE:64,NEM:64"},
    {u"FormLagerausgänge\\TFormDBLagerListingDBGrid",
     u"ID:50,AUSGANG:112,PRODUKTCODE:140,KATEGORIE:90,HERSTELLERCODE:100,ARTIKEL:160,"
     u"AUSGANG_MENGE:94,AUSGANG_NEM:79,AUSGEBER:150,EMPFAENGER:150"},
    {u"FormLagerverwalter\\TFormDBDatasetListingDBGrid",
     u"ID:50,NAME:150,STRASSE:150,PLZ:50,ORT:140,LAND:120"},
    {u"FormLieferanten\\TFormDBDatasetListingDBGrid",
     u"ID:50,NAME:150,STRASSE:150,PLZ:50,ORT:140,LAND:120"},
    {u"FormEmpfänger\\TFormDBDatasetListingDBGrid",
     u"ID:50,NAME:150,STRASSE:150,PLZ:50,ORT:140,LAND:120"},
};

// The windows' cached copy of the settings; empty until AppSettings first runs and again right
// after a reset.
std::optional<IniFile> appSettings;

// Before the folder values are set there is no settings file to touch.
QString CurrentSettingsFile() {
    return Paths().programDataDir.isEmpty() ? QString() : Paths().settingsFile();
}

// Characters that Latin-1 cannot hold come back changed after toLatin1, so the round trip is equal
// only when every character fits.
bool IsLatin1(const QString& s) {
    return QString::fromLatin1(s.toLatin1()) == s;
}

} // namespace

QString ReadDefaultDir(const QString& settingsFile, const QString& defaultValue) {
    const QString value = IniFile(settingsFile).readString(kSettings, kDefaultDir);
    // A missing or whitespace-only value gives defaultValue; any other value is returned as
    // stored, untrimmed.
    return value.trimmed().isEmpty() ? defaultValue : value;
}

void WriteDefaultDir(const QString& settingsFile, const QString& dir) {
    // A folder with characters outside Latin-1 is not written at all, and no error is reported.
    if (!IsLatin1(dir))
        return;
    IniFile ini;
    ini.setPath(settingsFile);
    // An existing file we cannot read is left alone rather than replaced by one key.
    if (!ini.load())
        return;
    ini.writeString(kSettings, kDefaultDir, dir);
    ini.save();
    // Keep the windows' copy in step, or its next save would bring back the old folder.
    if (appSettings && appSettings->path() == settingsFile)
        appSettings->writeString(kSettings, kDefaultDir, dir);
}

QByteArray DefaultSettingsContent() {
    IniFile ini;
    ini.writeSection(kSettings);
    for (const GridLayout& grid : kDefaultGrids) {
        const QString section = QString::fromUtf16(grid.section);
        const QStringList columns = QString::fromUtf16(grid.columns).split(u',');
        // Each column becomes the key "DBGrid.<field>" with the value "position,width,field". For
        // example, "ID:50" at position 0 gives DBGrid.ID = "0,50,ID", and ColCount is 6 for the
        // first grid.
        for (int position = 0; position < columns.size(); ++position) {
            const QString field = columns[position].section(u':', 0, 0);
            const QString width = columns[position].section(u':', 1, 1);
            ini.writeString(section, "DBGrid." + field,
                            QStringLiteral("%1,%2,%3").arg(position).arg(width, field));
        }
        ini.writeInteger(section, QStringLiteral("ColCount"), int(columns.size()));
    }
    return ini.serialize();
}

void ResetSettings(bool doMessage) {
    const QString file = CurrentSettingsFile();
    bool saved = false;
    if (!file.isEmpty()) {
        IniFile ini;
        ini.setPath(file);
        // The file is built from the defaults and never loaded, so every earlier key is lost.
        // DefaultDir is then set to the data folder when that folder fits Latin-1.
        ini.parse(DefaultSettingsContent());
        if (IsLatin1(Paths().dataDir))
            ini.writeString(kSettings, kDefaultDir, Paths().dataDir);
        saved = ini.save();
    }
    // Without this step the windows' old copy would stay cached, and its next save would bring
    // back the settings from before the reset.
    appSettings.reset();
    AppSettings();
    if (!doMessage)
        return;
    // A reset that did not reach the disk must not be reported as done.
    if (saved)
        ShowMessageBox("Information", "Einstellungen erfolgreich zurückgesetzt.", 0, mtInformation);
    else
        ShowMessageBox("Fehler",
                       "Einstellungen konnten nicht zurückgesetzt werden.\r\rDie Datei " + file +
                           " kann nicht geschrieben werden.",
                       0, mtError);
}

IniFile& AppSettings() {
    const QString file = CurrentSettingsFile();
    // The path is empty before the folder values are set, so the first call made after they are
    // set loads the real file.
    if (!appSettings || appSettings->path() != file) {
        appSettings.emplace();
        appSettings->setPath(file);
        appSettings->load();
    }
    return *appSettings;
}

void SaveAppSettings() {
    // Nothing is saved while no settings path is known.
    if (!AppSettings().path().isEmpty())
        AppSettings().save();
}

} // namespace tessarel
