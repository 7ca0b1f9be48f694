/*
 * Packs files into a verified ZIP backup through libzip, and lists or extracts ZIP archives. While
 * packing, libzip's output goes through a function source (WriteSink) into a SafeFileWriter, and
 * each file is read through ReadSource, which records its CRC and size. CheckArchive then reads
 * the written temporary archive back, and only after that is it committed under the target name.
 * Extraction first builds a plan with PlanEntries, which rejects paths outside the target,
 * duplicate names and totals above the byte limit, before ExtractEntry writes anything. Callbacks
 * from libzip catch every exception and record the first message, which is thrown once zip_close
 * has failed.
 */
#include "base/ZipArchive.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/FileTools.h"
#include "base/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <zip.h>
#include <zlib.h>

namespace tessarel {

namespace {

// Owns an open archive; an archive that was not closed on purpose is discarded, which
// removes whatever libzip had started to write.
struct ArchiveGuard {
    // Set back to nullptr after a successful zip_close, so the destructor discards only archives
    // still open.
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

// libzip reports an open failure only as a numeric code, which is turned into text through a
// temporary zip_error_t. The thrown text is the heading, a blank line, the archive path and the
// reason.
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

// Compares canonical paths, so the running executable is recognised under another spelling or
// through a link. A file that does not exist has an empty canonical path and does not match, and
// without an application object nothing counts as the program.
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
    // libzip reports the overall fraction from 0 to 1; scaled by the file count and floored, it
    // gives the file being packed, and the small epsilon keeps an exact boundary from flooring one
    // short. Example: with 3 files, 0.5 gives index 1, and 1.0 gives 3, clamped to 2.
    const int index = std::clamp(int(std::floor(fraction * n + 1e-9)), 0, n - 1);
    // Repeated calls that fall within the same file are not reported again.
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
        // Once cancelled, the progress object is not asked again, and every later call answers 1
        // so libzip stops.
        if (!s->cancelled && s->progress->cancelled())
            s->cancelled = true;
    } catch (...) {
    }
    return s->cancelled ? 1 : 0;
}

// Checks every entry before anything is written: its resolved place must stay inside the
// target folder.
QString CheckedTarget(const QString& rawName, const QDir& folder, const QString& archive) {
    // Backslashes count as separators here, so "a\..\..\x" is caught like "a/../../x".
    QString name = rawName;
    name.replace('\\', '/');
    static const QRegularExpression drive("^[A-Za-z]:");
    // Absolute names and names with a drive letter are rejected outright.
    bool bad = name.startsWith('/') || drive.match(name).hasMatch();
    const QStringList parts = name.split('/', Qt::SkipEmptyParts);
    bad = bad || parts.contains("..");
    const QString root = QDir::cleanPath(folder.absolutePath());
    const QString target = QDir::cleanPath(root + "/" + name);
    // The prefix test catches what survives cleanPath, e.g. "." cleans to the root itself and
    // fails the root + "/" test.
    bad = bad || !target.startsWith(root + "/");
    if (bad)
        throw TessarelError(
            QString("Unzulässiger Pfad in der ZIP-Datei\r\r"
                    "Der Eintrag \"%1\" der Datei %2 läge außerhalb des Zielordners.\r"
                    "Es wurde nichts entpackt.")
                .arg(rawName, NativeName(archive)));
    return target;
}

// The limit is shown in whole MB, rounded down, e.g. 104857600 bytes shows as 100.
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
    // A failed mkpath is not checked here; the open below then fails and reports it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf)
        throw TessarelError(QString("Die ZIP-Datei %1 kann nicht gelesen werden.\r%2")
                                .arg(NativeName(archive), ArchiveErrorText(za)));
    // zip_fclose closes the entry on every exit, including the throws below.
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
        // Bytes are counted before they are written, so nothing past the announced size reaches
        // the disk.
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
    // Every failure path removes the partial file, so no truncated entry remains under the target
    // name.
    if (!out.flush()) {
        const QString detail = out.errorString();
        out.remove();
        throw TessarelError(QString("Die Datei %1 kann nicht geschrieben werden.\r%2")
                                .arg(NativeName(target), detail));
    }
    // Fewer bytes than announced count as damage as well, since the size was what PlanEntries
    // checked against the limit.
    if (written != size) {
        out.remove();
        throw TessarelError(QString("Die ZIP-Datei %1 ist beschädigt.\rDer Eintrag ist "
                                    "kleiner als angegeben.")
                                .arg(NativeName(archive)));
    }
}

// ---- writing an archive ------------------------------------------------------------------

// One file to pack. libzip reads it through ReadSource, which keeps the size and CRC of
// the bytes that really went in, for the comparison with the archive afterwards.
struct PackedFile {
    QString path;
    QByteArray name;
    // Size from QFileInfo before packing, given to libzip through STAT; size and crc below are
    // what was actually read.
    qint64 statSize = 0;
    time_t mtime = 0;
    QFile file;
    uLong crc = 0;
    qint64 size = 0;
    // libzip's error state for this source, handed back on ZIP_SOURCE_ERROR.
    zip_error_t error;
    // First German message of a failure in this source, shown in place of libzip's text.
    QString failure;
};

// Keeps only the first message; the current errno becomes the system part of the libzip error.
zip_int64_t SourceFailed(PackedFile* f, int code, const QString& text) {
    if (f->failure.isEmpty())
        f->failure = text;
    zip_error_set(&f->error, code, errno);
    return -1;
}

zip_int64_t ReadSource(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* f = static_cast<PackedFile*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        f->file.setFileName(f->path);
        if (!f->file.open(QIODevice::ReadOnly))
            return SourceFailed(f, ZIP_ER_OPEN,
                                QString("Die Datei %1 kann nicht gelesen werden.\r%2")
                                    .arg(NativeName(f->path), f->file.errorString()));
        // CRC and size restart on each open, so a source that libzip reopens counts its bytes
        // afresh.
        f->crc = crc32(0, nullptr, 0);
        f->size = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 n = f->file.read(static_cast<char*>(data), qint64(len));
        if (n < 0)
            return SourceFailed(f, ZIP_ER_READ,
                                QString("Die Datei %1 kann nicht gelesen werden.\r%2")
                                    .arg(NativeName(f->path), f->file.errorString()));
        // The CRC accumulates over the bytes actually handed to libzip; CheckArchive compares it
        // with the archive.
        f->crc = crc32_z(f->crc, static_cast<const Bytef*>(data), size_t(n));
        f->size += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        f->file.close();
        return 0;
    case ZIP_SOURCE_STAT: {
        // ZIP_SOURCE_GET_ARGS checks that the buffer is large enough for a zip_stat_t and sets
        // f->error otherwise.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &f->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = zip_uint64_t(f->statSize);
        st->mtime = f->mtime;
        // Only size and mtime are declared valid; the other fields are left for libzip to work
        // out.
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f->error, data, len);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Lists the commands this source answers; any other command reaches the default branch.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Where libzip writes the archive: a SafeFileWriter beside the target, so every write goes
// through the one seam for replacing files. The archive is never read from here: every
// backup is a new archive, and what has that name now stays until the new one is checked.
struct ArchiveSink {
    QString target;
    // Created on ZIP_SOURCE_BEGIN_WRITE and committed by PackAndCheck only after the check; reset
    // on rollback.
    std::unique_ptr<SafeFileWriter> writer;
    zip_error_t error;
    // First German message of a write failure, preferred over libzip's text.
    QString failure;
};

zip_int64_t WriteSink(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<ArchiveSink*>(state);
    // SafeFileWriter throws TessarelError, and no exception may cross libzip's C frames, so errors
    // come back as -1 with s->error set.
    try {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, -1);
        case ZIP_SOURCE_STAT:
            // Answering STAT with "no such file" makes libzip start a new archive instead of
            // reading whatever the target holds through this source.
            zip_error_set(&s->error, ZIP_ER_READ, ENOENT); // what libzip takes for "no such file"
            return -1;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            // The SafeFileWriter constructor creates the temporary file beside the target; a
            // failure there throws and is reported as a write error.
            s->writer = std::make_unique<SafeFileWriter>(s->target);
            return 0;
        case ZIP_SOURCE_WRITE:
            // write either writes everything or throws, so the full length is returned.
            s->writer->write(static_cast<const char*>(data), qint64(len));
            return zip_int64_t(len);
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &s->error);
            if (!args)
                return -1;
            // Example: SEEK_END with offset -10 places the position 10 bytes before the current
            // end of the temporary file.
            const qint64 base = args->whence == SEEK_SET   ? 0
                                : args->whence == SEEK_CUR ? s->writer->pos()
                                                           : s->writer->size();
            s->writer->seek(base + args->offset);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return s->writer->pos();
        case ZIP_SOURCE_COMMIT_WRITE:
            // Committing is deferred: PackAndCheck commits the writer after CheckArchive has read
            // the temporary file back.
            return 0; // the archive takes its name only after it was read back
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            // Resetting the writer without a commit makes its destructor delete the temporary
            // file.
            s->writer.reset();
            return 0;
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    } catch (const TessarelError& e) {
        if (s->failure.isEmpty())
            s->failure = e.message();
        // The errno left by the failing step becomes the system part of the libzip error, while
        // the German text in failure is what the user sees.
        zip_error_set(&s->error, ZIP_ER_WRITE, errno);
    } catch (...) {
        // Any other exception, such as bad_alloc, is reported as out of memory.
        zip_error_set(&s->error, ZIP_ER_MEMORY, 0);
    }
    return -1;
}

[[noreturn]] void ThrowNotWritten(const QString& archive, const QString& detail) {
    throw TessarelError(QString("Die Datensicherung %1 konnte nicht geschrieben werden.\r\r%2")
                            .arg(NativeName(archive), detail));
}

[[noreturn]] void ThrowMismatch(const QString& archive, const PackedFile& f, const QString& what) {
    throw TessarelError(
        QString("Die Datensicherung %1 konnte nicht bestätigt werden.\r\r"
                "Beim Nachlesen stimmt der Eintrag \"%2\" nicht mit der Datei %3 "
                "überein (%4). Die Datensicherung wurde verworfen.")
            .arg(NativeName(archive), QString::fromUtf8(f.name), NativeName(f.path), what));
}

// Reads the written archive back and compares every entry with what was read from its
// file. False when cancelled; throws on any difference.
bool CheckArchive(const QString& written, const QString& archive,
                  const std::vector<std::unique_ptr<PackedFile>>& packed, ZipProgress& report) {
    ArchiveGuard guard;
    // Opens the temporary file, not the target, with the consistency check on.
    guard.za = OpenArchive(written, ZIP_RDONLY | ZIP_CHECKCONS,
                           "Die Datensicherung kann nicht nachgelesen werden.");
    // An entry count that differs from the files packed rejects the backup before any entry is
    // read.
    if (zip_get_num_entries(guard.za, 0) != zip_int64_t(packed.size()))
        throw TessarelError(QString("Die Datensicherung %1 konnte nicht bestätigt werden.\r\r"
                                    "Sie enthält nicht alle Dateien.")
                                .arg(NativeName(archive)));
    // One 256 KiB buffer on the heap is reused for every entry.
    std::vector<char> buffer(256 * 1024);
    for (size_t i = 0; i < packed.size(); ++i) {
        const PackedFile& f = *packed[i];
        // Reporting comes before the cancel check, so the progress shows which entry was reached
        // when the user cancelled.
        report.checking(int(i), QString::fromUtf8(f.name));
        if (report.cancelled())
            return false;
        zip_stat_t st;
        zip_stat_init(&st);
        // ZIP_FL_ENC_RAW gives the stored bytes, which are compared with the UTF-8 bytes passed to
        // zip_file_add.
        if (zip_stat_index(guard.za, i, ZIP_FL_ENC_RAW, &st) < 0 || !st.name ||
            QByteArray(st.name) != f.name)
            ThrowMismatch(archive, f, "Name");
        // The stored size and CRC are checked first; the entry is then decompressed and its CRC
        // recomputed, which also catches damaged compressed data.
        if (st.size != zip_uint64_t(f.size) || st.crc != f.crc)
            ThrowMismatch(archive, f, "Größe oder Prüfsumme");
        zip_file_t* zf = zip_fopen_index(guard.za, i, 0);
        if (!zf)
            ThrowMismatch(archive, f, ArchiveErrorText(guard.za));
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(zf, zip_fclose);
        uLong crc = crc32(0, nullptr, 0);
        qint64 size = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
            if (n < 0)
                ThrowMismatch(archive, f, QString::fromLocal8Bit(zip_file_strerror(zf)));
            if (n == 0)
                break;
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.data()), size_t(n));
            size += n;
        }
        if (size != f.size || crc != f.crc)
            ThrowMismatch(archive, f, "Größe oder Prüfsumme");
    }
    return true;
}

bool PackAndCheck(const QString& archive, const QStringList& files, const QString& baseDir,
                  ZipProgress& report, bool verify) {
    // The sink starts without a writer; WriteSink creates it when libzip begins writing.
    ArchiveSink sink{archive, nullptr, {}, {}};
    zip_error_init(&sink.error);
    zip_error_t error;
    zip_error_init(&error);
    // All of libzip's output for this archive goes through WriteSink with the sink as its state.
    zip_source_t* out = zip_source_function_create(WriteSink, &sink, &error);
    ArchiveGuard guard;
    if (out)
        guard.za = zip_open_from_source(out, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!guard.za) {
        // After a failed zip_open_from_source the source is still held here and is freed; once the
        // open succeeds, the archive holds it.
        if (out)
            zip_source_free(out);
        const QString detail = ZipErrorText(&error);
        zip_error_fini(&error);
        throw TessarelError(QString("Die Datensicherung %1 kann nicht angelegt werden.\r%2")
                                .arg(NativeName(archive), detail));
    }

    std::vector<std::unique_ptr<PackedFile>> packed;
    QStringList packedPaths;
    for (const QString& file : files) {
        // The running program's own file is skipped without a message.
        if (IsOwnProgram(file))
            continue;
        // A locked or unreadable file is named now rather than as a bare read error later.
        const QFileInfo info(file);
        QFile probe(file);
        if (!probe.open(QIODevice::ReadOnly))
            throw TessarelError(QString("Die Datei %1 kann nicht gelesen werden.\r%2")
                                    .arg(NativeName(file), probe.errorString()));
        probe.close();
        // Each PackedFile is kept on the heap in packed until the function ends, because libzip
        // keeps a pointer to it as source state and reads it during zip_close.
        auto f = std::make_unique<PackedFile>();
        f->path = file;
        f->name = ZipEntryName(file, baseDir).toUtf8();
        f->statSize = info.size();
        f->mtime = time_t(info.lastModified().toSecsSinceEpoch());
        zip_error_init(&f->error);
        zip_source_t* source = zip_source_function(guard.za, ReadSource, f.get());
        const zip_int64_t index =
            source ? zip_file_add(guard.za, f->name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // If zip_file_add failed, the source is freed here; once added, the archive holds it.
            if (source)
                zip_source_free(source);
            throw TessarelError(QString("Die Datei %1 kann nicht gesichert werden.\r%2")
                                    .arg(NativeName(file), ArchiveErrorText(guard.za)));
        }
        // Deflate with flags 0, which selects libzip's default level.
        zip_set_file_compression(guard.za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        // Every entry is marked as a Unix regular file with mode 0644 in the upper 16 bits of its
        // external attributes, whatever the rights of the source file are.
        zip_file_set_external_attributes(guard.za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(0100644) << 16);
        packed.push_back(std::move(f));
        packedPaths << file;
    }
    // When every listed file was the program itself, nothing is written: the guard discards the
    // empty archive and the result is false.
    if (packed.empty())
        return false;
    // The time comes from CurrentClock, and BackupTimeFromComment can read it back from the
    // comment.
    const QByteArray comment = BackupComment(CurrentClock().now()).toUtf8();
    zip_set_archive_comment(guard.za, comment.constData(), zip_uint16_t(comment.size()));

    PackingState state{&report, &packedPaths};
    // state lives in this frame, which outlives zip_close below, the only place where libzip calls
    // back.
    zip_register_progress_callback_with_state(guard.za, 0.0, OnPackingProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(guard.za, OnPackingCancel, nullptr, &state);
    // zip_close does the actual work: it opens and reads each source, compresses it and writes
    // through the sink.
    if (zip_close(guard.za) < 0) {
        if (state.cancelled)
            return false; // the guard discards it, the sink has removed the temporary file
        // The first recorded message wins: the sink's, then the first file's, then libzip's own
        // text.
        QString detail = sink.failure;
        for (const auto& f : packed)
            if (detail.isEmpty())
                detail = f->failure;
        if (detail.isEmpty())
            detail = "Fehler der ZIP-Bibliothek:\r" + ArchiveErrorText(guard.za);
        ThrowNotWritten(archive, detail);
    }
    // After a successful close the handle is gone, so clearing it keeps the guard from discarding
    // it.
    guard.za = nullptr;
    // A close that never reached BEGIN_WRITE leaves no writer and no file.
    if (!sink.writer)
        ThrowNotWritten(archive, "Es wurde nichts geschrieben.");
    // Without verify, the temporary archive is committed unchecked.
    if (verify && !CheckArchive(sink.writer->tempPath(), archive, packed, report))
        return false; // the writer removes the unchecked archive
    try {
        // commit syncs the file, renames it over the archive name and syncs the folder; its errors
        // are reported as "could not be written".
        sink.writer->commit();
    } catch (const TessarelError& e) {
        ThrowNotWritten(archive, e.message());
    }
    return true;
}

} // namespace

// Names are relative to baseDir; a file outside it (a path starting with "../", or an absolute one
// from another drive) is stored under its bare file name. Example: baseDir "/data" gives
// "db/x.fdb" for "/data/db/x.fdb" and "y" for "/tmp/y"; the result is trimmed and cut to 255
// characters.
QString ZipEntryName(const QString& file, const QString& baseDir) {
    QString name = QDir(baseDir).relativeFilePath(file);
    if (name.startsWith("../") || QDir::isAbsolutePath(name))
        name = QFileInfo(file).fileName();
    name.replace('\\', '/');
    return name.trimmed().left(255);
}

bool ZipFiles(const QString& archive, const QStringList& files, const QString& baseDir,
              ZipProgress* progress, bool verify) {
    // A default ZipProgress stands in when none is given, so report calls need no null checks.
    ZipProgress silent;
    ZipProgress& report = progress ? *progress : silent;
    // An empty list returns false before anything is reported.
    if (files.isEmpty())
        return false;
    report.started(int(files.size()));
    bool complete = false;
    try {
        complete =
            PackAndCheck(QFileInfo(archive).absoluteFilePath(), files, baseDir, report, verify);
    } catch (...) {
        report.finished(false);
        throw;
    }
    report.finished(complete);
    return complete;
}

namespace {

struct Planned {
    // The entry's index in the archive, used to open it for extraction.
    zip_uint64_t index;
    QString name;
    // The checked place under the target folder that the entry would be written to.
    QString path;
    std::int64_t size;
    bool isDir;
    QDateTime modified;
    bool encrypted;
};

// Every entry with the place it would be extracted to, checked before anything is written.
std::vector<Planned> PlanEntries(zip_t* za, const QString& archive, const QDir& target,
                                 std::int64_t maxBytes) {
    const zip_int64_t count = zip_get_num_entries(za, 0);
    std::vector<Planned> plan;
    QSet<QString> seen;
    std::int64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // ZIP_FL_ENC_GUESS hands names back as UTF-8, which fromUtf8 below reads.
        if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) < 0 || !st.name)
            throw TessarelError(QString("Die ZIP-Datei %1 ist beschädigt.\r%2")
                                    .arg(NativeName(archive), ArchiveErrorText(za)));
        const QString name = QString::fromUtf8(st.name);
        const QString path = CheckedTarget(name, target, archive);
        // Two entries of one name: which one would count is anybody's guess.
        if (seen.contains(path))
            throw TessarelError(QString("Die ZIP-Datei %1 ist beschädigt.\rDer Eintrag \"%2\" "
                                        "kommt mehrfach vor. Es wurde nichts entpackt.")
                                    .arg(NativeName(archive), name));
        // Duplicates are detected on the resolved path, so "a/b" and "a//b" count as the same
        // entry.
        seen.insert(path);
        // Uncompressed size; an entry without a known size counts as 0, and ExtractEntry then
        // rejects any byte it yields.
        const std::int64_t size = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : 0;
        total += size;
        // The running total is checked entry by entry. Example: with a 100 MB limit, entries of 60
        // and 50 MB throw at the second.
        if (total > maxBytes)
            ThrowTooLarge(archive, maxBytes);
        const QDateTime modified = (st.valid & ZIP_STAT_MTIME)
                                       ? QDateTime::fromSecsSinceEpoch(qint64(st.mtime))
                                       : QDateTime();
        // Counts as encrypted only when libzip reports a method other than none.
        const bool encrypted =
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        plan.push_back({zip_uint64_t(i), name, path, size,
                        name.endsWith('/') || name.endsWith('\\'), modified, encrypted});
    }
    return plan;
}

} // namespace

std::vector<ZipEntryInfo> ListZipArchive(const QString& archive, QString* comment) {
    ArchiveGuard guard;
    guard.za = OpenArchive(archive, ZIP_RDONLY | ZIP_CHECKCONS,
                           "Die ZIP-Datei kann nicht geöffnet werden.");
    if (comment) {
        int length = 0;
        // The comment comes back as UTF-8, with its length in bytes.
        const char* text = zip_get_archive_comment(guard.za, &length, ZIP_FL_ENC_GUESS);
        *comment = text ? QString::fromUtf8(text, length) : QString();
    }
    std::vector<ZipEntryInfo> entries;
    // The plan is made against a folder "zip" under the file-system root, which is not created,
    // and without a size limit; it serves only to validate names and collect sizes.
    for (const Planned& p : PlanEntries(guard.za, archive, QDir(QDir::rootPath() + "zip"),
                                        std::numeric_limits<std::int64_t>::max()))
        if (!p.isDir)
            entries.push_back({p.name, p.size, p.modified, p.encrypted});
    return entries;
}

bool UnzipFile(const QString& archive, const QString& folder, std::int64_t maxBytes,
               ZipProgress* progress) {
    ArchiveGuard guard;
    // Opened without ZIP_CHECKCONS, unlike the listing and the backup check.
    guard.za = OpenArchive(archive, ZIP_RDONLY, "Die ZIP-Datei kann nicht geöffnet werden.");
    QDir target(folder);
    // The whole plan is checked before the target folder is created, so a rejected archive leaves
    // nothing behind.
    const std::vector<Planned> plan = PlanEntries(guard.za, archive, target, maxBytes);
    if (!QDir().mkpath(target.absolutePath()))
        throw TessarelError(
            QString("Der Ordner %1 kann nicht angelegt werden.").arg(NativeName(folder)));
    if (progress)
        progress->started(int(plan.size()));
    for (size_t i = 0; i < plan.size(); ++i) {
        const Planned& entry = plan[i];
        if (progress) {
            progress->packing(int(i), entry.name);
            // A cancel leaves the entries extracted so far in place and returns false.
            if (progress->cancelled())
                return false;
        }
        if (entry.isDir)
            QDir().mkpath(entry.path);
        else
            ExtractEntry(guard.za, entry.index, entry.path, entry.size, archive);
    }
    return true;
}

QString UnzipEntry(const QString& archive, const QString& entryName, const QString& folder,
                   std::int64_t maxBytes) {
    ArchiveGuard guard;
    guard.za = OpenArchive(archive, ZIP_RDONLY, "Die ZIP-Datei kann nicht geöffnet werden.");
    QDir target(folder);
    // Every entry is planned and checked even when only one is wanted, so a bad entry elsewhere
    // still rejects the archive.
    for (const Planned& entry : PlanEntries(guard.za, archive, target, maxBytes)) {
        // entryName must match the stored name exactly, separators included.
        if (entry.isDir || entry.name != entryName)
            continue;
        if (!QDir().mkpath(target.absolutePath()))
            throw TessarelError(
                QString("Der Ordner %1 kann nicht angelegt werden.").arg(NativeName(folder)));
        ExtractEntry(guard.za, entry.index, entry.path, entry.size, archive);
        return entry.path;
    }
    throw TessarelError(QString("Die ZIP-Datei %1 enthält keinen Eintrag \"%2\".")
                            .arg(NativeName(archive), entryName));
}

namespace {
const char* const kCommentPrefix = "Tessarel-Datensicherung ";
const char* const kCommentTime = "yyyy-MM-dd HH:mm:ss";
} // namespace

// The comment is the prefix followed by the time as year-month-day and hours:minutes:seconds.
QString BackupComment(const QDateTime& when) {
    return kCommentPrefix + when.toString(kCommentTime);
}

// Text without the prefix yields an invalid QDateTime, and so does a time that does not fit the
// format.
QDateTime BackupTimeFromComment(const QString& comment) {
    if (!comment.startsWith(kCommentPrefix))
        return {};
    return QDateTime::fromString(comment.mid(int(strlen(kCommentPrefix))), kCommentTime);
}

} // namespace tessarel
