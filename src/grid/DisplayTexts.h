#pragma once
// The texts a grid shows for a dataset's cells: quantities with their decimals and the
// row's unit, masses with "kg", counts without decimals, memos on one line, dates as
// "dd.MM.yyyy". Rules are chosen once per column by field name and declared type, never
// by the column's position or title; texts are made only for the cells being painted.

#include <QString>

#include <vector>

namespace tessarel {

class Dataset;

enum class DisplayRule { Plain, Quantity, Whole, Mass, Memo, Date, DateTime };

// The rule of a dataset column.
DisplayRule DisplayRuleFor(const Dataset& dataset, int column);

class DisplayTexts {
public:
    // Reads the rules of the dataset's columns; decimals are clamped to 0..4.
    void build(const Dataset& dataset, int decimalsMenge, int decimalsNem);
    void clear();

    DisplayRule rule(int column) const;
    bool rightAligned(int column) const;
    // The text of a visible row's cell; empty for NULL.
    QString text(const Dataset& dataset, int row, int column) const;

private:
    std::vector<DisplayRule> rules_;
    std::vector<bool> numbers_; // columns that hold a count or a store number
    int unitColumn_ = -1;
    int decimalsMenge_ = 3;
    int decimalsNem_ = 3;
};

} // namespace tessarel
