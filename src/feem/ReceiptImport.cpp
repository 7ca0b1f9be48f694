/*
 * Books a read delivery into the stock tables. ImportReceipt checks both parties and reserves one
 * LAGER number per unit. It writes the package rows to VERPACKUNG first and then the units to
 * LAGER, each unit carrying its line's article, amounts and production date and its package's ID.
 * A unit code already stored, or a code used both as a package and as a unit, refuses the whole
 * import. The helpers copy a delivery file into a folder without overwriting a different file of
 * the same name, and pick the delivery file out of a zip.
 */
#include "feem/ReceiptImport.h"

#include "base/Clock.h"
#include "base/SafeFile.h"
#include "base/ZipArchive.h"
#include "db/Journal.h"
#include "db/TDM.h"
#include "stock/StockTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace tessarel {

namespace {

QString AlreadyStoredText(const QString& code) {
    return QStringLiteral("XML-Import komplett verworfen!\r\r%1\r\rProduktcode wurde bereits in "
                          "die Datenbank eingetragen.")
        .arg(code);
}

void CheckParty(TDM& dm, const char* table, int id, const QString& what) {
    // Only the table name is formatted into the statement; the ID is bound.
    Statement s(dm.Connection, Fmt("SELECT ID FROM %s WHERE ID=?1", {table}));
    s.bind(1, id);
    if (!s.step())
        throw TessarelError(QStringLiteral("Der %1 %2 wurde nicht gefunden.").arg(what).arg(id));
}

// The first of the new stock rows (from firstId on, in file order) whose code is already a
// package code. Driven from the packages, which are far fewer than the units of a ledger,
// through the unique index of the codes: the new rows are not read back from the disk.
// Codes already received are refused by the unique index of LAGER as each row goes in,
// which meets them in file order too; neither asks once per unit of the ledger.
QString FirstPackageCode(TDM& dm, int firstId) {
    Statement first(dm.Connection,
                    "SELECT we.PRODUKTCODE FROM VERPACKUNG vp CROSS JOIN LAGER we ON "
                    "we.PRODUKTCODE = vp.VERPACKUNGSCODE WHERE we.ID >= ?1 ORDER BY we.ID LIMIT 1");
    first.bind(1, firstId);
    // An empty string means no new row has a package code.
    return first.step() ? first.text(0) : QString();
}

// The first of `count` consecutive record numbers of the table, taken at once.
int ReserveNumbers(TDM& dm, const QString& table, int count) {
    const int first = dm.GetNextNumber(dm.Connection, table);
    if (count > 1) {
        // The counter moves as count calls of GetNextNumber would, so the caller may use first
        // through first + count - 1.
        Statement more(dm.Connection,
                       "UPDATE NEWNUMBER SET lastnumber=lastnumber+?1 WHERE tablename=?2");
        more.bind(1, count - 1).bind(2, table);
        more.exec();
    }
    return first;
}

} // namespace

ReceiptImportResult ImportReceipt(TDM& dm, const TSummaryDataList& list, int storekeeper,
                                  int supplier, const ReceiptImportProgress& progress) {
    ReceiptImportResult result;
    std::optional<StockTransaction> own;
    // Inside a caller's transaction, the import only joins it: nothing is committed here, and the
    // caller decides.
    if (!dm.Connection.inTransaction())
        own.emplace(dm.Connection);
    JournalScope journal(journal::kReceipt, DeliveryDocumentText(list));
    CheckParty(dm, "LAGERVERWALTER", storekeeper, QStringLiteral("Lagerverwalter"));
    CheckParty(dm, "LIEFERANT", supplier, QStringLiteral("Lieferant"));
    // With no units, the result stays at zero after the party checks, and no numbers are reserved.
    const int unitCount = list.UnitCount();
    if (unitCount == 0)
        return result;

    const QString now = CurrentClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Statement findPackage(dm.Connection, "SELECT ID FROM VERPACKUNG WHERE VERPACKUNGSCODE=?1");
    Statement packageStock(dm.Connection, "SELECT 1 FROM LAGER WHERE ID_VERPACKUNG=?1 LIMIT 1");
    Statement packageIsUnit(dm.Connection, "SELECT 1 FROM LAGER WHERE PRODUKTCODE=?1");
    Statement insertPackage(
        dm.Connection, "INSERT INTO VERPACKUNG (ID, EINGANG, VERPACKUNGSCODE) VALUES (?1, ?2, ?3)");
    Statement insertUnit(dm.Connection,
                         "INSERT INTO LAGER (ID, EINGANG, PRODUKTCODE, ID_SPRENGMITTEL, "
                         "LAGER_MENGE, LAGER_NEM, ID_LAGERVERWALTER, ID_LIEFERANT, ID_VERPACKUNG, "
                         "PRODUKTIONS_DATUM) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    // The numbers are handed out in the order of the loops below. For firstId 500 and 3 units, the
    // units get 500, 501 and 502.
    const int firstId = ReserveNumbers(dm, QStringLiteral("LAGER"), unitCount);
    int nextId = firstId;
    // Bound values stay until they are bound again: what all units share is bound once,
    // what a line or a package gives when it changes.
    insertUnit.bind(2, now).bind(7, storekeeper).bind(8, supplier);
    int boundLine = -1;
    result.rows.reserve(size_t(unitCount));
    // The package rows first, then the units: each table's pages are written in one run.
    std::vector<int> packageIds;
    packageIds.reserve(list.UnitsData.size());
    for (const TUnitDataItem& p : list.UnitsData) {
        // The loose entry keeps 0, which its units store as ID_VERPACKUNG.
        int packageId = 0;
        if (!p.IsLoose) {
            const QString code = p.Code();
            findPackage.reset();
            findPackage.bind(1, code);
            // A package already known is reused. It counts as received only while no LAGER row
            // refers to it yet.
            if (findPackage.step()) {
                packageId = int(findPackage.int64(0));
                packageStock.reset();
                packageStock.bind(1, packageId);
                if (!packageStock.step())
                    ++result.packages;
            } else {
                packageIsUnit.reset();
                packageIsUnit.bind(1, code);
                // A package code that is already stored as a unit code refuses the import.
                if (packageIsUnit.step())
                    throw TessarelError(AlreadyStoredText(code));
                // Package numbers are taken one at a time, since it is known only here how many
                // packages are new.
                packageId = dm.GetNextNumber(dm.Connection, QStringLiteral("VERPACKUNG"));
                insertPackage.reset();
                insertPackage.bind(1, packageId).bind(2, now).bind(3, code);
                ExecOneRow(insertPackage,
                           QStringLiteral("Die Verpackung wurde nicht gespeichert."));
                ++result.packages;
            }
        }
        packageIds.push_back(packageId);
    }
    for (size_t pi = 0; pi < list.UnitsData.size(); ++pi) {
        const TUnitDataItem& p = list.UnitsData[pi];
        const int packageId = packageIds[pi];
        insertUnit.bind(9, packageId);
        for (const TUnitDataItem& u : p.UnitItems) {
            // boundLine starts at -1, so the first unit always binds its line. list.Lines.at
            // throws std::out_of_range for a Line outside the list, including -1.
            if (u.Line != boundLine) {
                const TSummaryDataItem& line = list.Lines.at(size_t(u.Line));
                insertUnit.bind(4, line.ProductID)
                    .bind(5, AmountToDouble(line.Menge))
                    .bind(6, AmountToDouble(line.UnitNEM))
                    .bind(10, line.ProductionDate);
                boundLine = u.Line;
            }
            const QString code = u.Code();
            // Called before the row is written, with the number of units written so far.
            if (progress)
                progress(int(result.rows.size()), code);
            insertUnit.bind(1, nextId).bind(3, code);
            try {
                ExecOneRow(insertUnit, QStringLiteral("Der Lagereingang wurde nicht gespeichert."));
            } catch (const DatabaseError& e) {
                // A unit code already in LAGER is reported as the first clash between a new row
                // and a package code when there is one, otherwise as this unit's code.
                if (e.message().toUpper().startsWith(
                        "UNIQUE CONSTRAINT FAILED: LAGER.PRODUKTCODE")) {
                    const QString earlier = FirstPackageCode(dm, firstId);
                    throw TessarelError(AlreadyStoredText(earlier.isEmpty() ? code : earlier));
                }
                throw;
            }
            result.rows.push_back({nextId, code, packageId});
            ++nextId;
        }
    }
    // Runs after all units are in, so it also catches a unit whose code equals a package inserted
    // earlier in this same run.
    if (const QString code = FirstPackageCode(dm, firstId); !code.isEmpty())
        throw TessarelError(AlreadyStoredText(code));
    result.units = int(result.rows.size());
    if (own)
        own->commit();
    return result;
}

QString ReceiptImportedText(const ReceiptImportResult& result) {
    return QStringLiteral("Datenimport erfolgreich durchgeführt.\r\r%1 \tArtikel\r%2 "
                          "\tVerpackung(en)")
        .arg(result.units)
        .arg(result.packages);
}

// ---- files -----------------------------------------------------------------------------

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // The message names the native path and Qt's reason.
    if (!f.open(QIODevice::ReadOnly))
        throw TessarelError(QStringLiteral("Die Datei %1 kann nicht gelesen werden.\r%2")
                                .arg(QDir::toNativeSeparators(path), f.errorString()));
    return f.readAll();
}

} // namespace

QString CloneXMLFile(const QString& folder, const QString& source) {
    const QFileInfo from(source);
    // An empty or missing source gives an empty path and copies nothing.
    if (source.isEmpty() || !from.exists())
        return {};
    if (!QDir().mkpath(folder))
        throw TessarelError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.")
                                .arg(QDir::toNativeSeparators(folder)));
    const QString target = QDir(folder).filePath(from.fileName());
    // A source already at the target is returned as it is, without being read.
    if (QFileInfo(target).canonicalFilePath() == from.canonicalFilePath())
        return target;
    const QByteArray bytes = ReadAll(source);
    const QString base = from.completeBaseName();
    // completeBaseName keeps everything up to the last dot. For "x.tar.xml", a second copy is
    // named "x.tar_2.xml".
    const QString suffix = from.suffix().isEmpty() ? QString() : u'.' + from.suffix();
    // Tries the plain name, then base_2, base_3 and so on. The first free name gets the copy, and
    // an existing file with the same bytes is returned instead of being copied again.
    for (int n = 1;; ++n) {
        const QString name =
            n == 1 ? target
                   : QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix));
        if (!QFileInfo::exists(name)) {
            ReplaceFileContent(name, bytes);
            return name;
        }
        if (ReadAll(name) == bytes)
            return name;
    }
}

bool IsZipFileName(const QString& fileName) {
    return fileName.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
}

QString ExtractDeliveryFromZip(const QString& archive, const QString& folder) {
    constexpr size_t kMaxEntries = 10000;
    const std::vector<ZipEntryInfo> entries = ListZipArchive(archive);
    // An archive with more entries than the limit is refused before any entry is examined.
    if (entries.size() > kMaxEntries)
        throw TessarelError(QStringLiteral("Die ZIP-Datei %1 hat mehr als %2 Einträge; das ist "
                                           "keine Lieferdatei.")
                                .arg(QDir::toNativeSeparators(archive))
                                .arg(kMaxEntries));
    std::vector<const ZipEntryInfo*> xml;
    // Only top-level entries ending in .xml, in any case, are candidates.
    for (const ZipEntryInfo& e : entries)
        if (!e.name.contains(u'/') && !e.name.contains(u'\\') &&
            e.name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            xml.push_back(&e);
    if (xml.empty())
        return {};
    // Names are sorted ignoring case, and ties are broken by the exact comparison, so the choice
    // does not depend on the archive's order. "a.xml" comes before "B.xml".
    std::sort(xml.begin(), xml.end(), [](const ZipEntryInfo* a, const ZipEntryInfo* b) {
        const int c = a->name.compare(b->name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a->name < b->name;
    });
    const ZipEntryInfo& chosen = *xml.front();
    // Only the chosen entry is checked for encryption; the other candidates are never read.
    if (chosen.encrypted)
        throw TessarelError(QStringLiteral("Die ZIP-Datei ist verschlüsselt.\r\rDer Eintrag "
                                           "\"%1\" kann ohne Kennwort nicht gelesen werden.")
                                .arg(chosen.name));
    return UnzipEntry(archive, chosen.name, folder);
}

} // namespace tessarel
