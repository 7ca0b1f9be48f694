#pragma once
// A small ledger for the printouts of a stocktaking: store 1 with three reels, store 2 with
// one, an earlier stocktaking that found all of store 1, and issues after it. The shipped
// templates are printed with the real engine.

#include "reports/ReportLedger.h"
#include "stock/StockLedger.h"
#include "stock/Stocktaking.h"

namespace tessarel::test {

inline const QString kPresent = "DE0338000196207000001";
inline const QString kMissing = "DE0338000196207000002";
inline const QString kForeign = "DE0338000196207000003";
inline const QString kIssued = "DE0338000196207000004";
inline const QString kUnknown = "DE0338000196207000099";

inline QDateTime At(int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

// Store 1 holds three reels, store 2 one. A first stocktaking on 1 December finds all three
// of store 1; on 5 December 100 m of the later missing reel and the whole of another are
// issued; the stocktaking of 13 December misses that reel.
class StocktakeLedgerTest : public StockLedgerTest {
protected:
    void SetUp() override {
        StockLedgerTest::SetUp();
        report::SetReportEngine({});
        report::CurrentReportState() = {};
        SaveOperatorIdentity(dm->Connection, Operator("E-123"));
        dm->Connection.exec("INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
                            "(2,'Lager Süd','Weg 2','12345','Südstadt',2);");
        clock.set(At(11, 20, 8));
        for (const QString& code : {kPresent, kMissing, kIssued})
            receive(code);
        ReceiveCode(*dm, {2, kSupplier, kReel, kForeign});
        clock.set(At(12, 1, 9));
        earlier = take({kPresent, kMissing, kIssued});
        clock.set(At(12, 5, 14, 30));
        issue(kMissing, 100);
        issue(kIssued);
        clock.set(At(12, 13, 10));
    }
    void TearDown() override {
        report::SetReportEngine({});
        StockLedgerTest::TearDown();
    }
    qint64 take(const QStringList& scans, int store = 1) {
        const qint64 id = BeginStocktaking(*dm, store, "Anna");
        for (const QString& scan : scans)
            AddStocktakeScan(*dm, id, scan);
        CloseStocktaking(*dm, id);
        return id;
    }
    qint64 withEveryFinding() { return take({kPresent, kForeign, kIssued, kUnknown}); }

    // The printed line that holds `code`, runs of blanks made one.
    static QString LineOf(const QString& text, const QString& code) {
        for (const QString& line : text.split(u'\n'))
            if (line.contains(code))
                return line.simplified();
        return {};
    }

    qint64 earlier = 0;
    ScriptedPreviewer previewer;
};

} // namespace tessarel::test
