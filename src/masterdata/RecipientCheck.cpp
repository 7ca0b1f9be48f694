/*
 * Judges a recipient's permit and identity-card dates against a given day. RecipientFindings
 * collects every finding, permit findings first. RecipientProblem and RecipientProblemDetails call
 * it without days, skip the non-blocking kinds, and use the first blocking finding. Because permit
 * findings come first, a permit problem is reported ahead of a card problem. FindingCode maps each
 * kind to the code the command line lists.
 */
#include "masterdata/RecipientCheck.h"

#include "base/Clock.h"

namespace tessarel {

namespace {

using Kind = RecipientFinding::Kind;

// Only the two expiring kinds are warnings; every other kind stops an issue.
bool Blocks(Kind kind) {
    return kind != Kind::PermitExpiring && kind != Kind::CardExpiring;
}

// Expired, unreadable or ending within the days asked; nothing for an empty date.
void JudgeDate(const DateValue& date, const QDate& today, int days, Kind expired, Kind invalid,
               Kind expiring, std::vector<RecipientFinding>& out) {
    // An unreadable date is reported as invalid and is never compared. Because the test is
    // strictly less than today, a date equal to today passes. With days = 30, a date 29 days ahead
    // is expiring and a date 30 days ahead gives nothing.
    if (date.invalid())
        out.push_back({invalid, date});
    else if (date.valid() && date.date < today)
        out.push_back({expired, date});
    else if (date.valid() && days > 0 && date.date < today.addDays(days))
        out.push_back({expiring, date});
}

} // namespace

QString FindingCode(Kind kind) {
    switch (kind) {
    case Kind::PermitExpired:
        return QStringLiteral("ERLAUBNIS_ABGELAUFEN");
    case Kind::PermitMissing:
        return QStringLiteral("ERLAUBNIS_FEHLT");
    case Kind::PermitInvalid:
        return QStringLiteral("ERLAUBNIS_UNGUELTIG");
    case Kind::PermitExpiring:
        return QStringLiteral("ERLAUBNIS_LAEUFT_AB");
    case Kind::CardExpired:
        return QStringLiteral("AUSWEIS_ABGELAUFEN");
    case Kind::CardInvalid:
        return QStringLiteral("AUSWEIS_UNGUELTIG");
    case Kind::CardExpiring:
        return QStringLiteral("AUSWEIS_LAEUFT_AB");
    }
    // Reached only for a value outside the listed enumerators; it yields an empty code.
    return {};
}

std::vector<RecipientFinding> RecipientFindings(const TAdressRec& recipient, const QDate& today,
                                                int days) {
    std::vector<RecipientFinding> out;
    // The permit is judged only when ErlaubnisSprengG is 0. A missing date adds PermitMissing
    // here, and JudgeDate then adds nothing more for that empty date.
    if (recipient.ErlaubnisSprengG == 0) {
        if (!recipient.ErlaubnisDate.given())
            out.push_back({Kind::PermitMissing, recipient.ErlaubnisDate});
        JudgeDate(recipient.ErlaubnisDate, today, days, Kind::PermitExpired, Kind::PermitInvalid,
                  Kind::PermitExpiring, out);
    }
    // The card is always judged. A card without a date adds no finding.
    JudgeDate(recipient.AusweisDate, today, days, Kind::CardExpired, Kind::CardInvalid,
              Kind::CardExpiring, out);
    return out;
}

QString RecipientProblem(const TAdressRec& recipient, const QDate& today) {
    // Days stays at its default of 0, so no expiring finding appears. The first blocking finding
    // decides the message.
    for (const RecipientFinding& f : RecipientFindings(recipient, today)) {
        if (!Blocks(f.kind))
            continue;
        switch (f.kind) {
        case Kind::PermitMissing:
            return QString::fromUtf8(kPermitMissingText);
        case Kind::PermitExpired:
        case Kind::PermitInvalid:
            return QString::fromUtf8(kPermitExpiredText);
        // Covers CardExpired and CardInvalid, which both give the expired-card text.
        default:
            return QString::fromUtf8(kCardExpiredText);
        }
    }
    return {};
}

QString RecipientProblemDetails(const TAdressRec& recipient, const QDate& today) {
    for (const RecipientFinding& f : RecipientFindings(recipient, today)) {
        if (!Blocks(f.kind))
            continue;
        const bool permit = f.kind == Kind::PermitExpired || f.kind == Kind::PermitMissing ||
                            f.kind == Kind::PermitInvalid;
        QString paper = permit ? QStringLiteral("Erlaubnis") : QStringLiteral("Ausweis");
        // A missing permit gets ": kein Gültigkeitsdatum". A readable date is shown as dd.MM.yyyy.
        // An unreadable one is shown as the raw stored text, so the user sees what cannot be
        // parsed.
        if (f.kind == Kind::PermitMissing)
            paper += QStringLiteral(": kein Gültigkeitsdatum");
        else if (f.date.valid())
            paper +=
                QStringLiteral(" gültig bis ") + f.date.date.toString(QStringLiteral("dd.MM.yyyy"));
        else
            paper += QStringLiteral(": Datum unlesbar (%1)").arg(f.date.text);
        return QStringLiteral("Empfänger: %1\r%2").arg(recipient.Name, paper);
    }
    return {};
}

QString RecipientProblem(const TAdressRec& recipient) {
    return RecipientProblem(recipient, CurrentClock().today());
}

} // namespace tessarel
