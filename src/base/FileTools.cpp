/*
 * Collects file lists, converts files to and from hexadecimal text, and tests whether a file is in
 * use. FindFiles normalises its mask, extensions and start folder, then the recursive helper walks
 * the folders in name order and fills a caller-owned list without duplicates. The hexadecimal
 * routines pair up: FileToHex writes upper-case digits, and HexToBytes and HexToImage read them
 * back. IsFileLocked uses exclusive sharing on Windows and a non-blocking flock elsewhere.
 */
#include "base/FileTools.h"

#include "base/AppPaths.h"
#include "base/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tessarel {

namespace {

QString WithoutDot(const QString& extension) {
    return extension.startsWith(u'.') ? extension.mid(1) : extension;
}

// Files are listed before sub-folders, each level sorted by name, so the order of the result is
// stable. The folder's own path has no trailing delimiter, so joining with "/" gives one
// separator.
void FindFilesIn(const QString& folder, const QStringList& filters, bool recursive,
                 const QStringList& extensions, QStringList& list, QSet<QString>& seen) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList(filters, QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!extensions.isEmpty() &&
            !extensions.contains(QFileInfo(name).suffix(), Qt::CaseInsensitive))
            continue;
        const QString path = folder + u'/' + name;
        if (!seen.contains(path)) {
            seen.insert(path);
            list << path;
        }
    }
    if (!recursive)
        return;
    // NoSymLinks keeps linked folders out and NoDotAndDotDot keeps "." and ".." out; either would
    // otherwise loop or leave the tree.
    for (const QString& name : dir.entryList(
             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        FindFilesIn(folder + u'/' + name, filters, recursive, extensions, list, seen);
}

// Returns -1 for any character that is not a hexadecimal digit, which HexToBytes takes as the
// place to stop.
int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

void FindFiles(const QString& folder, const QString& mask, bool recursive,
               const QStringList& extensions, QStringList& list) {
    // "*.*" means every file, also one without an extension.
    const QStringList filters{mask.isEmpty() || mask == u"*.*" ? QStringLiteral("*") : mask};
    QStringList bare;
    for (const QString& e : extensions)
        bare << WithoutDot(e);
    // The set starts with the paths already in list, so a second call with the same folder adds
    // nothing new.
    QSet<QString> seen(list.cbegin(), list.cend());
    FindFilesIn(WithoutTrailingDelimiter(folder), filters, recursive, bare, list, seen);
}

QString FileToHex(const QString& path) {
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Covers both a failed open and a read error after a successful open, and puts the native path
    // and Qt's reason into the message.
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        throw TessarelError(QStringLiteral("Die Datei %1 kann nicht gelesen werden.\r\r%2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray HexToBytes(const QString& hex, bool* ok) {
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    bool whole = hex.size() % 2 == 0;
    // i + 1 < size leaves a lone last digit out: "4A6" gives the single byte 0x4A with whole
    // false.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            whole = false;
            break;
        }
        // The high digit is the upper nibble: "4A" is 4 * 16 + 10 = 74.
        bytes.append(char(high * 16 + low));
    }
    if (ok)
        *ok = whole;
    return bytes;
}

QImage HexToImage(const QString& hex) {
    QImage image;
    // The PNG format is forced, so data in any other format fails here and is reported as an
    // invalid PNG.
    if (!image.loadFromData(HexToBytes(hex), "PNG"))
        throw TessarelError(QStringLiteral("Das Bild ist keine gültige PNG-Datei."));
    return image;
}

bool IsFileLocked(const QString& path) {
    if (!QFileInfo::exists(path))
        return false;
#ifdef Q_OS_WIN
    // A share mode of 0 asks for exclusive access, which fails while any other handle to the file
    // is open. An open that fails for any other reason, such as missing rights, also counts as
    // locked.
    const HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                                 GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(h);
    return false;
#else
    // POSIX has no exclusive open: a file we may not write, or one another process holds
    // an flock() on, counts as in use.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    // LOCK_NB returns at once instead of waiting when another process holds a lock.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // also releases our flock
    return locked;
#endif
}

} // namespace tessarel
