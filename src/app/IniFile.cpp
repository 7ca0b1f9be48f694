#include "app/IniFile.h"

#include "app/TextTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Reading follows the Windows profile functions, which is what the files were always
// read with: blanks (space, tab) around key names and values are dropped, so "Key= x "
// reads as "x"; the text between "[" and "]" is the section name exactly as written.
// Nothing else is interpreted (no quotes, no escapes): a value keeps its inner blanks,
// backslashes and umlauts. A value written with surrounding blanks therefore comes back
// without them after the next load, as it always did with the profile functions.
//
// Lines before the first section, lines without "=" and lines with an empty key name are
// ignored. A section that appears twice continues the first one, and of two equal keys
// the first wins, as the profile functions find the first match.

namespace tessarel {

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView TrimBlanks(QStringView s) {
    return TrimIf(s, IsBlank);
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break inside a name or value would start a new line in the file and could
// forge a section or key; it is written as a blank instead.
QString OneLine(const QString& s) {
    QString out = s;
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

} // namespace

IniFile::IniFile(const QString& path) : path_(path) {
    load();
}

IniFile::Section* IniFile::findSection(const QString& name) {
    for (Section& s : sections_)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    for (const Section& s : sections_)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

bool IniFile::load() {
    sections_.clear();
    if (path_.isEmpty())
        return false;
    QFile file(path_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    const bool ok = file.error() == QFileDevice::NoError;
    parse(data);
    return ok;
}

void IniFile::parse(const QByteArray& latin1) {
    sections_.clear();
    const QString text = QString::fromLatin1(latin1);
    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = TrimBlanks(line);
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0) {
                current = nullptr; // a broken header: its keys belong nowhere
                continue;
            }
            const QString name = line.mid(1, close - 1).toString();
            current = &sectionFor(name);
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = TrimBlanks(line.left(eq)).toString();
        if (key.isEmpty())
            continue;
        bool known = false;
        for (const Entry& e : current->entries)
            known = known || SameName(e.key, key);
        if (!known)
            current->entries.push_back({key, TrimBlanks(line.mid(eq + 1)).toString()});
    }
}

QByteArray IniFile::serialize() const {
    // A blank line between sections keeps the file readable for someone editing it by hand.
    QString text;
    bool first = true;
    for (const Section& s : sections_) {
        if (!first)
            text += QStringLiteral("\r\n");
        first = false;
        text += u'[' + OneLine(s.name) + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries)
            text += OneLine(e.key) + u'=' + OneLine(e.value) + QStringLiteral("\r\n");
    }
    return text.toLatin1();
}

bool IniFile::save() const {
    if (path_.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return false;
    // Written beside the target and renamed over it, so a crash never leaves half a file.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = serialize();
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool IniFile::sectionExists(const QString& section) const {
    return findSection(section);
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    if (!s)
        return false;
    for (const Entry& e : s->entries)
        if (SameName(e.key, key))
            return true;
    return false;
}

QStringList IniFile::sections() const {
    QStringList list;
    for (const Section& s : sections_)
        list << s.name;
    return list;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList list;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            list << e.key;
    return list;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (SameName(e.key, key))
                return e.value;
    return defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int value = readString(section, key).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    const QString text = readString(section, key).trimmed().toUpper();
    if (text == u"TRUE" || text == u"YES" || text == u"Y")
        return true;
    if (text == u"FALSE" || text == u"NO" || text == u"N")
        return false;
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number != 0 : defaultValue;
}

IniFile::Section& IniFile::sectionFor(const QString& name) {
    if (Section* s = findSection(name))
        return *s;
    sections_.push_back({name, {}});
    return sections_.back();
}

void IniFile::writeSection(const QString& section) {
    sectionFor(section);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    Section& s = sectionFor(section);
    for (Entry& e : s.entries) {
        if (SameName(e.key, key)) {
            e.value = value;
            return;
        }
    }
    s.entries.push_back({key, value});
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    if (Section* s = findSection(section))
        std::erase_if(s->entries, [&](const Entry& e) { return SameName(e.key, key); });
}

void IniFile::eraseSection(const QString& section) {
    std::erase_if(sections_, [&](const Section& s) { return SameName(s.name, section); });
}

void IniFile::clear() {
    sections_.clear();
}

} // namespace tessarel
