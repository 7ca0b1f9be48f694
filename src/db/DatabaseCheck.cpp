#include "db/DatabaseCheck.h"

#include "base/Version.h"
#include "db/Connection.h"
#include "db/JournalCheck.h"

#include <QDir>
#include <QFileInfo>

namespace tessarel {

namespace {
// The tables whose IDs come from a NEWNUMBER counter; kDataTables lists every table the ledger
// needs.
const char* const kNumberedTables[] = {"LAGER",     "AUSGANG",    "SPRENGMITTEL",
                                       "KATEGORIE", "VERPACKUNG", "LAGERVERWALTER",
                                       "LIEFERANT", "EMPFAENGER"};
const char* const kDataTables[] = {"NEWNUMBER",    "KATEGORIE",  "EINSTELLUNG",    "LIEFERANT",
                                   "SPRENGMITTEL", "VERPACKUNG", "LAGERVERWALTER", "EMPFAENGER",
                                   "LAGER",        "AUSGANG"};

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool TableExists(Connection& c, const QString& table) {
    // The name is bound rather than spliced in, and the comparison is exact, so case matters.
    Statement s(c, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1");
    s.bind(1, table);
    return s.step() && s.int64(0) > 0;
}

// Opens one file and reads all its pages; adds a line per problem. Returns whether the
// file could be opened at all (further checks need it).
bool CheckFile(Connection& c, const QString& path, const QByteArray& key, QStringList& problems) {
    const QFileInfo info(path);
    // Missing and empty files are caught before opening, because SQLite treats a zero-byte file as
    // an empty database and would only report missing tables.
    if (!info.exists()) {
        problems << QString("Die Datenbank %1 fehlt.").arg(Native(path));
        return false;
    }
    if (info.size() == 0) {
        problems << QString("Die Datenbank %1 ist leer (0 Bytes).").arg(Native(path));
        return false;
    }
    try {
        c.openReadOnly(path, key);
        const QStringList findings = ReadAllPages(c, false);
        if (!findings.isEmpty()) {
            // One line for the file: SQLite's first finding, the rest only counted.
            QString line =
                QString("Die Datenbank %1 ist beschädigt: %2").arg(Native(path), findings.first());
            if (findings.size() > 1)
                line += QString(" (und %1 weitere Befunde)").arg(findings.size() - 1);
            problems << line;
        }
        // Damaged pages return false, so the ledger queries never run on a file that failed the
        // page check.
        return findings.isEmpty();
    } catch (const DatabaseError& e) {
        problems << QString("Die Datenbank %1 ist beschädigt oder keine Datenbank dieses "
                            "Programms (%2).")
                        .arg(Native(path), e.message());
    } catch (const TessarelError& e) {
        problems << QString("Die Datenbank %1 kann nicht gelesen werden (%2).")
                        .arg(Native(path), QString(e.message()).replace('\r', ' '));
    }
    return false;
}

void CheckLedger(Connection& c, const QString& path, QStringList& problems) {
    for (const char* table : kDataTables)
        if (!TableExists(c, table))
            problems
                << QString("In der Datenbank %1 fehlt die Tabelle %2.").arg(Native(path), table);
    if (TableExists(c, "EINSTELLUNG")) {
        Statement s(c, "SELECT DATABASEVERSION FROM EINSTELLUNG");
        QList<qint64> versions;
        while (s.step())
            versions << s.int64(0);
        if (versions.size() != 1)
            problems << QString("Die Tabelle EINSTELLUNG hat %1 Zeilen statt einer.")
                            .arg(versions.size());
        else if (versions[0] < 5 || versions[0] > kDatabaseVersion)
            problems << QString("Die Datenbankversion V%1 wird von diesem Programm nicht "
                                "unterstützt (erwartet V%2).")
                            .arg(versions[0])
                            .arg(kDatabaseVersion);
    }
    for (const JournalFinding& f : CheckJournalChain(c))
        problems << QString("Das Journal ist nicht lückenlos: %1.").arg(f.detail.section(": ", 1));
    if (!TableExists(c, "NEWNUMBER"))
        return;
    for (const char* table : kNumberedTables) {
        if (!TableExists(c, table))
            continue;
        // The table name comes from the fixed list, and IFNULL turns an empty table into 0.
        Statement max(c, QString("SELECT IFNULL(MAX(ID),0) FROM %1").arg(table));
        const qint64 highest = max.step() ? max.int64(0) : 0;
        Statement counter(c, "SELECT LASTNUMBER FROM NEWNUMBER WHERE TABLENAME=?1");
        counter.bind(1, QString(table));
        if (!counter.step()) {
            // A missing counter matters only when the table already has rows.
            if (highest > 0)
                problems << QString("Der Nummernzähler für %1 fehlt (höchste ID %2).")
                                .arg(table)
                                .arg(highest);
            continue;
        }
        const qint64 last = counter.int64(0);
        // Example: a counter at 40 with highest ID 42 would hand out 41 and 42 again.
        if (last < highest)
            problems << QString("Der Nummernzähler für %1 steht auf %2, die höchste ID ist %3; "
                                "neue Zeilen bekämen vergebene Nummern.")
                            .arg(table)
                            .arg(last)
                            .arg(highest);
    }
}
} // namespace

QStringList ReadAllPages(Connection& connection, bool quick) {
    QStringList findings;
    // okLine drops the single "ok" that integrity_check returns for a sound file; lines starting
    // with "***" are skipped, and every other line is a finding.
    auto collect = [&](const char* pragma, bool okLine) {
        try {
            Statement s(connection, pragma);
            while (s.step()) {
                for (const QString& line : s.text(0).split('\n', Qt::SkipEmptyParts))
                    if (!(okLine && line == "ok") && !line.startsWith("***"))
                        findings << line;
            }
        } catch (const DatabaseError& e) {
            // The check itself stops at a page it cannot read: that is a finding too.
            findings << e.message();
        }
    };
    // Libraries that know it verify every page's authentication code, free pages included.
    collect("PRAGMA cipher_integrity_check;", false);
    // quick_check skips some of the tests integrity_check makes.
    collect(quick ? "PRAGMA quick_check;" : "PRAGMA integrity_check;", true);
    return findings;
}

QStringList CheckDatabaseFolder(const QString& dataDir, const QByteArray& key) {
    QStringList problems;
    const QString dataPath = dataDir + "/data.db";
    const QString logosPath = dataDir + "/logos.db";
    {
        Connection data;
        if (CheckFile(data, dataPath, key, problems)) {
            try {
                CheckLedger(data, dataPath, problems);
            } catch (const TessarelError& e) {
                problems << QString("Die Datenbank %1 kann nicht gelesen werden (%2).")
                                .arg(Native(dataPath), e.message());
            }
        }
    }
    Connection logos;
    if (CheckFile(logos, logosPath, key, problems) && !TableExists(logos, "LOGOS"))
        problems << QString("In der Datenbank %1 fehlt die Tabelle LOGOS.").arg(Native(logosPath));
    return problems;
}

} // namespace tessarel
