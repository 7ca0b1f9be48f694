#pragma once
// The process-wide copy of the settings row (EINSTELLUNG) that every part of the program
// reads; refreshed at start and after the options dialog saves.

#include <QString>

namespace tessarel {

struct ProgramSettings {
    int databaseVersion = 9;
    int login = 0;         // != 0: ask for user name and password at start
    QString loginUser;     // compared ignoring case
    QString loginPassword; // stored hash (or an old plain text until the next login)
    int decimalsMenge = 3;
    int decimalsNem = 3;
    int subset = 1;        // partial quantities allowed
    int normalizeCode = 1; // product code normalisation mode
    QString footerMiddleHeader = "Bankverbindung";
    QString footerMiddle;
    QString footerRightHeader = "Information";
    QString footerRight;
};

const ProgramSettings& CurrentSettings();
void SetCurrentSettings(const ProgramSettings& settings);

} // namespace tessarel
