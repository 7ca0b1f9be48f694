/*
 * Changes issue rows (AUSGANG) and receipt rows (LAGER) in batches chosen by marked ids. Each
 * writing operation first reduces the ids with Marks and runs in one StockTransaction, so the
 * first row that fails a check or a one-row change throws and rolls back the whole batch. All but
 * the copy into LAGERTEMP also open a journal scope naming the kind of change. Booking flags
 * issues through a temporary MARKS table; returning adds an issue's quantity and NEM back onto its
 * receipt, whole or in part; deleting refuses receipts that have issues.
 */
#include "stock/Transfers.h"

#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "db/Journal.h"
#include "db/TDM.h"
#include "stock/LagerTransferCode.h"
#include "stock/PartialQuantity.h"
#include "stock/StockTransaction.h"

#include <sqlite3.h>

#include <unordered_set>

namespace tessarel {

namespace {

// The marks in order, each once.
std::vector<int> Marks(const std::vector<int>& ids) {
    // Keeps the first occurrence of each id in its original order: {5, 3, 5, 7} gives {5, 3, 7}.
    std::vector<int> out;
    std::unordered_set<int> seen;
    for (const int id : ids)
        if (seen.insert(id).second)
            out.push_back(id);
    return out;
}

QString IssueNotFound(int id) {
    return QStringLiteral("Der Lagerausgang %1 wurde nicht gefunden.").arg(id);
}

void SetGebucht(TDM& dm, const std::vector<int>& ids, int gebucht) {
    const std::vector<int> marks = Marks(ids);
    // No marks means no transaction and no journal entry.
    if (marks.empty())
        return;
    StockTransaction transaction(dm.Connection);
    JournalScope journal(gebucht ? journal::kBooking : journal::kUnbooking);
    // One statement over the marks: booking a whole year of issues stays a matter of
    // seconds.
    dm.Connection.exec("CREATE TEMP TABLE IF NOT EXISTS MARKS (POS INTEGER PRIMARY KEY, ID "
                       "INTEGER NOT NULL);\nDELETE FROM temp.MARKS;");
    Statement mark(dm.Connection, "INSERT INTO temp.MARKS (ID) VALUES (:ID)");
    for (const int id : marks) {
        mark.bind(":ID", id);
        mark.exec();
        mark.reset();
    }
    Statement missing(dm.Connection, "SELECT m.ID FROM temp.MARKS m WHERE NOT EXISTS (SELECT 1 "
                                     "FROM AUSGANG a WHERE a.ID=m.ID) ORDER BY m.POS LIMIT 1");
    // The first mark, in the order given, that has no issue row is reported; the throw leaves the
    // transaction to roll back, so nothing is booked.
    if (missing.step())
        throw TessarelError(IssueNotFound(int(missing.int64(0))));
    Statement update(dm.Connection, "UPDATE AUSGANG SET GEBUCHT=:GEBUCHT WHERE ID IN (SELECT ID "
                                    "FROM temp.MARKS)");
    update.bind(":GEBUCHT", gebucht).exec();
    // The marks are distinct and all exist, so the changed-row count must equal the number of
    // marks.
    if (sqlite3_changes(dm.Connection.handle()) != int(marks.size()))
        throw TessarelError(QStringLiteral("Die markierten Lagerausgänge wurden nicht gebucht."));
    // Emptied before commit so the ids do not linger in the temporary table.
    dm.Connection.exec("DELETE FROM temp.MARKS;");
    transaction.commit();
}

} // namespace

bool GetWATransferCode(TDM& dm, int ID_Ausgang, TCodeTransferList& list) {
    list.Clear();
    Statement s(dm.Connection,
                Fmt("SELECT we.ID, we.PRODUKTCODE, ka.id AS ID_KATEGORIE, ka.KATEGORIE, "
                    "ka.EINHEIT, sm.HERSTELLERCODE, sm.ARTIKEL, sm.MASSEINHEIT, sm.UNNUMMER, "
                    "sm.RISIKOIDENTIFIKATION, wa.AUSGANG_MENGE AS MENGE, wa.AUSGANG_NEM AS NEM "
                    "FROM %s wa  JOIN %s we ON we.ID=wa.ID_LAGEREINGANG JOIN %s sm ON "
                    "sm.ID=we.ID_SPRENGMITTEL JOIN %s ka ON ka.ID=sm.ID_KATEGORIE WHERE "
                    "wa.ID=:ID_LAGERAUSGANG",
                    {"AUSGANG", "LAGER", "SPRENGMITTEL", "KATEGORIE"}));
    s.bind(":ID_LAGERAUSGANG", ID_Ausgang);
    // The issue is joined to its receipt, article and category; true when at least one transfer
    // row was added.
    return AddTransferRows(s, list) > 0;
}

ReturnResult ToWESelectedRows(TDM& dm, const std::vector<int>& ids, StockQuestions& questions,
                              bool partialRequired) {
    // done stays false unless every mark was returned and committed.
    ReturnResult result;
    const std::vector<int> marks = Marks(ids);
    StockTransaction transaction(dm.Connection);
    JournalScope journal(journal::kReturn);
    Statement read(dm.Connection, "SELECT AUSGANG_MENGE, AUSGANG_NEM, ID_LAGEREINGANG, GEBUCHT "
                                  "FROM AUSGANG WHERE ID=:ID");
    Statement addStock(dm.Connection,
                       "UPDATE LAGER SET LAGER_MENGE=ROUND(ROUND(LAGER_MENGE,4)+:MENGE, 4), "
                       "LAGER_NEM=ROUND(ROUND(LAGER_NEM,4)+:NEM, 4) WHERE ID=:ID");
    Statement reduceIssue(dm.Connection,
                          "UPDATE AUSGANG SET AUSGANG_MENGE=ROUND(ROUND(AUSGANG_MENGE,4)-:MENGE, "
                          "4), AUSGANG_NEM=ROUND(ROUND(AUSGANG_NEM,4)-:NEM, 4) WHERE ID=:ID");
    Statement remove(dm.Connection, "DELETE FROM AUSGANG WHERE ID=:ID");

    for (const int id : marks) {
        read.bind(":ID", id);
        if (!read.step())
            throw TessarelError(IssueNotFound(id));
        const Amount m = AmountFromStored(read.value(0)).value_or(0);
        const Amount n = AmountFromStored(read.value(1)).value_or(0);
        const int lagerId = int(read.int64(2));
        const bool booked = read.int64(3) != 0;
        // Reset before any write, so the read does not stay open over the rows it is about to
        // change.
        read.reset();
        if (booked)
            throw TessarelError(QStringLiteral("Der Lagerausgang %1 ist gebucht und kann nicht "
                                               "in den Lagereingang zurück transferiert werden.")
                                    .arg(id));
        // Bound here because both the empty-row path and the whole return below delete through it;
        // a row with neither quantity nor NEM is simply deleted.
        remove.bind(":ID", id);
        if (m == 0 && n == 0) {
            ExecOneRow(remove, IssueNotFound(id));
            result.rows.push_back({id, lagerId, 0, 0, 0, 0});
            continue;
        }

        Amount q = m, r = n;
        TCodeTransferList list;
        // A row without quantity gives back only its NEM; it has nothing to split.
        const bool offered = marks.size() == 1 && m > 0 && CurrentSettings().subset == 1 &&
                             GetWATransferCode(dm, id, list) && list[0].ID_Kategorie != 3 &&
                             list[0].ID_Kategorie != 4;
        if (offered) {
            if (!questions.EditTeilmenge(tdsLagereingang, list))
                return result;
            // PartialPart derives the returned quantity and NEM from the amount entered; a refused
            // part throws its refusal text.
            const PartialAmounts part = PartialPart(m, n, AmountOf(list[0].Menge));
            if (!part.ok())
                throw TessarelError(PartialRefusalText(part.refusal));
            q = part.menge;
            r = part.nem;
        } else if (partialRequired) {
            // A caller that demands a part gets an error instead of a silent whole return.
            throw TessarelError(QStringLiteral("Teilmenge nicht möglich."));
        }

        // Both sides are rounded to 4 places, so repeated returns do not drift beyond the 1/10000
        // resolution.
        addStock.bind(":MENGE", AmountToDouble(q))
            .bind(":NEM", AmountToDouble(r))
            .bind(":ID", lagerId);
        ExecOneRow(addStock, QStringLiteral("Der Lagereingang %1 zum Lagerausgang %2 wurde nicht "
                                            "gefunden.")
                                 .arg(lagerId)
                                 .arg(id));
        // A partial return shrinks the issue by what went back; a whole one deletes it. Example:
        // an issue of 10 with 4 returned keeps 6, and the result row records 4 returned and 6
        // left.
        if (q != m) {
            reduceIssue.bind(":MENGE", AmountToDouble(q))
                .bind(":NEM", AmountToDouble(r))
                .bind(":ID", id);
            ExecOneRow(reduceIssue, IssueNotFound(id));
        } else {
            ExecOneRow(remove, IssueNotFound(id));
        }
        result.rows.push_back({id, lagerId, q, r, m - q, n - r});
    }
    transaction.commit();
    result.done = true;
    return result;
}

void BookSelectedRows(TDM& dm, const std::vector<int>& ids) {
    SetGebucht(dm, ids, 1);
}

void UnBookSelectedRows(TDM& dm, const std::vector<int>& ids) {
    SetGebucht(dm, ids, 0);
}

std::vector<DeletedReceipt> DeleteReceipts(TDM& dm, const std::vector<int>& ids) {
    std::vector<DeletedReceipt> deleted;
    const std::vector<int> marks = Marks(ids);
    // No marks returns an empty list without opening a transaction.
    if (marks.empty())
        return deleted;
    StockTransaction transaction(dm.Connection);
    JournalScope journal(journal::kDeletion);
    Statement code(dm.Connection, "SELECT PRODUKTCODE FROM LAGER WHERE ID=:ID");
    Statement issued(dm.Connection, "SELECT ID FROM AUSGANG WHERE ID_LAGEREINGANG=:ID LIMIT 1");
    Statement remove(dm.Connection, "DELETE FROM LAGER WHERE ID=:ID");
    for (const int id : marks) {
        code.bind(":ID", id);
        if (!code.step())
            throw TessarelError(
                QStringLiteral("Der Lagereingang %1 wurde nicht gefunden.").arg(id));
        const QString produktcode = code.text(0);
        code.reset();
        issued.bind(":ID", id);
        const bool hasIssue = issued.step();
        issued.reset();
        // A single receipt with an issue aborts the whole batch; receipts already deleted in this
        // call roll back with it.
        if (hasIssue)
            throw TessarelError(QStringLiteral("Vorgang komplett verworfen!\r\r") +
                                QStringLiteral("%1\r\rProduktcode wurde im Lagerausgang gefunden "
                                               "und kann deshalb nicht gelöscht werden.")
                                    .arg(produktcode));
        remove.bind(":ID", id);
        ExecOneRow(remove, QStringLiteral("Der Lagereingang %1 wurde nicht gefunden.").arg(id));
        deleted.push_back({id, produktcode});
    }
    transaction.commit();
    return deleted;
}

bool CreateLagerausgangTemp(TDM& dm, const std::vector<int>& ids) {
    dm.ClearLagerausgangTemp();
    QStringList columns;
    {
        // LAGERTEMP's column names are read and each is passed through CheckIdentifier before
        // being spliced into the SQL; the copy takes the same-named columns from AUSGANG.
        Statement info(dm.Connection, "PRAGMA table_info(LAGERTEMP)");
        while (info.step())
            columns << CheckIdentifier(info.text(1));
    }
    const QString list = columns.join(u',');
    StockTransaction transaction(dm.Connection);
    Statement parties(dm.Connection, "SELECT ID_AUSGEBER, ID_EMPFAENGER FROM AUSGANG WHERE ID=:ID");
    Statement copy(dm.Connection,
                   QStringLiteral("INSERT INTO LAGERTEMP (%1) SELECT %1 FROM AUSGANG "
                                  "WHERE ID=:ID")
                       .arg(list));
    bool first = true;
    qint64 issuer = 0, recipient = 0;
    for (const int id : Marks(ids)) {
        parties.bind(":ID", id);
        if (!parties.step())
            throw TessarelError(IssueNotFound(id));
        const qint64 rowIssuer = parties.int64(0), rowRecipient = parties.int64(1);
        parties.reset();
        // The first marked issue fixes issuer and recipient; any later mark with a different pair
        // throws and rolls back the rows already copied.
        if (first) {
            issuer = rowIssuer;
            recipient = rowRecipient;
            first = false;
        } else if (rowIssuer != issuer || rowRecipient != recipient) {
            throw TessarelError(QStringLiteral(
                "Die markierten Datensätze sind nicht konform. Ausgeber und/oder Empfänger "
                "enthalten unterschiedliche Daten.\r\rÜberprüfen Sie die markierten Datensätze."));
        }
        copy.bind(":ID", id);
        ExecOneRow(copy, IssueNotFound(id));
    }
    transaction.commit();
    // True whenever nothing threw; with no marks the transaction commits nothing.
    return true;
}

} // namespace tessarel
