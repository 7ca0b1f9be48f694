// The partial-quantity rule on whole 1/10000 units.

#include "stock/PartialQuantity.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

struct PartialCase {
    const char* name;
    // All amounts are whole 1/10000 units, so 250000 means 25.
    Amount fullMenge, fullNem, menge;
    PartialRefusal refusal;
    Amount nem; // NEM that moves when allowed
};

void PrintTo(const PartialCase& c, std::ostream* os) {
    *os << c.name;
}

class PartialRule : public ::testing::TestWithParam<PartialCase> {};

// An allowed part must move exactly the requested quantity plus its proportional NEM. A refused
// part must carry a non-empty message text.
TEST_P(PartialRule, AllowsOnlyWhatLeavesNoResidue) {
    const PartialCase& c = GetParam();
    const PartialAmounts part = PartialPart(c.fullMenge, c.fullNem, c.menge);
    EXPECT_EQ(c.refusal, part.refusal);
    if (c.refusal == PartialRefusal::None) {
        EXPECT_EQ(c.menge, part.menge);
        EXPECT_EQ(c.nem, part.nem);
    } else {
        EXPECT_FALSE(PartialRefusalText(part.refusal).isEmpty());
    }
}

// 10000 = 1 unit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartialRule,
    ::testing::Values(
        PartialCase{"Full", 250000, 200000, 250000, PartialRefusal::None, 200000},
        PartialCase{"FullWithFourthDecimalMovesTheExactRest", 12346, 3333, 12346,
                    PartialRefusal::None, 3333},
        PartialCase{"TenOfTwentyFiveKg", 250000, 200000, 100000, PartialRefusal::None, 80000},
        PartialCase{"HundredMetresOfAReel", 5000000, 50000, 1000000, PartialRefusal::None, 10000},
        PartialCase{"FourthDecimal", 10000, 10000, 1, PartialRefusal::None, 1},
        PartialCase{"NemRoundedToFourDecimals", 30000, 10000, 10000, PartialRefusal::None, 3333},
        PartialCase{"Zero", 250000, 200000, 0, PartialRefusal::NotPositive, 0},
        PartialCase{"Negative", 250000, 200000, -10000, PartialRefusal::NotPositive, 0},
        PartialCase{"MoreThanStock", 250000, 200000, 250001, PartialRefusal::MoreThanStock, 0},
        PartialCase{"RecordWithoutNem", 250000, 0, 100000, PartialRefusal::NoNem, 0},
        PartialCase{"PartTooSmallForNem", 5000000, 50000, 1, PartialRefusal::NoNem, 0},
        PartialCase{"ResidueWithoutNem", 5000000, 50000, 4999990, PartialRefusal::Residue, 0},
        PartialCase{"RecordWithoutQuantity", 0, 50000, 10000, PartialRefusal::MoreThanStock, 0},
        PartialCase{"LargestAmountsDoNotOverflow", 9999999999, 9999999999, 9999999998,
                    PartialRefusal::None, 9999999998}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
