#include "feem/ReceiptImport.h"

#include "app/Backup.h"
#include "app/Clock.h"
#include "app/SafeFile.h"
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
    Statement s(dm.Connection, Fmt("SELECT ID FROM %s WHERE ID=?1", {table}));
    s.bind(1, id);
    if (!s.step())
        throw TessarelError(QStringLiteral("Der %1 %2 wurde nicht gefunden.").arg(what).arg(id));
}

// The first unit code of the list (in file order) that the ledger already holds as a unit
// or a package: one pass over a temporary table joined on the unique indexes, never one
// query per unit.
QString FirstStoredCode(TDM& dm, const TSummaryDataList& list) {
    dm.Connection.exec("CREATE TEMP TABLE IF NOT EXISTS feem_codes "
                       "(ord INTEGER PRIMARY KEY, code TEXT NOT NULL);"
                       "DELETE FROM temp.feem_codes;");
    {
        Statement insert(dm.Connection, "INSERT INTO temp.feem_codes (code) VALUES (?1)");
        for (const TUnitDataItem& p : list.UnitsData)
            for (const TUnitDataItem& u : p.UnitItems) {
                insert.reset();
                insert.bind(1, u.Code());
                insert.exec();
            }
    }
    Statement first(dm.Connection,
                    "SELECT c.code FROM temp.feem_codes c WHERE EXISTS (SELECT 1 FROM LAGER we "
                    "WHERE we.PRODUKTCODE = c.code) OR EXISTS (SELECT 1 FROM VERPACKUNG vp WHERE "
                    "vp.VERPACKUNGSCODE = c.code) ORDER BY c.ord LIMIT 1");
    const QString found = first.step() ? first.text(0) : QString();
    first.reset();
    dm.Connection.exec("DELETE FROM temp.feem_codes;");
    return found;
}

// The first of `count` consecutive record numbers of the table, taken at once.
int ReserveNumbers(TDM& dm, const QString& table, int count) {
    const int first = dm.GetNextNumber(dm.Connection, table);
    if (count > 1) {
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
    if (!dm.Connection.inTransaction())
        own.emplace(dm.Connection);
    CheckParty(dm, "LAGERVERWALTER", storekeeper, QStringLiteral("Lagerverwalter"));
    CheckParty(dm, "LIEFERANT", supplier, QStringLiteral("Lieferant"));
    const int unitCount = list.UnitCount();
    if (unitCount == 0)
        return result;
    if (const QString stored = FirstStoredCode(dm, list); !stored.isEmpty())
        throw TessarelError(AlreadyStoredText(stored));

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
    int nextId = ReserveNumbers(dm, QStringLiteral("LAGER"), unitCount);
    result.rows.reserve(size_t(unitCount));
    for (const TUnitDataItem& p : list.UnitsData) {
        int packageId = 0;
        if (!p.IsLoose) {
            const QString code = p.Code();
            findPackage.reset();
            findPackage.bind(1, code);
            if (findPackage.step()) {
                packageId = int(findPackage.int64(0));
                packageStock.reset();
                packageStock.bind(1, packageId);
                if (!packageStock.step())
                    ++result.packages;
            } else {
                packageIsUnit.reset();
                packageIsUnit.bind(1, code);
                if (packageIsUnit.step())
                    throw TessarelError(AlreadyStoredText(code));
                packageId = dm.GetNextNumber(dm.Connection, QStringLiteral("VERPACKUNG"));
                insertPackage.reset();
                insertPackage.bind(1, packageId).bind(2, now).bind(3, code);
                ExecOneRow(insertPackage,
                           QStringLiteral("Die Verpackung wurde nicht gespeichert."));
                ++result.packages;
            }
        }
        for (const TUnitDataItem& u : p.UnitItems) {
            const TSummaryDataItem& line = list.Lines.at(size_t(u.Line));
            const QString code = u.Code();
            if (progress)
                progress(int(result.rows.size()), code);
            insertUnit.reset();
            insertUnit.bind(1, nextId)
                .bind(2, now)
                .bind(3, code)
                .bind(4, line.ProductID)
                .bind(5, AmountToDouble(line.Menge))
                .bind(6, AmountToDouble(line.UnitNEM))
                .bind(7, storekeeper)
                .bind(8, supplier)
                .bind(9, packageId)
                .bind(10, line.ProductionDate);
            try {
                ExecOneRow(insertUnit, QStringLiteral("Der Lagereingang wurde nicht gespeichert."));
            } catch (const DatabaseError& e) {
                if (e.message().toUpper().startsWith("UNIQUE CONSTRAINT FAILED:"))
                    throw TessarelError(AlreadyStoredText(code));
                throw;
            }
            result.rows.push_back({nextId, code, packageId});
            ++nextId;
        }
    }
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
    if (!f.open(QIODevice::ReadOnly))
        throw TessarelError(QStringLiteral("Die Datei %1 kann nicht gelesen werden.\r%2")
                                .arg(QDir::toNativeSeparators(path), f.errorString()));
    return f.readAll();
}

} // namespace

QString CloneXMLFile(const QString& folder, const QString& source) {
    const QFileInfo from(source);
    if (source.isEmpty() || !from.exists())
        return {};
    if (!QDir().mkpath(folder))
        throw TessarelError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.")
                                .arg(QDir::toNativeSeparators(folder)));
    const QString target = QDir(folder).filePath(from.fileName());
    if (QFileInfo(target).canonicalFilePath() == from.canonicalFilePath())
        return target;
    const QByteArray bytes = ReadAll(source);
    const QString base = from.completeBaseName();
    const QString suffix = from.suffix().isEmpty() ? QString() : u'.' + from.suffix();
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
    if (entries.size() > kMaxEntries)
        throw TessarelError(QStringLiteral("Die ZIP-Datei %1 hat mehr als %2 Einträge; das ist "
                                           "keine Lieferdatei.")
                                .arg(QDir::toNativeSeparators(archive))
                                .arg(kMaxEntries));
    std::vector<const ZipEntryInfo*> xml;
    for (const ZipEntryInfo& e : entries)
        if (!e.name.contains(u'/') && !e.name.contains(u'\\') &&
            e.name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            xml.push_back(&e);
    if (xml.empty())
        return {};
    std::sort(xml.begin(), xml.end(), [](const ZipEntryInfo* a, const ZipEntryInfo* b) {
        const int c = a->name.compare(b->name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a->name < b->name;
    });
    const ZipEntryInfo& chosen = *xml.front();
    if (chosen.encrypted)
        throw TessarelError(QStringLiteral("Die ZIP-Datei ist verschlüsselt.\r\rDer Eintrag "
                                           "\"%1\" kann ohne Kennwort nicht gelesen werden.")
                                .arg(chosen.name));
    return UnzipEntry(archive, chosen.name, folder);
}

} // namespace tessarel
