/*
 * Writes an export file through a temporary file created beside its target. place() syncs the
 * temporary file, renames it over the target and then syncs the folder; if place() is never
 * reached, the destructor deletes the temporary file. The file also escapes XML text by appending
 * it to a UTF-8 byte buffer with its special characters replaced by entities.
 */
#include "reports/ExportFiles.h"

#include "app/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>

namespace tessarel {

TempFileBeside::TempFileBeside(const QString& target)
    : target_(QFileInfo(target).absoluteFilePath()) {
    // The temporary name is the target's absolute path plus a random suffix, so the file always
    // lies in the target's own folder.
    QTemporaryFile probe(target_ + QStringLiteral(".XXXXXX.tmp"));
    // The file must stay on disk when probe goes out of scope at the end of the constructor;
    // place() or the destructor decides what happens to it.
    probe.setAutoRemove(false);
    // When errno is 0, the message falls back to EACCES so that it still states a reason.
    if (!probe.open())
        throw TessarelError(
            QStringLiteral("Die Datei %1 konnte nicht angelegt werden.\r%2")
                .arg(QDir::toNativeSeparators(target_), FileErrorReason(errno ? errno : EACCES)));
    temp_ = probe.fileName();
}

TempFileBeside::~TempFileBeside() {
    // placed_ is set only after RenameOver returns, so if the sync or the rename exits by an
    // exception, the temporary file is removed here.
    if (!placed_)
        QFile::remove(temp_);
}

void TempFileBeside::place() {
    SyncFileAt(temp_);
    RenameOver(temp_, target_);
    placed_ = true;
    SyncFolderOf(target_);
}

void AppendXmlEscaped(QByteArray& out, QStringView text) {
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        if (end > start)
            out.append(text.mid(start, end - start).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i].unicode()) {
        case u'&':
            entity = "&amp;";
            break;
        case u'<':
            entity = "&lt;";
            break;
        case u'>':
            entity = "&gt;";
            break;
        case u'"':
            entity = "&quot;";
            break;
        default:
            continue;
        }
        // Text since the last special character is copied as one UTF-8 chunk. For example, "a<b"
        // appends "a", then "&lt;", and finally "b" in the flush after the loop.
        flush(i);
        out.append(entity);
        start = i + 1;
    }
    flush(text.size());
}

} // namespace tessarel
