/*
 * Issues a scanned code. Reason, issuer and recipient are checked first, and the recipient's
 * correction loop runs outside any transaction. Then one StockTransaction and journal scope check
 * the recipient again and resolve the code as a package or as a single stock row. After an
 * optional partial amount, each unit gets an AUSGANG row and the same reduction of its LAGER row,
 * with one commit at the end. UpdateIssue uses the same two-step recipient check for open issue
 * rows.
 */
#include "stock/Issue.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "db/Journal.h"
#include "db/TDM.h"
#include "masterdata/AdressRec.h"
#include "masterdata/RecipientCheck.h"
#include "stock/LagerTransferCode.h"
#include "stock/PackageCodes.h"
#include "stock/PartialQuantity.h"
#include "stock/StockTransaction.h"

namespace tessarel {

namespace {

// The recipient's problem today; throws when there is no such recipient.
QString RecipientProblemOf(TDM& dm, int recipient) {
    TAdressRec rec;
    FillRecByID(dm, tdsEmpfaenger, recipient, rec);
    if (rec.ID < 0)
        throw TessarelError(
            QStringLiteral("Der Empfänger %1 wurde nicht gefunden.").arg(recipient));
    return RecipientProblem(rec, CurrentClock().today());
}

// Categories counted in pieces ("Zündmittel (Stk)", "Sprengstoff (Stk)") are never split.
bool Divisible(const CodeTransferRec& rec) {
    return rec.ID_Kategorie != 3 && rec.ID_Kategorie != 4;
}

QString PackageQuestion(const QString& heading, int units, bool warnPartial) {
    const QString note =
        warnPartial
            ? QStringLiteral("%1 Artikel sollen dem Lagerausgang hinzugefügt werden. "
                             "TEILMENGEN SIND NICHT MÖGLICH.\r\rAlle Bestände der "
                             "Artikel werden übernommen.")
                  .arg(units)
            : QStringLiteral("%1 Artikel soll dem Lagerausgang hinzugefügt werden.").arg(units);
    return heading + "\r\r" + QStringLiteral("Der Produktcode entspricht einem Verpackungscode.") +
           "\r\r" + QStringLiteral("HINWEIS:\r") + note + QStringLiteral("\r\rFortfahren?");
}

// Why nothing was found for the code.
QString NotFoundText(TDM& dm, const QString& code) {
    // Only the first row of the code is read. A stored quantity of 0 or less, or one that cannot
    // be read, counts as already fully issued. Next comes a package code without stock rows, and
    // last an unknown code.
    Statement unit(dm.Connection, "SELECT LAGER_MENGE FROM LAGER WHERE PRODUKTCODE=:CODE LIMIT 1");
    unit.bind(":CODE", code);
    if (unit.step() && AmountFromStored(unit.value(0)).value_or(0) <= 0)
        return QStringLiteral("Produktcode wurde bereits komplett dem Lagerausgang hinzugefügt.");
    if (IsVerpackungCode(dm, tdsVerpackung, code))
        return QStringLiteral("Der Produktcode entspricht einem Verpackungscode. Dazu wurden "
                              "keine Artikel im Lagereingang gefunden.");
    return QStringLiteral("Der Produktcode wurde nicht gefunden.");
}

void CheckReason(const QString& reason) {
    // A reason of exactly 60 characters passes; 61 throws.
    if (reason.size() > kMaxReasonLength)
        throw TessarelError(QStringLiteral("Der Ausgabegrund darf höchstens %1 Zeichen lang sein.")
                                .arg(kMaxReasonLength));
}

void CheckIssuer(TDM& dm, int issuer) {
    Statement s(dm.Connection, "SELECT ID FROM LAGERVERWALTER WHERE ID=:ID");
    s.bind(":ID", issuer);
    if (!s.step())
        throw TessarelError(
            QStringLiteral("Der Lagerverwalter %1 wurde nicht gefunden.").arg(issuer));
}

} // namespace

bool CheckRecipientWithCorrection(TDM& dm, int recipient, const QString& heading,
                                  StockQuestions& questions) {
    // Repeats until the recipient shows no problem. After each saved edit the record is read and
    // checked again, so a correction that leaves another problem asks again.
    for (;;) {
        TAdressRec rec;
        FillRecByID(dm, tdsEmpfaenger, recipient, rec);
        const QString problem = RecipientProblemOf(dm, recipient);
        if (problem.isEmpty())
            return true;
        const QString details = RecipientProblemDetails(rec, CurrentClock().today());
        if (!AskYesNo(QStringLiteral("Bestätigung"),
                      heading + "\r\r" + problem + "\r\r" + details +
                          QStringLiteral("\r\rDirekt bearbeiten?"),
                      0, mtWarning))
            return false;
        if (!questions.EditRecipient(recipient)) {
            // The editor was left without saving: the scan did not go out, and says so.
            ShowMessageBox(QStringLiteral("Information"),
                           heading + QStringLiteral("\r\rLagerausgang nicht gespeichert.\r\r"
                                                    "Die Daten des Empfängers wurden nicht "
                                                    "geändert."),
                           0, mtInformation);
            return false;
        }
    }
}

IssueResult IssueCode(TDM& dm, const IssueRequest& request, StockQuestions& questions) {
    IssueResult result;
    CheckReason(request.reason);
    CheckIssuer(dm, request.issuer);
    // Declining here returns an empty result with stored false, before any transaction is opened.
    if (!CheckRecipientWithCorrection(dm, request.recipient, request.heading, questions))
        return result;

    StockTransaction transaction(dm.Connection);
    JournalScope journal(journal::kIssue);
    // The recipient once more inside the transaction: what is written is what was checked.
    const QString problem = RecipientProblemOf(dm, request.recipient);
    if (!problem.isEmpty())
        throw TessarelError(problem);

    const ProgramSettings& settings = CurrentSettings();
    TCodeTransferList list;
    // A package code is tried first. packageUnits is set before the question, so a declined
    // question still reports the count.
    if (GetVerpackungCodes(dm, tdsLagereingang, request.code, list)) {
        result.packageUnits = list.Count();
        // The "no parts" warning appears only when the subset setting is 1, the request switched
        // partial quantities on, and the package holds more than one unit.
        const bool warnPartial = settings.subset == 1 && request.teilmenge && list.Count() > 1;
        if (!questions.ConfirmPackage(PackageQuestion(request.heading, list.Count(), warnPartial),
                                      list.Count()))
            return result;
    } else {
        // Not a package: at most one stock row of this code that still has quantity.
        GetLagerTransferCode(dm, request.code, list);
    }
    // Both paths can end with an empty list; NotFoundText then says which of its three cases
    // applies.
    if (list.Count() == 0)
        throw TessarelError(NotFoundText(dm, request.code));

    // The amounts are converted once, so that a partial issue can replace the first entry while
    // the list keeps its own values.
    std::vector<Amount> menge, nem;
    for (int i = 0; i < list.Count(); ++i) {
        menge.push_back(AmountOf(list[i].Menge));
        nem.push_back(AmountOf(list[i].NEM));
    }
    const bool partialOffered =
        request.teilmenge && list.Count() == 1 && Divisible(list[0]) && settings.subset == 1;
    // A part is offered only for one divisible unit with both the setting and the switch on.
    // Otherwise partialRequired turns a whole issue into a refusal; a package of three units with
    // a requested quantity throws, for example.
    if (partialOffered) {
        if (!questions.EditTeilmenge(tdsLagerausgang, list))
            return result;
        // menge[0] and nem[0] still hold the values read before the dialog. The Menge the list
        // holds after EditTeilmenge goes in as the third argument, and a refused part throws its
        // reason.
        const PartialAmounts part = PartialPart(menge[0], nem[0], AmountOf(list[0].Menge));
        if (!part.ok())
            throw TessarelError(PartialRefusalText(part.refusal));
        menge[0] = part.menge;
        nem[0] = part.nem;
    } else if (request.partialRequired) {
        throw TessarelError(QStringLiteral("Teilmenge nicht möglich."));
    }

    // Prepared once and rebound for each unit. GEBUCHT 0 marks the row as open, which UpdateIssue
    // requires.
    Statement insert(dm.Connection,
                     "INSERT INTO AUSGANG (ID, AUSGANG, AUSGANG_MENGE, AUSGANG_NEM, AUSGABEGRUND, "
                     "ID_LAGEREINGANG, ID_EMPFAENGER, ID_AUSGEBER, GEBUCHT) VALUES "
                     "(:ID_LAGERAUSGANG, :AUSGANG, :MENGE, :NEM, :AUSGABEGRUND, "
                     ":ID_LAGEREINGANG, :ID_EMPFAENGER, :ID_AUSGEBER, 0)");
    // Stock never goes below 0: the row must still hold what is taken.
    Statement reduce(dm.Connection,
                     "UPDATE LAGER SET LAGER_MENGE=ROUND(ROUND(LAGER_MENGE,4)-:MENGE, 4), "
                     "LAGER_NEM=ROUND(ROUND(LAGER_NEM,4)-:NEM, 4) WHERE ID=:ID AND "
                     "ROUND(LAGER_MENGE,4) >= :MENGE AND ROUND(LAGER_NEM,4) >= :NEM");
    // Read after each reduction, to report what is left on the stock row.
    Statement left(dm.Connection, "SELECT LAGER_MENGE, LAGER_NEM FROM LAGER WHERE ID=:ID");
    // One timestamp for the whole scan, so every unit of a package carries the same AUSGANG time.
    const QString now = CurrentClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int i = 0; i < list.Count(); ++i) {
        const CodeTransferRec rec = list[i];
        const int ausgangId = dm.GetNextNumber(dm.Connection, "AUSGANG");
        insert.bind(":ID_LAGERAUSGANG", ausgangId)
            .bind(":AUSGANG", now)
            .bind(":MENGE", AmountToDouble(menge[i]))
            .bind(":NEM", AmountToDouble(nem[i]))
            .bind(":AUSGABEGRUND", request.reason)
            .bind(":ID_LAGEREINGANG", rec.ID)
            .bind(":ID_EMPFAENGER", request.recipient)
            .bind(":ID_AUSGEBER", request.issuer);
        // The insert comes before the reduction; if the reduction then throws, the commit below is
        // never reached.
        ExecOneRow(insert, QStringLiteral("Der Lagerausgang wurde nicht gespeichert."));
        // Both sides are rounded to four places, so a stored 2.50000001 still covers an issue of
        // 2.5. A row holding 2.5 against a request of 3 matches nothing, and ExecOneRow is given
        // the shortage message with the unit's code.
        reduce.bind(":MENGE", AmountToDouble(menge[i]))
            .bind(":NEM", AmountToDouble(nem[i]))
            .bind(":ID", rec.ID);
        ExecOneRow(reduce, QStringLiteral("Nicht genug Bestand: %1").arg(rec.Code));
        left.bind(":ID", rec.ID);
        left.step();
        IssuedRow row{ausgangId,
                      rec.ID,
                      rec.Code,
                      menge[i],
                      nem[i],
                      AmountFromStored(left.value(0)).value_or(0),
                      AmountFromStored(left.value(1)).value_or(0)};
        left.reset();
        list.SetID(i, ausgangId);
        result.rows.push_back(row);
    }
    // The commit comes only after every unit has gone through; a throw in any unit leaves it
    // unreached.
    transaction.commit();
    result.stored = true;
    return result;
}

namespace {

// The recipient of an issue row that may still be edited; throws for an unknown row or a
// booked one.
int EditableIssueRecipient(TDM& dm, int ausgangId) {
    // The LEFT JOIN finds the issue row even when its stock row is gone; the code only serves the
    // message for a booked row.
    Statement row(dm.Connection, "SELECT wa.ID_EMPFAENGER, wa.GEBUCHT, we.PRODUKTCODE FROM "
                                 "AUSGANG wa LEFT JOIN LAGER we ON we.ID=wa.ID_LAGEREINGANG "
                                 "WHERE wa.ID=:ID");
    row.bind(":ID", ausgangId);
    if (!row.step())
        throw TessarelError(
            QStringLiteral("Der Lagerausgang %1 wurde nicht gefunden.").arg(ausgangId));
    if (row.int64(1) != 0)
        throw TessarelError(QStringLiteral("%1\r\rDer Lagerausgang ist gebucht und kann deshalb "
                                           "nicht mehr bearbeitet werden.")
                                .arg(row.text(2)));
    return int(row.int64(0));
}

} // namespace

bool UpdateIssue(TDM& dm, int ausgangId, const IssueEdit& edit, StockQuestions& questions) {
    CheckReason(edit.reason);
    CheckIssuer(dm, edit.issuer);
    // This first read is outside the transaction and only decides whether the recipient needs its
    // check with correction. An unknown or booked row already throws here.
    const bool newRecipient = EditableIssueRecipient(dm, ausgangId) != edit.recipient;
    if (newRecipient && !CheckRecipientWithCorrection(dm, edit.recipient, edit.heading, questions))
        return false;

    StockTransaction transaction(dm.Connection);
    // Read again inside the transaction: the row may have been booked meanwhile.
    if (EditableIssueRecipient(dm, ausgangId) != edit.recipient) {
        const QString problem = RecipientProblemOf(dm, edit.recipient);
        if (!problem.isEmpty())
            throw TessarelError(problem);
    }
    // GEBUCHT=0 in the WHERE clause leaves a row untouched if it is booked even at this point.
    Statement update(dm.Connection,
                     "UPDATE AUSGANG SET ID_AUSGEBER=:ID_AUSGEBER, ID_EMPFAENGER=:ID_EMPFAENGER, "
                     "AUSGABEGRUND=:AUSGABEGRUND WHERE ID=:ID AND GEBUCHT=0");
    update.bind(":ID_AUSGEBER", edit.issuer)
        .bind(":ID_EMPFAENGER", edit.recipient)
        .bind(":AUSGABEGRUND", edit.reason)
        .bind(":ID", ausgangId);
    ExecOneRow(update, QStringLiteral("Der Lagerausgang wurde nicht gespeichert."));
    transaction.commit();
    return true;
}

} // namespace tessarel
