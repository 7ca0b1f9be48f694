/*
 * Reads and writes a grid's column layout and its sort order in a settings section. The reader
 * builds columns only when every "DBGrid." key parses and names a list field, and when ColCount
 * and the positions 0..n-1 match exactly. Any failure gives nullopt rather than a partial layout.
 * The writer produces that same format with positions taken from list order, so its output reads
 * back.
 */
#include "grid/GridLayout.h"

#include "base/IniFile.h"

#include <algorithm>

namespace tessarel {

namespace {

const QString kKeyPrefix = "DBGrid.";

// The list's own spelling of a field, empty when it has none.
QString ListField(const QStringList& fieldNames, const QString& name) {
    // Fields are matched ignoring case, and the list's spelling is returned so the stored names
    // map onto the dataset's own.
    for (const QString& f : fieldNames)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return QString();
}

bool ReadInt(const QString& text, int low, int high, int& out) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // On failure out is left untouched.
    if (!ok || v < low || v > high)
        return false;
    out = v;
    return true;
}

} // namespace

std::optional<GridColumns> ReadGridLayout(const IniFile& ini, const QString& section,
                                          const QStringList& fieldNames) {
    if (!ini.sectionExists(section))
        return std::nullopt;
    struct Placed {
        int position;
        GridColumn column;
    };
    std::vector<Placed> placed;
    for (const QString& key : ini.keys(section)) {
        if (!key.startsWith(kKeyPrefix, Qt::CaseInsensitive))
            continue;
        GridColumn c;
        // "DBGrid.artikel" becomes "artikel", which becomes the list's "ARTIKEL" when the list has
        // that field.
        c.field = ListField(fieldNames, key.mid(kKeyPrefix.size()));
        if (c.field.isEmpty())
            return std::nullopt; // a field the list no longer has: the layout is stale
        // "2,120,Artikel,0" gives position 2, width 120, title "Artikel" and a hidden column. A
        // title therefore cannot hold a comma.
        const QStringList parts = ini.readString(section, key).split(',');
        int position = 0;
        if (parts.size() < 3 || parts.size() > 4 || !ReadInt(parts[0], 0, 9999, position) ||
            !ReadInt(parts[1], 1, 10000, c.width))
            return std::nullopt;
        c.title = parts[2].trimmed();
        if (c.title.isEmpty())
            c.title = c.field;
        if (parts.size() == 4) {
            int shown = 0;
            if (!ReadInt(parts[3], 0, 1, shown))
                return std::nullopt;
            c.visible = shown == 1;
        }
        placed.push_back({position, c});
    }
    // A section that exists but has no column keys is treated like a missing one.
    if (placed.empty())
        return std::nullopt;
    int count = 0;
    // A missing ColCount, or one that differs from the number of keys read, rejects the layout.
    if (!ReadInt(ini.readString(section, "ColCount"), 0, 9999, count) ||
        count != int(placed.size()))
        return std::nullopt;
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.position < b.position; });
    GridColumns columns;
    // After sorting, positions 0, 1, 3 fail at i = 2. Duplicates can also arise when two keys
    // differ only in case and map to the same list field.
    for (int i = 0; i < int(placed.size()); ++i) {
        // Positions must be 0..n-1, each once; a field may appear only once.
        if (placed[i].position != i)
            return std::nullopt;
        for (const GridColumn& c : columns)
            if (c.field == placed[i].column.field)
                return std::nullopt;
        columns.push_back(placed[i].column);
    }
    return columns;
}

void WriteGridLayout(IniFile& ini, const QString& section, const GridColumns& columns) {
    // The section is erased first so that keys of columns no longer in the grid vanish.
    ini.eraseSection(section);
    ini.writeSection(section);
    for (int i = 0; i < int(columns.size()); ++i) {
        const GridColumn& c = columns[i];
        QString title = c.title;
        title.remove(',');
        if (title.trimmed().isEmpty())
            title = c.field;
        // The width is at least 1, to match the reader's lower bound. A shown column gets no
        // fourth part because the reader's default is visible.
        QString value = QString("%1,%2,%3").arg(i).arg(std::max(c.width, 1)).arg(title.trimmed());
        if (!c.visible)
            value += ",0";
        ini.writeString(section, kKeyPrefix + c.field, value);
    }
    ini.writeInteger(section, "ColCount", int(columns.size()));
}

std::vector<SortField> ParseSortOrder(const QString& stored, const QStringList& fieldNames) {
    std::vector<SortField> keys;
    for (const QString& part : stored.split(';', Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        QString name = words[0];
        // A name wrapped in matching quotes, such as 'ARTIKEL', is unwrapped.
        if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') &&
            name.back() == name.front())
            name = name.mid(1, name.size() - 2);
        SortField key{ListField(fieldNames, name), false};
        if (key.field.isEmpty())
            return {};
        // DESC sets the direction. ASC and CIS are accepted without effect, and any other word
        // makes the whole sort order empty.
        for (int i = 1; i < words.size(); ++i) {
            if (words[i].compare("DESC", Qt::CaseInsensitive) == 0)
                key.descending = true;
            else if (words[i].compare("ASC", Qt::CaseInsensitive) != 0 &&
                     words[i].compare("CIS", Qt::CaseInsensitive) != 0)
                return {};
        }
        keys.push_back(key);
    }
    return keys;
}

QString SortOrderText(const std::vector<SortField>& keys) {
    QStringList parts;
    for (const SortField& k : keys)
        parts << (k.descending ? k.field + " DESC" : k.field);
    return parts.join(';');
}

} // namespace tessarel
