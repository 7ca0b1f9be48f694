/*
 * Creates the three LAGER and AUSGANG indexes in one exec call; IF NOT EXISTS lets start-up and
 * rebuilds repeat it harmlessly.
 */
#include "db/StockIndexes.h"

#include "db/Connection.h"

namespace tessarel {

void CreateStockIndexes(Connection& connection) {
    connection.exec(
        "CREATE INDEX IF NOT EXISTS IDX_LAGER_SPRENGMITTEL ON LAGER (ID_SPRENGMITTEL, LAGER_NEM, "
        "ID);\n"
        "CREATE INDEX IF NOT EXISTS IDX_LAGER_VERPACKUNG ON LAGER (ID_VERPACKUNG);\n"
        "CREATE INDEX IF NOT EXISTS IDX_AUSGANG_LAGEREINGANG ON AUSGANG (ID_LAGEREINGANG);");
}

} // namespace tessarel
