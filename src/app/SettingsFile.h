#pragma once
// The settings file Tessarel.ini in the program-data folder: the data-folder key and
// the built-in default content (grid layouts) that a reset writes.

#include <QByteArray>
#include <QString>

namespace tessarel {

// `Settings`/`DefaultDir` of the settings file at `settingsFile`, or `defaultValue`
// when missing, unreadable or only blanks. The value is returned as written.
QString ReadDefaultDir(const QString& settingsFile, const QString& defaultValue);
// Writes `Settings`/`DefaultDir`; errors are swallowed.
void WriteDefaultDir(const QString& settingsFile, const QString& dir);

// The built-in default content, Latin-1 with CR LF.
QByteArray DefaultSettingsContent();

// Writes the default content over the settings file of Paths(), then DefaultDir, and
// with doMessage shows "Einstellungen erfolgreich zurückgesetzt.".
void ResetSettings(bool doMessage);

} // namespace tessarel
