#pragma once
// The visible rows of a dataset in their order, as store rows. Kept in blocks of about a
// thousand, so that a row put in or taken out moves the rows of one block and the start of
// each later block, never the million rows of a large listing; and each store row knows
// its block and place there, so its visible row is found without a pass. Reading rows in
// order (painting, searching) finds the next row in the block it read last.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessarel {

class RowOrder {
public:
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The store row shown at visible row `row` (0 <= row < size()).
    int operator[](int row) const {
        const int b = blockAt(row);
        return blocks_[std::size_t(sequence_[std::size_t(b)])]
            .rows[std::size_t(row - starts_[std::size_t(b)])];
    }

    // The visible row of a store row, -1 when it is not shown.
    int rowOf(int storeRow) const {
        if (storeRow < 0 || std::size_t(storeRow) >= place_.size())
            return -1;
        const std::int32_t p = place_[std::size_t(storeRow)];
        if (p < 0)
            return -1;
        const int id = p >> kPlaceBits;
        return starts_[std::size_t(positionOf_[std::size_t(id)])] + (p & kPlaceMask);
    }

    // Replaces the whole order; storeRows is the number of rows in the store.
    void assign(const std::vector<int>& rows, int storeRows) {
        clear();
        starts_.clear(); // one start per block follows, then the size
        place_.assign(std::size_t(storeRows), -1);
        for (std::size_t from = 0; from < rows.size(); from += kBlock) {
            const std::size_t to = std::min(rows.size(), from + kBlock);
            const int id = newBlock();
            Block& b = blocks_[std::size_t(id)];
            b.rows.assign(rows.begin() + std::ptrdiff_t(from), rows.begin() + std::ptrdiff_t(to));
            positionOf_[std::size_t(id)] = int(sequence_.size());
            sequence_.push_back(id);
            starts_.push_back(int(from));
            for (std::size_t i = 0; i < b.rows.size(); ++i)
                place_[std::size_t(b.rows[i])] = placeOf(id, int(i));
        }
        size_ = int(rows.size());
        starts_.push_back(size_);
    }

    void clear() {
        blocks_.clear();
        free_.clear();
        sequence_.clear();
        positionOf_.clear();
        starts_.assign(1, 0);
        place_.clear();
        size_ = 0;
        last_ = 0;
    }

    // The store grew to storeRows rows (the new ones are not shown yet).
    void storeGrew(int storeRows) {
        if (std::size_t(storeRows) > place_.size())
            place_.resize(std::size_t(storeRows), -1);
    }

    // Shows store row `storeRow` at visible row `row` (0 <= row <= size()).
    void insert(int row, int storeRow) {
        storeGrew(storeRow + 1);
        if (sequence_.empty()) {
            const int id = newBlock();
            positionOf_[std::size_t(id)] = 0;
            sequence_.push_back(id);
            starts_.assign({0, 0});
        }
        const int b = row == size_ ? int(sequence_.size()) - 1 : blockAt(row);
        const int id = sequence_[std::size_t(b)];
        std::vector<int>& rows = blocks_[std::size_t(id)].rows;
        const int at = row - starts_[std::size_t(b)];
        rows.insert(rows.begin() + at, storeRow);
        for (int i = at; i < int(rows.size()); ++i)
            place_[std::size_t(rows[std::size_t(i)])] = placeOf(id, i);
        for (std::size_t k = std::size_t(b) + 1; k < starts_.size(); ++k)
            ++starts_[k];
        ++size_;
        if (rows.size() >= 2 * kBlock)
            split(b);
    }

    // Takes visible row `row` out of the order.
    void erase(int row) {
        const int b = blockAt(row);
        const int id = sequence_[std::size_t(b)];
        std::vector<int>& rows = blocks_[std::size_t(id)].rows;
        const int at = row - starts_[std::size_t(b)];
        place_[std::size_t(rows[std::size_t(at)])] = -1;
        rows.erase(rows.begin() + at);
        for (int i = at; i < int(rows.size()); ++i)
            place_[std::size_t(rows[std::size_t(i)])] = placeOf(id, i);
        for (std::size_t k = std::size_t(b) + 1; k < starts_.size(); ++k)
            --starts_[k];
        --size_;
        if (rows.empty())
            dropBlock(b);
    }

    // The rows in order (for sorting and rebuilding).
    std::vector<int> toVector() const {
        std::vector<int> out;
        out.reserve(std::size_t(size_));
        for (const int id : sequence_)
            out.insert(out.end(), blocks_[std::size_t(id)].rows.begin(),
                       blocks_[std::size_t(id)].rows.end());
        return out;
    }

    // The first visible row whose store row is not less than storeRow under `less`.
    template <class Less> int lowerBound(int storeRow, Less less) const {
        int low = 0, high = size_;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (less((*this)[mid], storeRow))
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

    std::size_t memory() const {
        std::size_t bytes =
            place_.capacity() * sizeof(std::int32_t) +
            (starts_.capacity() + sequence_.capacity() + positionOf_.capacity()) * sizeof(int);
        for (const Block& b : blocks_)
            bytes += b.rows.capacity() * sizeof(int);
        return bytes;
    }

private:
    struct Block {
        std::vector<int> rows;
    };
    static constexpr std::size_t kBlock = 1024;
    static constexpr int kPlaceBits = 11; // a block never holds 2 * kBlock rows at rest
    static constexpr std::int32_t kPlaceMask = (1 << kPlaceBits) - 1;

    static std::int32_t placeOf(int id, int at) { return std::int32_t((id << kPlaceBits) | at); }

    // The block (its position in the sequence) holding visible row `row`.
    int blockAt(int row) const {
        const std::size_t n = sequence_.size();
        if (std::size_t(last_) < n && starts_[std::size_t(last_)] <= row &&
            row < starts_[std::size_t(last_) + 1])
            return last_;
        if (std::size_t(last_) + 1 < n && starts_[std::size_t(last_) + 1] <= row &&
            row < starts_[std::size_t(last_) + 2])
            return ++last_;
        int low = 0, high = int(n) - 1;
        while (low < high) { // the last block starting at or before row
            const int mid = low + (high - low + 1) / 2;
            if (starts_[std::size_t(mid)] <= row)
                low = mid;
            else
                high = mid - 1;
        }
        last_ = low;
        return low;
    }

    int newBlock() {
        if (!free_.empty()) {
            const int id = free_.back();
            free_.pop_back();
            return id;
        }
        blocks_.emplace_back();
        positionOf_.push_back(-1);
        return int(blocks_.size()) - 1;
    }

    void renumberFrom(std::size_t position) {
        for (std::size_t k = position; k < sequence_.size(); ++k)
            positionOf_[std::size_t(sequence_[k])] = int(k);
    }

    void split(int b) {
        const int id = sequence_[std::size_t(b)];
        const int second = newBlock();
        std::vector<int>& rows = blocks_[std::size_t(id)].rows;
        std::vector<int>& moved = blocks_[std::size_t(second)].rows;
        moved.assign(rows.begin() + std::ptrdiff_t(kBlock), rows.end());
        rows.resize(kBlock);
        for (std::size_t i = 0; i < moved.size(); ++i)
            place_[std::size_t(moved[i])] = placeOf(second, int(i));
        sequence_.insert(sequence_.begin() + b + 1, second);
        starts_.insert(starts_.begin() + b + 1, starts_[std::size_t(b)] + int(kBlock));
        renumberFrom(std::size_t(b) + 1);
    }

    void dropBlock(int b) {
        const int id = sequence_[std::size_t(b)];
        blocks_[std::size_t(id)].rows = {};
        positionOf_[std::size_t(id)] = -1;
        free_.push_back(id);
        sequence_.erase(sequence_.begin() + b);
        starts_.erase(starts_.begin() + b);
        renumberFrom(std::size_t(b));
        last_ = 0;
    }

    std::vector<Block> blocks_;       // by block id
    std::vector<int> free_;           // ids of emptied blocks
    std::vector<int> sequence_;       // block ids in order
    std::vector<int> positionOf_;     // block id -> position in sequence_
    std::vector<int> starts_{0};      // first visible row of each position, then size_
    std::vector<std::int32_t> place_; // store row -> block id and index, -1 when not shown
    int size_ = 0;
    mutable int last_ = 0;
};

} // namespace tessarel
