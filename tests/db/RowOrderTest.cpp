// The order of a dataset's shown rows in blocks: after any run of insertions and removals
// (splitting full blocks, dropping empty ones) it reads as a plain vector would, and every
// store row finds its place.

#include "db/RowOrder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tessarel;

namespace {

void ExpectSame(const RowOrder& order, const std::vector<int>& model, int storeRows) {
    ASSERT_EQ(order.size(), int(model.size()));
    EXPECT_EQ(order.toVector(), model);
    std::vector<int> rowOf(std::size_t(storeRows), -1);
    for (std::size_t row = 0; row < model.size(); ++row) {
        ASSERT_EQ(order[int(row)], model[row]) << "row " << row;
        rowOf[std::size_t(model[row])] = int(row);
    }
    for (int s = 0; s < storeRows; ++s)
        ASSERT_EQ(order.rowOf(s), rowOf[std::size_t(s)]) << "store row " << s;
}

} // namespace

TEST(RowOrderTest, InsertionsAndRemovalsReadAsAPlainVector) {
    std::mt19937 rng(4711);
    std::vector<int> model(5000);
    for (int i = 0; i < 5000; ++i)
        model[std::size_t(i)] = i;
    int storeRows = 5000;
    RowOrder order;
    order.assign(model, storeRows);
    ExpectSame(order, model, storeRows);
    // Growing in one place splits its block again and again; shrinking everywhere empties
    // blocks; reading in order in between uses the block read last.
    for (int step = 0; step < 6000; ++step) {
        const bool grow = step < 3000 ? rng() % 4 != 0 : rng() % 4 == 0;
        if (grow || model.empty()) {
            const int at = step < 3000 ? int(model.size() / 3) : int(rng() % (model.size() + 1));
            order.insert(at, storeRows);
            model.insert(model.begin() + at, storeRows++);
        } else {
            const int at = int(rng() % model.size());
            order.erase(at);
            model.erase(model.begin() + at);
        }
        if (step % 500 == 0)
            ExpectSame(order, model, storeRows);
    }
    ExpectSame(order, model, storeRows);
    while (!model.empty()) {
        order.erase(0);
        model.erase(model.begin());
    }
    ExpectSame(order, model, storeRows);
    order.insert(0, 3);
    EXPECT_EQ(order.rowOf(3), 0);
    EXPECT_EQ(order.size(), 1);
}
