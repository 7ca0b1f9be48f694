#include "base/SettingsFile.h"

#include "base/AppPaths.h"
#include "base/MessageDialog.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace tessarel {

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kDefaultDir = QStringLiteral("DefaultDir");

struct GridLayout {
    const char16_t* section;
    const char16_t* columns; // field:width in position order
};

// The listing windows' grid layouts as shipped; a reset brings them back. Their titles are
// the field names, which the grids show as their German default titles.
constexpr GridLayout kDefaultGrids[] = {
    {u"FormSprengmittel\\TFormDBDatasetListingDBGrid",
     u"ID:50,KATEGORIE:150,HERSTELLERCODE:130,ARTIKEL:260,MENGE:100,NEM:100"},
    {u"FormLagereingänge\\TFormDBLagerListingDBGrid",
     u"ID:50,EINGANG:112,PRODUKTCODE:140,KATEGORIE:90,HERSTELLERCODE:100,ARTIKEL:160,"
     u"LAGER_MENGE:76,LAGER_NEM:64,MENGE:64,NEM:64"},
    {u"FormLagerbestände\\TFormDBLagerListingDBGrid",
     u"KATEGORIE:90,HERSTELLERCODE:100,ARTIKEL:160,BESTAND:50,LOSE:50,LAGER_MENGE:76,"
     u"LAGER_NEM:64,MENGE:64,NEM:64"},
    {u"FormVerpackungen\\TFormDBDatasetListingDBGrid",
     u"EINGANG:140,VERPACKUNGSCODE:170,KATEGORIE:150,HERSTELLERCODE:130,ARTIKEL:220,INHALT:60,"
     u"LOSE:50,LAGER_MENGE:100,LAGER_NEM:100,MENGE:120,NEM:110"},
    {u"FormLagerausgänge\\TFormDBLagerListingDBGrid",
     u"ID:50,AUSGANG:112,PRODUKTCODE:140,KATEGORIE:90,HERSTELLERCODE:100,ARTIKEL:160,"
     u"AUSGANG_MENGE:94,AUSGANG_NEM:79,AUSGEBER:150,EMPFAENGER:150"},
    {u"FormLagerverwalter\\TFormDBDatasetListingDBGrid",
     u"ID:50,NAME:210,LAGER:60,STRASSE:170,PLZ:60,ORT:150,LAND:120"},
    {u"FormLieferanten\\TFormDBDatasetListingDBGrid",
     u"ID:50,NAME:210,STRASSE:170,PLZ:60,ORT:150,LAND:120"},
    {u"FormEmpfänger\\TFormDBDatasetListingDBGrid",
     u"ID:50,NAME:210,STRASSE:170,PLZ:60,ORT:150,LAND:120"},
};

std::optional<IniFile> appSettings;

// Before the folder values are set there is no settings file to touch.
QString CurrentSettingsFile() {
    return Paths().programDataDir.isEmpty() ? QString() : Paths().settingsFile();
}

} // namespace

QString ReadDefaultDir(const QString& settingsFile, const QString& defaultValue) {
    const QString value = IniFile(settingsFile).readString(kSettings, kDefaultDir);
    return value.trimmed().isEmpty() ? defaultValue : value;
}

// A relative folder is taken from the settings file's own folder: the working directory
// depends on how the program was started and would give another ledger each time.
QString ResolveDefaultDir(const QString& settingsFile, const QString& value) {
    if (!QDir::isRelativePath(value))
        return WithoutTrailingDelimiter(value);
    return QDir::cleanPath(QDir(QFileInfo(settingsFile).absolutePath()).filePath(value));
}

QString DataDirFromSettings(const QString& settingsFile, const QString& programDataDir) {
    return ResolveDefaultDir(settingsFile, ReadDefaultDir(settingsFile, programDataDir));
}

void WriteDefaultDir(const QString& settingsFile, const QString& dir) {
    IniFile ini;
    ini.setPath(settingsFile);
    // An existing file we cannot read is left alone rather than replaced by one key.
    if (!ini.load())
        return;
    // A line that already names this folder stays as the user wrote it (relative, quoted,
    // with a trailing delimiter), and the file is not touched at all.
    const QString current = ini.readString(kSettings, kDefaultDir);
    if (!current.trimmed().isEmpty() &&
        QDir::cleanPath(ResolveDefaultDir(settingsFile, current)) == QDir::cleanPath(dir))
        return;
    ini.writeString(kSettings, kDefaultDir, dir);
    ini.save();
}

QByteArray DefaultSettingsContent() {
    IniFile ini;
    ini.writeSection(kSettings);
    for (const GridLayout& grid : kDefaultGrids) {
        const QString section = QString::fromUtf16(grid.section);
        const QStringList columns = QString::fromUtf16(grid.columns).split(u',');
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
    QString error;
    if (!file.isEmpty()) {
        IniFile ini;
        ini.setPath(file);
        ini.parse(DefaultSettingsContent());
        ini.writeString(kSettings, kDefaultDir, Paths().dataDir);
        saved = ini.save();
        error = ini.errorText();
    }
    appSettings.reset();
    AppSettings();
    if (!doMessage)
        return;
    // A reset that did not reach the disk must not be reported as done.
    if (saved)
        ShowMessageBox("Information", "Einstellungen erfolgreich zurückgesetzt.", 0, mtInformation);
    else
        ShowMessageBox("Fehler", "Einstellungen konnten nicht zurückgesetzt werden.\r\r" + error, 0,
                       mtError);
}

IniFile& AppSettings() {
    const QString file = CurrentSettingsFile();
    if (!appSettings || appSettings->path() != file) {
        appSettings.emplace();
        appSettings->setPath(file);
        appSettings->load();
    }
    return *appSettings;
}

void SaveAppSettings() {
    if (!AppSettings().path().isEmpty())
        AppSettings().saveChanges();
}

} // namespace tessarel
