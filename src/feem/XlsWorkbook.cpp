/*
 * Reads column A of the first worksheet of an .xls workbook straight from its bytes. CompoundFile
 * parses the container's header, allocation tables and directory, and hands out one stream by
 * name. Workbook walks that stream's records twice: first the globals (format version, code page,
 * shared strings, where the first worksheet starts), then that worksheet's cell records. Every
 * read goes through Bytes, which throws Broken rather than read past the end, and a FILEPASS
 * record throws Locked. XlsColumnA turns these two exceptions into an outcome, so neither escapes
 * to the caller.
 */
#include "feem/XlsWorkbook.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace tessarel {

namespace {

// Thrown inside the reader only; the caller gets an outcome.
struct Broken {};
// Thrown when the globals hold a FILEPASS record; XlsColumnA reports it as XlsOutcome::Encrypted.
struct Locked {};

// Ends a chain of sectors; the other special numbers (free, FAT) are beyond every table.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;

// Record types of the workbook stream.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kFilePass = 0x002F;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kLabel = 0x0204;
constexpr quint16 kRString = 0x00D6;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kMulRk = 0x00BD;
constexpr quint16 kFormula = 0x0006;
constexpr quint16 kString = 0x0207;

// Little-endian reads that refuse to go past the end of what they are given.
class Bytes {
public:
    // The view does not own the bytes: they must outlive this object and every view taken from it.
    explicit Bytes(QByteArrayView data) : data_(data) {}
    qsizetype size() const { return data_.size(); }
    void need(qsizetype at, qsizetype n) const {
        // Tested as at > size - n rather than at + n > size, so the sum cannot overflow; a
        // negative offset or length is refused as well.
        if (at < 0 || n < 0 || at > data_.size() - n)
            throw Broken{};
    }
    quint8 u8(qsizetype at) const {
        need(at, 1);
        return quint8(data_[at]);
    }
    quint16 u16(qsizetype at) const {
        need(at, 2);
        return qFromLittleEndian<quint16>(data_.data() + at);
    }
    quint32 u32(qsizetype at) const {
        need(at, 4);
        return qFromLittleEndian<quint32>(data_.data() + at);
    }
    double f64(qsizetype at) const {
        need(at, 8);
        const quint64 bits = qFromLittleEndian<quint64>(data_.data() + at);
        double value = 0;
        // memcpy reinterprets the 64-bit pattern as a double without breaking aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QByteArrayView mid(qsizetype at, qsizetype n) const {
        need(at, n);
        // The slice shares the bytes of this view and carries its own bounds for later reads.
        return data_.sliced(at, n);
    }

private:
    QByteArrayView data_;
};

// Follows a chain of sectors through its allocation table. A chain can be no longer than
// the table, so a loop in a damaged file ends as a refusal, not as a hang.
template <class Append>
QByteArray FollowChain(quint32 start, const std::vector<quint32>& next, qint64 size,
                       Append append) {
    // A negative size follows the chain to its end marker (used for the directory); otherwise
    // sectors are appended until size bytes are there and the tail is cut. With 512-byte sectors
    // and size 700, two sectors (1024 bytes) are appended and truncated to 700.
    QByteArray out;
    if (size > 0)
        out.reserve(size);
    quint32 sector = start;
    std::size_t steps = 0;
    while (size < 0 ? sector != kEndOfChain : out.size() < size) {
        // A sector number outside the table, or more steps than the table has entries, means a
        // damaged chain.
        if (sector >= next.size() || ++steps > next.size())
            throw Broken{};
        append(sector, out);
        sector = next[sector];
    }
    if (size >= 0)
        out.truncate(size);
    return out;
}

// The container an .xls workbook lives in (a compound file of sectors, like a small FAT
// file system); only reading one stream by name is needed.
class CompoundFile {
public:
    explicit CompoundFile(QByteArrayView file) : file_(file) {
        // The file must hold at least a whole 512-byte header and begin with the compound-file
        // signature.
        static constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (file.size() < 512 || std::memcmp(file.data(), kSignature, 8) != 0)
            throw Broken{};
        // The header stores the sector size as a power of two; only 512 (9) and 4096 (12) are
        // accepted. The mini-sector shift must be 6, because the mini-stream reader below assumes
        // 64-byte mini sectors.
        const int shift = file_.u16(0x1E);
        if ((shift != 9 && shift != 12) || file_.u16(0x20) != 6)
            throw Broken{};
        sectorSize_ = 1 << shift;
        // Streams smaller than this cutoff live in the mini stream and are chained through the
        // mini FAT.
        miniCutoff_ = file_.u32(0x38);
        // The header takes the first sectorSize_ bytes, so sector n starts at (n + 1) *
        // sectorSize_, and a partial last sector is counted. A 1300-byte file with 512-byte
        // sectors gives (1299) / 512 = 2 sectors, the second one 276 bytes long.
        sectorCount_ = file.size() > sectorSize_ ? (file.size() - 1) / sectorSize_ : 0;
        // The FAT must be read first: the directory's chain is followed through fat_.
        readFat();
        readDirectory();
    }

    QByteArray stream(const QString& name) const {
        for (const Entry& entry : entries_) {
            // Type 2 is a stream entry; names compare without case, and the first match wins.
            if (entry.type != 2 || entry.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // A small stream is assembled from 64-byte pieces of the mini stream, which
            // readDirectory took from the root entry.
            if (entry.size < miniCutoff_)
                return FollowChain(entry.start, miniFat_, entry.size,
                                   [&](quint32 s, QByteArray& out) {
                                       const qsizetype at = qsizetype(s) * 64;
                                       if (at + 64 > miniStream_.size())
                                           throw Broken{};
                                       out.append(miniStream_.constData() + at, 64);
                                   });
            return sectors(entry.start, entry.size);
        }
        // No stream of that name throws Broken, which XlsColumnA uses to fall back from "Workbook"
        // to "Book".
        throw Broken{};
    }

private:
    struct Entry {
        QString name;
        quint8 type = 0;
        quint32 start = 0;
        qint64 size = 0;
    };

    // A whole sector, or what is left of the last one in a file cut short.
    void appendSector(quint32 sector, QByteArray& out) const {
        if (sector >= sectorCount_)
            throw Broken{};
        const qsizetype at = (qsizetype(sector) + 1) * sectorSize_;
        // Only the last sector of a file cut short is shorter than sectorSize_; mid still checks
        // that the bytes exist.
        const qsizetype n = std::min<qsizetype>(sectorSize_, file_.size() - at);
        const QByteArrayView bytes = file_.mid(at, n);
        out.append(bytes.data(), bytes.size());
    }

    QByteArray sectors(quint32 start, qint64 size) const {
        // A stream claimed larger than the whole file cannot be real; refusing it also keeps
        // FollowChain from reserving the claimed size.
        if (size > file_.size())
            throw Broken{};
        return FollowChain(start, fat_, size,
                           [&](quint32 s, QByteArray& out) { appendSector(s, out); });
    }

    void readFat() {
        // The count of FAT sectors cannot exceed the sectors the file holds.
        const quint32 fatSectors = file_.u32(0x2C);
        if (fatSectors > sectorCount_)
            throw Broken{};
        std::vector<quint32> where;
        // The header itself lists up to 109 FAT sector numbers, starting at 0x4C.
        for (int i = 0; i < 109 && where.size() < fatSectors; ++i)
            where.push_back(file_.u32(0x4C + 4 * i));
        // Further FAT sector numbers sit in DIFAT sectors chained from the header: each holds
        // sectorSize_ / 4 - 1 numbers (127 for 512 bytes), and its last four bytes name the next
        // DIFAT sector. The step count ends a looping chain.
        const int perDifat = sectorSize_ / 4 - 1;
        quint32 difat = file_.u32(0x44);
        std::size_t steps = 0;
        while (where.size() < fatSectors) {
            if (difat >= sectorCount_ || ++steps > sectorCount_)
                throw Broken{};
            const qsizetype at = (qsizetype(difat) + 1) * sectorSize_;
            for (int i = 0; i < perDifat && where.size() < fatSectors; ++i)
                where.push_back(file_.u32(at + 4 * i));
            difat = file_.u32(at + 4 * perDifat);
        }
        // Each FAT sector holds sectorSize_ / 4 next-sector entries.
        fat_.reserve(std::size_t(fatSectors) * sectorSize_ / 4);
        for (quint32 sector : where) {
            if (sector >= sectorCount_)
                throw Broken{};
            const qsizetype at = (qsizetype(sector) + 1) * sectorSize_;
            for (int i = 0; i < sectorSize_ / 4; ++i)
                fat_.push_back(file_.u32(at + 4 * i));
        }
    }

    void readDirectory() {
        // The directory starts at the sector given at 0x30 and runs to its end marker.
        const QByteArray directory = sectors(file_.u32(0x30), -1);
        const Bytes dir(directory);
        // Directory entries are 128 bytes each; a trailing partial entry is dropped.
        for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
            Entry entry;
            const int nameBytes = dir.u16(at + 0x40);
            // The name length is in bytes and includes the terminating null: "Workbook" is 18
            // bytes, read as 8 characters. An odd or out-of-range length leaves the name empty, so
            // that entry never matches.
            if (nameBytes >= 2 && nameBytes <= 64 && nameBytes % 2 == 0)
                entry.name = QString::fromUtf16(
                    reinterpret_cast<const char16_t*>(directory.constData() + at),
                    nameBytes / 2 - 1);
            entry.type = dir.u8(at + 0x42);
            entry.start = dir.u32(at + 0x74);
            entry.size = dir.u32(at + 0x78); // the high half is not used below 4 GB
            entries_.push_back(entry);
        }
        // The first entry must be the root (type 5); its start and size describe the mini stream.
        if (entries_.empty() || entries_.front().type != 5)
            throw Broken{};
        const Entry& root = entries_.front();
        if (root.size > 0) {
            // The mini FAT starts at the sector given at 0x3C and is as many whole sectors long as
            // the count at 0x40.
            miniStream_ = sectors(root.start, root.size);
            const QByteArray table =
                sectors(file_.u32(0x3C), qint64(file_.u32(0x40)) * sectorSize_);
            const Bytes mini(table);
            for (qsizetype at = 0; at + 4 <= table.size(); at += 4)
                miniFat_.push_back(mini.u32(at));
        }
    }

    Bytes file_;
    int sectorSize_ = 512;
    quint32 miniCutoff_ = 4096;
    quint32 sectorCount_ = 0;
    std::vector<quint32> fat_;
    std::vector<quint32> miniFat_;
    std::vector<Entry> entries_;
    QByteArray miniStream_;
};

// data is a view into the workbook stream, not a copy.
struct Record {
    quint16 type = 0;
    Bytes data{QByteArrayView()};
};

// The records of the workbook stream from a given place on.
class Records {
public:
    // A worksheet offset taken from BOUNDSHEET is checked here before any record is read.
    Records(const QByteArray& stream, qsizetype at) : stream_(stream), at_(at) {
        if (at < 0 || at > stream.size())
            throw Broken{};
    }
    // Each record is a 4-byte header (type, length) followed by its body. Fewer than four bytes
    // left ends the records, while a body running past the stream throws Broken from mid.
    std::optional<Record> next() {
        if (at_ + 4 > stream_.size())
            return std::nullopt;
        Record record;
        record.type = stream_.u16(at_);
        const quint16 length = stream_.u16(at_ + 2);
        record.data = Bytes(stream_.mid(at_ + 4, length));
        at_ += 4 + length;
        return record;
    }
    // Lets the SST reader see whether a CONTINUE record follows without consuming it.
    std::optional<quint16> peekType() const {
        if (at_ + 4 > stream_.size())
            return std::nullopt;
        return stream_.u16(at_);
    }

private:
    Bytes stream_;
    qsizetype at_;
};

// Reads the shared strings, whose characters may run on into CONTINUE records; a run that
// goes on starts with a new flags byte (one or two bytes per character).
class Segments {
public:
    // The SST body and the bodies of its CONTINUE records are read as one sequence; u8 steps over
    // each exhausted segment into the next.
    void add(Bytes bytes) { segments_.push_back(bytes); }

    quint8 u8() {
        while (segment_ < segments_.size() && at_ == segments_[segment_].size()) {
            ++segment_;
            at_ = 0;
        }
        if (segment_ >= segments_.size())
            throw Broken{};
        return segments_[segment_].u8(at_++);
    }
    // Built from single bytes, so a number may straddle a CONTINUE boundary.
    quint16 u16() {
        const quint16 low = u8();
        return quint16(low | (u8() << 8));
    }
    quint32 u32() {
        const quint32 low = u16();
        return low | (quint32(u16()) << 16);
    }
    void skip(quint32 n) {
        while (n > 0) {
            while (segment_ < segments_.size() && at_ == segments_[segment_].size()) {
                ++segment_;
                at_ = 0;
            }
            if (segment_ >= segments_.size())
                throw Broken{};
            // The skip is taken from one segment at a time, up to what that segment has left.
            const quint32 step = quint32(std::min<qsizetype>(n, segments_[segment_].size() - at_));
            at_ += step;
            n -= step;
        }
    }
    // A boundary met inside the characters starts a new segment with its own flags byte, whose
    // width applies to the rest. A 10-character string with 4 narrow characters in the SST and a
    // CONTINUE beginning with 0x01 reads the last 6 as two bytes each.
    QString chars(quint16 count, bool wide) {
        QString text;
        text.reserve(count);
        while (text.size() < count) {
            if (at_ == segments_[segment_].size()) {
                if (++segment_ >= segments_.size())
                    throw Broken{};
                at_ = 0;
                wide = segments_[segment_].u8(at_++) & 0x01;
            }
            const Bytes& bytes = segments_[segment_];
            if (wide) {
                text += QChar(bytes.u16(at_));
                at_ += 2;
            } else {
                text += QChar(bytes.u8(at_));
                at_ += 1;
            }
        }
        return text;
    }

private:
    std::vector<Bytes> segments_;
    std::size_t segment_ = 0;
    qsizetype at_ = 0;
};

// The SST starts with two counts; only the number of unique strings is used.
std::vector<QString> SharedStrings(Segments& sst, qsizetype streamSize) {
    sst.u32(); // total number of uses
    const quint32 unique = sst.u32();
    std::vector<QString> strings;
    // Every string takes at least three bytes, so the reservation is capped by the stream size and
    // a damaged count cannot force a huge allocation.
    strings.reserve(std::min<qsizetype>(unique, streamSize / 3));
    for (quint32 i = 0; i < unique; ++i) {
        const quint16 count = sst.u16();
        const quint8 flags = sst.u8();
        // Flag 0x08 announces formatting runs (four bytes each) and 0x04 an extra data block; both
        // follow the characters and are skipped.
        const quint16 runs = (flags & 0x08) ? sst.u16() : 0;
        const quint32 extra = (flags & 0x04) ? sst.u32() : 0;
        strings.push_back(sst.chars(count, flags & 0x01));
        sst.skip(4 * quint32(runs));
        sst.skip(extra);
    }
    return strings;
}

QString NumberText(double value) {
    if (!std::isfinite(value))
        return {};
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

// Bit 1 set: the upper 30 bits are a signed integer; clear: they are the top bits of a double
// whose low 34 bits are zero. Bit 0 divides by 100. For 499 (binary 111110011) both bits are set,
// 499 >> 2 = 124, and the result is "1.24".
QString RkText(quint32 rk) {
    double value = 0;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    if (rk & 0x01)
        value /= 100;
    return NumberText(value);
}

class Workbook {
public:
    // Keeps a reference to the stream, which must outlive the Workbook.
    explicit Workbook(const QByteArray& stream) : stream_(stream) {}

    QStringList columnA() {
        // The globals come first: the sheet's cells need the shared strings, the code page and the
        // sheet's offset.
        const qsizetype sheet = readGlobals();
        return readSheet(sheet);
    }

private:
    // A text of the form the cell records use: in Excel 97 and later a count, a flags byte and
    // the characters; before that a count and bytes in the workbook's code page.
    QString text(const Bytes& data, qsizetype at) const {
        const quint16 count = data.u16(at);
        if (!biff8_)
            return decode8(data.mid(at + 2, count));
        const bool wide = data.u8(at + 2) & 0x01;
        // The count is in characters, so a wide text takes twice as many bytes.
        const QByteArrayView chars = data.mid(at + 3, qsizetype(count) * (wide ? 2 : 1));
        if (wide)
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(chars.data()), count);
        return QString::fromLatin1(chars);
    }

    QString decode8(QByteArrayView bytes) const {
        // Code pages 874 to 1258 are tried as "windows-N" (1250 becomes "windows-1250"); any
        // other, or one Qt cannot decode, falls back to Latin-1.
        if (codePage_ >= 874 && codePage_ <= 1258) {
            QStringDecoder decoder(qPrintable(QStringLiteral("windows-%1").arg(codePage_)));
            if (decoder.isValid())
                return decoder.decode(bytes);
        }
        return QString::fromLatin1(bytes);
    }

    qsizetype readGlobals() {
        Records records(stream_, 0);
        const std::optional<Record> bof = records.next();
        // The stream must open with a BOF whose substream type is the workbook globals; its
        // version tells BIFF8 (0x0600) from earlier formats.
        if (!bof || bof->type != kBof || bof->data.u16(2) != 0x0005)
            throw Broken{};
        biff8_ = bof->data.u16(0) == 0x0600;
        std::optional<qsizetype> sheet;
        while (const std::optional<Record> record = records.next()) {
            switch (record->type) {
            case kEof:
                // The globals end without any worksheet: there is no column A to read.
                if (!sheet)
                    throw Broken{};
                return *sheet;
            case kFilePass:
                throw Locked{};
            case kCodePage:
                codePage_ = record->data.u16(0);
                break;
            case kBoundSheet:
                // Only worksheets count: charts and macro sheets have no cells to read.
                if (!sheet && record->data.u8(5) == 0)
                    sheet = record->data.u32(0);
                break;
            case kSst: {
                Segments sst;
                sst.add(record->data);
                // The SST's CONTINUE records are gathered before it is parsed.
                while (records.peekType() == kContinue)
                    sst.add(records.next()->data);
                shared_ = SharedStrings(sst, stream_.size());
                break;
            }
            default:
                break;
            }
        }
        // A stream ending before the globals' EOF is damaged.
        throw Broken{};
    }

    QStringList readSheet(qsizetype at) {
        Records records(stream_, at);
        const std::optional<Record> bof = records.next();
        // The offset from BOUNDSHEET must point at a worksheet's BOF.
        if (!bof || bof->type != kBof || bof->data.u16(2) != 0x0010)
            throw Broken{};
        // Keyed by row, so texts come out top to bottom whatever the record order; a later cell
        // for the same row replaces an earlier one.
        std::map<quint32, QString> column;
        int formulaRow = -1; // a text result follows in a STRING record
        int depth = 1;       // embedded charts bring their own BOF and EOF
        while (depth > 0) {
            const std::optional<Record> record = records.next();
            if (!record)
                throw Broken{};
            const Bytes& data = record->data;
            if (record->type == kBof) {
                ++depth;
                continue;
            }
            if (record->type == kEof) {
                --depth;
                continue;
            }
            // Records inside an embedded chart are skipped.
            if (depth > 1)
                continue;
            // Bytes 2 to 3 hold the column index; a record too short for it is never taken as a
            // column-A cell.
            const bool inA = data.size() >= 4 && data.u16(2) == 0;
            switch (record->type) {
            case kLabelSst:
                if (inA) {
                    // The shared-string index sits at offset 6; an index past the table means a
                    // damaged file.
                    const quint32 index = data.u32(6);
                    if (index >= shared_.size())
                        throw Broken{};
                    column[data.u16(0)] = shared_[index];
                }
                break;
            case kLabel:
            case kRString:
                if (inA)
                    column[data.u16(0)] = text(data, 6);
                break;
            case kNumber:
                if (inA)
                    column[data.u16(0)] = NumberText(data.f64(6));
                break;
            case kRk:
            case kMulRk: // the first of a run of numbers stands where a single one would
                if (inA)
                    column[data.u16(0)] = RkText(data.u32(6));
                break;
            case kFormula:
                // Cleared on every formula, so a STRING record only fills the row of the formula
                // just before it.
                formulaRow = -1;
                if (inA) {
                    // 0xFFFF in the result's last two bytes marks a result that is not a number; a
                    // first byte of 0 means text, which follows in a STRING record. Other such
                    // results leave the row out.
                    if (data.u16(12) != 0xFFFF)
                        column[data.u16(0)] = NumberText(data.f64(6));
                    else if (data.u8(6) == 0x00)
                        formulaRow = data.u16(0);
                }
                break;
            case kString:
                if (formulaRow >= 0)
                    column[quint32(formulaRow)] = text(data, 0);
                formulaRow = -1;
                break;
            default:
                break;
            }
        }
        // Rows with no cell in column A never entered the map and so are left out.
        QStringList texts;
        for (auto& [row, value] : column)
            texts << value;
        return texts;
    }

    const QByteArray& stream_;
    bool biff8_ = true;
    // Applies until a CODEPAGE record in the globals replaces it.
    quint16 codePage_ = 1252;
    std::vector<QString> shared_;
};

} // namespace

// A Broken while reading "Workbook" (absent or damaged) leads to a try with "Book". A failure
// there or in parsing the records reaches the outer handlers.
XlsColumn XlsColumnA(QByteArrayView file) {
    XlsColumn result;
    try {
        const CompoundFile container(file);
        QByteArray stream;
        try {
            stream = container.stream(QStringLiteral("Workbook"));
        } catch (const Broken&) {
            stream = container.stream(QStringLiteral("Book")); // Excel 5 and 95
        }
        result.texts = Workbook(stream).columnA();
        result.outcome = XlsOutcome::Read;
    } catch (const Broken&) {
        // The whole result is reset, so no partial texts leave with a failure.
        result = {XlsOutcome::NotAWorkbook, {}};
    } catch (const Locked&) {
        result = {XlsOutcome::Encrypted, {}};
    }
    return result;
}

} // namespace tessarel
