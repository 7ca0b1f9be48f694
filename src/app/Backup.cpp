#include "app/Backup.h"

#include "app/AppPaths.h"
#include "app/Clock.h"
#include "app/Error.h"
#include "app/FileTools.h"
#include "app/MessageDialog.h"
#include "app/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>
#include <zip.h>

namespace tessarel {

namespace {

QString backupDir;

// Owns an open archive; an archive that was not closed on purpose is discarded, which
// removes whatever libzip had started to write.
struct ArchiveGuard {
    zip_t* za = nullptr;
    ~ArchiveGuard() {
        if (za)
            zip_discard(za);
    }
};

QString NativeName(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString ZipErrorText(zip_error_t* error) {
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString ArchiveErrorText(zip_t* za) {
    return QString::fromLocal8Bit(zip_strerror(za));
}

zip_t* OpenArchive(const QString& archive, int flags, const char* heading) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), flags, &code);
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString detail = ZipErrorText(&error);
        zip_error_fini(&error);
        throw TessarelError(QString("%1\r\r%2\r%3").arg(heading, NativeName(archive), detail));
    }
    return za;
}

bool IsOwnProgram(const QString& file) {
    if (!QCoreApplication::instance())
        return false;
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return !self.isEmpty() && QFileInfo(file).canonicalFilePath() == self;
}

// Reports each file as libzip reaches it while writing the archive, and asks whether to
// stop. libzip calls back from C, so nothing may escape from here as an exception.
struct PackingState {
    ZipProgress* progress = nullptr;
    const QStringList* files = nullptr;
    int current = -1;
    bool cancelled = false;
};

void OnPackingProgress(zip_t*, double fraction, void* state) {
    auto* s = static_cast<PackingState*>(state);
    const int n = int(s->files->size());
    const int index = std::clamp(int(std::floor(fraction * n + 1e-9)), 0, n - 1);
    if (index == s->current)
        return;
    s->current = index;
    try {
        s->progress->packing(index, s->files->at(index));
    } catch (...) {
    }
}

int OnPackingCancel(zip_t*, void* state) {
    auto* s = static_cast<PackingState*>(state);
    try {
        if (!s->cancelled && s->progress->cancelled())
            s->cancelled = true;
    } catch (...) {
    }
    return s->cancelled ? 1 : 0;
}

// Checks every entry before anything is written: its resolved place must stay inside the
// target folder.
QString CheckedTarget(const QString& rawName, const QDir& folder, const QString& archive) {
    QString name = rawName;
    name.replace('\\', '/');
    static const QRegularExpression drive("^[A-Za-z]:");
    bool bad = name.startsWith('/') || drive.match(name).hasMatch();
    const QStringList parts = name.split('/', Qt::SkipEmptyParts);
    bad = bad || parts.contains("..");
    const QString root = QDir::cleanPath(folder.absolutePath());
    const QString target = QDir::cleanPath(root + "/" + name);
    bad = bad || !target.startsWith(root + "/");
    if (bad)
        throw TessarelError(
            QString("Unzulässiger Pfad in der ZIP-Datei\r\r"
                    "Der Eintrag \"%1\" der Datei %2 läge außerhalb des Zielordners.\r"
                    "Es wurde nichts entpackt.")
                .arg(rawName, NativeName(archive)));
    return target;
}

[[noreturn]] void ThrowTooLarge(const QString& archive, std::int64_t maxBytes) {
    throw TessarelError(QString("ZIP-Datei zu groß\r\r"
                                "Die Datei %1 würde entpackt mehr als %2 MB belegen; "
                                "das ist keine Lieferdatei.\r"
                                "Es wurde nichts entpackt.")
                            .arg(NativeName(archive))
                            .arg(maxBytes / (1024 * 1024)));
}

void ExtractEntry(zip_t* za, zip_uint64_t index, const QString& target, std::int64_t size,
                  const QString& archive) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf)
        throw TessarelError(QString("Die ZIP-Datei %1 kann nicht gelesen werden.\r%2")
                                .arg(NativeName(archive), ArchiveErrorText(za)));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(zf, zip_fclose);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TessarelError(QString("Die Datei %1 kann nicht geschrieben werden.\r%2")
                                .arg(NativeName(target), out.errorString()));
    char buffer[64 * 1024];
    std::int64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
        if (n < 0) {
            const QString detail = QString::fromLocal8Bit(zip_file_strerror(zf));
            out.remove();
            throw TessarelError(
                QString("Die ZIP-Datei %1 ist beschädigt.\r%2").arg(NativeName(archive), detail));
        }
        if (n == 0)
            break;
        written += n;
        // A lying size field must not let more out than was announced and checked.
        if (written > size) {
            out.remove();
            throw TessarelError(QString("Die ZIP-Datei %1 ist beschädigt.\rDer Eintrag ist "
                                        "größer als angegeben.")
                                    .arg(NativeName(archive)));
        }
        if (out.write(buffer, n) != n) {
            const QString detail = out.errorString();
            out.remove();
            throw TessarelError(QString("Die Datei %1 kann nicht geschrieben werden.\r%2")
                                    .arg(NativeName(target), detail));
        }
    }
}

} // namespace

QString ZipEntryName(const QString& file, const QString& baseDir) {
    QString name = QDir(baseDir).relativeFilePath(file);
    if (name.startsWith("../") || QDir::isAbsolutePath(name))
        name = QFileInfo(file).fileName();
    name.replace('\\', '/');
    return name.trimmed().left(255);
}

bool ZipFiles(const QString& archive, const QStringList& files, const QString& baseDir,
              ZipProgress* progress) {
    ZipProgress silent;
    ZipProgress& report = progress ? *progress : silent;
    if (files.isEmpty())
        return false;
    report.started(int(files.size()));
    bool complete = false;
    try {
        ArchiveGuard guard;
        // libzip writes into a temporary file beside the archive and renames it only in
        // zip_close, so an earlier backup of that name survives a cancel or a failure.
        guard.za = OpenArchive(archive, ZIP_CREATE | ZIP_TRUNCATE,
                               "Die Datensicherung kann nicht angelegt werden.");
        QStringList packed;
        for (const QString& file : files) {
            if (IsOwnProgram(file))
                continue;
            // The files are read only while the archive is written; a locked or unreadable
            // file is named now rather than as a bare read error at the end.
            QFile probe(file);
            if (!probe.open(QIODevice::ReadOnly))
                throw TessarelError(QString("Die Datei %1 kann nicht gelesen werden.\r%2")
                                        .arg(NativeName(file), probe.errorString()));
            probe.close();
            zip_source_t* source =
                zip_source_file(guard.za, QFile::encodeName(file).constData(), 0, -1);
            if (!source)
                throw TessarelError(QString("Die Datei %1 kann nicht gelesen werden.\r%2")
                                        .arg(NativeName(file), ArchiveErrorText(guard.za)));
            const QByteArray name = ZipEntryName(file, baseDir).toUtf8();
            const zip_int64_t index =
                zip_file_add(guard.za, name.constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
                throw TessarelError(QString("Die Datei %1 kann nicht gesichert werden.\r%2")
                                        .arg(NativeName(file), ArchiveErrorText(guard.za)));
            }
            zip_set_file_compression(guard.za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
            packed << file;
        }
        if (packed.isEmpty())
            return false;

        PackingState state{&report, &packed};
        zip_register_progress_callback_with_state(guard.za, 0.0, OnPackingProgress, nullptr,
                                                  &state);
        zip_register_cancel_callback_with_state(guard.za, OnPackingCancel, nullptr, &state);
        if (zip_close(guard.za) < 0) {
            if (state.cancelled) {
                report.finished(false);
                return false; // the guard discards the unfinished archive
            }
            throw TessarelError(QString("Die Datensicherung %1 konnte nicht geschrieben "
                                        "werden.\r%2")
                                    .arg(NativeName(archive), ArchiveErrorText(guard.za)));
        }
        guard.za = nullptr;
        complete = true;
    } catch (...) {
        report.finished(false);
        throw;
    }
    report.finished(complete);
    return complete;
}

bool UnzipFile(const QString& archive, const QString& folder, std::int64_t maxBytes) {
    ArchiveGuard guard;
    guard.za = OpenArchive(archive, ZIP_RDONLY, "Die ZIP-Datei kann nicht geöffnet werden.");
    const zip_int64_t count = zip_get_num_entries(guard.za, 0);
    QDir target(folder);

    struct Planned {
        zip_uint64_t index;
        QString path;
        std::int64_t size;
        bool isDir;
    };
    std::vector<Planned> plan;
    std::int64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(guard.za, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) < 0 || !st.name)
            throw TessarelError(QString("Die ZIP-Datei %1 ist beschädigt.\r%2")
                                    .arg(NativeName(archive), ArchiveErrorText(guard.za)));
        const QString name = QString::fromUtf8(st.name);
        const QString path = CheckedTarget(name, target, archive);
        const std::int64_t size = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : 0;
        total += size;
        if (total > maxBytes)
            ThrowTooLarge(archive, maxBytes);
        plan.push_back({zip_uint64_t(i), path, size, name.endsWith('/') || name.endsWith('\\')});
    }

    if (!QDir().mkpath(target.absolutePath()))
        throw TessarelError(
            QString("Der Ordner %1 kann nicht angelegt werden.").arg(NativeName(folder)));
    for (const Planned& entry : plan) {
        if (entry.isDir)
            QDir().mkpath(entry.path);
        else
            ExtractEntry(guard.za, entry.index, entry.path, entry.size, archive);
    }
    return true;
}

QString BackupDir() {
    return backupDir.isEmpty() ? Paths().commonDocumentsDir : backupDir;
}

void SetBackupDir(const QString& dir) {
    backupDir = dir;
}

QString ProposedBackupName() {
    return QString("Backup_%1_%2.zip")
        .arg(Paths().appTitle, CurrentClock().now().toString("yyyyMMdd-hhmmss"));
}

bool BackupDataFolder(const QString& target, ZipProgress& progress,
                      const BackupConnections& connections) {
    bool complete = false;
    QString error;
    try {
        if (connections.close)
            connections.close();
        SaveAppSettings();
        const QString dataDir = Paths().dataDir;
        QStringList files;
        FindFiles(dataDir, "*.*", true, {}, files);
        // An earlier archive of the chosen name inside the data folder is not packed into
        // its own successor.
        const QString targetPath = QFileInfo(target).absoluteFilePath();
        files.removeIf(
            [&](const QString& f) { return QFileInfo(f).absoluteFilePath() == targetPath; });
        complete = ZipFiles(target, files, dataDir, &progress);
    } catch (const TessarelError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    try {
        if (connections.reopen)
            connections.reopen();
    } catch (...) {
        if (!error.isEmpty())
            ShowErrorMessage(error);
        throw;
    }
    if (!error.isEmpty())
        ShowErrorMessage(error);
    else if (complete)
        ShowMessageBox("Information",
                       "Datensicherung\r\rDie Datensicherung wurde erfolgreich durchgeführt.", 0,
                       mtInformation);
    return complete;
}

} // namespace tessarel
