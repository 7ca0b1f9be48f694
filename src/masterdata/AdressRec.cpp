/*
 * Copies one address row into a TAdressRec, either from an open dataset's current row or by ID
 * from the kind's table. Both paths share FillRec and pass it a lookup that turns a missing column
 * into a null QVariant, so an absent column yields 0 or empty text instead of failing.
 */
#include "masterdata/AdressRec.h"

#include "base/CountryList.h"
#include "db/TDM.h"

namespace tessarel {

namespace {

// Fills rec from named values of one row; field(name) gives NULL for missing columns.
template <class Field> void FillRec(const Field& field, bool recipient, TAdressRec& rec) {
    // Reset first so that fields not read here, and the recipient-only fields for other kinds,
    // keep their defaults.
    rec = TAdressRec();
    rec.ID = field("ID").toInt();
    rec.Name = field("NAME").toString().trimmed();
    rec.Strasse = field("STRASSE").toString().trimmed();
    rec.PLZ = field("PLZ").toString().trimmed();
    rec.Ort = field("ORT").toString().trimmed();
    rec.Land = CountryToCode(field("LAND").toString().trimmed());
    rec.Code = field("KENNUNG").toString().trimmed();
    if (recipient) {
        rec.ErlaubnisDate = DateFromStored(field("ERLAUBNIS_GUELTIG_BIS"));
        rec.AusweisDate = DateFromStored(field("AUSWEIS_GUELTIG_BIS"));
        rec.ErlaubnisSprengG = field("ERLAUBNIS_SPRENGG").toInt();
    }
}

} // namespace

void FillRecFromDataset(const Dataset& dataset, TAdressRec& rec) {
    rec = TAdressRec();
    if (!dataset.isOpen() || dataset.currentRow() < 0)
        return;
    // A dataset counts as recipient data when it has an ERLAUBNIS_GUELTIG_BIS column, since the
    // dataset carries no kind of its own here.
    FillRec(
        [&](const char* name) { return dataset.hasField(name) ? dataset.field(name) : QVariant(); },
        dataset.hasField("ERLAUBNIS_GUELTIG_BIS"), rec);
}

void FillRecByID(TDM& dm, tDatasetType kind, int id, TAdressRec& rec) {
    rec = TAdressRec();
    // The guard runs before GetTablename, so only the three address tables are ever formatted into
    // the SQL text.
    if (kind != tdsLieferant && kind != tdsLagerverwalter && kind != tdsEmpfaenger)
        return;
    Statement stmt(dm.Connection, Fmt("SELECT * FROM %s WHERE ID=?1", {GetTablename(kind)}));
    stmt.bind(1, id);
    if (!stmt.step())
        return;
    FillRec(
        [&](const char* name) {
            const int c = stmt.columnIndex(name);
            return c < 0 ? QVariant() : stmt.value(c);
        },
        kind == tdsEmpfaenger, rec);
}

} // namespace tessarel
