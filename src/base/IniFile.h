#pragma once
// Windows-style INI file of our own. Section and key names are kept exactly as written
// (backslashes, umlauts) and compared ignoring case, as the Windows profile functions do.
// QSettings rewrites section names, so it is not used.
//
// The file is kept as its lines: an edit changes only the lines it touches, and every
// other byte (comments, unknown lines, lines before the first section, repeated keys,
// the BOM, the line ends) is written back as it was read. Files are read in the encoding
// their BOM names (UTF-8, UTF-16 LE/BE); without a BOM as UTF-8 when they are valid
// UTF-8 holding non-ASCII bytes, otherwise as Latin-1. New files are Latin-1 with CR LF.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tessarel {

class IniFile {
public:
    enum class Encoding { Latin1, Utf8, Utf16LE, Utf16BE };

    IniFile() = default;
    // Reads the file when it exists; a missing or unreadable file gives an empty one.
    explicit IniFile(const QString& path);

    const QString& path() const { return path_; }
    // Names the file that load() and save() use, without reading it.
    void setPath(const QString& path) { path_ = path; }
    // Re-reads the file from disk (empty when missing/unreadable). False on read error.
    bool load();
    // Takes the bytes of a file in place of the current content.
    void parse(const QByteArray& bytes);
    // The whole content as the bytes of the file.
    QByteArray serialize() const;
    // Replaces the file with serialize() (parent folder created when missing). False on
    // any error, with errorText() saying what failed; the old file is then untouched.
    bool save();
    // Writes only what was changed through this copy since it was loaded onto the file as
    // it is on disk now, so that lines another writer changed meanwhile survive. Nothing is
    // written when nothing was changed. Afterwards this copy holds the file as written.
    bool saveChanges();
    const QString& errorText() const { return error_; }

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
    // Changes the value of the key's first line, or adds a line after the section's last
    // key (the section added at the end when missing). A text the file's encoding cannot
    // spell turns a Latin-1 file into UTF-8 with BOM.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    // Removes every line of the key in the section.
    void deleteKey(const QString& section, const QString& key);
    // Removes the section's header and every line up to the next section.
    void eraseSection(const QString& section);
    void clear();

private:
    enum class Kind { Other, Header, BrokenHeader, Entry };
    struct Line {
        QString text;         // without line end
        QString end;          // "\r\n", "\n" or "" for a last line without one
        QByteArray raw;       // the bytes as read, line end included
        bool changed = false; // written from text and end instead of raw
        Kind kind = Kind::Other;
        QString name;  // section name of a header, key of an entry
        QString value; // value of an entry
    };
    struct Edit {
        enum Op { Section, Write, Delete, Erase, Clear } op;
        QString section, key, value;
    };

    void apply(const Edit& edit);
    void classify();
    void setText(qsizetype index, const QString& text);
    void insertLine(qsizetype index, const QString& text);
    void spellable(const QString& text);
    QByteArray encode(const QString& text) const;
    QString decode(const QByteArray& bytes) const;
    QString newLineEnd() const;
    // Index of the header of the section's first occurrence, or -1.
    qsizetype findHeader(const QString& section) const;
    // Calls f(index) for every entry line of the section (all occurrences) in file order;
    // f returns false to stop.
    template <class F> void forEachEntry(const QString& section, F f) const;

    QString path_;
    QString error_;
    Encoding encoding_ = Encoding::Latin1;
    QByteArray bom_;
    std::vector<Line> lines_;
    std::vector<Edit> edits_;
};

} // namespace tessarel
