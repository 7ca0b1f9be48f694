#pragma once
// The settings file Tessarel.ini in the program-data folder: the data-folder key and
// the built-in default content (grid layouts) that a reset writes.

#include "base/IniFile.h"

#include <QByteArray>
#include <QString>

namespace tessarel {

// `Settings`/`DefaultDir` of the settings file at `settingsFile`, or `defaultValue`
// when missing, unreadable or only blanks. Otherwise the value as the INI reader gives
// it: inner blanks kept, surrounding blanks and double quotes dropped.
QString ReadDefaultDir(const QString& settingsFile, const QString& defaultValue);
// A DefaultDir value as a folder: a relative one is taken from the folder of the settings
// file; a trailing delimiter is dropped.
QString ResolveDefaultDir(const QString& settingsFile, const QString& value);
// The data folder the settings file names (`programDataDir` when it names none).
QString DataDirFromSettings(const QString& settingsFile, const QString& programDataDir);
// Writes `Settings`/`DefaultDir`, changing only that line of the file (or adding it);
// nothing is written when the line already names `dir`. Errors are swallowed.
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
// Writes what the windows changed in the in-memory copy into the settings file as it is
// on disk now; errors are swallowed.
void SaveAppSettings();

} // namespace tessarel
