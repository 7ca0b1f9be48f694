/*
 * Holds the folder set of the run in one file-local AppPaths that starts empty until SetPaths
 * copies a filled value in. Paths() hands out a const reference to that copy, so later changes
 * must go through SetPaths.
 */
#include "base/AppPaths.h"

#include "base/Version.h"

#include <QDir>
#include <QStandardPaths>

namespace tessarel {

namespace {
AppPaths current;
}

// dataDir must be set before this call; every derived folder is a fixed subpath of it, with "/"
// separators.
void AppPaths::deriveFromDataDir() {
    reportsDir = dataDir + "/Reports";
    importsDir = dataDir + "/Imports";
    exportsDir = dataDir + "/Exports";
    printsAusgabescheineDir = dataDir + "/Prints/Ausgabescheine";
    printsVerbrauchDir = dataDir + "/Prints/Verbrauch";
    printsLagerDir = dataDir + "/Prints/Lager";
    printsEingangDir = dataDir + "/Prints/Eingang";
    printsAusgangDir = dataDir + "/Prints/Ausgang";
    printsInventurDir = dataDir + "/Prints/Inventur";
    printsVerlustanzeigenDir = dataDir + "/Prints/Verlustanzeigen";
    tempDir = dataDir + "/Temp";
}

const AppPaths& Paths() {
    return current;
}

void SetPaths(const AppPaths& paths) {
    current = paths;
}

QString WithoutTrailingDelimiter(const QString& path) {
    // The size check keeps a bare "/" intact; "/data/" becomes "/data". Only one delimiter is
    // removed.
    if (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\')))
        return path.left(path.size() - 1);
    return path;
}

QString PlatformCommonAppDataDir() {
#ifdef Q_OS_WIN
    QString dir = qEnvironmentVariable("ProgramData");
#else
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    // cleanPath normalises separators and removes redundant parts. An empty result stays empty so
    // callers can tell that the platform gave no folder.
    return dir.isEmpty() ? dir : QDir::cleanPath(dir);
}

QString PlatformCommonDocumentsDir() {
#ifdef Q_OS_WIN
    QString pub = qEnvironmentVariable("PUBLIC");
    QString dir = pub.isEmpty() ? QString() : pub + "/Documents";
#else
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#endif
    return dir.isEmpty() ? dir : QDir::cleanPath(dir);
}

} // namespace tessarel
