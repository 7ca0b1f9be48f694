#include "app/ScanLogCleaner.h"

#include "base/Error.h"
#include "base/MessageDialog.h"
#include "base/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tessarel {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr qint64 kLogReadBuffer = 1 << 20;
constexpr qint64 kWriteBuffer = 1 << 18;
// Read buffers of all block files together during a merge.
constexpr qint64 kMergeBuffers = 32 << 20;

// Byte rank for the line order. UTF-8 byte order equals code-point order, which differs
// from UTF-16 order only in that U+E000..U+FFFF (lead bytes EE, EF) must follow the
// supplementary planes (lead bytes F0..F4, surrogate pairs in UTF-16). Ranking EE and EF
// above every other byte fixes that; as a permutation of all bytes it still orders any
// byte string, valid or not, totally.
constexpr uint8_t Rank(uint8_t b) {
    return b < 0xEE ? b : b >= 0xF0 ? b - 2 : b + 0x10;
}

// ---- files ------------------------------------------------------------------------------

QString ReasonOf(const QFile& file) {
    return file.errorString();
}

[[noreturn]] void FailFile(const char* what, const QString& path, const QString& reason) {
    throw TessarelError(QString("Datei %1 konnte nicht %2 werden: %3").arg(path, what, reason));
}

bool DefaultRename(const QString& from, const QString& to, QString& error) {
    try {
        RenameOver(from, to);
        return true;
    } catch (const TessarelError& e) {
        error = e.message();
        return false;
    }
}

// Lines of a file as byte views, each valid until the next call. A line ends at LF; one
// CR directly before it (or before the end of the file) belongs to the line end.
class LineReader {
public:
    LineReader(const QString& path, qint64 bufferSize, bool skipBom)
        : file_(path), buffer_(size_t(bufferSize)) {
        if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            FailFile("gelesen", path, ReasonOf(file_));
        if (skipBom) {
            fill();
            if (std::string_view(buffer_.data(), end_).starts_with(kBom))
                pos_ = kBom.size();
        }
    }

    bool next(std::string_view& line) {
        carry_.clear();
        for (;;) {
            const char* from = buffer_.data() + pos_;
            if (const void* lf = memchr(from, '\n', end_ - pos_)) {
                const size_t n = static_cast<const char*>(lf) - from;
                pos_ += n + 1;
                if (carry_.empty()) {
                    line = std::string_view(from, n);
                } else {
                    carry_.append(from, n);
                    line = carry_;
                }
                dropCr(line);
                return true;
            }
            carry_.append(from, end_ - pos_);
            pos_ = end_;
            if (!fill()) {
                if (carry_.empty())
                    return false;
                line = carry_;
                dropCr(line);
                return true;
            }
        }
    }

private:
    static void dropCr(std::string_view& line) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
    }

    // Refills the buffer; false at the end of the file.
    bool fill() {
        const qint64 n = file_.read(buffer_.data(), qint64(buffer_.size()));
        if (n < 0)
            FailFile("gelesen", file_.fileName(), ReasonOf(file_));
        pos_ = 0;
        end_ = size_t(n);
        return n > 0;
    }

    QFile file_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    std::string carry_;
};

// Buffered lines into a block file (a scratch file) or, through a SafeFileWriter, into the
// result file, which is on the disk under its name only once finished.
class LineWriter {
public:
    LineWriter(const QString& path, bool durable) {
        if (durable) {
            safe_ = std::make_unique<SafeFileWriter>(path);
        } else {
            file_.setFileName(path);
            if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                FailFile("erstellt", path, ReasonOf(file_));
        }
        buffer_.reserve(size_t(kWriteBuffer));
    }

    void write(std::string_view bytes) {
        if (buffer_.size() + bytes.size() > size_t(kWriteBuffer))
            flush();
        if (bytes.size() > size_t(kWriteBuffer))
            writeThrough(bytes.data(), bytes.size());
        else
            buffer_.append(bytes);
    }

    void writeLine(std::string_view line) {
        write(line);
        write("\r\n");
    }

    // Everything written; the result file synced and renamed to its name.
    void finish() {
        flush();
        if (safe_)
            safe_->commit();
        else
            file_.close();
    }

private:
    void flush() {
        writeThrough(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    void writeThrough(const char* data, size_t size) {
        if (safe_)
            safe_->write(data, qint64(size));
        else
            WriteFully(file_, data, qint64(size));
    }

    std::unique_ptr<SafeFileWriter> safe_;
    QFile file_;
    std::string buffer_;
};

// ---- sorting a block ------------------------------------------------------------------

// Eight ranked bytes of s from depth d as one big-endian number (zero past the end), so
// that comparing numbers compares these bytes in line order.
uint64_t KeyAt(std::string_view s, size_t d) {
    uint64_t k = 0;
    if (d + 8 <= s.size()) {
        memcpy(&k, s.data() + d, 8);
        if constexpr (std::endian::native == std::endian::little)
            k = __builtin_bswap64(k);
        if ((k & 0x8080808080808080ull) == 0) // ASCII ranks as itself
            return k;
        k = 0;
    }
    for (size_t j = 0; j < 8; ++j) {
        k <<= 8;
        if (d + j < s.size())
            k |= Rank(uint8_t(s[d + j]));
    }
    return k;
}

struct KeyedLine {
    uint64_t key;
    std::string_view line;
};

// Sorts lines known to agree in their first `depth` bytes, eight bytes at a time: scans
// share long prefixes, and comparing cached numbers beats comparing strings again and
// again. Small groups, ties of lines that end here and very deep groups compare whole
// lines.
void SortLines(KeyedLine* first, KeyedLine* last, size_t depth) {
    const auto byLine = [](const KeyedLine& a, const KeyedLine& b) {
        return CompareScanLines(a.line, b.line) < 0;
    };
    if (last - first < 32 || depth >= 512) {
        std::sort(first, last, byLine);
        return;
    }
    for (KeyedLine* p = first; p != last; ++p)
        p->key = KeyAt(p->line, depth);
    std::sort(first, last, [](const KeyedLine& a, const KeyedLine& b) { return a.key < b.key; });
    for (KeyedLine* run = first; run != last;) {
        KeyedLine* end = run + 1;
        bool goesOn = run->line.size() > depth + 8;
        for (; end != last && end->key == run->key; ++end)
            goesOn = goesOn || end->line.size() > depth + 8;
        if (end - run > 1) {
            if (goesOn)
                SortLines(run, end, depth + 8);
            else
                std::sort(run, end, byLine);
        }
        run = end;
    }
}

// ---- split: one block of distinct lines --------------------------------------------------

// The distinct lines of one block: bytes in one arena, found again through an
// open-addressing hash table, so a block costs little beyond its text.
class LineBlock {
public:
    int size() const { return int(entries_.size()); }

    // False when the line is already in the block.
    bool insert(std::string_view line) {
        if ((entries_.size() + 1) * 2 > slots_.size())
            grow();
        const uint64_t h = std::hash<std::string_view>{}(line);
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint32_t slot = slots_[i];
            if (slot == 0) {
                slots_[i] = uint32_t(entries_.size() + 1);
                entries_.push_back({arena_.size(), uint32_t(line.size()), h});
                arena_.append(line);
                return true;
            }
            const Entry& e = entries_[slot - 1];
            if (e.hash == h && view(e) == line)
                return false;
        }
    }

    // The lines in cleaned-log order.
    std::vector<KeyedLine> sorted() const {
        std::vector<KeyedLine> lines;
        lines.reserve(entries_.size());
        for (const Entry& e : entries_)
            lines.push_back({0, view(e)});
        SortLines(lines.data(), lines.data() + lines.size(), 0);
        return lines;
    }

    void clear() {
        entries_.clear();
        arena_.clear();
        std::fill(slots_.begin(), slots_.end(), 0);
    }

private:
    struct Entry {
        size_t offset;
        uint32_t size;
        uint64_t hash;
    };

    std::string_view view(const Entry& e) const {
        return std::string_view(arena_.data() + e.offset, e.size);
    }

    void grow() {
        slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
        const size_t mask = slots_.size() - 1;
        for (size_t k = 0; k < entries_.size(); ++k) {
            size_t i = entries_[k].hash & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = uint32_t(k + 1);
        }
    }

    std::vector<Entry> entries_;
    std::string arena_;
    std::vector<uint32_t> slots_;
};

// ---- merge -----------------------------------------------------------------------------

struct TMergeItem {
    std::string_view Line;
    int Index;
};

bool Greater(const TMergeItem& a, const TMergeItem& b) {
    return CompareScanLines(a.Line, b.Line) > 0;
}

// Binary min-heap by line; ties keep the parent in place, then prefer the left child.
class MergeHeap {
public:
    bool empty() const { return items_.empty(); }

    void push(TMergeItem item) {
        items_.push_back(item);
        size_t i = items_.size() - 1;
        while (i > 0 && Greater(items_[(i - 1) / 2], items_[i])) {
            std::swap(items_[(i - 1) / 2], items_[i]);
            i = (i - 1) / 2;
        }
    }

    TMergeItem pop() {
        const TMergeItem top = items_.front();
        items_.front() = items_.back();
        items_.pop_back();
        size_t i = 0;
        for (;;) {
            size_t smallest = i;
            const size_t left = 2 * i + 1;
            const size_t right = left + 1;
            if (left < items_.size() && Greater(items_[smallest], items_[left]))
                smallest = left;
            if (right < items_.size() && Greater(items_[smallest], items_[right]))
                smallest = right;
            if (smallest == i)
                break;
            std::swap(items_[i], items_[smallest]);
            i = smallest;
        }
        return top;
    }

private:
    std::vector<TMergeItem> items_;
};

// Merges sorted runs into out, dropping repeated lines; returns how many were dropped.
qint64 MergeRuns(const std::vector<QString>& runs, LineWriter& out, qint64& written) {
    const qint64 bufferSize =
        std::clamp<qint64>(kMergeBuffers / qint64(std::max<size_t>(runs.size(), 1)), 4096, 1 << 18);
    std::vector<std::unique_ptr<LineReader>> readers;
    readers.reserve(runs.size());
    MergeHeap heap;
    for (const QString& run : runs) {
        readers.push_back(std::make_unique<LineReader>(run, bufferSize, false));
        std::string_view line;
        if (readers.back()->next(line))
            heap.push({line, int(readers.size() - 1)});
    }

    qint64 duplicates = 0;
    std::string last;
    bool any = false;
    while (!heap.empty()) {
        TMergeItem item = heap.pop();
        if (!any || item.Line != last) {
            out.writeLine(item.Line);
            last.assign(item.Line);
            any = true;
            ++written;
        } else {
            ++duplicates;
        }
        if (readers[item.Index]->next(item.Line))
            heap.push(item);
    }
    return duplicates;
}

// ---- the run ---------------------------------------------------------------------------

class Cleaner {
public:
    Cleaner(const QString& logFile, int blockSize, const ScanLogCleanOptions& options)
        : log_(logFile), blockSize_(blockSize), options_(options) {
        if (!options_.rename)
            options_.rename = DefaultRename;
        options_.mergeFanIn = std::max(options_.mergeFanIn, 2);
    }

    // Whatever stopped the run, no temporary file stays behind; a result file that never
    // replaced the log is only a partial copy.
    ~Cleaner() {
        removeBlockFiles();
        if (partialResult_)
            QFile::remove(resultFile());
    }

    qint64 run(qint64& written) {
        removeLeftovers();
        split();
        mergeDown();
        merge(written);
        removeBlockFiles();
        replaceLog();
        return duplicates_;
    }

private:
    QString resultFile() const { return log_ + ".new"; }
    QString backupFile() const { return log_ + ".backup"; }

    QString newBlockFile() {
        const QString name = log_ + QString(".tmp%1").arg(nextBlock_++, 8, 10, QChar('0'));
        blocks_.push_back(name);
        return name;
    }

    void split() {
        // A safety copy left by a run that was cut off between its renames may hold the
        // only copy of older scans: its lines go into the result too.
        std::vector<QString> inputs{log_};
        if (QFileInfo(backupFile()).isFile())
            inputs.push_back(backupFile());
        LineBlock block;
        for (const QString& input : inputs)
            splitFile(input, block);
        writeBlock(block);
    }

    void splitFile(const QString& file, LineBlock& block) {
        LineReader reader(file, kLogReadBuffer, true);
        std::string_view line;
        bool more = true;
        while (more) {
            while (block.size() < blockSize_ && (more = reader.next(line))) {
                if (line.empty())
                    continue;
                if (!block.insert(line))
                    ++duplicates_;
            }
            if (block.size() >= blockSize_)
                writeBlock(block);
        }
    }

    void writeBlock(LineBlock& block) {
        if (block.size() == 0)
            return;
        LineWriter out(newBlockFile(), false);
        for (const KeyedLine& sorted : block.sorted())
            out.writeLine(sorted.line);
        out.finish();
        block.clear();
    }

    // Merges groups of block files until one merge can take all that are left.
    void mergeDown() {
        while (int(blocks_.size()) > options_.mergeFanIn) {
            std::vector<QString> group(blocks_.begin(), blocks_.begin() + options_.mergeFanIn);
            LineWriter out(newBlockFile(), false);
            qint64 ignored = 0;
            duplicates_ += MergeRuns(group, out, ignored);
            out.finish();
            // Only now: until the merge is done, a failure must still find these to remove.
            blocks_.erase(blocks_.begin(), blocks_.begin() + options_.mergeFanIn);
            for (const QString& done : group)
                QFile::remove(done);
        }
    }

    void merge(qint64& written) {
        QFile::remove(resultFile());
        partialResult_ = true;
        // The log is about to be replaced by this file: it must be on the disk first.
        LineWriter out(resultFile(), true);
        out.write(kBom);
        duplicates_ += MergeRuns(blocks_, out, written);
        out.finish();
    }

    // A run killed before its end leaves its block files and its unfinished result beside
    // the log; only one cleaner works on a log at a time (the data folder's lock), so any
    // such file found now belongs to no running cleaner.
    void removeLeftovers() {
        const QFileInfo info(log_);
        const QDir dir = info.absoluteDir();
        const QRegularExpression leftover("^" + QRegularExpression::escape(info.fileName()) +
                                          "(\\.tmp[0-9]{8}|" + QRegularExpression::escape(".new.") +
                                          "[^/]{6}\\.tmp)$");
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            if (leftover.match(name).hasMatch())
                QFile::remove(dir.filePath(name));
    }

    void removeBlockFiles() {
        for (const QString& block : blocks_)
            QFile::remove(block);
        blocks_.clear();
    }

    void replaceLog() {
        QString reason;
        QFile::remove(backupFile());
        if (!options_.rename(log_, backupFile(), reason))
            throw TessarelError(
                QString("Originaldatei konnte nicht umbenannt werden: %1").arg(log_));
        partialResult_ = false;
        try {
            SyncFolderOf(log_);
            if (!options_.rename(resultFile(), log_, reason))
                throw TessarelError("Die bereinigte Datei konnte nicht übernommen werden.");
            SyncFolderOf(log_);
            QFile::remove(backupFile());
        } catch (...) {
            // With the log back in place the result is only a stale copy; while the log
            // is still missing it stays beside the safety copy.
            if (restoreLog())
                partialResult_ = true;
            throw;
        }
    }

    // True when the log is in place again.
    bool restoreLog() {
        QString reason;
        if (QFile::exists(backupFile()) && !QFile::exists(log_))
            options_.rename(backupFile(), log_, reason);
        return QFile::exists(log_);
    }

    QString log_;
    int blockSize_;
    ScanLogCleanOptions options_;
    std::vector<QString> blocks_;
    int nextBlock_ = 0;
    qint64 duplicates_ = 0;
    bool partialResult_ = false;
};

ScanLogCleanResult Failed(const QString& message) {
    ScanLogCleanResult r;
    r.caption = "Fehler";
    r.message = message;
    r.type = mtError;
    return r;
}

} // namespace

int CompareScanLines(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    // Scans share long prefixes; skip equal words before looking at single bytes.
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        uint64_t y;
        memcpy(&x, a.data() + i, 8);
        memcpy(&y, b.data() + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                i += size_t(__builtin_ctzll(x ^ y) / 8);
            break;
        }
    }
    for (; i < n; ++i) {
        const uint8_t x = uint8_t(a[i]);
        const uint8_t y = uint8_t(b[i]);
        if (x != y)
            return Rank(x) < Rank(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

ScanLogCleanResult CleanScanLogFile(const QString& logFile, int blockSize,
                                    const ScanLogCleanOptions& options) {
    // A run cut off between its two renames leaves only the safety copy: it is the log.
    const QString backup = logFile + ".backup";
    if (!QFileInfo::exists(logFile) && QFileInfo(backup).isFile()) {
        QString reason;
        (options.rename ? options.rename : DefaultRename)(backup, logFile, reason);
    }
    const QFileInfo info(logFile);
    if (!info.exists() || info.isDir()) {
        ScanLogCleanResult r;
        r.success = true;
        r.caption = "Information";
        r.message = QString("Scandatei %1 nicht vorhanden.").arg(info.fileName());
        r.type = mtWarning;
        return r;
    }
    if (blockSize < 1000)
        return Failed("BlockSize sollte mindestens 1000 sein.");

    Cleaner cleaner(logFile, blockSize, options);
    ScanLogCleanResult r;
    try {
        r.duplicates = cleaner.run(r.linesWritten);
    } catch (const TessarelError& e) {
        return Failed(e.message());
    } catch (const std::exception& e) {
        return Failed(QString::fromLocal8Bit(e.what()));
    }
    r.success = true;
    r.caption = "Information";
    if (r.duplicates == 0) {
        r.message = "Keine doppelten Einträge in Scandaten gefunden.";
        r.type = mtWarning;
    } else {
        r.message =
            QString("%1 Doppelte Einträge erfolgreich aus Scandaten entfernt.").arg(r.duplicates);
        r.type = mtInformation;
    }
    return r;
}

ScanLogCleanResult CleanScanLog(const QString& logFile, int blockSize) {
    const ScanLogCleanResult r = CleanScanLogFile(logFile, blockSize);
    if (r.success)
        ShowMessageBox(r.caption, r.message, 0, r.type);
    else
        ShowErrorMessage(r.message);
    return r;
}

} // namespace tessarel
