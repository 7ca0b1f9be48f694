// The life of a unit from the journal: a table of movement sequences with the trace each
// must give, by stored code, by scan, by receipt row, after a rewrite of the code.

#include "stock/UnitTrace.h"
#include "StockLedger.h"
#include "stock/StoredCodes.h"
#include "stock/Transfers.h"

using namespace tessarel;
using namespace tessarel::test;

namespace {

const QString kCode = QStringLiteral("DE0338000196207005326");
const QString kAt = QStringLiteral("2026-12-13 10:00:00");

// Flattens each event into its fields joined by '|', the form in which the Sequence table states
// traces.
QStringList Lines(const UnitTrace& trace) {
    QStringList lines;
    for (const UnitEvent& e : trace.events)
        lines << UnitEventFields(e).join(u'|');
    return lines;
}

class UnitTraceTest;

// One parameter case: a name for the test output, the moves to run on the fixture, and the trace
// lines expected in order.
struct Sequence {
    const char* name;
    std::function<void(UnitTraceTest&)> moves;
    QStringList trace; // without the time, which the fixed clock makes the same everywhere
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

class UnitTraceTest : public StockLedgerTest, public ::testing::WithParamInterface<Sequence> {
public:
    // receiveReel sets unit and every issue helper sets lastIssue, so the return, booking and
    // delete helpers act on the latest of each.
    int unit = 0;
    int lastIssue = 0;
    void receiveReel() { unit = receive(kCode); }
    void issuePart(double metres) { lastIssue = issue(kCode, metres).rows.at(0).ausgangId; }
    void issueWhole() { lastIssue = issue(kCode).rows.at(0).ausgangId; }
    void giveBack(std::optional<double> part = std::nullopt) {
        questions.part = part;
        ASSERT_TRUE(ToWESelectedRows(*dm, {lastIssue}, questions).done);
    }
    void book() { BookSelectedRows(*dm, {lastIssue}); }
    void unbook() { UnBookSelectedRows(*dm, {lastIssue}); }
    void deleteReceipt() { DeleteReceipts(*dm, {unit}); }
    // Moves the receipt onto the sack article under the same code; the trace records this as a
    // change carrying the sack's 25 and 20.
    void changeToSack() { UpdateReceipt(*dm, unit, {kStore, kSupplier, kSack, kCode}); }
};

TEST_P(UnitTraceTest, TellsTheLifeOfTheUnit) {
    GetParam().moves(*this);
    QStringList expected;
    // The fixed time is put in front of every expected line, so the table can leave it out.
    for (const QString& line : GetParam().trace)
        expected << kAt + u'|' + line;
    const UnitTrace byCode = TraceUnit(*dm, kCode);
    EXPECT_EQ(byCode.code, kCode);
    EXPECT_EQ(Lines(byCode), expected);
    // TraceReceipt is checked only while a receipt row exists; after a delete there is no ID to
    // look it up by.
    if (count("LAGER") > 0) {
        EXPECT_EQ(Lines(TraceReceipt(*dm, unit)), expected);
    }
}

// The receipt line of the 500 m reel with 5 NEM; the trailing bar leaves an empty last field.
const QString kIn = "EINGANG|500.0000|5.0000|Lager1|Sprengstoffwerk|";

INSTANTIATE_TEST_SUITE_P(
    Movements, UnitTraceTest,
    ::testing::Values(Sequence{"ReceiptOnly", [](UnitTraceTest& t) { t.receiveReel(); }, {kIn}},
                      Sequence{"PartialIssueReturnIssueAndBooking",
                               [](UnitTraceTest& t) {
                                   t.receiveReel();
                                   t.issuePart(200);
                                   t.giveBack();
                                   // All 200 m came back, so the whole issue takes the full 500 m
                                   // again.
                                   t.issueWhole();
                                   t.book();
                               },
                               {kIn, "AUSGANG|200.0000|2.0000|Lager1|Bau GmbH|",
                                "RUECKGABE|200.0000|2.0000|Lager1|Bau GmbH|",
                                "AUSGANG|500.0000|5.0000|Lager1|Bau GmbH|",
                                "BUCHUNG|500.0000|5.0000|Lager1|Bau GmbH|"}},
                      Sequence{"PartOfAnIssueGoesBack",
                               [](UnitTraceTest& t) {
                                   t.receiveReel();
                                   t.issuePart(200);
                                   // Only 50 of the 200 m come back, which is 0.5 NEM at 5 NEM per
                                   // 500 m.
                                   t.giveBack(50);
                               },
                               {kIn, "AUSGANG|200.0000|2.0000|Lager1|Bau GmbH|",
                                "RUECKGABE|50.0000|0.5000|Lager1|Bau GmbH|"}},
                      Sequence{"BookedAndOpenedAgain",
                               [](UnitTraceTest& t) {
                                   t.receiveReel();
                                   t.issueWhole();
                                   t.book();
                                   // Unbooking adds an event of its own, and the booking stays in
                                   // the life.
                                   t.unbook();
                               },
                               {kIn, "AUSGANG|500.0000|5.0000|Lager1|Bau GmbH|",
                                "BUCHUNG|500.0000|5.0000|Lager1|Bau GmbH|",
                                "ENTBUCHUNG|500.0000|5.0000|Lager1|Bau GmbH|"}},
                      Sequence{"ReceiptChangedThenDeleted",
                               [](UnitTraceTest& t) {
                                   t.receiveReel();
                                   t.changeToSack();
                                   // Both the change and the delete carry the amounts the receipt
                                   // had after the change.
                                   t.deleteReceipt();
                               },
                               {kIn, "AENDERUNG|25.0000|20.0000|Lager1|Lager Nord|",
                                "LOESCHUNG|25.0000|20.0000|Lager1|Lager Nord|"}}),
    [](const auto& info) { return std::string(info.param.name); });

class TraceLookupTest : public StockLedgerTest {};

TEST_F(TraceLookupTest, ACodeTheLedgerNeverHeldHasNoLife) {
    receive(kCode);
    // Neither an unknown code nor an unknown receipt ID throws; both give an empty life.
    EXPECT_TRUE(TraceUnit(*dm, QStringLiteral("DE0338000196207009999")).events.empty());
    EXPECT_TRUE(TraceReceipt(*dm, 42).events.empty());
}

// A raw scan of the unit finds it through the normalisation, as the scanner would.
TEST_F(TraceLookupTest, AScanFindsItsUnit) {
    receive(kCode);
    const UnitTrace trace =
        TraceUnit(*dm, QStringLiteral("90DE0332508000196207005326240ABC1234567810L123"));
    // trace.code holds the normalised code, not the raw scan, so it compares equal to kCode.
    ASSERT_EQ(trace.events.size(), 1u) << trace.code.toStdString();
    EXPECT_EQ(trace.code, kCode);
}

// A rewritten code: the unit's life is found by its old and by its new code.
TEST_F(TraceLookupTest, ARewrittenCodeKeepsTheWholeLife) {
    const int unit = receive(kCode);
    const QString renamed = QStringLiteral("DE0338000196207005399");
    ASSERT_TRUE(SetProductCode(*dm, unit, renamed));
    // After the rewrite, the issue is made under the new code.
    issue(renamed, 100);
    const QStringList expected{kAt + u'|' + kIn,
                               kAt + "|AENDERUNG|500.0000|5.0000|Lager1|Lager Nord|",
                               kAt + "|AUSGANG|100.0000|1.0000|Lager1|Bau GmbH|"};
    EXPECT_EQ(Lines(TraceUnit(*dm, kCode)), expected);
    // The old code and the new code give the same three events, with the change between receipt
    // and issue.
    EXPECT_EQ(Lines(TraceUnit(*dm, renamed)), expected);
}

} // namespace
