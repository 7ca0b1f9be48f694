/*
 * Books the issue of every unit a file names. ImportIssue first refuses repeated codes and an
 * empty list. Book then checks the issuer, opens a stock transaction and a journal scope, and
 * checks the recipient. It looks up all codes in one joined query, refuses unless each is in
 * stock, not yet issued and holds a positive quantity, and then writes one AUSGANG row per code
 * while emptying its LAGER row. Any failure reaches the caller as one message prefixed with
 * kIssueRefusedText. With dryRun, nothing is committed.
 */
#include "feem/IssueImport.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "db/Journal.h"
#include "db/TDM.h"
#include "feem/CodeLists.h"
#include "masterdata/AdressRec.h"
#include "masterdata/RecipientCheck.h"
#include "stock/StockTransaction.h"

#include <QSet>

namespace tessarel {

namespace {

QString Refused(const QString& text) {
    return QString::fromUtf8(kIssueRefusedText) + text;
}

// One stock row found for a code of the file.
struct Found {
    QString code;
    qint64 lagerId = 0; // 0: not in stock
    Amount menge = 0, nem = 0;
    bool issued = false;
};

// The codes go into a temporary table with one prepared insert and come back joined to
// LAGER and AUSGANG in one statement, in file order: no statement grows with the file and
// no per-row query runs against the ledger.
std::vector<Found> LookUp(TDM& dm, const QStringList& codes) {
    // The temp table lives on the connection, so the DELETE here also clears codes left behind by
    // an earlier call that threw before its own cleanup.
    dm.Connection.exec("CREATE TEMP TABLE IF NOT EXISTS FEEM_ISSUE_CODES "
                       "(ORD INTEGER PRIMARY KEY, CODE TEXT NOT NULL);"
                       "DELETE FROM temp.FEEM_ISSUE_CODES;");
    Statement insert(dm.Connection,
                     "INSERT INTO temp.FEEM_ISSUE_CODES (ORD, CODE) VALUES (?1, ?2)");
    for (qsizetype i = 0; i < codes.size(); ++i) {
        // ORD is the position in the file, so ORDER BY c.ORD returns the rows in file order
        // whatever order the join produces.
        insert.bind(1, qint64(i)).bind(2, codes[i]);
        insert.exec();
        // reset lets the same prepared insert run again with the next binding.
        insert.reset();
    }
    // The LEFT JOIN keeps a code without a LAGER row as a row with NULL stock columns, read below
    // as lagerId 0. The EXISTS yields 1 as soon as any AUSGANG row points at the stock row.
    Statement select(dm.Connection,
                     "SELECT c.CODE, we.ID, we.LAGER_MENGE, we.LAGER_NEM, "
                     "EXISTS (SELECT 1 FROM AUSGANG wa WHERE wa.ID_LAGEREINGANG = we.ID) "
                     "FROM temp.FEEM_ISSUE_CODES c LEFT JOIN LAGER we ON we.PRODUKTCODE = c.CODE "
                     "ORDER BY c.ORD");
    std::vector<Found> found;
    found.reserve(size_t(codes.size()));
    while (select.step()) {
        Found f;
        f.code = select.text(0);
        if (!select.isNull(1)) {
            f.lagerId = select.int64(1);
            // A stored value that is no amount reads as 0, which the menge <= 0 check in Book then
            // refuses as already issued.
            f.menge = AmountFromStored(select.value(2)).value_or(0);
            f.nem = AmountFromStored(select.value(3)).value_or(0);
            f.issued = select.int64(4) != 0;
        }
        found.push_back(f);
    }
    select.reset();
    // Empties the table on success so the codes do not stay in the connection's temp schema.
    dm.Connection.exec("DELETE FROM temp.FEEM_ISSUE_CODES;");
    return found;
}

void CheckIssuer(TDM& dm, int issuer) {
    Statement s(dm.Connection, "SELECT ID FROM LAGERVERWALTER WHERE ID=?1");
    s.bind(1, issuer);
    if (!s.step())
        throw TessarelError(
            QStringLiteral("Der Lagerverwalter %1 wurde nicht gefunden.").arg(issuer));
}

// FillRecByID leaves rec.ID negative when the row is missing. Any non-empty text from
// RecipientProblem for today's date is thrown as it stands.
void CheckRecipient(TDM& dm, int recipient) {
    TAdressRec rec;
    FillRecByID(dm, tdsEmpfaenger, recipient, rec);
    if (rec.ID < 0)
        throw TessarelError(
            QStringLiteral("Der Empfänger %1 wurde nicht gefunden.").arg(recipient));
    const QString problem = RecipientProblem(rec, CurrentClock().today());
    if (!problem.isEmpty())
        throw TessarelError(problem);
}

// The first of n consecutive AUSGANG numbers: the same counter steps as n calls of
// GetNextNumber, in two statements.
int ReserveNumbers(TDM& dm, int n) {
    // One call plus an add of n - 1 moves the counter as n calls would. For n = 3, the numbers
    // first, first + 1 and first + 2 are reserved.
    const int first = dm.GetNextNumber(dm.Connection, "AUSGANG");
    if (n > 1) {
        Statement more(dm.Connection, "UPDATE NEWNUMBER SET LASTNUMBER=LASTNUMBER+?1 "
                                      "WHERE TABLENAME='AUSGANG'");
        more.bind(1, n - 1);
        // The given text is what is thrown when the update does not change exactly the counter row
        // of AUSGANG.
        ExecOneRow(more, QStringLiteral("Der Nummernzähler für AUSGANG fehlt."));
    }
    return first;
}

std::vector<IssueImportRow> Book(TDM& dm, const IssueFileCodes& codes, int issuer, int recipient,
                                 const IssueImportOptions& options, QString& lastCode) {
    // The issuer is checked before the transaction opens. The recipient is checked inside it,
    // after the journal scope starts.
    CheckIssuer(dm, issuer);
    StockTransaction transaction(dm.Connection);
    JournalScope journal(journal::kIssue, codes.source);
    CheckRecipient(dm, recipient);

    const std::vector<Found> found = LookUp(dm, codes.units);
    // The refusals come in a fixed order: none found, then some missing, then issued or empty. For
    // 3 codes with 2 in stock, the "Mindestens ein Produktcode" text is thrown.
    const auto inStock =
        std::count_if(found.begin(), found.end(), [](const Found& f) { return f.lagerId != 0; });
    if (inStock == 0)
        throw TessarelError(Refused(
            QStringLiteral("Keine Produktcodes anhand der Daten im Lagereingang gefunden.")));
    if (size_t(inStock) != found.size())
        throw TessarelError(Refused(QStringLiteral(
            "Mindestens ein Produktcode wurde anhand der Daten nicht im Lagereingang gefunden.")));
    for (const Found& f : found)
        if (f.issued || f.menge <= 0)
            throw TessarelError(
                Refused(QStringLiteral("Produktcode %1 wurde bereits im Lagerausgang eingetragen.")
                            .arg(f.code)));

    Statement insert(dm.Connection, "INSERT INTO AUSGANG (ID, AUSGANG, AUSGANG_MENGE, AUSGANG_NEM, "
                                    "ID_LAGEREINGANG, ID_EMPFAENGER, ID_AUSGEBER, GEBUCHT) VALUES "
                                    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0)");
    // The row must still hold what is taken: stock never goes below 0.
    Statement reduce(dm.Connection,
                     "UPDATE LAGER SET LAGER_MENGE=ROUND(ROUND(LAGER_MENGE,4)-?1, 4), "
                     "LAGER_NEM=ROUND(ROUND(LAGER_NEM,4)-?2, 4) WHERE ID=?3 AND "
                     "ROUND(LAGER_MENGE,4) >= ?1 AND ROUND(LAGER_NEM,4) >= ?2");
    const QString now = CurrentClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // All numbers are reserved before the loop, so id = first + rows.size() gives the AUSGANG IDs
    // in file order.
    const int first = ReserveNumbers(dm, int(found.size()));
    std::vector<IssueImportRow> rows;
    rows.reserve(found.size());
    for (const Found& f : found) {
        // Set before anything is written, so a failure in this pass is reported by ImportIssue
        // against this code.
        lastCode = f.code;
        if (options.progress)
            options.progress(f.code);
        const int id = first + int(rows.size());
        insert.bind(1, id)
            .bind(2, now)
            .bind(3, AmountToDouble(f.menge))
            .bind(4, AmountToDouble(f.nem))
            .bind(5, f.lagerId)
            .bind(6, recipient)
            .bind(7, issuer);
        ExecOneRow(insert, QStringLiteral("Der Lagerausgang wurde nicht gespeichert."));
        // Menge and NEM are the row's whole stock, so the row ends at 0. If the row changed after
        // the look-up, the WHERE matches nothing and ExecOneRow throws the "Nicht genug Bestand"
        // text.
        reduce.bind(1, AmountToDouble(f.menge)).bind(2, AmountToDouble(f.nem)).bind(3, f.lagerId);
        ExecOneRow(reduce, QStringLiteral("Nicht genug Bestand: %1").arg(f.code));
        rows.push_back({id, int(f.lagerId), f.code, f.menge, f.nem});
    }
    if (rows.size() != found.size())
        throw TessarelError(
            QStringLiteral("Nicht alle Produktcodes konnten dem Lagerausgang hinzugefügt werden."));
    // Without the commit, all rows written so far stay uncommitted inside the transaction.
    if (!options.dryRun)
        transaction.commit();
    return rows;
}

} // namespace

// Units must be pairwise distinct. A repeat is found when inserting it leaves the set's size
// unchanged. Package codes are then compared only with the units, not with each other.
void CheckIssueFileCodes(const IssueFileCodes& codes) {
    QSet<QString> seen;
    seen.reserve(codes.units.size() + codes.packages.size());
    const auto refuse = [](const QString& code) {
        throw TessarelError(Refused(
            QStringLiteral("Produktcode %1 ist in der Datei mehrfach enthalten.").arg(code)));
    };
    for (const QString& code : codes.units) {
        const qsizetype before = seen.size();
        seen.insert(code);
        if (seen.size() == before)
            refuse(code);
    }
    for (const QString& code : codes.packages)
        if (seen.contains(code))
            refuse(code);
}

std::vector<IssueImportRow> ImportIssue(TDM& dm, const IssueFileCodes& codes, int issuer,
                                        int recipient, const IssueImportOptions& options) {
    // Runs before any database work, so a repeated code is refused without touching the tables.
    CheckIssueFileCodes(codes);
    if (codes.units.isEmpty())
        throw TessarelError(QString::fromUtf8(kNoCodesFoundText));
    QString lastCode;
    try {
        return Book(dm, codes, issuer, recipient, options, lastCode);
    } catch (const TessarelError& e) {
        const QString text = e.message();
        // Messages that already carry the prefix pass unchanged, and every other message gets the
        // prefix once. The unique-constraint text is matched ignoring case.
        if (text.startsWith(QString::fromUtf8(kIssueRefusedText)))
            throw;
        if (text.toUpper().startsWith(QLatin1String("UNIQUE CONSTRAINT FAILED:")))
            throw TessarelError(
                Refused(lastCode + QStringLiteral("\r\rProduktcode wurde bereits dem Lagerausgang "
                                                  "hinzugefügt.")));
        throw TessarelError(Refused(text));
    }
}

} // namespace tessarel
