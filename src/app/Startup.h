#pragma once
// What happens before any window: process formats, folder values and folders, and the
// data-folder key written back at start and at normal end.

#include <QString>

namespace tessarel {

// Fixes the number and date formats of the whole process (German: "dd.MM.yyyy",
// decimal comma, thousands point), whatever the machine's regional settings are.
void SetProcessFormats();

// What the start does when an existing settings file names a data folder that holds no
// data.db (a moved or unmounted ledger, a typing error in DefaultDir). Without a settings
// file (the first start on a machine) a new ledger is always made without asking.
enum class MissingLedger {
    Create, // make a new, empty ledger there
    Ask,    // ask the user first (the desktop program)
    Refuse, // refuse, naming the folder (commands that expect a ledger)
};

// Computes the folder values (Paths()), creates the folders and writes DefaultDir.
// Returns false, after a message, when the platform does not tell its common folders
// ("Datenordner konnte nicht ermittelt werden!...") or when `missing` does not allow a
// new ledger in the folder named; nothing is created or written then.
bool InitFolders(MissingLedger missing = MissingLedger::Create);

// Writes DefaultDir once more at normal program end.
void FinishFolders();

// Set when the data module could not be created: no login, splash or main window.
bool StartupFailed();
void SetStartupFailed(bool failed);

} // namespace tessarel
