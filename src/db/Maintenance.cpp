/*
 * Keeps the ledger's schema and data in shape: rebuilds a table by renaming it to `<table>_temp`,
 * creating it again from its template and copying the rows back, cleans columns in place, and
 * upgrades ledgers of versions 5 to 8. The upgrade's rebuild also records each row the new
 * definition drops in an UpgradeProtocol, moving references of a dropped master row to its kept
 * twin, and WriteUpgradeProtocol writes those lines to a file. RebuildTables rebuilds every table,
 * writes deletion entries for journaled rows lost, then attaches the journal again and recreates
 * indexes and totals.
 */
#include "db/Maintenance.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/SafeFile.h"
#include "db/Journal.h"
#include "db/StockIndexes.h"
#include "db/StockTotals.h"
#include "db/TDM.h"

#include <QDir>

#include <functional>
#include <map>

namespace tessarel {

namespace {
// Doubles single quotes for an SQL literal: O'Neil becomes 'O''Neil'.
QString Quoted(const QString& text) {
    QString t = text;
    return "'" + t.replace('\'', "''") + "'";
}

// beforeDrop sees the old table under its temporary name once its rows are copied.
void RebuildWithSuffix(TDM& dm, const QString& table, const QString& tmpl, const QString& suffix,
                       Connection* connection,
                       const std::function<void(const QString& temp)>& beforeDrop = {}) {
    Connection& c = connection ? *connection : dm.Connection;
    // A leftover temporary table from an earlier run is dropped first so the rename cannot collide
    // with it.
    const QString temp = CheckIdentifier(table) + "_temp";
    c.exec(Fmt("DROP TABLE IF EXISTS %s;", {temp}) + "\r" +
           Fmt("ALTER TABLE %s RENAME TO %s;", {table, temp}) + "\r" + Fmt(tmpl, {table}) + "\r" +
           Fmt("INSERT OR IGNORE INTO %s SELECT *%s FROM %s;", {table, suffix, temp}));
    // Both tables exist at this point, so the callback can compare the old rows with what was
    // taken over.
    if (beforeDrop)
        beforeDrop(temp);
    c.exec(Fmt("DROP TABLE IF EXISTS %s;", {temp}));
}
} // namespace

// The WHERE clause skips rows already capitalized, and NULLs too, since both sides are then NULL
// and IS NOT is false.
void CapitalizeColumn(TDM& dm, const QString& table, const QString& column) {
    CheckIdentifier(table);
    CheckIdentifier(column);
    // Only the rows it changes: every row written goes through the journal's recording.
    dm.Connection.exec(Fmt("UPDATE %s SET %s = UPPER(SUBSTR(%s, 1, 1)) || SUBSTR(%s, 2) WHERE "
                           "%s IS NOT UPPER(SUBSTR(%s, 1, 1)) || SUBSTR(%s, 2)",
                           {table, column, column, column, column, column, column}));
}

void TrimAllColumns(TDM& dm) {
    QStringList tables;
    {
        // The table names are collected and the statement closed before any UPDATE runs.
        Statement stmt(dm.Connection, "SELECT name FROM sqlite_master WHERE type='table'");
        while (stmt.step()) {
            const QString name = stmt.text(0);
            // The journal's entries are kept exactly as they were written.
            if (!name.startsWith("sqlite_", Qt::CaseInsensitive) && name != "JOURNAL")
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
        // Every column of every table is trimmed, IDs included; NULLs are left alone.
        for (const QString& column : columns)
            dm.Connection.exec(Fmt("UPDATE %s SET %s = TRIM(%s) WHERE %s IS NOT NULL",
                                   {table, CheckIdentifier(column), column, column}));
    }
}

void RebuildTable(TDM& dm, const QString& table, const QString& tmpl, int count,
                  Connection* connection) {
    // Each new column gets an empty string: `count` 2 gives ",'',''".
    RebuildWithSuffix(dm, table, tmpl, QString(",''").repeated(count), connection);
}

void RebuildTableWith(TDM& dm, const QString& table, const QString& tmpl,
                      const QVariantList& values, Connection* connection) {
    // Integers go in unquoted, everything else as a quoted text: {QString(), 1} gives ",'',1".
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
    // The table is dropped and refilled with four fixed rows; IDs 1 to 4 are the categories
    // SetMasseinheitDefaults keys on.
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
    // Only empty units are filled. Categories 1 and 2 always get KGM and MTR; category 3 gets C62
    // only with NEM up to 0.015 and category 4 gets PCE only above it, so other rows of those
    // categories stay empty.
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
    // Rounds to four decimals, the same 1/10000 resolution the journal's canonical row text uses
    // for amounts.
    dm.Connection.exec(
        "UPDATE LAGER SET LAGER_MENGE=ROUND(LAGER_MENGE, 4), LAGER_NEM=ROUND(LAGER_NEM, 4)");
    dm.Connection.exec("UPDATE AUSGANG SET AUSGANG_MENGE=ROUND(AUSGANG_MENGE, 4), "
                       "AUSGANG_NEM=ROUND(AUSGANG_NEM, 4)");
}

namespace {

// The unique key of each rebuilt table and the references of LAGER and AUSGANG to it.
struct RebuildInfo {
    const char* table;
    // Empty for AUSGANG, which then has no twin and no references.
    QStringList key;
    QStringList references; // "TABLE.COLUMN" pointing at this table's ID
    bool merges;            // master rows merge into their kept twin; receipts never do
};

// An unknown table throws rather than being rebuilt without rules.
const RebuildInfo& InfoFor(const QString& table) {
    static const RebuildInfo infos[] = {
        {"LIEFERANT", {"NAME", "STRASSE", "PLZ", "ORT"}, {"LAGER.ID_LIEFERANT"}, true},
        {"LAGERVERWALTER",
         {"NAME", "STRASSE", "PLZ", "ORT"},
         {"LAGER.ID_LAGERVERWALTER", "AUSGANG.ID_AUSGEBER"},
         true},
        {"EMPFAENGER", {"NAME", "STRASSE", "PLZ", "ORT"}, {"AUSGANG.ID_EMPFAENGER"}, true},
        {"SPRENGMITTEL", {"HERSTELLERCODE", "ARTIKEL", "NEM"}, {"LAGER.ID_SPRENGMITTEL"}, true},
        {"VERPACKUNG", {"VERPACKUNGSCODE"}, {"LAGER.ID_VERPACKUNG"}, true},
        {"LAGER", {"PRODUKTCODE"}, {"AUSGANG.ID_LAGEREINGANG"}, false},
        {"AUSGANG", {}, {}, false},
    };
    for (const auto& i : infos)
        if (table == i.table)
            return i;
    throw TessarelError(QString("Keine Upgrade-Regel für die Tabelle %1.").arg(table));
}

QString Trimmed(const QString& column) {
    // Only text values are trimmed; numbers and NULL keep their type.
    return QString("CASE WHEN typeof(%1)='text' THEN TRIM(%1) ELSE %1 END").arg(column);
}

QString Cell(const QVariant& v) {
    if (v.isNull())
        return "NULL";
    QString t = v.toString();
    // Tabs and line breaks would split the protocol's tab-separated line, so they become spaces.
    t.replace('\t', ' ').replace('\r', ' ').replace('\n', ' ');
    return t;
}

// The rebuild of an upgrade: as RebuildTableWith, but the copy trims texts (when `trim`),
// and every row the new definition drops is recorded; a dropped master row is merged
// into the kept row with the same unique key.
void UpgradeRebuild(TDM& dm, const QString& table, const QString& tmpl, const QVariantList& values,
                    bool trim, UpgradeProtocol& protocol) {
    Connection& c = dm.Connection;
    const RebuildInfo& info = InfoFor(table);
    const QString temp = CheckIdentifier(table) + "_temp";
    c.exec(Fmt("DROP TABLE IF EXISTS %s;", {temp}));
    c.exec(Fmt("ALTER TABLE %s RENAME TO %s;", {table, temp}));
    c.exec(Fmt(tmpl, {table}));
    QStringList columns;
    {
        // The column list is read from the old table, so the copy takes exactly its columns, then
        // the constant values for the new ones.
        Statement s(c, Fmt("PRAGMA table_info(%s)", {temp}));
        while (s.step())
            columns << CheckIdentifier(s.text(1));
    }
    QStringList select;
    for (const QString& col : columns)
        select << (trim ? Trimmed(col) : col);
    for (const QVariant& v : values)
        select << (KindOf(v) == VariantKind::Integer ? QString::number(v.toLongLong())
                                                     : Quoted(v.toString()));
    // Copying in rowid order with OR IGNORE keeps the oldest of rows sharing a unique key; the
    // later ones become the dropped rows below.
    c.exec(QString("INSERT OR IGNORE INTO %1 SELECT %2 FROM %3 ORDER BY rowid;")
               .arg(table, select.join(','), temp));

    // Rows of the old table whose ID did not make it into the new one.
    QString twin = "NULL";
    if (!info.key.isEmpty()) {
        QStringList match;
        for (const QString& k : info.key)
            match << QString("n.%1 = %2").arg(k, trim ? Trimmed("t." + k) : "t." + k);
        // Finds the kept row with the same key, comparing with the old values trimmed the same way
        // as the copy; a NULL in a key column never matches, so such a row has no twin.
        twin = QString("(SELECT n.ID FROM %1 n WHERE %2)").arg(table, match.join(" AND "));
    }
    struct Dropped {
        qint64 id;
        QVariant kept;
        QStringList cells;
    };
    std::vector<Dropped> dropped;
    {
        // `t.*` repeats the ID already selected first; the loop below skips it.
        Statement s(c, QString("SELECT t.ID, %1, t.* FROM %2 t WHERE NOT EXISTS "
                               "(SELECT 1 FROM %3 n WHERE n.ID = t.ID) ORDER BY t.rowid")
                           .arg(twin, temp, table));
        while (s.step()) {
            Dropped d{s.int64(0), s.value(1), {}};
            for (int i = 2; i < s.columnCount(); ++i)
                if (s.columnName(i).compare("ID", Qt::CaseInsensitive) != 0)
                    d.cells << Cell(s.value(i));
            dropped.push_back(std::move(d));
        }
    }
    // References are counted and moved with one pass over each referencing table, through
    // a map of the dropped IDs in the temporary database (not part of the ledger's file).
    std::map<qint64, int> references;
    if (!dropped.empty() && !info.references.isEmpty()) {
        c.exec("DROP TABLE IF EXISTS temp.upgrade_dropped;"
               "CREATE TEMP TABLE upgrade_dropped (ID INTEGER PRIMARY KEY, KEPT INTEGER);");
        {
            Statement add(c, "INSERT INTO temp.upgrade_dropped VALUES (?1, ?2)");
            for (const Dropped& d : dropped) {
                // Tables that never merge store a NULL twin, so their references are counted but
                // not moved.
                add.bind(1, d.id).bind(2, info.merges ? d.kept : QVariant()).exec();
                add.reset();
            }
        }
        for (const QString& ref : info.references) {
            const QString refTable = CheckIdentifier(ref.section('.', 0, 0));
            const QString refColumn = CheckIdentifier(ref.section('.', 1));
            // Counted before the UPDATE, so the numbers are the references to the dropped ID
            // itself.
            Statement count(c, QString("SELECT %2, COUNT(*) FROM %1 WHERE %2 IN (SELECT ID FROM "
                                       "temp.upgrade_dropped) GROUP BY %2")
                                   .arg(refTable, refColumn));
            while (count.step())
                references[count.int64(0)] += int(count.int64(1));
            if (info.merges)
                c.exec(QString("UPDATE %1 SET %2 = (SELECT KEPT FROM temp.upgrade_dropped WHERE "
                               "ID = %1.%2) WHERE %2 IN (SELECT ID FROM temp.upgrade_dropped "
                               "WHERE KEPT IS NOT NULL)")
                           .arg(refTable, refColumn));
        }
        c.exec("DROP TABLE temp.upgrade_dropped;");
    }
    for (const Dropped& d : dropped) {
        // Three outcomes: merged into the twin, dropped though a twin exists (receipts), or
        // dropped with no matching row.
        const bool merge = info.merges && !d.kept.isNull();
        // count() first, so looking up a row without references adds nothing to the map.
        const int moved = references.count(d.id) ? references[d.id] : 0;
        QString what;
        if (merge)
            what = QString("zusammengeführt mit ID %1, umgestellte Verweise: %2")
                       .arg(d.kept.toLongLong())
                       .arg(moved);
        else if (!d.kept.isNull())
            what = QString("verworfen, gleicher Schlüssel wie ID %1, Verweise auf die Zeile: %2")
                       .arg(d.kept.toLongLong())
                       .arg(moved);
        else
            what = QString("verworfen, passt nicht zur neuen Tabelle, Verweise auf die Zeile: %1")
                       .arg(moved);
        // Columns match the header line written by WriteUpgradeProtocol.
        protocol.lines << QString("%1\t%2\t%3\t%4\t%5")
                              .arg(table)
                              .arg(d.id)
                              .arg(d.kept.isNull() ? QString("-")
                                                   : QString::number(d.kept.toLongLong()))
                              .arg(what, d.cells.join(" | "));
    }
    // The old table goes only now, after its dropped rows were read.
    c.exec(Fmt("DROP TABLE IF EXISTS %s;", {temp}));
}

// Runs one step; a database failure becomes a German text naming the table, with SQLite's
// own text on the next line. Damage of the file passes on unchanged for the start-up's text.
template <typename Step> void Guarded(const QString& table, Step step) {
    try {
        step();
    } catch (const DatabaseError& e) {
        // Damage is passed on unchanged; only other database errors become the German text.
        if (e.isDamage())
            throw;
        throw TessarelError(QString("Tessarel\r\rDas Upgrade der Datenbank ist bei der Tabelle %1 "
                                    "fehlgeschlagen. Die Datenbank bleibt unverändert.\r%2")
                                .arg(table, e.message()));
    }
}

} // namespace

void UpgradeSchema(TDM& dm, int version, UpgradeProtocol& protocol) {
    // Any version outside 5 to 8 is left as it is. Texts are trimmed only in rebuilds from version
    // 7 or lower.
    if (version < 5 || version > 8)
        return;
    auto rebuild = [&](const char* table, const QString& tmpl, const QVariantList& values) {
        Guarded(table, [&] { UpgradeRebuild(dm, table, tmpl, values, version <= 7, protocol); });
    };
    // Version 5 has its amounts rounded before any rebuild copies them.
    if (version == 5)
        Guarded("LAGER, AUSGANG", [&] { RoundAmounts(dm); });
    // Version 7 already had the package table's final form; it is rebuilt all the same so
    // that its codes are trimmed inside the rebuild, where duplicates are caught.
    if (version <= 7)
        rebuild("VERPACKUNG", dm.FCreateVerpackung, {});
    if (version <= 7) {
        rebuild("LAGER", dm.FCreateLagereingang, {QString()});
        rebuild("LIEFERANT", dm.FCreateLieferant, {QString()});
        rebuild("EMPFAENGER", dm.FCreateEmpfaenger, {QString(), 0});
        rebuild("SPRENGMITTEL", dm.FCreateSprengmittel, {QString(), QString(), QString()});
        Guarded("KATEGORIE", [&] { ResetKategorie(dm, "KATEGORIE", dm.FCreateKategorie); });
        Guarded("SPRENGMITTEL", [&] { SetMasseinheitDefaults(dm, "SPRENGMITTEL"); });
        // Storekeepers are rebuilt (and so trimmed) before the general trim: trimming the
        // old table in place would break its UNIQUE clause on near-duplicates.
        rebuild("LAGERVERWALTER", dm.FCreateLagerverwalter, {QString(), 1});
        // Runs after every rebuild above, so its UPDATEs act on the new tables.
        Guarded("(alle Tabellen)", [&] { TrimAllColumns(dm); });
    } else {
        // A version 8 table gets only one new column, with the value 1.
        rebuild("LAGERVERWALTER", dm.FCreateLagerverwalter, {1});
    }
    // AUSGANG is rebuilt last at every version, after the tables it refers to.
    rebuild("AUSGANG", dm.FCreateLagerausgang, {QString()});
}

// For callers that need no protocol: the lines are dropped.
void UpgradeSchema(TDM& dm, int version) {
    UpgradeProtocol protocol;
    UpgradeSchema(dm, version, protocol);
}

QString WriteUpgradeProtocol(const QString& folder, int fromVersion,
                             const UpgradeProtocol& protocol) {
    const QDateTime now = CurrentClock().now();
    // The file name carries the time to the second, so each run writes its own file.
    const QString path = folder + "/Upgrade-Protokoll-" + now.toString("yyyyMMdd-HHmmss") + ".txt";
    QStringList text;
    text << "Upgrade-Protokoll der Datenbank"
         << QString("Datenbank von Version %1 auf Version 9 gebracht am %2.")
                .arg(fromVersion)
                .arg(now.toString("dd.MM.yyyy HH:mm:ss"))
         << "Doppelte Stammdaten wurden zusammengeführt: alle Lagereingänge und -ausgänge "
            "der verworfenen Zeile zeigen jetzt auf die behaltene Zeile."
         << "Lagereingänge werden nie zusammengeführt; verworfene Eingänge sind mit Code und "
            "Mengen aufgeführt."
         << ""
         << "Tabelle\tverworfene ID\tbehaltene ID\tVorgang\tInhalt der Zeile";
    text << protocol.lines;
    // The UTF-8 byte order mark, followed by CRLF line ends.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += (text.join("\r\n") + "\r\n").toUtf8();
    ReplaceFileContent(path, bytes);
    return path;
}

void RebuildTables(TDM& dm) {
    // Does nothing while ListBusy() is set; the GuardFlag holds it for this run.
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
        // A row the table's definition no longer takes goes with a deletion entry.
        RebuildWithSuffix(dm, t.table, *t.tmpl, QString(), nullptr, [&](const QString& temp) {
            // Only journaled tables get deletion entries; the others lose dropped rows without
            // record.
            if (JournaledTables().contains(t.table))
                JournalDroppedRows(dm.Connection, t.table, temp, "Tabellen neu erstellt");
        });
        transaction.commit();
    }
    // The recording went with the old tables.
    AttachJournal(dm.Connection);
    {
        // The rebuilt tables lost their triggers: the totals are made again with them.
        Transaction transaction(dm.Connection);
        // Run in one transaction after every table has been rebuilt.
        CreateStockIndexes(dm.Connection);
        EnsureStockTotals(dm.Connection);
        transaction.commit();
    }
    dm.ClearLagerausgangTemp();
    ShowMessageBox("Information", "Tabellen wurden neu erstellt", 0, mtInformation);
}

} // namespace tessarel
