// Returns, booking, receipt deletes and the LAGERTEMP copy: the arithmetic, and all or
// nothing when any marked row fails.

#include "stock/Transfers.h"
#include "StockLedger.h"
#include "base/Error.h"
#include "db/Maintenance.h"
#include "db/StockIndexes.h"

using namespace tessarel;
using namespace tessarel::test;

namespace {

const QString kCode = QStringLiteral("DE0338000196207005326");

// Fixture helpers used to check that each multi-row operation keeps all of its writes or none:
// whole-sack issues, a forced write failure and a readout of the booking flags.
class TransfersTest : public StockLedgerTest {
protected:
    // Receives and issues n sacks whole; returns the AUSGANG IDs.
    std::vector<int> issueSacks(int n, int recipient = kRecipient) {
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) {
            // Each pass appends i + 10 to a fixed prefix, so every sack gets its own code and
            // receive() never sees a duplicate; issue() with no quantity takes the sack whole.
            const QString code = QStringLiteral("DE03380001962070001%1").arg(i + 10);
            receive(code, kSack);
            ids.push_back(issue(code, std::nullopt, recipient).rows.at(0).ausgangId);
        }
        return ids;
    }
    // Makes the n-th write of a kind on a table fail, as a full disk would.
    void failOn(const char* event, const char* table, int id) {
        // The trigger fires only for the row whose OLD.ID equals id, so just the write touching
        // that row aborts with 'forced failure'. It is a TEMP trigger on this connection, and
        // tests that write again afterwards drop it by name.
        dm->Connection.exec(
            Fmt("CREATE TEMP TRIGGER fail_write BEFORE %s ON main.%s WHEN OLD.ID=%d "
                "BEGIN SELECT RAISE(ABORT, 'forced failure'); END;",
                {event, table, id}));
    }
    std::vector<int> gebucht() {
        std::vector<int> v;
        // Ordered by ID, so the flags line up with the order of the IDs that issueSacks returned.
        Statement s(dm->Connection, "SELECT GEBUCHT FROM AUSGANG ORDER BY ID");
        while (s.step())
            v.push_back(int(s.int64(0)));
        return v;
    }
};

// The reel of 500 m: issue 100, return 40 through the dialog.
TEST_F(TransfersTest, PartialReturnOfAReel) {
    const int unit = receive(kCode);
    const int out = issue(kCode, 100).rows.at(0).ausgangId;
    questions.part = 40;
    const ReturnResult r = ToWESelectedRows(*dm, {out}, questions);
    ASSERT_TRUE(r.done);
    ASSERT_EQ(1u, r.rows.size());
    EXPECT_EQ(unit, r.rows[0].lagerId);
    // Amounts are fixed-point with four decimals. 40 m is 400000, and its NEM is 0.4 (4000)
    // because the reel carries 5 NEM per 500 m; 60 m and 0.6 NEM stay issued.
    EXPECT_EQ(400000, r.rows[0].menge);
    EXPECT_EQ(4000, r.rows[0].nem);
    EXPECT_EQ(600000, r.rows[0].leftMenge);
    EXPECT_EQ(6000, r.rows[0].leftNem);
    // Stock traced: 500 - 100 issued + 40 back = 440 m, and 5 - 1 + 0.4 = 4.4 NEM.
    EXPECT_EQ("440.0000 4.4000", stock(unit));
    EXPECT_EQ("60.0000 0.6000", issued(out));
    EXPECT_EQ(tdsLagereingang, questions.partialKinds.back());

    questions.part.reset(); // the dialog confirmed with the full rest
    ToWESelectedRows(*dm, {out}, questions);
    // With no part given, the remaining 60 m go back, the reel is whole again and the issue row is
    // gone.
    EXPECT_EQ("500.0000 5.0000", stock(unit));
    EXPECT_EQ("-", issued(out));
}

TEST_F(TransfersTest, SeveralRowsGoBackWholeWithoutTheDialog) {
    const std::vector<int> out = issueSacks(3);
    const ReturnResult r = ToWESelectedRows(*dm, out, questions);
    ASSERT_EQ(3u, r.rows.size());
    // Returning three rows at once records no part question, and every row comes back whole.
    EXPECT_TRUE(questions.partialKinds.empty());
    EXPECT_EQ(0, count("AUSGANG"));
    for (const ReturnedRow& row : r.rows)
        EXPECT_EQ("25.0000 20.0000", stock(row.lagerId));
}

TEST_F(TransfersTest, CancelledDialogAndRequiredPartThatCannotBeAskedChangeNothing) {
    const int unit = receive(kCode);
    const int out = issue(kCode, 100).rows.at(0).ausgangId;
    questions.cancelPart = true;
    // A cancelled part dialog gives done = false and leaves the stock at 400 m after the 100 m
    // issue.
    EXPECT_FALSE(ToWESelectedRows(*dm, {out}, questions).done);
    EXPECT_EQ("400.0000 4.0000", stock(unit));
    const std::vector<int> two = issueSacks(2);
    // The trailing true asks for a part, which cannot be asked for two rows, so the call throws
    // before it changes anything.
    EXPECT_EQ("Teilmenge nicht möglich.",
              errorOf([&] { ToWESelectedRows(*dm, two, questions, true); }));
    // All three issues remain: the reel's and both sacks'.
    EXPECT_EQ(3, count("AUSGANG"));
}

TEST_F(TransfersTest, RowWithNemButNoQuantityGivesItsNemBack) {
    const int unit = receive(kCode);
    const int out = issue(kCode, 100).rows.at(0).ausgangId;
    // With the issued quantity zeroed, only the NEM is left, so the return adds 1 NEM and leaves
    // the quantity alone: 400/4 becomes 400/5.
    dm->Connection.exec(QStringLiteral("UPDATE AUSGANG SET AUSGANG_MENGE=0 WHERE ID=%1").arg(out));
    ToWESelectedRows(*dm, {out}, questions);
    EXPECT_TRUE(questions.partialKinds.size() == 1) << "no dialog for the return";
    EXPECT_EQ("400.0000 5.0000", stock(unit));
    EXPECT_EQ("-", issued(out));
}

TEST_F(TransfersTest, BookedOrUnknownRowsRefuseTheWholeReturn) {
    const std::vector<int> out = issueSacks(2);
    // One booked row in the selection is enough to refuse the return of both rows.
    BookSelectedRows(*dm, {out[1]});
    EXPECT_TRUE(errorOf([&] { ToWESelectedRows(*dm, out, questions); }).contains("ist gebucht"));
    EXPECT_EQ(QString("Der Lagerausgang 99 wurde nicht gefunden."), errorOf([&] {
                  ToWESelectedRows(*dm, {out[0], 99}, questions);
              }));
    // Neither refusal removed an issue, and unit 1, the first sack issued whole, still shows no
    // stock.
    EXPECT_EQ(2, count("AUSGANG"));
    EXPECT_EQ("0.0000 0.0000", stock(1));
}

TEST_F(TransfersTest, FailureOnTheLastWriteRollsBackEveryReturn) {
    const std::vector<int> out = issueSacks(3);
    // Only the delete of the third row aborts, after the first two rows went through in the same
    // run. Three issues and zero stock afterwards show that those two were rolled back.
    failOn("DELETE", "AUSGANG", out[2]);
    EXPECT_EQ("forced failure", errorOf([&] { ToWESelectedRows(*dm, out, questions); }));
    EXPECT_EQ(3, count("AUSGANG"));
    for (int lager = 1; lager <= 3; ++lager)
        EXPECT_EQ("0.0000 0.0000", stock(lager));
}

TEST_F(TransfersTest, BookingIsAllOrNothing) {
    const std::vector<int> out = issueSacks(3);
    EXPECT_EQ(QString("Der Lagerausgang 42 wurde nicht gefunden."), errorOf([&] {
                  // An unknown ID after two valid ones is caught before any flag is set.
                  BookSelectedRows(*dm, {out[0], out[1], 42});
              }));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), gebucht());
    failOn("UPDATE", "AUSGANG", out[2]);
    EXPECT_EQ("forced failure", errorOf([&] { BookSelectedRows(*dm, out); }));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), gebucht());
    // The trigger has to be dropped before the same booking can succeed.
    dm->Connection.exec("DROP TRIGGER fail_write");
    BookSelectedRows(*dm, out);
    EXPECT_EQ((std::vector<int>{1, 1, 1}), gebucht());
    // Unbooking touches only the selected row.
    UnBookSelectedRows(*dm, {out[1]});
    EXPECT_EQ((std::vector<int>{1, 0, 1}), gebucht());
}

TEST_F(TransfersTest, DeletingReceiptsIsAllOrNothing) {
    const int free1 = receive("DE0338000196207000001", kSack);
    const int used = receive(kCode);
    issue(kCode, 1);
    const int free2 = receive("DE0338000196207000002", kSack);
    // The issue on the used unit refuses the whole delete, including the free receipts listed
    // before and after it.
    EXPECT_EQ("Vorgang komplett verworfen!\r\r" + kCode +
                  "\r\rProduktcode wurde im Lagerausgang gefunden und kann deshalb nicht "
                  "gelöscht werden.",
              errorOf([&] {
                  DeleteReceipts(*dm, {free1, used, free2});
              }));
    EXPECT_EQ(3, count("LAGER"));
    // The failure on free2 leaves free1 in place as well: three receipts remain.
    failOn("DELETE", "LAGER", free2);
    EXPECT_EQ("forced failure", errorOf([&] { DeleteReceipts(*dm, {free1, free2}); }));
    EXPECT_EQ(3, count("LAGER"));
    dm->Connection.exec("DROP TRIGGER fail_write");
    // The result follows the order in which the IDs were given, free2 first, and carries each
    // deleted code; only the used receipt stays.
    const std::vector<DeletedReceipt> deleted = DeleteReceipts(*dm, {free2, free1});
    ASSERT_EQ(2u, deleted.size());
    EXPECT_EQ(free2, deleted[0].id);
    EXPECT_EQ("DE0338000196207000002", deleted[0].code);
    EXPECT_EQ(1, count("LAGER"));
}

TEST_F(TransfersTest, TempCopyNeedsOneIssuerAndOneRecipient) {
    clock.set(QDateTime(QDate(2026, 12, 1), QTime(9, 0))); // both recipients valid
    std::vector<int> out = issueSacks(2);
    ASSERT_TRUE(CreateLagerausgangTemp(*dm, out));
    {
        // LAGERTEMP keeps the issue's own ID and stores the quantity as a plain real, 25.0 for a
        // whole sack, not as the fixed-point amount.
        Statement s(dm->Connection,
                    "SELECT ID, AUSGANG_MENGE, ID_EMPFAENGER FROM LAGERTEMP ORDER BY ID");
        ASSERT_TRUE(s.step());
        EXPECT_EQ(out[0], s.int64(0));
        EXPECT_EQ(25.0, s.real(1));
        EXPECT_EQ(kRecipient, s.int64(2));
    }
    EXPECT_EQ(2, count("LAGERTEMP"));

    receive("DE0338000196207000099", kSack);
    out.push_back(
        issue("DE0338000196207000099", std::nullopt, kExpiredRecipient).rows.at(0).ausgangId);
    EXPECT_TRUE(errorOf([&] {
                    CreateLagerausgangTemp(*dm, out);
                }).startsWith("Die markierten Datensätze sind nicht konform."));
    // The refused copy also empties LAGERTEMP, dropping the two rows the first call wrote.
    EXPECT_EQ(0, count("LAGERTEMP"));
}

TEST_F(TransfersTest, IndexesExistAfterStartAndAfterARebuild) {
    auto indexes = [&] {
        QStringList names;
        // Sorting by name gives byte order, so the result can be compared with the list exactly as
        // written.
        Statement s(dm->Connection, "SELECT name FROM sqlite_master WHERE type='index' AND name "
                                    "LIKE 'IDX_%' ORDER BY name");
        while (s.step())
            names << s.text(0);
        return names;
    };
    // The journal's indexes stay through a rebuild: the journal is never rebuilt.
    const QStringList expected{"IDX_AUSGANG_LAGEREINGANG", "IDX_INVENTUR_BEFUND",
                               "IDX_JOURNAL_LAGER_ID",     "IDX_JOURNAL_PRODUKTCODE",
                               "IDX_LAGERSUMME",           "IDX_LAGER_SPRENGMITTEL",
                               "IDX_LAGER_VERPACKUNG"};
    EXPECT_EQ(expected, indexes());
    // A rebuild must recreate every index it drops.
    RebuildTables(*dm);
    EXPECT_EQ(expected, indexes());
}

} // namespace
