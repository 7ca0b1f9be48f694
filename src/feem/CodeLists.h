#pragma once
// Plain lists of scanned codes that name the units of an issue: text files (one scan per
// line) and spreadsheets (column A of the first sheet, .xlsx or .xls). Only texts that
// normalise to a full product code count; headings, blank lines and short forms drop out.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tessarel {

// What the issue import can read, told by the lower-case extension.
enum class IssueFileKind { Unknown, Xml, Zip, Txt, Xlsx, Xls };
IssueFileKind IssueFileKindOf(const QString& path);

inline constexpr const char* kInvalidFileText =
    "Keine gültige Datei\r\rDie Endung der gewählten Datei ist ungültig.";
inline constexpr const char* kNoCodesFoundText =
    "Keine Productcodes gefunden\r\rEs wurden kein verwertbaren Daten gefunden.";

// A list file larger than this is no list of scans.
inline constexpr std::int64_t kMaxCodeListBytes = std::int64_t(64) * 1024 * 1024;

// The lines of a text file: decoded by its byte-order mark (UTF-8, UTF-16 LE/BE), UTF-16
// without a mark told by its zero bytes, else UTF-8. Throws TessarelError.
QStringList ReadTextLines(const QString& path);
QStringList TextLines(const QByteArray& bytes);
// Column A of the first worksheet, from the first to the last used row; cells of other
// columns are never read. Numbers come as their text. Throws TessarelError for a file
// that is damaged, encrypted, too large or no workbook.
QStringList ReadXlsxColumnA(const QString& path);
QStringList ReadXlsColumnA(const QString& path);
// The texts of a .txt, .xlsx or .xls file by its kind; throws for any other kind.
QStringList ReadCodeListTexts(const QString& path);

// The product codes among the texts, in their order, each trimmed: a text that isStored
// says is a stored code is taken as it stands (a short code from a printed list); of the
// others only texts that begin with "90", normalised as the setting says (no beep, no scan
// log), longer than 15 characters.
QStringList CodesFromTexts(const QStringList& texts, int normalizeMode,
                           const std::function<bool(const QString&)>& isStored = {});

} // namespace tessarel
