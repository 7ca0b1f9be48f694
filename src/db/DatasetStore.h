/*
 * Stores the rows a Dataset fetched as one type byte and one 64-bit word per cell. Integers sit in
 * the word itself, reals as their bit pattern, and texts and blobs as an address into byte arenas.
 * Rows come from an SQLite statement, coerced by each column's FieldType, or from a vector of
 * QVariants. They are read back as QVariants, as typed values or as a sort order. Rows are only
 * added at the end or rewritten in place, and arena bytes are given back only when the store
 * itself goes. A per-column interner keeps repeated texts once.
 */
#pragma once
// The row store behind a Dataset, kept apart from the dataset's own logic (macros, current
// row, editing, order, notifications). Only Dataset.cpp includes it: every access to a
// cell stays inline there.

#include "db/Connection.h"
#include "db/Dataset.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace tessarel {

// Compact storage of fetched rows: one type byte and one 64-bit word per cell, in blocks of
// rows that are never moved once written (growing a single array would copy every cell
// written so far, and touch twice the memory, each time it doubles). Texts live in
// chunked arenas; texts repeated in a column (joined names, categories, dates of one
// delivery) are stored once while the column has few of them.
class Dataset::Store {
public:
    // A cell's tag decides how its word is read: as the value for Int, as double bits for Real, as
    // an arena address for Text and Blob, and not at all for Null.
    enum Kind : std::uint8_t { Null, Int, Real, Text, Blob };

    explicit Store(int columns) : columns_(columns), interners_(std::size_t(columns)) {}

    int rows() const { return rows_; }

    // columns needs at least columns_ entries, and their types drive the coercion. Every cell of
    // the new row is written, because block memory starts uninitialised.
    void appendFromStatement(sqlite3_stmt* stmt, const std::vector<Column>& columns) {
        const std::size_t at = newRow();
        std::uint8_t* types = typesAt(at);
        std::int64_t* words = wordsAt(at);
        for (int c = 0; c < columns_; ++c) {
            auto [kind, word] = cellFromStatement(stmt, c, columns[std::size_t(c)].type);
            types[c] = kind;
            words[c] = word;
        }
    }

    // The row must already exist; its cells are coerced just as in appendFromStatement.
    void setRowFromStatement(int row, sqlite3_stmt* stmt, const std::vector<Column>& columns) {
        std::uint8_t* types = typesAt(std::size_t(row));
        std::int64_t* words = wordsAt(std::size_t(row));
        for (int c = 0; c < columns_; ++c) {
            auto [kind, word] = cellFromStatement(stmt, c, columns[std::size_t(c)].type);
            types[c] = kind;
            words[c] = word;
        }
    }

    int appendRow(const std::vector<QVariant>& values) {
        const std::size_t at = newRow();
        setRow(int(at), values);
        return int(at);
    }

    void setRow(int row, const std::vector<QVariant>& values) {
        std::uint8_t* types = typesAt(std::size_t(row));
        std::int64_t* words = wordsAt(std::size_t(row));
        for (int c = 0; c < columns_; ++c) {
            auto [kind, word] = encode(c, values[std::size_t(c)]);
            types[c] = kind;
            words[c] = word;
        }
    }

    QVariant value(int row, int column) const {
        const std::int64_t word = wordAt(row, column);
        switch (kind(row, column)) {
        case Int:
            return QVariant(qint64(word));
        case Real:
            return QVariant(asDouble(word));
        case Text: {
            auto v = bytes(word);
            return QVariant(QString::fromUtf8(v.data(), qsizetype(v.size())));
        }
        case Blob: {
            auto v = bytes(word);
            return QVariant(QByteArray(v.data(), qsizetype(v.size())));
        }
        default:
            return QVariant();
        }
    }

    Kind kind(int row, int column) const { return Kind(typesAt(std::size_t(row))[column]); }
    // Reals round half away from zero (2.5 becomes 3, -2.5 becomes -3); Null, Text and Blob cells
    // read as 0.
    std::int64_t integerAt(int row, int column) const {
        return kind(row, column) == Int ? wordAt(row, column) : std::llround(number(row, column));
    }
    double realAt(int row, int column) const { return number(row, column); }
    // The view points into an arena chunk whose buffer never moves, so it lives as long as the
    // store; non-text cells, blobs included, give an empty view.
    std::string_view textAt(int row, int column) const {
        return kind(row, column) == Text ? bytes(wordAt(row, column)) : std::string_view();
    }

    // Order of two cells of a column for the client-side sort: NULL first, numbers by
    // value, then texts (UTF-8 byte order is code point order; case folded on request).
    int compare(int rowA, int rowB, int column, bool caseInsensitive) const {
        // rank gives NULL 0, Int and Real 1, Text and Blob 2, so blobs sort among texts by their
        // bytes.
        const Kind ka = kind(rowA, column), kb = kind(rowB, column);
        const int ra = rank(ka), rb = rank(kb);
        if (ra != rb)
            return ra < rb ? -1 : 1;
        if (ra == 0)
            return 0;
        if (ra == 1) {
            // Two Ints compare exactly; when a Real is involved, both are compared as doubles, so
            // 3 equals 3.0.
            if (ka == Int && kb == Int) {
                const std::int64_t a = wordAt(rowA, column), b = wordAt(rowB, column);
                return a < b ? -1 : (a > b ? 1 : 0);
            }
            const double da = number(rowA, column), db = number(rowB, column);
            return da < db ? -1 : (da > db ? 1 : 0);
        }
        const std::string_view va = bytes(wordAt(rowA, column)), vb = bytes(wordAt(rowB, column));
        if (!caseInsensitive) {
            const int r = va.compare(vb);
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        // ASCII letters are folded byte by byte: "abc" against "ABD" ends at c (99) < d (100),
        // giving -1. The first byte above 0x7F in either text hands both remaining tails to
        // QString.
        const std::size_t n = std::min(va.size(), vb.size());
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char x = va[i], y = vb[i];
            if ((x | y) & 0x80) // beyond ASCII: let Qt fold the case
                return QString::fromUtf8(va.data() + i, qsizetype(va.size() - i))
                    .compare(QString::fromUtf8(vb.data() + i, qsizetype(vb.size() - i)),
                             Qt::CaseInsensitive);
            const int fx = x >= 'A' && x <= 'Z' ? x + 32 : x;
            const int fy = y >= 'A' && y <= 'Z' ? y + 32 : y;
            if (fx != fy)
                return fx < fy ? -1 : 1;
        }
        // Reached when one text is a prefix of the other: the shorter sorts first, so "ab" comes
        // before "abc".
        return va.size() < vb.size() ? -1 : (va.size() > vb.size() ? 1 : 0);
    }

    // Counts whole blocks, a partly filled last one included, plus each chunk's full capacity, but
    // no interner tables. With 3 columns and one block that is 1024 * 3 * 9 = 27648 bytes before
    // any text.
    std::size_t memory() const {
        std::size_t chunks = 0;
        for (const auto& c : chunks_)
            chunks += c.capacity;
        const std::size_t perBlock =
            kBlockRows * std::size_t(columns_) * (1 + sizeof(std::int64_t));
        return blocks_.size() * perBlock + chunks;
    }

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> types;
        std::unique_ptr<std::int64_t[]> words;
    };
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    // Open addressing over the texts already stored in a column, kept small (and so in the
    // cache) for the few texts a joined column repeats: word + 1 (0 = free) and its hash.
    struct Interned {
        // Holds the stored word plus one, so that 0 marks a free slot even for the text at chunk
        // 0, offset 0.
        std::int64_t word = 0;
        std::uint32_t hash = 0;
    };
    struct Interner {
        std::vector<Interned> table;
        std::size_t count = 0;
        // Set when the column passes kInternLimit; it is never cleared, and the table then stays
        // empty.
        bool off = false;
    };
    static constexpr int kBlockShift = 10;
    static constexpr std::size_t kBlockRows = std::size_t(1) << kBlockShift;
    // A text longer than a chunk gets a chunk of exactly its own size.
    static constexpr std::size_t kChunk = 1 << 20;
    static constexpr std::size_t kInternLimit = 4096;

    // A block is added when the row index reaches the current capacity: row 1024 gives 1024 >> 10
    // = 1, which equals the one existing block, so a second block is made.
    std::size_t newRow() {
        const std::size_t at = std::size_t(rows_);
        if ((at >> kBlockShift) == blocks_.size()) {
            const std::size_t cells = kBlockRows * std::size_t(columns_);
            Block b;
            b.types = std::make_unique_for_overwrite<std::uint8_t[]>(cells);
            b.words = std::make_unique_for_overwrite<std::int64_t[]>(cells);
            blocks_.push_back(std::move(b));
        }
        ++rows_;
        return at;
    }

    // Example: row 1500 of a 4-column store lies in block 1 at cell (1500 & 1023) * 4 = 1904.
    std::uint8_t* typesAt(std::size_t row) const {
        return blocks_[row >> kBlockShift].types.get() +
               (row & (kBlockRows - 1)) * std::size_t(columns_);
    }
    std::int64_t* wordsAt(std::size_t row) const {
        return blocks_[row >> kBlockShift].words.get() +
               (row & (kBlockRows - 1)) * std::size_t(columns_);
    }
    std::int64_t wordAt(int row, int column) const { return wordsAt(std::size_t(row))[column]; }

    static double asDouble(std::int64_t word) {
        double d;
        std::memcpy(&d, &word, sizeof d);
        return d;
    }

    // The default branch takes SQLITE_TEXT, the only type left; the forced FieldType then adjusts
    // what SQLite returned.
    std::pair<Kind, std::int64_t> cellFromStatement(sqlite3_stmt* stmt, int c, FieldType forced) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_NULL:
            return {Null, 0};
        case SQLITE_INTEGER: {
            const qint64 i = sqlite3_column_int64(stmt, c);
            return numberCell(forced, i, double(i), false);
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(stmt, c);
            return numberCell(forced, qint64(std::llround(d)), d, true);
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, c));
            return {Blob, storeBytes(c, std::string_view(p, sqlite3_column_bytes(stmt, c)), false)};
        }
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            std::string_view text(p, std::size_t(sqlite3_column_bytes(stmt, c)));
            // Text in an Integer or Decimal4 column is parsed as a number; text that does not
            // parse reads as 0.
            if (forced == FieldType::Integer || forced == FieldType::Decimal4) {
                const double d = QString::fromUtf8(p, qsizetype(text.size())).toDouble();
                return numberCell(forced, qint64(std::llround(d)), d, true);
            }
            // Only texts are interned; blobs always take fresh arena space.
            return {Text, storeBytes(c, text, true)};
        }
        }
    }

    // Integer forces an Int and rounds reals (2.6 becomes 3). Decimal4 forces a Real rounded to
    // four places (1.23456 gives round(12345.6) / 10000 = 1.2346). Otherwise the SQLite kind is
    // kept.
    static std::pair<Kind, std::int64_t> numberCell(FieldType forced, qint64 i, double d,
                                                    bool isReal) {
        if (forced == FieldType::Integer)
            return {Int, isReal ? qint64(std::llround(d)) : i};
        if (forced == FieldType::Decimal4 || isReal) {
            double r = forced == FieldType::Decimal4 ? std::round(d * 10000.0) / 10000.0 : d;
            std::int64_t w;
            std::memcpy(&w, &r, sizeof w);
            return {Real, w};
        }
        return {Int, i};
    }

    // The kind comes from the QVariant, and no column type is applied; texts are stored as UTF-8.
    std::pair<Kind, std::int64_t> encode(int column, const QVariant& v) {
        switch (KindOf(v)) {
        case VariantKind::Null:
            return {Null, 0};
        case VariantKind::Integer:
            return {Int, v.toLongLong()};
        case VariantKind::Real: {
            const double d = v.toDouble();
            std::int64_t w;
            std::memcpy(&w, &d, sizeof w);
            return {Real, w};
        }
        case VariantKind::Blob: {
            const QByteArray b = v.toByteArray();
            return {Blob, storeBytes(column, std::string_view(b.constData(), std::size_t(b.size())),
                                     false)};
        }
        default: {
            const QByteArray b = StorageText(v).toUtf8();
            return {Text, storeBytes(column, std::string_view(b.constData(), std::size_t(b.size())),
                                     true)};
        }
        }
    }

    // Mixes in eight bytes at a time, then the zero-padded tail. The length is folded in first, so
    // "a" and "a" plus a zero byte still hash apart. Only 32 bits remain, so storeBytes also
    // compares the bytes.
    static std::uint32_t hashBytes(std::string_view s) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            h = (h ^ w) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        std::uint64_t w = 0;
        if (i < s.size())
            std::memcpy(&w, s.data() + i, s.size() - i);
        h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 29;
        return std::uint32_t(h);
    }

    // Doubles the table and reinserts each used slot by linear probing; sizes stay powers of two
    // starting at 64, which the mask relies on.
    static void growInterner(Interner& in) {
        std::vector<Interned> old(in.table.size() * 2);
        old.swap(in.table);
        const std::size_t mask = in.table.size() - 1;
        for (const Interned& e : old) {
            if (!e.word)
                continue;
            std::size_t slot = e.hash & mask;
            while (in.table[slot].word)
                slot = (slot + 1) & mask;
            in.table[slot] = e;
        }
    }

    // A text is addressed as (chunk << 32 | offset); its length precedes it.
    std::int64_t storeBytes(int column, std::string_view text, bool intern) {
        Interner& in = interners_[std::size_t(column)];
        intern = intern && !in.off;
        std::uint32_t hash = 0;
        std::size_t slot = 0;
        if (intern) {
            if (in.table.empty())
                in.table.resize(64);
            hash = hashBytes(text);
            const std::size_t mask = in.table.size() - 1;
            // Probes linearly until a free slot. A match returns the existing address and writes
            // nothing; otherwise slot keeps the free slot for the insert below.
            for (slot = hash & mask; in.table[slot].word; slot = (slot + 1) & mask)
                if (in.table[slot].hash == hash && bytes(in.table[slot].word - 1) == text)
                    return in.table[slot].word - 1;
        }
        const std::size_t need = sizeof(std::uint32_t) + text.size();
        // A new chunk starts when the last one lacks room for the 4-byte length plus the text; the
        // rest of the old chunk stays unused.
        if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < need) {
            Chunk c;
            c.capacity = std::max(kChunk, need);
            c.data = std::make_unique_for_overwrite<char[]>(c.capacity);
            chunks_.push_back(std::move(c));
        }
        Chunk& c = chunks_.back();
        const std::uint32_t len = std::uint32_t(text.size());
        std::memcpy(c.data.get() + c.used, &len, sizeof len);
        if (!text.empty())
            std::memcpy(c.data.get() + c.used + sizeof len, text.data(), text.size());
        // The chunk index goes in the high bits and the offset in the low bits: chunk 2 at offset
        // 100 gives (2 << 32) | 100.
        const std::int64_t word = (std::int64_t(chunks_.size() - 1) << 32) | std::int64_t(c.used);
        c.used += need;
        if (intern) {
            // Once 4096 texts are recorded, the next new text turns interning off and frees the
            // table; addresses already handed out stay valid.
            if (in.count >= kInternLimit) {
                // A column of mostly different texts: stop looking them up.
                in.off = true;
                in.table = {};
            } else {
                // The slot is still free, as nothing was inserted since the probe. The table stays
                // at most half full: the 33rd text in 64 slots gives 66 > 64, which doubles the
                // table to 128.
                in.table[slot] = {word + 1, hash};
                if (++in.count * 2 > in.table.size())
                    growInterner(in);
            }
        }
        return word;
    }

    static int rank(std::uint8_t kind) {
        return kind == Null ? 0 : (kind == Int || kind == Real) ? 1 : 2;
    }

    double number(int row, int column) const {
        switch (kind(row, column)) {
        case Int:
            return double(wordAt(row, column));
        case Real:
            return asDouble(wordAt(row, column));
        default:
            return 0.0;
        }
    }

    // The 4-byte length sits at the offset, with the bytes after it; memcpy reads the length at
    // any alignment.
    std::string_view bytes(std::int64_t word) const {
        const Chunk& c = chunks_[std::size_t(word >> 32)];
        const char* p = c.data.get() + std::uint32_t(word & 0xffffffff);
        std::uint32_t len;
        std::memcpy(&len, p, sizeof len);
        return {p + sizeof len, len};
    }

    int columns_;
    int rows_ = 0;
    std::vector<Block> blocks_;
    std::vector<Chunk> chunks_;
    std::vector<Interner> interners_;
};

} // namespace tessarel
