/*
 * Stores master-data rows and judges rows given as column and text pairs. PostMasterRow posts an
 * editor's dataset inside a transaction and turns a duplicate-key error into a German message.
 * CheckTextRow validates the column names, reads each given text into its column's kind, runs
 * CheckAddress or CheckArticle on the result and collects the typed values in out.values.
 * InsertRows then appends such value maps in one transaction and returns the new IDs. A value that
 * cannot be read is reported once, not again by the rules.
 */
#include "masterdata/MasterRows.h"

#include "base/Error.h"
#include "db/TDM.h"
#include "masterdata/AddressCheck.h"
#include "masterdata/ArticleCheck.h"

#include <QHash>
#include <QSet>

#include <limits>
#include <optional>

namespace tessarel {

// Recognised only by the prefix of the unique-constraint message, compared case-insensitively
// through toUpper.
bool IsDuplicateError(const QString& errorText) {
    return errorText.toUpper().startsWith(QLatin1String("UNIQUE CONSTRAINT FAILED:"));
}

QString PostErrorText(const QString& errorText, const QString& nameSingle) {
    // The \r separates the heading from the sentence; any other error text passes through
    // unchanged.
    if (IsDuplicateError(errorText))
        return QStringLiteral("DOPPELTER DATENSATZ\r%1 ist bereits eingetragen.").arg(nameSingle);
    return errorText;
}

PostResult PostMasterRow(TDM& dm, tDatasetType kind, Dataset& dataset) {
    try {
        JoinedTransaction transaction(dm.Connection);
        // Commit runs only after post returns; a throw skips it, and the error becomes the result
        // instead of propagating.
        dataset.post();
        transaction.commit();
        return {true, QString()};
    } catch (const TessarelError& e) {
        return {false, PostErrorText(e.message(), GetNamePath(kind, true))};
    }
}

bool AcceptsTextRows(tDatasetType kind) {
    return kind == tdsLieferant || kind == tdsLagerverwalter || kind == tdsEmpfaenger ||
           kind == tdsSprengmittel;
}

QStringList TextRowFields(tDatasetType kind) {
    // ID is in none of these lists; CheckTextRowFields rejects it with a reason of its own.
    const QStringList address{"NAME", "STRASSE", "PLZ", "ORT", "LAND", "KENNUNG"};
    switch (kind) {
    case tdsLieferant:
        return address;
    case tdsLagerverwalter:
        return address + QStringList{"LAGER"};
    case tdsEmpfaenger:
        return address + QStringList{"ERLAUBNIS_SPRENGG",
                                     "ERLAUBNIS",
                                     "ERLAUBNIS_AUSGESTELLT_AM",
                                     "ERLAUBNIS_AUSSTELLER",
                                     "ERLAUBNIS_GUELTIG_BIS",
                                     "AUSWEIS_NUMMER",
                                     "AUSWEIS_AUSGESTELLT_AM",
                                     "AUSWEIS_AUSSTELLER",
                                     "AUSWEIS_GUELTIG_BIS",
                                     "AUSWEIS_GEBURTSDATUM",
                                     "BEMERKUNG"};
    case tdsSprengmittel:
        return {"ID_KATEGORIE", "HERSTELLERCODE", "ARTIKEL",  "MENGE",
                "NEM",          "MASSEINHEIT",    "UNNUMMER", "RISIKOIDENTIFIKATION"};
    default:
        return {};
    }
}

QList<FieldProblem> CheckTextRowFields(tDatasetType kind, const QStringList& names) {
    const QStringList fields = TextRowFields(kind);
    QList<FieldProblem> problems;
    QSet<QString> seen;
    for (const QString& rawName : names) {
        // Names are trimmed and upper-cased before comparing, so "name" and " NAME " are the same
        // column and the second is reported as given twice.
        const QString name = rawName.trimmed().toUpper();
        // ID is tested first so that it gets its own reason rather than the unknown-field one.
        if (name == u"ID")
            problems.append(
                {name, QStringLiteral("ID wird vergeben und kann nicht angegeben werden.")});
        else if (!fields.contains(name))
            problems.append({name, QStringLiteral("Unbekanntes Feld: %1").arg(rawName)});
        else if (seen.contains(name))
            problems.append({name, QStringLiteral("Feld doppelt angegeben: %1").arg(name)});
        // Unknown names are remembered too, yet a repeated unknown name still hits the unknown
        // branch first and is reported as unknown each time.
        seen.insert(name);
    }
    return problems;
}

namespace {

// The given values of a text row by upper-case column, with the problems of its names
// and of values that cannot be read.
struct RowReader {
    // Only non-blank values are kept, untrimmed, under the trimmed upper-case name, so a blank
    // value counts as not given. A repeated name keeps its last value.
    QHash<QString, QString> given;
    QList<FieldProblem> problems;
    // AddRuleProblems drops the rule findings for the fields listed here.
    QSet<QString> unreadable; // given, but no value of the column's kind

    RowReader(tDatasetType kind, const TextRow& row) {
        QStringList names;
        for (const auto& [name, value] : row) {
            names << name;
            if (!value.trimmed().isEmpty())
                given.insert(name.trimmed().toUpper(), value);
        }
        // Every name goes to the name check, whether its value is blank or not.
        problems = CheckTextRowFields(kind, names);
    }
    bool has(const char* field) const { return given.contains(field); }
    QString text(const char* field) const { return given.value(field); }

    void cannotRead(const char* field, const QString& reason) {
        problems.append({field, reason});
        unreadable.insert(field);
    }
    DateValue date(const char* field) {
        // A field that was not given reads as an empty date, which raises no problem here.
        const DateValue d = DateFromInput(text(field));
        if (d.invalid())
            cannotRead(field, QStringLiteral("Ungültiges Datum in %1: %2").arg(field, d.text));
        return d;
    }
    // A whole number within [low, high]; fallback when not given.
    int integer(const char* field, int low, int high, int fallback) {
        if (!has(field))
            return fallback;
        bool ok = false;
        const QString t = text(field).trimmed();
        const int v = t.toInt(&ok);
        if (!ok) {
            cannotRead(field, QStringLiteral("%1 ist keine ganze Zahl: %2").arg(field, t));
            return fallback;
        }
        // Out of range is a problem but not unreadable, so the rules still judge the fallback:
        // ERLAUBNIS_SPRENGG "2" reports the range and continues as 0.
        if (v < low || v > high) {
            problems.append({field, QStringLiteral("%1 muss von %2 bis %3 sein: %4")
                                        .arg(field)
                                        .arg(low)
                                        .arg(high)
                                        .arg(t)});
            return fallback;
        }
        return v;
    }
    std::optional<Amount> amount(const char* field) {
        if (!has(field))
            return std::nullopt;
        const AmountParse p = ParseAmountText(text(field));
        // The reason comes from ParseAmountText; the empty optional is passed on to the caller.
        if (!p.value)
            cannotRead(field, QStringLiteral("%1: %2").arg(field, p.error));
        return p.value;
    }
};

void AddUnique(QList<FieldProblem>& to, const QList<FieldProblem>& from) {
    for (const FieldProblem& p : from) {
        bool known = false;
        // Field and reason are compared together. Accepted findings go into to at once, so repeats
        // inside from are dropped as well.
        for (const FieldProblem& q : to)
            known = known || (q.field == p.field && q.reason == p.reason);
        if (!known)
            to.append(p);
    }
}

// The rules' findings, leaving out those about values that could not be read: these are
// reported once, as unreadable.
void AddRuleProblems(QList<FieldProblem>& to, const RowReader& r,
                     const QList<FieldProblem>& rules) {
    QList<FieldProblem> judged;
    // A finding on an unreadable column would judge the fallback, not the text that was given, so
    // it is dropped.
    for (const FieldProblem& p : rules)
        if (!r.unreadable.contains(p.field))
            judged.append(p);
    AddUnique(to, judged);
}

void CheckAddressRow(tDatasetType kind, RowReader& r, const QDate& today, TextRowCheck& out) {
    AddressInput in;
    in.kind = kind;
    in.name = r.text("NAME");
    in.strasse = r.text("STRASSE");
    in.plz = r.text("PLZ");
    in.ort = r.text("ORT");
    in.land = r.text("LAND");
    in.kennung = r.text("KENNUNG");
    // Texts go into values only when given, untrimmed, exactly as the rules saw them.
    for (const char* f : {"NAME", "STRASSE", "PLZ", "ORT", "LAND", "KENNUNG"})
        if (r.has(f))
            out.values.insert(f, r.text(f));
    if (kind == tdsLagerverwalter) {
        // LAGER, and ERLAUBNIS_SPRENGG below, are always written, as 1 and 0 when absent or not
        // readable.
        in.lager = r.integer("LAGER", 1, 4, 1);
        out.values.insert("LAGER", in.lager);
    }
    if (kind == tdsEmpfaenger) {
        in.exempt = r.integer("ERLAUBNIS_SPRENGG", 0, 1, 0) == 1;
        out.values.insert("ERLAUBNIS_SPRENGG", in.exempt ? 1 : 0);
        in.erlaubnis = r.text("ERLAUBNIS");
        in.erlaubnisAussteller = r.text("ERLAUBNIS_AUSSTELLER");
        in.ausweisNummer = r.text("AUSWEIS_NUMMER");
        in.ausweisAussteller = r.text("AUSWEIS_AUSSTELLER");
        in.bemerkung = r.text("BEMERKUNG");
        for (const char* f : {"ERLAUBNIS", "ERLAUBNIS_AUSSTELLER", "AUSWEIS_NUMMER",
                              "AUSWEIS_AUSSTELLER", "BEMERKUNG"})
            if (r.has(f))
                out.values.insert(f, r.text(f));
        const std::pair<const char*, DateValue*> dates[] = {
            {"ERLAUBNIS_AUSGESTELLT_AM", &in.erlaubnisAusgestelltAm},
            {"ERLAUBNIS_GUELTIG_BIS", &in.erlaubnisGueltigBis},
            {"AUSWEIS_AUSGESTELLT_AM", &in.ausweisAusgestelltAm},
            {"AUSWEIS_GUELTIG_BIS", &in.ausweisGueltigBis},
            {"AUSWEIS_GEBURTSDATUM", &in.ausweisGeburtsdatum},
        };
        for (const auto& [field, date] : dates) {
            *date = r.date(field);
            // Only valid dates are written, in the stored form, so "13.12.2026" becomes
            // "2026-12-13". Empty and invalid dates add no value.
            if (date->valid())
                out.values.insert(field, DateToStored(*date));
        }
    }
    // Reader findings come first, followed by the rule findings in CheckAddress's order.
    AddUnique(out.problems, r.problems);
    AddRuleProblems(out.problems, r, CheckAddress(in, today).problems);
}

void CheckArticleRow(TDM& dm, RowReader& r, TextRowCheck& out) {
    ArticleInput in;
    // Fallback -1 makes CheckArticle report the category as an empty mandatory field.
    in.categoryId = r.integer("ID_KATEGORIE", 0, std::numeric_limits<int>::max(), -1);
    // No lookup for -1; an unknown ID leaves einheit empty, which is reported as an unknown
    // category.
    if (in.categoryId >= 0)
        in.einheit = CategoryUnit(dm, in.categoryId);
    in.herstellercode = r.text("HERSTELLERCODE");
    in.artikel = r.text("ARTIKEL");
    const std::optional<Amount> menge = r.amount("MENGE");
    const std::optional<Amount> nem = r.amount("NEM");
    // An unreadable or absent amount enters the rules as 0.
    in.menge = menge.value_or(0);
    in.nem = nem.value_or(0);
    // Without NEM a kg article takes its Menge, as in the editor; a NEM given apart
    // from Menge is judged, never overwritten.
    in.mengeChanged = !r.has("NEM");
    in.masseinheit = r.text("MASSEINHEIT");
    in.unnummer = r.text("UNNUMMER");
    in.risikoidentifikation = r.text("RISIKOIDENTIFIKATION");
    const ArticleCheck check = CheckArticle(in);
    if (in.categoryId >= 0)
        out.values.insert("ID_KATEGORIE", in.categoryId);
    for (const char* f : {"HERSTELLERCODE", "ARTIKEL", "UNNUMMER", "RISIKOIDENTIFIKATION"})
        if (r.has(f))
            out.values.insert(f, r.text(f));
    // MENGE and NEM are always written as doubles, NEM as the rules left it, so a kg article
    // without NEM stores its Menge.
    out.values.insert("MENGE", AmountToDouble(in.menge));
    out.values.insert("NEM", AmountToDouble(check.nem));
    // An empty code is not written; for the four standard categories this is always the fitted
    // code.
    if (!check.masseinheit.isEmpty())
        out.values.insert("MASSEINHEIT", check.masseinheit);
    AddUnique(out.problems, r.problems);
    // NEM of a kg article follows Menge: with one of them unreadable neither is judged.
    if (r.unreadable.contains("MENGE") || r.unreadable.contains("NEM"))
        r.unreadable += QSet<QString>{"MENGE", "NEM"};
    AddRuleProblems(out.problems, r, check.problems);
}

} // namespace

TextRowCheck CheckTextRow(TDM& dm, tDatasetType kind, const TextRow& row, const QDate& today) {
    TextRowCheck out;
    // Other kinds get one row-wide finding with an empty field and no values.
    if (!AcceptsTextRows(kind)) {
        out.problems.append(
            {QString(),
             QStringLiteral("%1 kann nicht hinzugefügt werden.").arg(GetNamePath(kind, false))});
        return out;
    }
    RowReader reader(kind, row);
    // Names were checked in the reader's constructor; each branch reads the values as it asks for
    // them.
    if (kind == tdsSprengmittel)
        CheckArticleRow(dm, reader, out);
    else
        CheckAddressRow(kind, reader, today, out);
    return out;
}

std::vector<int> InsertRows(TDM& dm, tDatasetType kind, const std::vector<QVariantMap>& rows,
                            InsertError& error) {
    // With no rows the call commits nothing and returns an empty vector with error still reset.
    error = InsertError();
    Dataset* shared = dm.GetDataSet(kind);
    if (!AcceptsTextRows(kind) || !shared) {
        error.message =
            QStringLiteral("%1 kann nicht hinzugefügt werden.").arg(GetNamePath(kind, false));
        return {};
    }
    // A dataset of its own with the shared one's select text and tag, so numbering and
    // tidy-up run as for the editors while the shared dataset stays as its users left it.
    Dataset ds(QStringLiteral("qInsertRows"), shared->tag(), &dm.Connection);
    ds.setSQL(shared->sql());
    ds.setUpdatingTable(shared->updatingTable());
    // WHERE 1=0 makes open fetch no rows, only the columns to append to.
    ds.setMacro("WHERE", "WHERE 1=0");
    // Hooked before open, so every appended row passes through dm.DsBeforePost.
    ds.beforePost = [&dm](Dataset& d) { dm.DsBeforePost(d); };
    std::vector<int> ids;
    int current = -1;
    try {
        // Commit runs only after every row has posted. On any throw no IDs are returned, and
        // error.row names the index of the row being handled.
        Transaction transaction(dm.Connection);
        ds.open();
        // current is -1 if open throws and equals rows.size() if close or commit throws, so
        // error.row tells these apart from a failing row.
        for (current = 0; current < int(rows.size()); ++current) {
            ds.append();
            for (auto it = rows[current].cbegin(); it != rows[current].cend(); ++it)
                ds.setField(it.key(), it.value());
            ds.post();
            // ID is read after post, so it is the value the row was stored with.
            ids.push_back(ds.field("ID").toInt());
        }
        ds.close();
        transaction.commit();
    } catch (const TessarelError& e) {
        error.row = current;
        // A duplicate row gets the same German message as in the editors.
        error.message = PostErrorText(e.message(), GetNamePath(kind, true));
        return {};
    }
    return ids;
}

} // namespace tessarel
