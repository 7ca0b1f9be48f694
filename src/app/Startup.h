#pragma once
// What happens before any window: process formats, folder values and folders, and the
// data-folder key written back at start and at normal end.

#include <QString>

namespace tessarel {

// Fixes the number and date formats of the whole process (German: "dd.MM.yyyy",
// decimal comma, thousands point), whatever the machine's regional settings are.
void SetProcessFormats();

// Computes the folder values (Paths()), creates the folders and writes DefaultDir.
// Returns false after showing "Datenordner konnte nicht ermittelt werden!..." when the
// platform does not tell its common folders; nothing else has run then.
bool InitFolders();

// Writes DefaultDir once more at normal program end.
void FinishFolders();

// Set when the data module could not be created: no login, splash or main window.
bool StartupFailed();
void SetStartupFailed(bool failed);

} // namespace tessarel
