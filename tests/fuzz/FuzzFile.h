#pragma once
// The readers that take a path get the fuzzer's bytes through one file per process, in
// memory where the system offers it.

#include "base/Error.h"
#include "feem/CodeLists.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tessarel::fuzz {

// A folder of this process, made once and emptied by the caller as it needs.
inline const QString& WorkFolder() {
    static const QString folder = [] {
        const QString base =
            QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString path =
            QStringLiteral("%1/tessarel-fuzz-%2").arg(base).arg(QCoreApplication::applicationPid());
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

// The bytes as the file name in the work folder; its path.
inline QString WriteInput(const char* name, const uint8_t* data, size_t size) {
    const QString path = WorkFolder() + u'/' + QString::fromLatin1(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        abort();
    return path;
}

// The bytes as a spreadsheet code list read by read (column A), and the codes taken from
// it: read or refused with a message, never a crash.
inline int ReadCodeSheet(const char* name, QStringList (*read)(const QString&), const uint8_t* data,
                         size_t size) {
    const QString path = WriteInput(name, data, size);
    try {
        CodesFromTexts(read(path), 1);
    } catch (const TessarelError&) {
    }
    return 0;
}

} // namespace tessarel::fuzz
