/*
 * Provides the file helpers the export writers share. TempFileBeside reserves a temporary file
 * beside the target; place() renames it over the target, and otherwise the destructor removes it.
 * The escaping functions write XML text either from a QString or straight from UTF-8 bytes, and
 * XmlCleanBytes decides whether the bytes may take the direct route.
 */
#include "export/ExportFiles.h"

#include "base/Error.h"
#include "base/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>

#ifndef Q_OS_WIN
#endif

namespace tessarel {

TempFileBeside::TempFileBeside(const QString& target)
    : target_(QFileInfo(target).absoluteFilePath()) {
    // The X's become a unique suffix, so the reserved name lies in the target's own folder, e.g.
    // "a.xlsx" gives a name like "a.xlsx.Ab12Cd.tmp".
    QTemporaryFile probe(target_ + QStringLiteral(".XXXXXX.tmp"));
    // Keeps the created file after probe is destroyed, so the name stays reserved for the library
    // that writes to it.
    probe.setAutoRemove(false);
    if (!probe.open())
        throw TessarelError(
            QStringLiteral("Die Datei %1 konnte nicht angelegt werden.\r%2")
                .arg(QDir::toNativeSeparators(target_), FileErrorReason(errno ? errno : EACCES)));
    temp_ = probe.fileName();
}

TempFileBeside::~TempFileBeside() {
    if (!placed_)
        QFile::remove(temp_);
}

void TempFileBeside::place() {
    TakeRightsOf(target_, temp_);
    SyncFileAt(temp_);
    RenameOver(temp_, target_);
    // Set only after the rename succeeds, so a throw from the earlier steps still lets the
    // destructor remove the temporary file.
    placed_ = true;
    SyncFolderOf(target_);
}

void AppendXmlEscaped(QByteArray& out, QStringView text) {
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        if (end > start)
            out.append(text.mid(start, end - start).toUtf8());
    };
    // Text between special characters is converted to UTF-8 in one piece, e.g. "a<b" appends "a",
    // then "&lt;", then "b".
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
        flush(i);
        out.append(entity);
        start = i + 1;
    }
    flush(text.size());
}

bool XmlCleanBytes(std::string_view bytes, bool noBlankRuns) {
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20)
            return false;
        // Rejects the UTF-8 forms of U+FFFE and U+FFFF; the mask lets both final bytes 0xBE and
        // 0xBF match.
        if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(bytes[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(bytes[i + 2]) & 0xFE) == 0xBE)
            return false;
        // A blank at the start, at the end, or followed by another blank fails, e.g. "a  b" fails
        // at its first blank.
        if (noBlankRuns && c == ' ' && (i == 0 || i + 1 == n || bytes[i + 1] == ' '))
            return false;
    }
    return true;
}

void AppendXmlEscapedBytes(QByteArray& out, std::string_view bytes) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char* entity = nullptr;
        switch (bytes[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            continue;
        }
        out.append(bytes.data() + start, qsizetype(i - start));
        out.append(entity);
        start = i + 1;
    }
    out.append(bytes.data() + start, qsizetype(bytes.size() - start));
}

} // namespace tessarel
