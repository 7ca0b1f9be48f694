/*
 * Points XDG_DATA_HOME into a temporary directory and runs the program's folder set-up there, so
 * each test starts with empty folders. The destructor puts the variable back and resets the paths.
 */
#include "support/TempDataFolder.h"

#include "app/Startup.h"
#include "base/AppPaths.h"
#include "base/SettingsFile.h"

#include <QDir>
#include <stdexcept>

namespace tessarel::test {

TempDataFolder::TempDataFolder(const QString& dataDirBelowRoot) {
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    hadXdg_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    oldXdg_ = qgetenv("XDG_DATA_HOME");
    // Must be set before InitFolders, which computes the folders from it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path() + "/share"));
    if (!dataDirBelowRoot.isEmpty()) {
        QDir().mkpath(dir_.path() + "/share/Tessarel");
        WriteDefaultDir(dir_.path() + "/share/Tessarel/Tessarel.ini",
                        dir_.path() + "/" + dataDirBelowRoot);
    }
    SetProcessFormats();
    if (!InitFolders())
        throw std::runtime_error("folder set-up failed");
}

TempDataFolder::~TempDataFolder() {
    if (hadXdg_)
        qputenv("XDG_DATA_HOME", oldXdg_);
    else
        qunsetenv("XDG_DATA_HOME");
    // Resets the global paths so no later code keeps using the removed temporary folders.
    SetPaths(AppPaths{});
}

} // namespace tessarel::test
