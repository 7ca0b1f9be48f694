#pragma once
// Stock rows written straight into a fresh data module for tests of the look-ups: one
// article in the default category 1 ("Sprengstoff (Kg)", kg) and units with chosen IDs.

#include "db/Connection.h"
#include "db/TDM.h"
#include "support/DataModuleFixture.h"

namespace tessarel::test {

class StockRowsTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        Statement s(dm->Connection,
                    "INSERT INTO SPRENGMITTEL (ID, ID_KATEGORIE, HERSTELLERCODE, ARTIKEL, MENGE, "
                    "NEM, MASSEINHEIT, UNNUMMER, RISIKOIDENTIFIKATION) VALUES (7, 1, "
                    "'ABC12345678', 'Emulsion 60x500', 2.5, 2.5, 'KGM', '0241', '1.5D')");
        s.exec();
    }

    void addUnit(int id, const QString& code, double menge, double nem, int package = 0) {
        Statement s(dm->Connection,
                    "INSERT INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, LAGER_MENGE, "
                    "LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, ID_VERPACKUNG) VALUES (:ID, "
                    "'2026-12-01 08:00:00', :CODE, 7, :MENGE, :NEM, 1, 1, :PACKAGE)");
        s.bind(":ID", id).bind(":CODE", code).bind(":MENGE", menge).bind(":NEM", nem);
        s.bind(":PACKAGE", package);
        s.exec();
    }

    void addPackage(int id, const QString& code) {
        Statement s(dm->Connection, "INSERT INTO VERPACKUNG (ID, EINGANG, VERPACKUNGSCODE) "
                                    "VALUES (:ID, '2026-12-01 08:00:00', :CODE)");
        s.bind(":ID", id).bind(":CODE", code);
        s.exec();
    }

    // The stored codes of a table in ID order.
    QStringList codes(const char* table, const char* column) {
        Statement s(dm->Connection, Fmt("SELECT %s FROM %s ORDER BY ID", {column, table}));
        QStringList list;
        while (s.step())
            list << s.text(0);
        return list;
    }
};

} // namespace tessarel::test
