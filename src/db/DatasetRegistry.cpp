// What the data module answers for a dataset kind, and the single-question queries.

#include "base/Error.h"
#include "base/MessageDialog.h"
#include "db/TDM.h"

namespace tessarel {

namespace {
// One row per dataset kind: the table name (empty for kinds without a table of their own), the
// singular and plural display names, and an icon number, -1 where none is given.
struct KindInfo {
    const char* table;
    const char* singular;
    const char* plural;
    int icon;
};

// Indexed by the numeric value of tDatasetType, so the rows must stay in the enum's order, with a
// row at tdsNone's position that serves every value out of range.
const KindInfo kKinds[] = {
    {"LIEFERANT", "Lieferant", "Lieferanten", 2},
    {"KATEGORIE", "Kategorie", "Kategorien", 24},
    {"SPRENGMITTEL", "Sprengmittel", "Sprengmittel", 0},
    {"LAGERVERWALTER", "Lagerverwalter", "Lagerverwalter", 1},
    {"EMPFAENGER", "Empfänger", "Empfänger", 25},
    {"LAGER", "Lagereingang", "Lagereingänge", 5},
    {"", "Lagerbestand", "Lagerbestände", 4},
    {"AUSGANG", "Lagerausgang", "Lagerausgänge", 6},
    {"EINSTELLUNG", "Einstellung", "Einstellungen", 10},
    {"", "XML-Import", "Datenimporte", 21},
    {"", "XML-Export", "Lagerausgänge", 29},
    {"VERPACKUNG", "Verpackung", "Verpackungen", 22},
    {"", "Teilmenge", "Teilmengen", -1},
    {"", "", "", -1},
};

// Any kind below 0 or past tdsNone reads the tdsNone row, so the getters below never index outside
// the table.
const KindInfo& Info(tDatasetType kind) {
    const int i = int(kind);
    return kKinds[(i >= 0 && i <= int(tdsNone)) ? i : int(tdsNone)];
}

// True when the query yields a row; only the first row is stepped. An invalid QVariant binds
// nothing, for queries without a placeholder.
bool HasRow(tessarel::Connection& connection, const QString& sql, const QVariant& param = {}) {
    Statement stmt(connection, sql);
    if (param.isValid())
        stmt.bind(1, param);
    return stmt.step();
}
} // namespace

QString GetTablename(tDatasetType kind) {
    return QString::fromUtf8(Info(kind).table);
}

QString GetNamePath(tDatasetType kind, bool doSingle) {
    return QString::fromUtf8(doSingle ? Info(kind).singular : Info(kind).plural);
}

int GetIconNr(tDatasetType kind) {
    return Info(kind).icon;
}

Dataset* TDM::GetDataSet(tDatasetType kind) {
    DataSource* source = GetDataSource(kind);
    return source ? source->dataset : nullptr;
}

// The plain and the import kinds of receipts share one source, as do those of issues; kinds
// without a case, tdsNone included, give null.
DataSource* TDM::GetDataSource(tDatasetType kind) {
    switch (kind) {
    case tdsLieferant:
        return &sLieferant;
    case tdsKategorie:
        return &sKategorie;
    case tdsSprengmittel:
        return &sSprengmittel;
    case tdsLagerverwalter:
        return &sLagerverwalter;
    case tdsEmpfaenger:
        return &sEmpfaenger;
    case tdsLagereingang:
    case tdsLagereingangImport:
        return &sLagereingang;
    case tdsLager:
        return &sLager;
    case tdsLagerausgang:
    case tdsLagerausgangImport:
        return &sLagerausgang;
    case tdsEinstellung:
        return &sEinstellung;
    case tdsVerpackung:
        return &sVerpackung;
    default:
        return nullptr;
    }
}

// Only these three sources map back; any other source, even one that GetDataSource hands out,
// gives tdsNone.
tDatasetType TDM::GetDataType(const DataSource* source) const {
    if (source == &sLagerverwalter)
        return tdsLagerverwalter;
    if (source == &sEmpfaenger)
        return tdsEmpfaenger;
    if (source == &sLieferant)
        return tdsLieferant;
    return tdsNone;
}

// Collects the distinct values of one column, sorted by that column; items is cleared first, so a
// kind without a table leaves it empty.
void TDM::GetFieldList(tDatasetType kind, const QString& fieldName, QStringList& items) {
    items.clear();
    const QString table = GetTablename(kind);
    if (table.isEmpty())
        return;
    // The name is spliced into the SQL text rather than bound, so it goes through CheckIdentifier
    // first.
    CheckIdentifier(fieldName);
    Dataset query("qFieldList", 0, &Connection);
    query.setSQL(Fmt("SELECT DISTINCT %s FROM %s &ORDER", {fieldName, table}));
    query.setMacro("ORDER", Fmt("ORDER BY %s", {fieldName}));
    query.open();
    for (int row = 0; row < query.rowCount(); ++row)
        items << query.value(row, 0).toString();
}

namespace {
template <typename T>
bool ReadFieldValue(tessarel::Connection& connection, const QString& sql, const QString& fieldName,
                    T& value, const QVariantList& params) {
    // Reset first, so every false return leaves 0 or an empty string behind.
    value = T();
    try {
        Statement stmt(connection, sql);
        for (int i = 0; i < params.size(); ++i)
            stmt.bind(i + 1, params[i]);
        if (!stmt.step())
            return false;
        // The column is looked up by name in the result, so the SELECT must name fieldName; no
        // row, no such column or a NULL cell all give false.
        const int column = stmt.columnIndex(fieldName);
        if (column < 0 || stmt.isNull(column))
            return false;
        if constexpr (std::is_same_v<T, int>)
            value = int(stmt.int64(column));
        else
            value = stmt.text(column);
        return true;
    } catch (const TessarelError& e) {
        ShowErrorMessage(e);
        return false;
    }
}
} // namespace

bool TDM::GetFieldValue(const QString& sql, const QString& fieldName, int& value,
                        const QVariantList& params) {
    return ReadFieldValue(Connection, sql, fieldName, value, params);
}

bool TDM::GetFieldValue(const QString& sql, const QString& fieldName, QString& value,
                        const QVariantList& params) {
    return ReadFieldValue(Connection, sql, fieldName, value, params);
}

bool TDM::HaveCodesLager() {
    return HasRow(Connection, "SELECT ID FROM LAGER LIMIT 1");
}

bool TDM::HaveCodesVerpackung() {
    return HasRow(Connection, "SELECT ID FROM VERPACKUNG LIMIT 1");
}

bool TDM::IsCodeInDB(const QString& code) {
    Statement stmt(Connection, "SELECT ID FROM LAGER WHERE Produktcode=:CODE LIMIT 1");
    stmt.bind(":CODE", code);
    return stmt.step();
}

bool TDM::IsIDImLagereingang(const QString& column, qint64 id) {
    CheckIdentifier(column, true);
    return HasRow(Connection, Fmt("SELECT ID FROM %s WHERE %s=?1 LIMIT 1", {"LAGER", column}), id);
}

bool TDM::IsIDImLagerausgang(const QString& column, qint64 id) {
    CheckIdentifier(column, true);
    // The joins put the receipt (we) and its SPRENGMITTEL row (sm) in scope, so the tested column
    // may belong to any of the three tables.
    return HasRow(Connection,
                  Fmt("SELECT wa.ID FROM %s wa JOIN %s we ON we.ID=wa.ID_LAGEREINGANG JOIN %s sm "
                      "ON sm.ID=we.ID_SPRENGMITTEL WHERE %s=?1 LIMIT 1 ",
                      {"AUSGANG", "LAGER", "SPRENGMITTEL", column}),
                  id);
}

// Uses the logos connection. Returns false when there is no row, no ICONHEX column or only blank
// text; when there is no row, hexString is left untouched.
bool TDM::GetIcon(int iconTag, QString& hexString) {
    Statement stmt(ConnectionLogos, "SELECT * FROM LOGOS WHERE ID=:ID");
    stmt.bind(":ID", iconTag);
    if (!stmt.step())
        return false;
    const int column = stmt.columnIndex("ICONHEX");
    hexString = column >= 0 ? stmt.text(column) : QString();
    return !hexString.trimmed().isEmpty();
}

} // namespace tessarel
