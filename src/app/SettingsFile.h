#pragma once
// The settings file Tessarel.ini in the program-data folder: the data-folder key and
// the built-in default content (grid layouts) that a reset writes.

#include "app/IniFile.h"

#include <QByteArray>
#include <QString>

namespace tessarel {

// `Settings`/`DefaultDir` of the settings file at `settingsFile`, or `defaultValue`
// when missing, unreadable or only blanks. Otherwise the value as the INI reader gives
// it: inner blanks kept, surrounding blanks dropped as every INI value's are.
QString ReadDefaultDir(const QString& settingsFile, const QString& defaultValue);
// Writes `Settings`/`DefaultDir`; errors are swallowed. A folder that Latin-1 cannot
// spell is not written (it would come back as a different folder).
void WriteDefaultDir(const QString& settingsFile, const QString& dir);

// The built-in default content, Latin-1 with CR LF.
QByteArray DefaultSettingsContent();

// Writes the default content over the settings file of Paths(), then DefaultDir, and
// with doMessage shows "Einstellungen erfolgreich zurückgesetzt.".
void ResetSettings(bool doMessage);

// The in-memory copy of the settings file that windows read their placement and grid
// layouts from; loaded on first use from Paths().settingsFile() and reloaded by
// ResetSettings. Without folder values it is an empty copy that is never saved.
IniFile& AppSettings();
// Writes the in-memory copy back to the settings file; errors are swallowed.
void SaveAppSettings();

} // namespace tessarel
