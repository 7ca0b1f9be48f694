#include "base/IniFile.h"

#include "base/Error.h"
#include "base/SafeFile.h"
#include "base/TextTools.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

// Reading follows the Windows profile functions, which is what the files were always
// read with: blanks (space, tab) around key names and values are dropped, so "Key= x "
// reads as "x", and a value in double quotes reads without them; the text between "["
// and "]" is the section name exactly as written. Nothing else is interpreted (no
// escapes): a value keeps its inner blanks, backslashes and umlauts.
//
// Lines before the first section, lines without "=" and lines with an empty key name
// belong to no key; they are kept but never read. A section that appears twice continues
// the first one, and of two equal keys the first wins, as the profile functions find the
// first match.

namespace tessarel {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LEBom("\xFF\xFE");
const QByteArray kUtf16BEBom("\xFE\xFF");

// A BOM that an editor left in front of a header counts as a blank.
bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == QChar(0xFEFF);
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

// Only bytes that come back unchanged from UTF-8 are taken as UTF-8; anything else
// (a Latin-1 umlaut, a stray byte) is Latin-1, which can spell every byte.
bool IsUtf8WithNonAscii(const QByteArray& bytes) {
    bool nonAscii = false;
    for (char c : bytes)
        nonAscii = nonAscii || (static_cast<unsigned char>(c) & 0x80);
    if (!nonAscii)
        return false;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    return !decoder.hasError() && text.toUtf8() == bytes;
}

QStringConverter::Encoding Converter(IniFile::Encoding e) {
    switch (e) {
    case IniFile::Encoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case IniFile::Encoding::Utf16BE:
        return QStringConverter::Utf16BE;
    default:
        return QStringConverter::Utf8;
    }
}

} // namespace

IniFile::IniFile(const QString& path) : path_(path) {
    load();
}

bool IniFile::load() {
    parse({});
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

QString IniFile::decode(const QByteArray& bytes) const {
    if (encoding_ == Encoding::Latin1)
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(Converter(encoding_), QStringConverter::Flag::ConvertInitialBom);
    return decoder(bytes);
}

QByteArray IniFile::encode(const QString& text) const {
    if (encoding_ == Encoding::Latin1)
        return text.toLatin1();
    QStringEncoder encoder(Converter(encoding_), QStringConverter::Flag::Default);
    return encoder(text);
}

void IniFile::parse(const QByteArray& bytes) {
    lines_.clear();
    edits_.clear();
    bom_.clear();
    if (bytes.startsWith(kUtf8Bom)) {
        encoding_ = Encoding::Utf8;
        bom_ = kUtf8Bom;
    } else if (bytes.startsWith(kUtf16LEBom)) {
        encoding_ = Encoding::Utf16LE;
        bom_ = kUtf16LEBom;
    } else if (bytes.startsWith(kUtf16BEBom)) {
        encoding_ = Encoding::Utf16BE;
        bom_ = kUtf16BEBom;
    } else {
        encoding_ = IsUtf8WithNonAscii(bytes) ? Encoding::Utf8 : Encoding::Latin1;
    }
    const QByteArray body = bytes.mid(bom_.size());
    const bool wide = encoding_ == Encoding::Utf16LE || encoding_ == Encoding::Utf16BE;
    const qsizetype unit = wide ? 2 : 1;
    // Index of the next line feed at or after `from` (in whole code units), or -1.
    auto nextFeed = [&](qsizetype from) -> qsizetype {
        if (!wide)
            return body.indexOf('\n', from);
        const char lo = encoding_ == Encoding::Utf16LE ? '\n' : '\0';
        const char hi = encoding_ == Encoding::Utf16LE ? '\0' : '\n';
        for (qsizetype i = from; i + 1 < body.size(); i += 2)
            if (body[i] == lo && body[i + 1] == hi)
                return i;
        return -1;
    };
    qsizetype pos = 0;
    while (pos < body.size()) {
        const qsizetype feed = nextFeed(pos);
        const qsizetype next = feed < 0 ? body.size() : feed + unit;
        Line line;
        line.raw = body.mid(pos, next - pos);
        line.text = decode(body.mid(pos, (feed < 0 ? body.size() : feed) - pos));
        if (feed >= 0) {
            line.end = QStringLiteral("\n");
            if (line.text.endsWith(u'\r')) {
                line.text.chop(1);
                line.end = QStringLiteral("\r\n");
            }
        }
        lines_.push_back(std::move(line));
        pos = next;
    }
    classify();
}

void IniFile::classify() {
    bool inSection = false;
    for (Line& line : lines_) {
        line.kind = Kind::Other;
        line.name.clear();
        line.value.clear();
        const QStringView t = TrimBlanks(line.text);
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            // A broken header: the keys below it belong nowhere.
            inSection = close >= 0;
            line.kind = inSection ? Kind::Header : Kind::BrokenHeader;
            if (inSection)
                line.name = t.mid(1, close - 1).toString();
            continue;
        }
        const qsizetype eq = t.indexOf(u'=');
        if (!inSection || eq < 0)
            continue;
        const QStringView key = TrimBlanks(t.left(eq));
        if (key.isEmpty())
            continue;
        line.kind = Kind::Entry;
        line.name = key.toString();
        line.value = TrimBlanks(t.mid(eq + 1)).toString();
    }
}

QByteArray IniFile::serialize() const {
    QByteArray out = bom_;
    for (const Line& line : lines_)
        out += line.changed ? encode(line.text + line.end) : line.raw;
    return out;
}

bool IniFile::save() {
    error_.clear();
    if (path_.isEmpty()) {
        error_ = QStringLiteral("Für die Einstellungen ist keine Datei angegeben.");
        return false;
    }
    try {
        ReplaceFileContent(path_, serialize());
    } catch (const TessarelError& e) {
        error_ = e.message();
        return false;
    }
    edits_.clear();
    return true;
}

bool IniFile::saveChanges() {
    error_.clear();
    if (edits_.empty())
        return true;
    IniFile disk;
    disk.setPath(path_);
    // A file that exists but cannot be read is not replaced by our few lines.
    if (!disk.load()) {
        error_ = QStringLiteral("Die Datei %1 kann nicht gelesen werden.")
                     .arg(QDir::toNativeSeparators(path_));
        return false;
    }
    for (const Edit& edit : edits_)
        disk.apply(edit);
    if (!disk.save()) {
        error_ = disk.error_;
        return false;
    }
    encoding_ = disk.encoding_;
    bom_ = disk.bom_;
    lines_ = std::move(disk.lines_);
    edits_.clear();
    return true;
}

qsizetype IniFile::findHeader(const QString& section) const {
    for (qsizetype i = 0; i < qsizetype(lines_.size()); ++i)
        if (lines_[i].kind == Kind::Header && SameName(lines_[i].name, section))
            return i;
    return -1;
}

template <class F> void IniFile::forEachEntry(const QString& section, F f) const {
    bool inSection = false;
    for (qsizetype i = 0; i < qsizetype(lines_.size()); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Header || line.kind == Kind::BrokenHeader)
            inSection = line.kind == Kind::Header && SameName(line.name, section);
        else if (inSection && line.kind == Kind::Entry && !f(i))
            return;
    }
}

bool IniFile::sectionExists(const QString& section) const {
    return findHeader(section) >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
    bool found = false;
    forEachEntry(section, [&](qsizetype i) {
        found = SameName(lines_[i].name, key);
        return !found;
    });
    return found;
}

QStringList IniFile::sections() const {
    QStringList list;
    for (const Line& line : lines_)
        if (line.kind == Kind::Header && !list.contains(line.name, Qt::CaseInsensitive))
            list << line.name;
    return list;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList list;
    forEachEntry(section, [&](qsizetype i) {
        if (!list.contains(lines_[i].name, Qt::CaseInsensitive))
            list << lines_[i].name;
        return true;
    });
    return list;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const Line* found = nullptr;
    forEachEntry(section, [&](qsizetype i) {
        if (SameName(lines_[i].name, key))
            found = &lines_[i];
        return !found;
    });
    if (!found)
        return defaultValue;
    const QString& value = found->value;
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    return value;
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

QString IniFile::newLineEnd() const {
    for (const Line& line : lines_)
        if (!line.end.isEmpty())
            return line.end;
    return QStringLiteral("\r\n");
}

// A Latin-1 file cannot spell every name; rather than lose the text (a data folder with
// Cyrillic letters would come back as another folder), the whole file becomes UTF-8 with
// a BOM, which every later reading recognises.
void IniFile::spellable(const QString& text) {
    if (encoding_ != Encoding::Latin1 || QString::fromLatin1(text.toLatin1()) == text)
        return;
    encoding_ = Encoding::Utf8;
    bom_ = kUtf8Bom;
    for (Line& line : lines_)
        line.changed = true;
}

void IniFile::setText(qsizetype index, const QString& text) {
    spellable(text);
    lines_[index].text = text;
    lines_[index].changed = true;
    classify();
}

void IniFile::insertLine(qsizetype index, const QString& text) {
    spellable(text);
    const QString end = newLineEnd();
    if (index > 0 && lines_[index - 1].end.isEmpty()) {
        Line& before = lines_[index - 1];
        before.end = end;
        if (!before.changed)
            before.raw += encode(end);
    }
    Line line;
    line.text = text;
    line.end = end;
    line.changed = true;
    lines_.insert(lines_.begin() + index, std::move(line));
    classify();
}

void IniFile::apply(const Edit& edit) {
    const QString section = OneLine(edit.section);
    switch (edit.op) {
    case Edit::Section:
        if (findHeader(section) < 0) {
            // A blank line between sections keeps the file readable for someone editing it.
            if (!lines_.empty() && !TrimBlanks(lines_.back().text).isEmpty())
                insertLine(qsizetype(lines_.size()), QString());
            insertLine(qsizetype(lines_.size()), u'[' + section + u']');
        }
        return;
    case Edit::Write: {
        const QString key = OneLine(edit.key);
        const QString value = OneLine(edit.value);
        qsizetype found = -1;
        forEachEntry(section, [&](qsizetype i) {
            if (SameName(lines_[i].name, key))
                found = i;
            return found < 0;
        });
        if (found >= 0) {
            // Only the value changes: the key's spelling and the blanks before the value stay.
            const QString& text = lines_[found].text;
            qsizetype start = text.indexOf(u'=') + 1;
            while (start < text.size() && IsBlank(text[start]))
                ++start;
            setText(found, text.left(start) + value);
            return;
        }
        apply({Edit::Section, edit.section, {}, {}});
        const qsizetype header = findHeader(section);
        qsizetype last = header;
        for (qsizetype i = header + 1; i < qsizetype(lines_.size()); ++i) {
            const Kind kind = lines_[i].kind;
            if (kind == Kind::Header || kind == Kind::BrokenHeader)
                break;
            if (kind == Kind::Entry)
                last = i;
        }
        insertLine(last + 1, key + u'=' + value);
        return;
    }
    case Edit::Delete: {
        std::vector<qsizetype> doomed;
        forEachEntry(section, [&](qsizetype i) {
            if (SameName(lines_[i].name, edit.key))
                doomed.push_back(i);
            return true;
        });
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            lines_.erase(lines_.begin() + *it);
        classify();
        return;
    }
    case Edit::Erase: {
        bool inSection = false;
        std::erase_if(lines_, [&](const Line& line) {
            if (line.kind == Kind::Header || line.kind == Kind::BrokenHeader)
                inSection = line.kind == Kind::Header && SameName(line.name, section);
            return inSection;
        });
        classify();
        return;
    }
    case Edit::Clear:
        lines_.clear();
        return;
    }
}

void IniFile::writeSection(const QString& section) {
    edits_.push_back({Edit::Section, section, {}, {}});
    apply(edits_.back());
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    edits_.push_back({Edit::Write, section, key, value});
    apply(edits_.back());
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    edits_.push_back({Edit::Delete, section, key, {}});
    apply(edits_.back());
}

void IniFile::eraseSection(const QString& section) {
    edits_.push_back({Edit::Erase, section, {}, {}});
    apply(edits_.back());
}

void IniFile::clear() {
    edits_.push_back({Edit::Clear, {}, {}, {}});
    apply(edits_.back());
}

} // namespace tessarel
