#pragma once
// A fresh program-data and data folder for one test: XDG_DATA_HOME points into a
// temporary directory, the folder values are computed and created as at start, and
// everything is removed afterwards.

#include "support/QtPrinters.h"

#include <QString>
#include <QTemporaryDir>

namespace tessarel::test {

class TempDataFolder {
public:
    // With a non-empty dataDir the settings file is made to point there first.
    explicit TempDataFolder(const QString& dataDirBelowRoot = {});
    ~TempDataFolder();

    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray oldXdg_;
    bool hadXdg_ = false;
};

} // namespace tessarel::test
