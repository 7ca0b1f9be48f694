/*
 * Judges an article against the editor's rules and derives the NEM and unit-of-measure code to
 * store. CheckArticle fits the unit code to the category, reports empty mandatory fields and
 * unknown categories, and runs the per-column text checks. CheckAmounts runs only for unlocked
 * articles whose category unit is known. The caller supplies that unit (the row check gets it from
 * CategoryUnit), so CheckArticle itself reads no database.
 */
#include "masterdata/ArticleCheck.h"

#include "db/TDM.h"

namespace tessarel {

QString FittingMasseinheit(int categoryId) {
    switch (categoryId) {
    case kCategorySprengstoffKg:
        return QStringLiteral("KGM");
    case kCategorySprengstoffM:
        return QStringLiteral("MTR");
    case kCategoryZuendmittel:
        return QStringLiteral("C62");
    case kCategorySprengstoffStk:
        return QStringLiteral("PCE");
    default:
        return {};
    }
}

QString CategoryUnit(TDM& dm, int categoryId) {
    // One lookup per call; an ID with no row gives empty text, which CheckArticle reports as an
    // unknown category.
    Statement stmt(dm.Connection, "SELECT EINHEIT FROM KATEGORIE WHERE ID=?1");
    stmt.bind(1, categoryId);
    return stmt.step() ? stmt.text(0) : QString();
}

namespace {

void CheckAmounts(const ArticleInput& in, Amount nem, QList<FieldProblem>& problems) {
    const bool kg = in.einheit == u"kg";
    if (in.menge > kMaxAmount)
        problems.append({"MENGE", QStringLiteral("MENGE ist größer als 999.999,9999.")});
    if (nem > kMaxAmount)
        problems.append({"NEM", QStringLiteral("NEM ist größer als 999.999,9999.")});
    if (in.menge <= 0)
        problems.append({"MENGE", QStringLiteral("MENGE muss größer als 0 sein.")});
    // For kg, a NEM that differs from Menge gets only the equality finding. An equal NEM must
    // still be above 0, so Menge 0 and NEM 0 give both the MENGE and the NEM finding.
    if (kg && nem != in.menge)
        problems.append({"NEM", QStringLiteral("Bei der Einheit kg muss NEM gleich MENGE sein.")});
    else if (nem <= 0)
        problems.append({"NEM", QStringLiteral("NEM muss größer als 0 sein.")});
    // The limit 150 is 0,015 kg, so a detonator with NEM 0,0152 (152) is reported. The test goes
    // by category ID, not by unit.
    if (in.categoryId == kCategoryZuendmittel && nem > kDetonatorNemLimit)
        problems.append({"NEM", QString::fromUtf8(kDetonatorLimitText)});
    // Less than one whole piece, for example 0,5 (5000), is rejected for Stk articles.
    if (in.einheit == u"Stk" && in.menge < kAmountScale)
        problems.append(
            {"MENGE", QStringLiteral("Bei der Einheit Stk muss MENGE mindestens 1 sein.")});
}

} // namespace

ArticleCheck CheckArticle(const ArticleInput& in) {
    ArticleCheck r;
    const bool kg = in.einheit == u"kg";
    const bool locked = in.inUse;
    r.nemEnabled = !in.importMode && !locked && !kg;
    r.nem = in.nem;
    // NEM is set to Menge before the checks, so the equality rule in CheckAmounts only flags a NEM
    // that was not derived here.
    if (!in.importMode && !locked && kg && in.mengeChanged)
        r.nem = in.menge; // for kg articles the explosive mass is the quantity
    // A free code is trimmed and upper-cased, and a standard category then overrides it: category
    // 2 with "kgm" ends as "MTR".
    r.masseinheit = in.masseinheit.trimmed().toUpper();
    const QString fitting = FittingMasseinheit(in.categoryId);
    if (!fitting.isEmpty())
        r.masseinheit = fitting;

    // An empty EINHEIT with a selected category means that the category has no row.
    if (in.categoryId < 0)
        r.problems.append({"ID_KATEGORIE", QStringLiteral("Pflichtfeld leer: ID_KATEGORIE")});
    else if (in.einheit.isEmpty())
        r.problems.append(
            {"ID_KATEGORIE", QStringLiteral("Unbekannte Kategorie: %1").arg(in.categoryId)});
    if (in.herstellercode.trimmed().isEmpty())
        r.problems.append({"HERSTELLERCODE", QStringLiteral("Pflichtfeld leer: HERSTELLERCODE")});
    if (in.artikel.trimmed().isEmpty())
        r.problems.append({"ARTIKEL", QStringLiteral("Pflichtfeld leer: ARTIKEL")});
    CheckTextField("HERSTELLERCODE", in.herstellercode, r.problems);
    CheckTextField("ARTIKEL", in.artikel, r.problems);
    CheckTextField("MASSEINHEIT", r.masseinheit, r.problems);
    CheckTextField("UNNUMMER", in.unnummer, r.problems);
    CheckTextField("RISIKOIDENTIFIKATION", in.risikoidentifikation, r.problems);
    // Locked amounts are what receipts were booked with; the user cannot change them, so
    // they do not keep him from correcting the code or the name.
    if (!locked && !in.einheit.isEmpty())
        CheckAmounts(in, r.nem, r.problems);
    r.ok = r.problems.isEmpty();
    return r;
}

} // namespace tessarel
