/*
 * Checks the input of an address form and collects one FieldProblem per broken rule; ok is true
 * only when none was collected. Every kind gets the required address fields and the text checks of
 * the first six fields. A recipient (tdsEmpfaenger) also gets the text checks of the other fields,
 * the permit rules and the ID card rules. The false... flags mark date fields to highlight. The
 * one-argument overload takes today from the clock.
 */
#include "masterdata/AddressCheck.h"

#include "base/Clock.h"

namespace tessarel {

namespace {

void Required(const char* field, const QString& text, QList<FieldProblem>& problems) {
    // A text of only whitespace counts as empty.
    if (text.trimmed().isEmpty())
        problems.append({field, QStringLiteral("Pflichtfeld leer: %1").arg(field)});
}

// Problem for a date that must be given; false when it is not usable.
bool RequiredDate(const char* field, const DateValue& date, QList<FieldProblem>& problems) {
    // A missing date and an unreadable one get different messages. Only a valid date returns true,
    // so the callers skip their comparisons in both cases.
    if (!date.given())
        problems.append({field, QStringLiteral("Pflichtfeld leer: %1").arg(field)});
    else if (date.invalid())
        problems.append(
            {field, QStringLiteral("Ungültiges Datum in %1: %2").arg(field, date.text)});
    return date.valid();
}

// Problem for an optional date that was given but cannot be read.
void ReadableDate(const char* field, const DateValue& date, QList<FieldProblem>& problems) {
    if (date.invalid())
        problems.append(
            {field, QStringLiteral("Ungültiges Datum in %1: %2").arg(field, date.text)});
}

void CheckPermit(const AddressInput& in, const QDate& today, AddressCheck& r) {
    r.permitControlsEnabled = !in.exempt;
    if (in.exempt) {
        // The permit's values are left as they are, but a date that is no date would be
        // stored as an empty one: it blocks Ok like anywhere else.
        ReadableDate("ERLAUBNIS_AUSGESTELLT_AM", in.erlaubnisAusgestelltAm, r.problems);
        ReadableDate("ERLAUBNIS_GUELTIG_BIS", in.erlaubnisGueltigBis, r.problems);
        r.falseErlaubnis_ausgestellt_am = in.erlaubnisAusgestelltAm.invalid();
        r.falseErlaubnis_gueltig_bis = in.erlaubnisGueltigBis.invalid();
        return;
    }
    // Without exemption, all four permit fields are required.
    const DateValue& from = in.erlaubnisAusgestelltAm;
    const DateValue& until = in.erlaubnisGueltigBis;
    Required("ERLAUBNIS", in.erlaubnis, r.problems);
    const bool haveFrom = RequiredDate("ERLAUBNIS_AUSGESTELLT_AM", from, r.problems);
    Required("ERLAUBNIS_AUSSTELLER", in.erlaubnisAussteller, r.problems);
    const bool haveUntil = RequiredDate("ERLAUBNIS_GUELTIG_BIS", until, r.problems);
    // A permit issued after today, for example tomorrow, is refused.
    if (haveFrom && from.date > today)
        r.problems.append({"ERLAUBNIS_AUSGESTELLT_AM",
                           QStringLiteral("Die Erlaubnis ist erst ab %1 ausgestellt.")
                               .arg(from.date.toString(QStringLiteral("dd.MM.yyyy")))});
    if (haveUntil && until.date < today)
        r.problems.append(
            {"ERLAUBNIS_GUELTIG_BIS", QStringLiteral("Die Erlaubnis ist abgelaufen.")});
    // An end on the issue day itself counts as not after the issue.
    if (haveFrom && haveUntil && until.date <= from.date)
        r.problems.append({"ERLAUBNIS_GUELTIG_BIS",
                           QStringLiteral("Die Erlaubnis endet nicht nach ihrer Ausstellung.")});
    // The flags follow the problems: a date is marked when it is missing, unreadable, or fails one
    // of the comparisons above.
    r.falseErlaubnis_ausgestellt_am = !haveFrom || from.date > today;
    r.falseErlaubnis_gueltig_bis =
        !haveUntil || until.date < today || (haveFrom && until.date <= from.date);
}

// Card dates are optional: only unreadable ones are reported, and each comparison runs only when
// the dates it needs are valid.
void CheckCard(const AddressInput& in, const QDate& today, AddressCheck& r) {
    const DateValue& from = in.ausweisAusgestelltAm;
    const DateValue& until = in.ausweisGueltigBis;
    const DateValue& birth = in.ausweisGeburtsdatum;
    ReadableDate("AUSWEIS_AUSGESTELLT_AM", from, r.problems);
    ReadableDate("AUSWEIS_GUELTIG_BIS", until, r.problems);
    ReadableDate("AUSWEIS_GEBURTSDATUM", birth, r.problems);
    if (from.valid() && from.date > today)
        r.problems.append(
            {"AUSWEIS_AUSGESTELLT_AM", QStringLiteral("Der Ausweis ist erst ab %1 ausgestellt.")
                                           .arg(from.date.toString(QStringLiteral("dd.MM.yyyy")))});
    if (until.valid() && until.date < today)
        r.problems.append({"AUSWEIS_GUELTIG_BIS", QStringLiteral("Der Ausweis ist abgelaufen.")});
    if (until.valid() && from.valid() && until.date <= from.date)
        r.problems.append({"AUSWEIS_GUELTIG_BIS",
                           QStringLiteral("Der Ausweis endet nicht nach seiner Ausstellung.")});
    // Unlike the permit, an empty card date is never flagged.
    r.falseAusweis_ausgestellt_am = from.invalid() || (from.valid() && from.date > today);
    r.falseAusweis_gueltig_bis =
        until.invalid() ||
        (until.valid() && (until.date < today || (from.valid() && until.date <= from.date)));
    // Under 18 by calendar months; a warning that does not stop saving.
    r.falseAusweis_Geburtsdatum =
        birth.invalid() || (birth.valid() && birth.date > today.addMonths(-216));
}

} // namespace

AddressCheck CheckAddress(const AddressInput& in, const QDate& today) {
    AddressCheck r;
    Required("NAME", in.name, r.problems);
    Required("STRASSE", in.strasse, r.problems);
    Required("PLZ", in.plz, r.problems);
    Required("ORT", in.ort, r.problems);
    Required("LAND", in.land, r.problems);
    const std::pair<const char*, const QString*> texts[] = {
        {"NAME", &in.name},
        {"STRASSE", &in.strasse},
        {"PLZ", &in.plz},
        {"ORT", &in.ort},
        {"LAND", &in.land},
        {"KENNUNG", &in.kennung},
        {"ERLAUBNIS", &in.erlaubnis},
        {"ERLAUBNIS_AUSSTELLER", &in.erlaubnisAussteller},
        {"AUSWEIS_NUMMER", &in.ausweisNummer},
        {"AUSWEIS_AUSSTELLER", &in.ausweisAussteller},
        {"BEMERKUNG", &in.bemerkung},
    };
    // Entries NAME through KENNUNG are checked for every kind and all eleven for a recipient, so
    // the order of texts matters.
    const int addressFields = 6;
    const int count = in.kind == tdsEmpfaenger ? int(std::size(texts)) : addressFields;
    for (int i = 0; i < count; ++i)
        CheckTextField(texts[i].first, *texts[i].second, r.problems);
    if (in.kind == tdsEmpfaenger) {
        CheckPermit(in, today, r);
        CheckCard(in, today, r);
    }
    // Flags alone, such as the under-18 birth date, do not clear ok.
    r.ok = r.problems.isEmpty();
    return r;
}

AddressCheck CheckAddress(const AddressInput& input) {
    // Uses the clock's current day as today.
    return CheckAddress(input, CurrentClock().today());
}

} // namespace tessarel
