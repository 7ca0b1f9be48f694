#pragma once
// Windows-style INI file of our own: Latin-1 text, CR LF line ends, section and key
// names kept exactly as written (backslashes, umlauts), compared ignoring case as the
// Windows profile functions do. QSettings rewrites section names, so it is not used.

#include <QString>
#include <QStringList>
#include <vector>

namespace tessarel {

class IniFile {
public:
    IniFile() = default;
    // Reads the file when it exists; a missing or unreadable file gives an empty one.
    explicit IniFile(const QString& path);

    const QString& path() const { return path_; }
    // Names the file that load() and save() use, without reading it.
    void setPath(const QString& path) { path_ = path; }
    // Re-reads the file from disk (empty when missing/unreadable). False on read error.
    bool load();
    // Parses text (Latin-1 bytes) in place of the current content.
    void parse(const QByteArray& latin1);
    // The whole content as Latin-1 bytes with CR LF line ends.
    QByteArray serialize() const;
    // Writes the file (parent folder created when missing); false on any error.
    bool save() const;

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Accepts "TRUE, YES, Y" / "FALSE, NO, N" and numbers.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Adds the section (empty) at the end when it does not exist yet.
    void writeSection(const QString& section);
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);
    void clear();

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    Section* findSection(const QString& name);
    Section& sectionFor(const QString& name);
    const Section* findSection(const QString& name) const;

    QString path_;
    std::vector<Section> sections_;
};

} // namespace tessarel
