#pragma once
// File routines shared by the backup, the imports and the logo pictures of the options.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace tessarel {

// Adds to list every file of folder matching mask ("*.*" is every file), as folder + "/"
// + name, each path once; recursive descends into sub-folders (symbolic links to folders
// are not followed). A non-empty extensions list ("xml" or ".xml") keeps only files with
// one of these extensions, compared ignoring case.
void FindFiles(const QString& folder, const QString& mask, bool recursive,
               const QStringList& extensions, QStringList& list);

// The file's bytes as upper-case hexadecimal text; throws TessarelError when unreadable.
QString FileToHex(const QString& path);
// Two hexadecimal digits per byte. Decoding stops at an odd last digit or a character
// that is no hexadecimal digit; ok (when given) tells whether the whole text was decoded.
QByteArray HexToBytes(const QString& hex, bool* ok = nullptr);
// The PNG picture held in hexadecimal text; throws TessarelError when it is none.
QImage HexToImage(const QString& hex);

// True when the file exists and cannot be opened for reading and writing exclusively,
// i.e. another process (or another program) is using it.
//
// Never call this on a SQLite database file that this process holds open: on POSIX,
// closing the second descriptor opened here drops every lock SQLite holds on the file.
// The database guards its folder with a lock file of its own instead.
bool IsFileLocked(const QString& path);

} // namespace tessarel
