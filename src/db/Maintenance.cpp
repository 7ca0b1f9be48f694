#include "db/Maintenance.h"

#include "app/Error.h"
#include "app/Guards.h"
#include "app/MessageDialog.h"
#include "db/TDM.h"

namespace tessarel {

namespace {
QString Quoted(const QString& text) {
    QString t = text;
    return "'" + t.replace('\'', "''") + "'";
}

void RebuildWithSuffix(TDM& dm, const QString& table, const QString& tmpl, const QString& suffix,
                       Connection* connection) {
    Connection& c = connection ? *connection : dm.Connection;
    const QString temp = CheckIdentifier(table) + "_temp";
    c.exec(Fmt("DROP TABLE IF EXISTS %s;", {temp}) + "\r" +
           Fmt("ALTER TABLE %s RENAME TO %s;", {table, temp}) + "\r" + Fmt(tmpl, {table}) + "\r" +
           Fmt("INSERT OR IGNORE INTO %s SELECT *%s FROM %s;", {table, suffix, temp}) + "\r" +
           Fmt("DROP TABLE IF EXISTS %s;", {temp}));
}
} // namespace

void CapitalizeColumn(TDM& dm, const QString& table, const QString& column) {
    CheckIdentifier(table);
    CheckIdentifier(column);
    dm.Connection.exec(Fmt("UPDATE %s SET %s = UPPER(SUBSTR(%s, 1, 1)) || SUBSTR(%s, 2)",
                           {table, column, column, column}));
}

void TrimAllColumns(TDM& dm) {
    QStringList tables;
    {
        Statement stmt(dm.Connection, "SELECT name FROM sqlite_master WHERE type='table'");
        while (stmt.step()) {
            const QString name = stmt.text(0);
            if (!name.startsWith("sqlite_", Qt::CaseInsensitive))
                tables << name;
        }
    }
    for (const QString& table : tables) {
        QStringList columns;
        {
            Statement info(dm.Connection, Fmt("PRAGMA table_info(%s)", {CheckIdentifier(table)}));
            while (info.step())
                columns << info.text(1);
        }
        for (const QString& column : columns)
            dm.Connection.exec(Fmt("UPDATE %s SET %s = TRIM(%s) WHERE %s IS NOT NULL",
                                   {table, CheckIdentifier(column), column, column}));
    }
}

void RebuildTable(TDM& dm, const QString& table, const QString& tmpl, int count,
                  Connection* connection) {
    RebuildWithSuffix(dm, table, tmpl, QString(",''").repeated(count), connection);
}

void RebuildTableWith(TDM& dm, const QString& table, const QString& tmpl,
                      const QVariantList& values, Connection* connection) {
    QString suffix;
    for (const QVariant& v : values) {
        if (KindOf(v) == VariantKind::Integer)
            suffix += "," + QString::number(v.toLongLong());
        else
            suffix += "," + Quoted(v.toString());
    }
    RebuildWithSuffix(dm, table, tmpl, suffix, connection);
}

void ResetKategorie(TDM& dm, const QString& table, const QString& tmpl) {
    CheckIdentifier(table);
    dm.Connection.exec(
        Fmt("DROP TABLE IF EXISTS %s;", {table}) + "\r" + Fmt(tmpl, {table}) + "\r" +
        Fmt("INSERT INTO %s VALUES(%d, '%s', 'kg');", {table, 1, "Sprengstoff (Kg)"}) + "\r" +
        Fmt("INSERT INTO %s VALUES(%d, '%s', 'm');", {table, 2, "Sprengstoff (m)"}) + "\r" +
        Fmt("INSERT INTO %s VALUES(%d, '%s', 'Stk');", {table, 3, "Zündmittel (Stk)"}) + "\r" +
        Fmt("INSERT INTO %s VALUES(%d, '%s', 'Stk');", {table, 4, "Sprengstoff (Stk)"}));
}

void SetMasseinheitDefaults(TDM& dm, const QString& table) {
    CheckIdentifier(table);
    const QString plain =
        "UPDATE %s SET MASSEINHEIT='%s' WHERE MASSEINHEIT='' AND ID_KATEGORIE=%d;";
    dm.Connection.exec(Fmt(plain, {table, "KGM", 1}) + "\r" + Fmt(plain, {table, "MTR", 2}) + "\r" +
                       Fmt("UPDATE %s SET MASSEINHEIT='%s' WHERE MASSEINHEIT='' AND "
                           "ID_KATEGORIE=%d AND NEM <= 0.015;",
                           {table, "C62", 3}) +
                       "\r" +
                       Fmt("UPDATE %s SET MASSEINHEIT='%s' WHERE MASSEINHEIT='' AND "
                           "ID_KATEGORIE=%d AND NEM > 0.015;",
                           {table, "PCE", 4}));
}

void RoundAmounts(TDM& dm) {
    dm.Connection.exec(
        "UPDATE LAGER SET LAGER_MENGE=ROUND(LAGER_MENGE, 4), LAGER_NEM=ROUND(LAGER_NEM, 4)");
    dm.Connection.exec("UPDATE AUSGANG SET AUSGANG_MENGE=ROUND(AUSGANG_MENGE, 4), "
                       "AUSGANG_NEM=ROUND(AUSGANG_NEM, 4)");
}

void UpgradeSchema(TDM& dm, int version) {
    if (version < 5 || version > 8)
        return;
    const bool upTo7 = version <= 7;
    if (version == 5)
        RoundAmounts(dm);
    if (version <= 6)
        RebuildTable(dm, "VERPACKUNG", dm.FCreateVerpackung, 0);
    if (upTo7) {
        RebuildTable(dm, "LAGER", dm.FCreateLagereingang, 1);
        RebuildTableWith(dm, "LIEFERANT", dm.FCreateLieferant, {QString()});
        RebuildTableWith(dm, "EMPFAENGER", dm.FCreateEmpfaenger, {QString(), 0});
        RebuildTableWith(dm, "SPRENGMITTEL", dm.FCreateSprengmittel,
                         {QString(), QString(), QString()});
        ResetKategorie(dm, "KATEGORIE", dm.FCreateKategorie);
        SetMasseinheitDefaults(dm, "SPRENGMITTEL");
        TrimAllColumns(dm);
        RebuildTableWith(dm, "LAGERVERWALTER", dm.FCreateLagerverwalter, {QString(), 1});
    } else {
        RebuildTableWith(dm, "LAGERVERWALTER", dm.FCreateLagerverwalter, {1});
    }
    RebuildTableWith(dm, "AUSGANG", dm.FCreateLagerausgang, {QString()});
}

void RebuildTables(TDM& dm) {
    if (ListBusy())
        return;
    GuardFlag busy(ListBusy());
    const struct {
        const char* table;
        const QString* tmpl;
    } tables[] = {
        {"NEWNUMBER", &dm.FCreateNewNumber},       {"EINSTELLUNG", &dm.FCreateEinstellung},
        {"LIEFERANT", &dm.FCreateLieferant},       {"KATEGORIE", &dm.FCreateKategorie},
        {"SPRENGMITTEL", &dm.FCreateSprengmittel}, {"LAGERVERWALTER", &dm.FCreateLagerverwalter},
        {"EMPFAENGER", &dm.FCreateEmpfaenger},     {"VERPACKUNG", &dm.FCreateVerpackung},
        {"AUSGANG", &dm.FCreateLagerausgang},      {"LAGER", &dm.FCreateLagereingang}};
    // Each table on its own transaction: a failed rebuild leaves that table as it was
    // instead of stranded under its temporary name.
    for (const auto& t : tables) {
        Transaction transaction(dm.Connection);
        RebuildTable(dm, t.table, *t.tmpl, 0);
        transaction.commit();
    }
    dm.ClearLagerausgangTemp();
    ShowMessageBox("Information", "Tabellen wurden neu erstellt", 0, mtInformation);
}

} // namespace tessarel
