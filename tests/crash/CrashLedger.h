#pragma once
// The ledger transaction of the crash tests, shared by the process that writes it and the
// test that checks it: one package and three units in it, all coded with the transaction's
// number, so that a transaction left half there shows as a number with fewer rows.

#include "db/Connection.h"
#include "db/TDM.h"

#include <map>

namespace tessarel::test {

inline constexpr int kRowsPerCrashTransaction = 4;

inline QString CrashCode(int transaction, int row) {
    return QString("CRASH-%1-%2").arg(transaction, 6, 10, QChar('0')).arg(row);
}

inline void WriteCrashTransaction(TDM& dm, int transaction) {
    const int package = dm.GetNextNumber(dm.Connection, "VERPACKUNG");
    Statement p(dm.Connection, "INSERT INTO VERPACKUNG (ID, EINGANG, VERPACKUNGSCODE) VALUES "
                               "(:ID, '2026-12-13 10:00:00', :CODE)");
    p.bind(":ID", package).bind(":CODE", CrashCode(transaction, 0)).exec();
    for (int row = 1; row < kRowsPerCrashTransaction; ++row) {
        Statement s(dm.Connection,
                    "INSERT INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, LAGER_MENGE, "
                    "LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, ID_VERPACKUNG) VALUES (:ID, "
                    "'2026-12-13 10:00:00', :CODE, 1, 2.5, 2.5, 1, 1, :PACKAGE)");
        s.bind(":ID", dm.GetNextNumber(dm.Connection, "LAGER"));
        s.bind(":CODE", CrashCode(transaction, row)).bind(":PACKAGE", package).exec();
    }
}

// Rows found for each transaction number.
inline std::map<int, int> CrashRows(Connection& connection) {
    Statement s(connection,
                "SELECT VERPACKUNGSCODE FROM VERPACKUNG WHERE VERPACKUNGSCODE LIKE 'CRASH-%' "
                "UNION ALL SELECT PRODUKTCODE FROM LAGER WHERE PRODUKTCODE LIKE 'CRASH-%'");
    std::map<int, int> rows;
    while (s.step())
        ++rows[s.text(0).mid(6, 6).toInt()];
    return rows;
}

inline int LastCrashTransaction(Connection& connection) {
    const std::map<int, int> rows = CrashRows(connection);
    return rows.empty() ? 0 : rows.rbegin()->first;
}

} // namespace tessarel::test
