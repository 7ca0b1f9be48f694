#include "db/StockTotals.h"

#include "db/Connection.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <tuple>

namespace tessarel {

namespace {

// What a receipt `r` (a table alias, NEW or OLD) adds to the totals of its article and
// storekeeper while NEM is left on it (r.LAGER_NEM > 0, the stock listing's rule): one
// unit, a whole unit when the remaining NEM (to 4 places) is the article's NEM `n`, a
// partly used one otherwise, and its amounts in whole 1/10000 units. An article that is
// gone (n NULL) has neither whole nor partly used units, as the joined listing never
// showed them.
QString Whole(const QString& r, const QString& n) {
    return QStringLiteral("(CASE WHEN ROUND(%1.LAGER_NEM,4)>0 AND ROUND(%2-%1.LAGER_NEM,4)=0 "
                          "THEN 1 ELSE 0 END)")
        .arg(r, n);
}

QString Loose(const QString& r, const QString& n) {
    return QStringLiteral("(CASE WHEN ROUND(%1.LAGER_NEM,4)>0 AND ROUND(%2-%1.LAGER_NEM,4)<>0 "
                          "THEN 1 ELSE 0 END)")
        .arg(r, n);
}

QString Units(const QString& column) {
    return QStringLiteral("IFNULL(CAST(ROUND(%1*10000) AS INTEGER),0)").arg(column);
}

// The article's NEM for a trigger's row.
QString NemOf(const QString& r) {
    return QStringLiteral("(SELECT NEM FROM SPRENGMITTEL WHERE ID=%1.ID_SPRENGMITTEL)").arg(r);
}

QString SameKey(const QString& r) {
    return QStringLiteral("ID_SPRENGMITTEL IS %1.ID_SPRENGMITTEL AND ID_LAGERVERWALTER IS "
                          "%1.ID_LAGERVERWALTER")
        .arg(r);
}

// Adds (sign "+") or takes away (sign "-") the row's share; a missing totals row is made
// first when adding.
QString Apply(const QString& r, const char* sign) {
    QString sql;
    if (QLatin1String(sign) == QLatin1String("+"))
        sql += QStringLiteral("INSERT INTO LAGERSUMME (ID_SPRENGMITTEL,ID_LAGERVERWALTER) SELECT "
                              "%1.ID_SPRENGMITTEL,%1.ID_LAGERVERWALTER WHERE %1.LAGER_NEM>0 AND "
                              "NOT EXISTS (SELECT 1 FROM LAGERSUMME WHERE %2);")
                   .arg(r, SameKey(r));
    const QString n = NemOf(r);
    sql += QStringLiteral("UPDATE LAGERSUMME SET ANZAHL=ANZAHL%1 1,BESTAND=BESTAND%1%2,"
                          "LOSE=LOSE%1%3,MENGE_E4=MENGE_E4%1%4,NEM_E4=NEM_E4%1%5 WHERE "
                          "%6.LAGER_NEM>0 AND %7;")
               .arg(QLatin1String(sign), Whole(r, n), Loose(r, n), Units(r + ".LAGER_MENGE"),
                    Units(r + ".LAGER_NEM"), r, SameKey(r));
    return sql;
}

// The totals of the receipts that `where` picks, grouped by article and storekeeper.
QString Grouped(const QString& where) {
    const QString n = QStringLiteral("sm.NEM");
    return QStringLiteral("SELECT we.ID_SPRENGMITTEL,we.ID_LAGERVERWALTER,COUNT(*),"
                          "CAST(TOTAL(%1) AS INTEGER),CAST(TOTAL(%2) AS INTEGER),"
                          "CAST(TOTAL(%3) AS INTEGER),CAST(TOTAL(%4) AS INTEGER) FROM LAGER we "
                          "LEFT JOIN SPRENGMITTEL sm ON sm.ID=we.ID_SPRENGMITTEL WHERE "
                          "we.LAGER_NEM>0%5 GROUP BY +we.ID_SPRENGMITTEL,+we.ID_LAGERVERWALTER")
        .arg(Whole("we", n), Loose("we", n), Units("we.LAGER_MENGE"), Units("we.LAGER_NEM"), where);
}

// An article's totals made again from its receipts: after its NEM or ID changed, or the
// article came or went (whole and partly used units follow its NEM).
QString RebuildArticle(const QString& ids) {
    return QStringLiteral(
               "DELETE FROM LAGERSUMME WHERE ID_SPRENGMITTEL IN (%1);"
               "INSERT INTO LAGERSUMME (ID_SPRENGMITTEL,ID_LAGERVERWALTER,ANZAHL,BESTAND,"
               "LOSE,MENGE_E4,NEM_E4) %2;")
        .arg(ids, Grouped(QStringLiteral(" AND we.ID_SPRENGMITTEL IN (%1)").arg(ids)));
}

const char* const kTable = "LAGERSUMME";

struct SchemaObject {
    const char* type;
    const char* name;
    QString sql; // as sqlite_master keeps it: the statement without IF NOT EXISTS and ";"
};

// The table, its index and the triggers, in creation order.
const std::vector<SchemaObject>& Objects() {
    static const std::vector<SchemaObject> objects = [] {
        std::vector<SchemaObject> o;
        o.push_back({"table", kTable,
                     QStringLiteral("CREATE TABLE LAGERSUMME (ID_SPRENGMITTEL int(11),"
                                    "ID_LAGERVERWALTER int(11),ANZAHL int(11) NOT NULL DEFAULT 0,"
                                    "BESTAND int(11) NOT NULL DEFAULT 0,LOSE int(11) NOT NULL "
                                    "DEFAULT 0,MENGE_E4 int NOT NULL DEFAULT 0,NEM_E4 int NOT "
                                    "NULL DEFAULT 0)")});
        o.push_back({"index", "IDX_LAGERSUMME",
                     QStringLiteral("CREATE INDEX IDX_LAGERSUMME ON LAGERSUMME (ID_SPRENGMITTEL,"
                                    "ID_LAGERVERWALTER)")});
        // A REPLACE (or an UPDATE OR REPLACE) would delete the receipt it collides with
        // without any delete trigger firing; a collision is refused with SQLite's own text
        // before that can happen, whatever the statement's conflict clause.
        const QString collide = QStringLiteral(
            "SELECT RAISE(ABORT,'UNIQUE constraint failed: LAGER.ID') WHERE "
            "EXISTS (SELECT 1 FROM LAGER WHERE ID=NEW.ID%1);"
            "SELECT RAISE(ABORT,'UNIQUE constraint failed: LAGER.PRODUKTCODE') "
            "WHERE EXISTS (SELECT 1 FROM LAGER WHERE PRODUKTCODE=NEW.PRODUKTCODE%1);");
        o.push_back({"trigger", "TRG_LAGERSUMME_LAGER_VOR_EINFUEGEN",
                     QStringLiteral("CREATE TRIGGER TRG_LAGERSUMME_LAGER_VOR_EINFUEGEN BEFORE "
                                    "INSERT ON LAGER BEGIN %1 END")
                         .arg(collide.arg(QString()))});
        o.push_back({"trigger", "TRG_LAGERSUMME_LAGER_VOR_AENDERN",
                     QStringLiteral("CREATE TRIGGER TRG_LAGERSUMME_LAGER_VOR_AENDERN BEFORE "
                                    "UPDATE OF ID,PRODUKTCODE ON LAGER BEGIN %1 END")
                         .arg(collide.arg(QStringLiteral(" AND rowid<>OLD.rowid")))});
        o.push_back({"trigger", "TRG_LAGERSUMME_LAGER_EINFUEGEN",
                     QStringLiteral("CREATE TRIGGER TRG_LAGERSUMME_LAGER_EINFUEGEN AFTER INSERT "
                                    "ON LAGER WHEN NEW.LAGER_NEM>0 BEGIN %1 END")
                         .arg(Apply("NEW", "+"))});
        o.push_back({"trigger", "TRG_LAGERSUMME_LAGER_AENDERN",
                     QStringLiteral("CREATE TRIGGER TRG_LAGERSUMME_LAGER_AENDERN AFTER UPDATE OF "
                                    "LAGER_MENGE,LAGER_NEM,ID_SPRENGMITTEL,ID_LAGERVERWALTER ON "
                                    "LAGER BEGIN %1%2 END")
                         .arg(Apply("OLD", "-"), Apply("NEW", "+"))});
        o.push_back({"trigger", "TRG_LAGERSUMME_LAGER_LOESCHEN",
                     QStringLiteral("CREATE TRIGGER TRG_LAGERSUMME_LAGER_LOESCHEN AFTER DELETE ON "
                                    "LAGER WHEN OLD.LAGER_NEM>0 BEGIN %1 END")
                         .arg(Apply("OLD", "-"))});
        o.push_back({"trigger", "TRG_LAGERSUMME_SPRENGMITTEL_EINFUEGEN",
                     QStringLiteral("CREATE TRIGGER TRG_LAGERSUMME_SPRENGMITTEL_EINFUEGEN AFTER "
                                    "INSERT ON SPRENGMITTEL BEGIN %1 END")
                         .arg(RebuildArticle(QStringLiteral("NEW.ID")))});
        o.push_back({"trigger", "TRG_LAGERSUMME_SPRENGMITTEL_AENDERN",
                     QStringLiteral("CREATE TRIGGER TRG_LAGERSUMME_SPRENGMITTEL_AENDERN AFTER "
                                    "UPDATE OF ID,NEM ON SPRENGMITTEL WHEN OLD.ID IS NOT NEW.ID "
                                    "OR OLD.NEM IS NOT NEW.NEM BEGIN %1 END")
                         .arg(RebuildArticle(QStringLiteral("OLD.ID,NEW.ID")))});
        o.push_back({"trigger", "TRG_LAGERSUMME_SPRENGMITTEL_LOESCHEN",
                     QStringLiteral("CREATE TRIGGER TRG_LAGERSUMME_SPRENGMITTEL_LOESCHEN AFTER "
                                    "DELETE ON SPRENGMITTEL BEGIN %1 END")
                         .arg(RebuildArticle(QStringLiteral("OLD.ID")))});
        return o;
    }();
    return objects;
}

QString StoredSql(Connection& c, const char* type, const char* name) {
    Statement s(c, "SELECT sql FROM sqlite_master WHERE type=?1 AND name=?2");
    s.bind(1, QString::fromLatin1(type)).bind(2, QString::fromLatin1(name));
    return s.step() ? s.text(0) : QString();
}

std::vector<StockTotalsRow> Rows(Connection& c, const QString& sql) {
    std::vector<StockTotalsRow> out;
    Statement s(c, sql);
    while (s.step()) {
        StockTotalsRow r{s.text(0),  s.text(1),  s.int64(2), s.int64(3),
                         s.int64(4), s.int64(5), s.int64(6)};
        if (r.units || r.whole || r.loose || r.menge || r.nem)
            out.push_back(r);
    }
    return out;
}

} // namespace

bool EnsureStockTotals(Connection& connection) {
    bool changed = false;
    for (const SchemaObject& o : Objects()) {
        const QString stored = StoredSql(connection, o.type, o.name);
        if (stored == o.sql)
            continue;
        // Another program's (or an earlier) definition goes; a missing one is made.
        if (!stored.isEmpty())
            connection.exec(QStringLiteral("DROP %1 %2;")
                                .arg(QString::fromLatin1(o.type), QString::fromLatin1(o.name)));
        connection.exec(o.sql + ';');
        changed = true;
    }
    if (changed)
        RebuildStockTotals(connection);
    return changed;
}

void RebuildStockTotals(Connection& connection) {
    connection.exec(QStringLiteral("DELETE FROM LAGERSUMME;"
                                   "INSERT INTO LAGERSUMME (ID_SPRENGMITTEL,ID_LAGERVERWALTER,"
                                   "ANZAHL,BESTAND,LOSE,MENGE_E4,NEM_E4) %1;")
                        .arg(Grouped(QString())));
}

std::vector<StockTotalsRow> KeptStockTotals(Connection& connection) {
    return Rows(connection,
                QStringLiteral("SELECT ID_SPRENGMITTEL,ID_LAGERVERWALTER,TOTAL(ANZAHL),"
                               "TOTAL(BESTAND),TOTAL(LOSE),TOTAL(MENGE_E4),TOTAL(NEM_E4) FROM "
                               "LAGERSUMME GROUP BY ID_SPRENGMITTEL,ID_LAGERVERWALTER ORDER BY "
                               "ID_SPRENGMITTEL,ID_LAGERVERWALTER"));
}

std::vector<StockTotalsRow> RecomputedStockTotals(Connection& connection) {
    return Rows(connection,
                Grouped(QString()) +
                    QStringLiteral(" ORDER BY we.ID_SPRENGMITTEL,we.ID_LAGERVERWALTER"));
}

std::vector<StockTotalsDrift> StockTotalsDrifts(Connection& connection) {
    using Key = std::pair<QString, QString>;
    std::map<Key, StockTotalsDrift> byKey;
    for (const StockTotalsRow& r : KeptStockTotals(connection))
        byKey[{r.article, r.storekeeper}].kept = r;
    for (const StockTotalsRow& r : RecomputedStockTotals(connection))
        byKey[{r.article, r.storekeeper}].right = r;
    std::vector<StockTotalsDrift> out;
    for (auto& [key, d] : byKey) {
        d.kept.article = d.right.article = key.first;
        d.kept.storekeeper = d.right.storekeeper = key.second;
        if (!(d.kept == d.right))
            out.push_back(d);
    }
    // By article and storekeeper as numbers, the way the check lists everything else.
    std::sort(out.begin(), out.end(), [](const StockTotalsDrift& a, const StockTotalsDrift& b) {
        const auto key = [](const StockTotalsRow& r) {
            return std::tuple(r.article.toLongLong(), r.storekeeper.toLongLong(), r.article,
                              r.storekeeper);
        };
        return key(a.right) < key(b.right);
    });
    return out;
}

} // namespace tessarel
