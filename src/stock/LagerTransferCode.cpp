/*
 * Builds the select of stock rows joined to their article and category, and reads the result rows
 * into a TCodeTransferList by column name. The single-code look-up uses both.
 */
#include "stock/LagerTransferCode.h"

#include "db/Connection.h"
#include "db/TDM.h"

namespace tessarel {

QString TransferRowsSql(const QString& where) {
    // The aliases map LAGER_MENGE and LAGER_NEM to MENGE and NEM, and the category's id to
    // ID_KATEGORIE, which are the names AddTransferRows looks up.
    return Fmt("SELECT we.ID, we.PRODUKTCODE, ka.id AS ID_KATEGORIE, ka.KATEGORIE, ka.EINHEIT, "
               "sm.HERSTELLERCODE, sm.ARTIKEL, sm.MASSEINHEIT, sm.UNNUMMER, "
               "sm.RISIKOIDENTIFIKATION, we.LAGER_MENGE AS MENGE, we.LAGER_NEM AS NEM "
               "FROM %s we JOIN %s sm ON sm.ID=we.ID_SPRENGMITTEL "
               "JOIN %s ka ON ka.ID=sm.ID_KATEGORIE ",
               {"LAGER", "SPRENGMITTEL", "KATEGORIE"}) +
           where;
}

int AddTransferRows(Statement& s, TCodeTransferList& list) {
    // Column positions are resolved by name once, before any row is read.
    const int id = s.columnIndex("ID");
    const int idKategorie = s.columnIndex("ID_KATEGORIE");
    const int code = s.columnIndex("PRODUKTCODE");
    const int kategorie = s.columnIndex("KATEGORIE");
    const int herstellercode = s.columnIndex("HERSTELLERCODE");
    const int artikel = s.columnIndex("ARTIKEL");
    const int menge = s.columnIndex("MENGE");
    const int nem = s.columnIndex("NEM");
    const int einheit = s.columnIndex("EINHEIT");
    const int masseinheit = s.columnIndex("MASSEINHEIT");
    const int unNummer = s.columnIndex("UNNUMMER");
    const int risiko = s.columnIndex("RISIKOIDENTIFIKATION");
    int rows = 0;
    while (s.step()) {
        list.AddEx(int(s.int64(id)), int(s.int64(idKategorie)), s.text(code), s.text(kategorie),
                   s.text(herstellercode), s.text(artikel), s.real(menge), s.real(nem),
                   s.text(einheit), s.text(masseinheit), s.text(unNummer), s.text(risiko));
        // Counts rows read, not records: two rows with the same ID count as 2 but merge into one
        // record.
        ++rows;
    }
    return rows;
}

bool GetLagerTransferCode(TDM& dm, const QString& Code, TCodeTransferList& aCodeTransferList) {
    aCodeTransferList.Clear();
    Statement s(dm.Connection,
                TransferRowsSql("WHERE we.PRODUKTCODE=:CODE AND we.LAGER_MENGE > 0 LIMIT 1"));
    s.bind(":CODE", Code);
    return AddTransferRows(s, aCodeTransferList) > 0;
}

} // namespace tessarel
