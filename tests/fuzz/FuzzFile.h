#pragma once
// The readers that take a path get the fuzzer's bytes through one file per process, in
// memory where the system offers it.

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
        const QString base = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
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

} // namespace tessarel::fuzz
