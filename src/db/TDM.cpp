/*
 * Starts and owns the ledger's two SQLite files, data.db and logos.db. OpenConnections takes the
 * data-folder lock and opens both files with the key; a plain file is exported into an encrypted
 * copy, and the connection works on that copy meanwhile. DataModuleCreate then reads every page,
 * refuses a foreign file, creates or upgrades the tables, stock indexes and totals, and resets the
 * counters, all in one transaction per file. Only after both commits are the copies renamed over
 * the originals (finishPendingFiles). Any failure deletes the copies (discardPendingFiles) and
 * closes the connections, so the files stay as they were.
 */
#include "db/TDM.h"

#include "base/AppPaths.h"
#include "base/CountryList.h"
#include "base/Error.h"
#include "base/IniFile.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "base/Prompter.h"
#include "db/DataFolderLock.h"
#include "db/DatabaseCheck.h"
#include "db/Journal.h"
#include "db/Maintenance.h"
#include "db/Schema.h"
#include "db/StockIndexes.h"
#include "db/StockTotals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace tessarel {

namespace {
const char* const kDefaultKey = "352894";

// True only when the file opens and its first 16 bytes are SQLite's plain header, including the
// closing zero byte. An encrypted file, or one that cannot be read, gives false, so openDatabase
// opens it with the key instead.
bool IsPlainSQLiteFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// Removes a database file together with its rollback journal, so that nothing of an earlier
// attempt is left beside the path.
void RemoveWithJournal(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + "-journal");
}

// Gives -1 for a missing file, which tells it apart from an empty one (0). OpenConnections relies
// on this: only an existing file of size 0 counts as emptied.
qint64 FileSize(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

// An empty data.db is what an interrupted first start leaves; it is a new ledger only when
// nothing else in the folders shows that one was kept here.
bool LedgerExisted() {
    // Any non-empty logos file or scan log proves that an earlier ledger was kept here. A missing
    // file gives -1 and does not count.
    if (FileSize(Paths().logosFile()) > 0 || FileSize(Paths().scanLogFile()) > 0)
        return true;
    // A settings file with any section besides Settings (compared case-insensitively) also counts.
    // A file with only that section, or with none, is taken as a fresh folder.
    const QStringList sections = IniFile(Paths().settingsFile()).sections();
    for (const QString& section : sections)
        if (section.compare("Settings", Qt::CaseInsensitive) != 0)
            return true;
    return false;
}

// The one text for a file that cannot be started from: what it is, that it was left
// alone, and the way back. SQLite's own words, when there are any, follow on their own line.
QString DamagedText(const QString& file, const QString& detail) {
    QString path = file;
    // Only the exact suffix is cut, so data.db.encrypting becomes data.db, the file that stays
    // untouched.
    if (path.endsWith(".encrypting")) // the copy of a plain file: name the user's file
        path.chop(int(qstrlen(".encrypting")));
    QString text =
        QString("Tessarel\r\rDie Datenbank %1 ist beschädigt oder keine Datenbank dieses "
                "Programms (oder mit einem anderen Schlüssel verschlüsselt). Die Datei wurde nicht "
                "verändert.\rBitte spielen Sie die letzte Datensicherung zurück "
                "(\"Wiederherstellen\").")
            .arg(QDir::toNativeSeparators(path));
    // The detail gets its own line only when there is one, so an empty finding adds no trailing
    // line break.
    if (!detail.isEmpty())
        text += "\r" + detail;
    return text;
}

// German text for a database failure during start-up.
QString StartupText(const DatabaseError& e) {
    // An error that carries no path of its own is put on data.db, the main file of the start-up.
    const QString path = e.path().isEmpty() ? Paths().databaseFile() : e.path();
    // Damage gets the restore text. Any other DatabaseError gets the read/write text followed by
    // SQLite's message.
    if (e.isDamage())
        return DamagedText(path, e.message());
    return QString("Tessarel\r\rDie Datenbank %1 konnte beim Start nicht gelesen oder "
                   "geschrieben werden. Die Datei wurde nicht verändert.\r%2")
        .arg(QDir::toNativeSeparators(path), e.message());
}

// SQLite's first finding on one line: enough for support, not a page of English.
QString FirstFinding(const QStringList& findings) {
    // A finding may span several lines, so all findings are joined and split again into non-empty
    // lines. Lines starting with *** are dropped and the first remaining line is kept. When
    // nothing is left the result is empty, and DamagedText then adds no detail line.
    QStringList lines = findings.join('\n').split('\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString& l) { return l.startsWith("***"); });
    return lines.isEmpty() ? QString() : lines.first();
}

// Used inside catch blocks that rethrow. A TessarelError from the rollback is swallowed so that it
// cannot replace the exception being rethrown.
void RollbackQuietly(tessarel::Connection& c) {
    try {
        c.rollback();
    } catch (const TessarelError&) {
        // Closing the connection rolls back what is still open.
    }
}
} // namespace

// One plain file being turned into an encrypted one: the connection that uses the copy, and the
// foreign-key setting to reopen it with after the rename.
struct TDM::PendingFile {
    tessarel::Connection* connection;
    QString path;     // the plain original, untouched until the copy is renamed over it
    QString copyPath; // the encrypted copy in use meanwhile
    bool foreignKeys;
};

// A set, non-empty TESSAREL_DB_KEY wins. An empty variable falls back to the built-in default,
// just as a missing one does.
QByteArray DatabaseKey() {
    const QByteArray fromEnv = qgetenv("TESSAREL_DB_KEY");
    return fromEnv.isEmpty() ? QByteArray(kDefaultKey) : fromEnv;
}

// Each %s or %d takes the next argument in order, and %d goes through toLongLong, so a non-number
// gives 0. A percent sign before any other letter, or after the arguments run out, is copied as it
// is: Fmt("%s-%s", {"A"}) gives "A-%s". buildTemplates relies on this to fill a template in two
// passes.
QString Fmt(const QString& tmpl, const QVariantList& args) {
    QString out;
    out.reserve(tmpl.size() + 64);
    int next = 0;
    for (int i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] == '%' && i + 1 < tmpl.size() && (tmpl[i + 1] == 's' || tmpl[i + 1] == 'd') &&
            next < args.size()) {
            const QVariant& a = args[next++];
            out += tmpl[i + 1] == 'd' ? QString::number(a.toLongLong()) : a.toString();
            // Skips the format letter just consumed, so the loop resumes after the placeholder.
            ++i;
        } else {
            out += tmpl[i];
        }
    }
    return out;
}

// Sets up only the in-memory parts; no database is opened until OpenConnections.
TDM::TDM() {
    InitCountryList();
    buildTemplates();
    // After every close, a dataset drops its CALC, WHERE and GROUPBY macros, so a filter set for
    // one view is not carried into the next open.
    auto clearMacros = [](Dataset& ds) {
        ds.clearMacro("CALC");
        ds.clearMacro("WHERE");
        ds.clearMacro("GROUPBY");
    };
    for (Dataset* ds : datasets())
        if (ds != &dsNewNumber) // its select text is set per call
            ds->afterClose = clearMacros;
    // Only the seven datasets with a numbering tag get the before-post hook, since DsBeforePost
    // finds their table by that tag.
    for (Dataset* ds : {&dsLieferant, &dsSprengmittel, &dsLagerverwalter, &dsEmpfaenger,
                        &dsLagereingang, &dsLagerausgang, &dsVerpackung})
        ds->beforePost = [this](Dataset& d) { DsBeforePost(d); };
    dsEinstellung.setUpdatingTable("EINSTELLUNG");
    dsEinstellung.setKeyField(QString()); // the single row has no key
}

// Datasets close before the connections they read from. Copies left by an unfinished start are
// deleted, and CloseConnections releases the folder lock last.
TDM::~TDM() {
    closeDatasets();
    discardPendingFiles();
    CloseConnections();
}

void TDM::buildTemplates() {
    FCreateNewNumber = schema::kCreateNewNumber;
    FCreateKategorie = schema::kCreateKategorie;
    FCreateEinstellung = schema::kCreateEinstellung;
    FCreateLieferant = schema::kCreateLieferant;
    FCreateLagerverwalter = schema::kCreateLagerverwalter;
    FCreateEmpfaenger = schema::kCreateEmpfaenger;
    FCreateSprengmittel = schema::kCreateSprengmittel;
    FCreateVerpackung = schema::kCreateVerpackung;
    FCreateLagereingang = schema::kCreateLagereingang;
    FCreateLagerausgang = schema::kCreateLagerausgang;
    FCreateLogos = schema::kCreateLogos;

    // The plain tables share one template with a single %s. The joined selects get their table
    // names in the order their placeholders appear.
    const QString simple = schema::kSelectSimple;
    FSelectKategorie = Fmt(simple, {"KATEGORIE"});
    FSelectEinstellung = Fmt(simple, {"EINSTELLUNG"});
    FSelectLieferant = Fmt(simple, {"LIEFERANT"});
    FSelectLagerverwalter = Fmt(simple, {"LAGERVERWALTER"});
    FSelectEmpfaenger = Fmt(simple, {"EMPFAENGER"});
    FSelectLogos = Fmt(simple, {"LOGOS"});
    FSelectSprengmittel = Fmt(schema::kSelectSprengmittel, {"SPRENGMITTEL", "KATEGORIE"});
    FSelectVerpackung =
        Fmt(schema::kSelectVerpackung, {"VERPACKUNG", "LAGER", "SPRENGMITTEL", "KATEGORIE"});
    FSelectLagereingang =
        Fmt(schema::kSelectLagereingang,
            {"LAGER", "SPRENGMITTEL", "KATEGORIE", "LAGERVERWALTER", "LIEFERANT", "VERPACKUNG"});
    FSelectLager =
        Fmt(schema::kSelectLager, {"LAGERSUMME", "SPRENGMITTEL", "KATEGORIE", "LAGERVERWALTER"});
    // First pass: "%s" itself is passed as the first argument, so the first placeholder stays open
    // while the joined tables are filled. The second pass puts AUSGANG into it for
    // FSelectLagerausgang and LAGERTEMP for FSelectLagerausgangTemp.
    const QString ausgang = Fmt(schema::kSelectLagerausgang,
                                {"%s", "LAGER", "SPRENGMITTEL", "KATEGORIE", "LAGERVERWALTER",
                                 "LIEFERANT", "EMPFAENGER", "LAGERVERWALTER", "VERPACKUNG"});
    FSelectLagerausgang = Fmt(ausgang, {"AUSGANG"});
    FSelectLagerausgangTemp = Fmt(ausgang, {"LAGERTEMP"});
}

// Binds each dataset to its select text and to the table its edits are written to. dsLager gets an
// empty table name, and field types are forced after the texts are set.
void TDM::setSelectTexts() {
    struct Binding {
        Dataset* ds;
        const QString* sql;
        const char* table;
    };
    for (const Binding& b :
         {Binding{&dsLagereingang, &FSelectLagereingang, "LAGER"},
          Binding{&dsLagerausgang, &FSelectLagerausgang, "AUSGANG"},
          Binding{&dsSprengmittel, &FSelectSprengmittel, "SPRENGMITTEL"},
          Binding{&dsKategorie, &FSelectKategorie, "KATEGORIE"},
          Binding{&dsVerpackung, &FSelectVerpackung, "VERPACKUNG"},
          Binding{&dsLagerverwalter, &FSelectLagerverwalter, "LAGERVERWALTER"},
          Binding{&dsLieferant, &FSelectLieferant, "LIEFERANT"},
          Binding{&dsEmpfaenger, &FSelectEmpfaenger, "EMPFAENGER"},
          Binding{&dsLogos, &FSelectLogos, "LOGOS"}, Binding{&dsLager, &FSelectLager, ""}}) {
        b.ds->setSQL(*b.sql);
        b.ds->setUpdatingTable(b.table);
    }
    for (Dataset* ds : {&dsVerpackung, &dsLager}) {
        ds->setFieldType("LAGER_MENGE", FieldType::Decimal4);
        ds->setFieldType("LAGER_NEM", FieldType::Decimal4);
    }
    // Articles are compared and stored to the 4 places the columns hold.
    dsSprengmittel.setFieldType("MENGE", FieldType::Decimal4);
    dsSprengmittel.setFieldType("NEM", FieldType::Decimal4);
    // Counts of packages and loose units are read as integers, while quantities and NEM keep four
    // decimal places.
    dsVerpackung.setFieldType("INHALT", FieldType::Integer);
    dsVerpackung.setFieldType("LOSE", FieldType::Integer);
    dsLager.setFieldType("BESTAND", FieldType::Integer);
    dsLager.setFieldType("LOSE", FieldType::Integer);
}

// The list every bulk action walks: all 13 datasets, including the temporary, numbering and logo
// ones.
std::array<Dataset*, 13> TDM::datasets() {
    return {&dsLieferant,        &dsSprengmittel, &dsLagerverwalter, &dsEmpfaenger, &dsLagereingang,
            &dsLagerausgang,     &dsVerpackung,   &dsKategorie,      &dsLager,      &dsEinstellung,
            &dsLagerausgangTemp, &dsNewNumber,    &dsLogos};
}

void TDM::closeDatasets() {
    for (Dataset* ds : datasets())
        ds->close();
}

// Opens one file on the connection with the key. A plain SQLite file is instead exported into an
// encrypted copy beside it, the connection continues on that copy, and the copy is recorded in
// pending_. Errors leave as TessarelError carrying the user text, and damage gets the restore
// text.
void TDM::openDatabase(tessarel::Connection& connection, const QString& path, bool foreignKeys) {
    const QByteArray key = DatabaseKey();
    if (IsPlainSQLiteFile(path)) {
        // A file that was never encrypted: read it once and continue on an encrypted copy;
        // the original stays untouched until the whole start-up has succeeded.
        const QString copyPath = path + ".encrypting";
        // A copy left by an earlier failed start is removed first, so the export writes into a new
        // file.
        RemoveWithJournal(copyPath);
        try {
            // The plain file is opened without a key, and the copy is attached with the key.
            connection.open(path, QByteArray(), foreignKeys);
            Statement attach(connection, "ATTACH DATABASE ?1 AS encrypted KEY ?2;");
            attach.bind(1, copyPath).bind(2, key).exec();
            // The copy is a new file: the settings of every new file, set before its first page.
            connection.exec(QString("PRAGMA encrypted.cipher_page_size = %1;"
                                    "PRAGMA encrypted.kdf_iter = 64000;"
                                    "PRAGMA encrypted.cipher_use_hmac = ON;")
                                .arg(kNewCipherPageSize));
            // sqlcipher_export copies the schema and rows of main into the attached encrypted
            // file.
            connection.exec("SELECT sqlcipher_export('encrypted');");
            connection.exec("DETACH DATABASE encrypted;");
            // The plain file is closed, and from here on the connection works only on the copy.
            connection.close();
            connection.open(copyPath, key, foreignKeys);
        } catch (const DatabaseError& e) {
            // On any database error the half-written copy is deleted, and the plain file stays as
            // it was.
            connection.close();
            RemoveWithJournal(copyPath);
            if (e.isDamage())
                throw TessarelError(DamagedText(path, e.message()));
            throw TessarelError(QString("Tessarel\r\rDie Datenbank %1 konnte nicht verschlüsselt "
                                        "werden:\r%2")
                                    .arg(QDir::toNativeSeparators(path), e.message()));
        }
        // The copy is recorded only after it has opened, so only a usable copy is later renamed or
        // removed.
        pending_.push_back(
            std::make_unique<PendingFile>(PendingFile{&connection, path, copyPath, foreignKeys}));
    } else {
        try {
            connection.open(path, key, foreignKeys);
        } catch (const DatabaseError& e) {
            if (e.isDamage())
                throw TessarelError(DamagedText(path, e.message()));
            throw TessarelError(QString("Tessarel\r\rDie Datenbank %1 kann nicht geöffnet "
                                        "werden.\r%2")
                                    .arg(QDir::toNativeSeparators(path), e.message()));
        }
    }
    // Only a new, empty file takes the setting; on an existing file the pragma would
    // rewrite the first page at every start (and a damaged file must not be written to).
    Statement pages(connection, "PRAGMA page_count;");
    if (pages.step() && pages.int64(0) == 0)
        connection.exec("PRAGMA auto_vacuum = 1;");
}

// Refuses a library without encryption, closes whatever is open, and takes the folder lock before
// any file is read. A lock that cannot be taken therefore throws before a database is opened.
void TDM::OpenConnections() {
    if (!LibraryEncrypts())
        throw TessarelError("Tessarel\r\rDie Datenbankbibliothek verschlüsselt nicht. Ohne "
                            "Verschlüsselung wird die Datenbank nicht geöffnet.");
    CloseConnectionsKeepLock();
    LockDataFolder();
    try {
        // An existing data.db of size 0 is refused only when other files show that a ledger was
        // kept here. A missing file (-1), or an empty one in a fresh folder, goes on to become a
        // new ledger.
        if (FileSize(Paths().databaseFile()) == 0 && LedgerExisted())
            throw TessarelError(DamagedText(Paths().databaseFile(), "(leere Datei)"));
        openDatabase(Connection, Paths().databaseFile(), true);
        openDatabase(ConnectionLogos, Paths().logosFile(), false);
        // Only data.db gets the journal attached; logos.db does not.
        AttachJournal(Connection);
    } catch (...) {
        // Any failure, including one on the second file, deletes both copies and releases the
        // lock.
        discardPendingFiles();
        CloseConnections();
        throw;
    }
}

// A lock already held, for example one kept by CloseConnectionsKeepLock, is reused. A failed
// acquire drops the object, so lock_ is set only while the lock is actually held.
void TDM::LockDataFolder() {
    if (lock_)
        return;
    lock_ = std::make_unique<DataFolderLock>(Paths().dataDir);
    try {
        lock_->acquire();
    } catch (...) {
        lock_.reset();
        throw;
    }
}

void TDM::CloseConnectionsKeepLock() {
    Connection.close();
    ConnectionLogos.close();
}

void TDM::CloseConnections() {
    CloseConnectionsKeepLock();
    lock_.reset();
}

// Runs only after both commits. Each connection leaves its copy, the copy is renamed over the
// plain original, and the connection reopens the original path with the key and gets its journal
// again. A failed rename throws, and DataModuleCreate then discards what is still pending.
void TDM::finishPendingFiles() {
    for (auto& p : pending_) {
        p->connection->close();
        std::error_code ec;
        // The error_code overload reports a failure in ec instead of throwing filesystem_error, so
        // the user sees the program's own message. UTF-16 names keep non-ASCII paths intact.
        std::filesystem::rename(p->copyPath.toStdU16String(), p->path.toStdU16String(), ec);
        if (ec)
            throw TessarelError(QString("Tessarel\r\rDie verschlüsselte Datenbank %1 konnte nicht "
                                        "gespeichert werden:\r%2")
                                    .arg(QDir::toNativeSeparators(p->path),
                                         QString::fromLocal8Bit(ec.message().c_str())));
        p->connection->open(p->path, DatabaseKey(), p->foreignKeys);
        AttachJournal(*p->connection);
    }
    pending_.clear();
}

// Closes each connection that works on a copy and deletes the copy with its journal. The plain
// originals are not touched.
void TDM::discardPendingFiles() {
    for (auto& p : pending_) {
        p->connection->close();
        RemoveWithJournal(p->copyPath);
    }
    pending_.clear();
}

void TDM::StartTransaction() {
    Connection.startTransaction();
}

void TDM::CommitTransaction() {
    Connection.commit();
}

// Gives false when no transaction was open, so cleanup code can call it without checking first.
bool TDM::RollbackTransaction() {
    if (!Connection.inTransaction())
        return false;
    Connection.rollback();
    return true;
}

void TDM::DataModuleCreate(const QStringList& arguments) {
    try {
        OpenConnections();
        // Clears the protocol fields, so a repeated start reports only its own upgrade.
        upgradeProtocol_.clear();
        upgradeProtocolFile_.clear();
        // Every write of the start-up is one transaction per file: a start that fails
        // anywhere leaves data.db byte for byte as it was. The pages are read first, so a
        // damaged file is refused before anything is written to it.
        try {
            StartTransaction();
            // The two files are separate databases, each in its own transaction. data.db commits
            // first and logos.db after it.
            ConnectionLogos.startTransaction();
            for (tessarel::Connection* c : {&Connection, &ConnectionLogos}) {
                // Reading every page inside the transaction refuses a damaged file, with its first
                // finding, before any statement writes to it.
                const QStringList findings = ReadAllPages(*c, true);
                if (!findings.isEmpty())
                    throw TessarelError(DamagedText(c->path(), FirstFinding(findings)));
            }
            // The list of this program's tables for data.db; a file holding none of them is
            // refused.
            refuseForeignDatabase(Connection, {"NEWNUMBER", "KATEGORIE", "EINSTELLUNG", "LIEFERANT",
                                               "SPRENGMITTEL", "VERPACKUNG", "LAGERVERWALTER",
                                               "EMPFAENGER", "LAGER", "AUSGANG"});
            CreateTables(arguments);
            CreateStockIndexes(Connection);
            // The totals are built after the schema and stock indexes exist, and before the
            // counters are reset.
            EnsureStockTotals(Connection);
            for (const char* table : {"LAGER", "AUSGANG", "SPRENGMITTEL", "KATEGORIE", "VERPACKUNG",
                                      "LAGERVERWALTER", "LIEFERANT", "EMPFAENGER", "VERPACKUNG"})
                SetLastNumber(table);
            if (!upgradeProtocol_.isEmpty()) {
                // Written before the commit: a protocol that cannot be written stops the
                // upgrade rather than merging rows without telling where.
                UpgradeProtocol protocol{upgradeProtocol_};
                upgradeProtocolFile_ =
                    WriteUpgradeProtocol(Paths().dataDir, upgradedFrom_, protocol);
            }
            try {
                CommitTransaction();
            } catch (...) {
                // If the data.db commit fails, the protocol just written describes merges that
                // never happened, so it is deleted. Its name is cleared too, because the message
                // box below keys on that name.
                if (!upgradeProtocolFile_.isEmpty())
                    QFile::remove(upgradeProtocolFile_);
                upgradeProtocolFile_.clear();
                throw;
            }
            ConnectionLogos.commit();
        } catch (...) {
            RollbackQuietly(Connection);
            RollbackQuietly(ConnectionLogos);
            throw;
        }
        // Datasets opened during start-up are closed before finishPendingFiles reopens the
        // connections on the renamed files.
        closeDatasets();
        finishPendingFiles();
    } catch (const DatabaseError& e) {
        closeDatasets();
        discardPendingFiles();
        CloseConnections();
        throw TessarelError(StartupText(e));
    } catch (...) {
        closeDatasets();
        discardPendingFiles();
        CloseConnections();
        throw;
    }
    // The upgrade notice appears only after everything has been committed and renamed.
    if (!upgradeProtocolFile_.isEmpty())
        ShowMessageBox("Information",
                       QString("Datenbank aktualisiert\r\rDie Datenbank wurde von Version %1 auf "
                               "Version 9 gebracht. Doppelte Stammdaten wurden zusammengeführt "
                               "oder Zeilen verworfen; die Einzelheiten stehen in %2.")
                           .arg(upgradedFrom_)
                           .arg(QDir::toNativeSeparators(upgradeProtocolFile_)),
                       0, mtInformation);
}

// Counts the user tables (the escaped LIKE leaves out SQLite's own sqlite_ tables) and how many of
// them bear one of our names, compared case-insensitively. A file with no tables passes as a new
// ledger. A file with at least one known table also passes.
void TDM::refuseForeignDatabase(tessarel::Connection& connection, const QStringList& ours) {
    // A database that holds tables but none of ours (logos.db copied over data.db, another
    // program's file under the same key) would silently become an empty ledger.
    int tables = 0, known = 0;
    Statement s(connection, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT "
                            "LIKE 'sqlite\\_%' ESCAPE '\\'");
    while (s.step()) {
        ++tables;
        known += ours.contains(s.text(0), Qt::CaseInsensitive) ? 1 : 0;
    }
    if (tables > 0 && known == 0)
        throw TessarelError(DamagedText(connection.path(), "(enthält keine Tabellen dieses "
                                                           "Programms)"));
}

void TDM::CreateTables(const QStringList& arguments) {
    Connection.exec(Fmt(FCreateNewNumber, {"NEWNUMBER"}));

    Connection.exec(Fmt(FCreateKategorie, {"KATEGORIE"}));
    dsKategorie.setSQL(FSelectKategorie);
    dsKategorie.open();
    // Categories are seeded only when the table holds no row.
    const bool noCategories = dsKategorie.isEmpty();
    dsKategorie.close();
    if (noCategories)
        ResetKategorie(*this, "KATEGORIE", FCreateKategorie);

    Connection.exec(Fmt(FCreateEinstellung, {"EINSTELLUNG"}));
    dsEinstellung.setSQL(FSelectEinstellung);
    dsEinstellung.open();
    if (!dsEinstellung.isEmpty()) {
        // -RESETLOGIN as the first argument, in any letter case, sets LOGIN to 0 on an existing
        // settings row. A new row starts with 0 anyway.
        if (!arguments.isEmpty() && arguments.first().toUpper() == "-RESETLOGIN") {
            dsEinstellung.edit();
            dsEinstellung.setField("LOGIN", 0);
            dsEinstellung.post();
        }
    } else {
        // A new ledger is written at version 9, so the upgrade below is skipped for it.
        dsEinstellung.append();
        dsEinstellung.setField("DATABASEVERSION", 9);
        dsEinstellung.setField("LOGIN", 0);
        dsEinstellung.setField("DECIMALS_MENGE", 3);
        dsEinstellung.setField("DECIMALS_NEM", 3);
        dsEinstellung.setField("NORMALIZE_CODE", 1);
        dsEinstellung.setField("SUBSET", 1);
        dsEinstellung.setField("FOOTER_MIDDLE_HEADER", "Bankverbindung");
        dsEinstellung.setField("FOOTER_RIGHT_HEADER", "Information");
        dsEinstellung.post();
    }
    schemaVersion_ = dsEinstellung.field("DATABASEVERSION").toInt();
    dsEinstellung.close();

    Connection.exec(Fmt(FCreateLieferant, {"LIEFERANT"}));
    Connection.exec(Fmt(FCreateSprengmittel, {"SPRENGMITTEL"}));
    Connection.exec(Fmt(FCreateVerpackung, {"VERPACKUNG"}));
    Connection.exec(Fmt(FCreateLagerverwalter, {"LAGERVERWALTER"}));
    Connection.exec(Fmt(FCreateEmpfaenger, {"EMPFAENGER"}));
    Connection.exec(Fmt(FCreateLagereingang, {"LAGER"}));
    Connection.exec(Fmt(FCreateLagerausgang, {"AUSGANG"}));
    Connection.exec(schema::kCreateBetreiber);
    Connection.exec(schema::kCreateInventur);
    Connection.exec(schema::kCreateLagerGrenze);
    setSelectTexts();
    ClearLagerausgangTemp();

    ConnectionLogos.exec(Fmt(FCreateLogos, {"LOGOS"}));
    dsLogos.setSQL(FSelectLogos);
    dsLogos.open();
    const bool haveLogos = !dsLogos.isEmpty();
    dsLogos.close();
    // Existing logo rows are renamed to the current names, the Rechnung row is deleted, and row 60
    // is added when missing. A file without logos gets the five rows 10, 20, 40, 50 and 60.
    if (haveLogos) {
        ConnectionLogos.exec("DELETE FROM LOGOS WHERE NAME='Rechnung';\n"
                             "UPDATE LOGOS SET NAME='Verbrauch' WHERE NAME='Eigenbedarf';\n"
                             "UPDATE LOGOS SET NAME='Lagereingang' WHERE NAME='Wareneingang';\n"
                             "INSERT OR IGNORE INTO LOGOS VALUES(60, 'Lagerausgang', NULL);");
    } else {
        ConnectionLogos.exec("INSERT INTO LOGOS VALUES(10, 'Ausgabeschein', NULL);\n"
                             "INSERT INTO LOGOS VALUES(20, 'Verbrauch', NULL);\n"
                             "INSERT INTO LOGOS VALUES(40, 'Lagerbestand', NULL);\n"
                             "INSERT INTO LOGOS VALUES(50, 'Lagereingang', NULL);\n"
                             "INSERT INTO LOGOS VALUES(60, 'Lagerausgang', NULL);");
    }

    // Versions 5 to 8 are upgraded in place within the start-up transaction, and the version is
    // then set to 9. The protocol lines are kept so that DataModuleCreate can write them before
    // the commit.
    if (schemaVersion_ < 9) {
        if (schemaVersion_ < 5)
            throw TessarelError(QString("Datenbankversion V%1 wird nicht mehr unterstützt!\r\r"
                                        "Wenden Sie sich an Ihren Softwarelieferant.")
                                    .arg(schemaVersion_));
        UpgradeProtocol protocol;
        UpgradeSchema(*this, schemaVersion_, protocol);
        upgradeProtocol_ = protocol.lines;
        upgradedFrom_ = schemaVersion_;
        Connection.exec("UPDATE EINSTELLUNG SET DATABASEVERSION=9;");
        schemaVersion_ = 9;
    }

    // The select texts are bound again once the schema is at version 9.
    setSelectTexts();
    // LAND is capitalized in the three address tables at every start.
    for (const char* table : {"LAGERVERWALTER", "LIEFERANT", "EMPFAENGER"})
        CapitalizeColumn(*this, table, "LAND");
    // After any upgrade and tidy-up of the start: the journal starts from the rows as they
    // left them.
    OpenJournal(Connection);
    LoadSettings(dsEinstellung);
}

// Drops and recreates LAGERTEMP from the outgoing-table template, so it starts empty with the same
// columns as AUSGANG. The dataset that reads it is closed first.
void TDM::ClearLagerausgangTemp() {
    WaitCursor wait;
    dsLagerausgangTemp.close();
    Connection.exec("DROP TABLE IF EXISTS LAGERTEMP;");
    Connection.exec(Fmt(FCreateLagerausgang, {"LAGERTEMP"}));
    dsLagerausgangTemp.setSQL(Fmt(schema::kSelectSimple, {"LAGERTEMP"}));
    dsLagerausgangTemp.setUpdatingTable("LAGERTEMP");
}

// Finds the table by the dataset's tag; an untagged or unknown dataset is left as it is. Every
// numbered row gets its number. Only tags 10 to 40 also have their writable texts trimmed, so a
// value " AB " is stored as "AB", and LAND goes through its country code to one spelling.
void TDM::DsBeforePost(Dataset& dataset) {
    static const struct {
        int tag;
        const char* table;
    } numbered[] = {{10, "LIEFERANT"},  {20, "SPRENGMITTEL"}, {30, "LAGERVERWALTER"},
                    {40, "EMPFAENGER"}, {50, "LAGER"},        {55, "AUSGANG"},
                    {60, "VERPACKUNG"}};
    const char* table = nullptr;
    for (const auto& n : numbered)
        if (n.tag == dataset.tag())
            table = n.table;
    if (!table)
        return;
    SetNextNumber(dataset, table);
    // Tags 50, 55 and 60 stop after numbering, and their texts are stored as entered.
    if (dataset.tag() > 40)
        return;
    try {
        for (int c = 0; c < dataset.fieldCount(); ++c) {
            if (!dataset.fieldWritable(c))
                continue;
            const QVariant v = dataset.field(c);
            // Only string values are tidied; numbers and NULLs are left alone.
            if (v.typeId() != QMetaType::QString)
                continue;
            QString text = v.toString().trimmed();
            if (dataset.fieldName(c).compare("LAND", Qt::CaseInsensitive) == 0)
                text = CodeToCountry(CountryToCode(text));
            // A field is written back only when the tidy-up changed it.
            if (text != v.toString())
                dataset.setField(c, text);
        }
    } catch (const TessarelError&) {
        // A failed tidy-up must not stop the row from being stored.
    }
}

// Reads the single settings row into a fresh ProgramSettings. With no row, the defaults of
// ProgramSettings are published. The dataset is closed before the settings are set.
void LoadSettings(Dataset& ds) {
    ds.open();
    ProgramSettings s;
    if (!ds.isEmpty()) {
        auto text = [&](const char* f) { return ds.field(f).toString(); };
        auto number = [&](const char* f) { return ds.field(f).toInt(); };
        s.databaseVersion = number("DATABASEVERSION");
        s.login = number("LOGIN");
        s.loginUser = text("LOGINUSER");
        s.loginPassword = text("LOGINPASSWORD");
        s.decimalsMenge = number("DECIMALS_MENGE");
        s.decimalsNem = number("DECIMALS_NEM");
        s.subset = number("SUBSET");
        s.normalizeCode = number("NORMALIZE_CODE");
        s.footerMiddleHeader = text("FOOTER_MIDDLE_HEADER");
        s.footerMiddle = text("FOOTER_MIDDLE");
        s.footerRightHeader = text("FOOTER_RIGHT_HEADER");
        s.footerRight = text("FOOTER_RIGHT");
    }
    ds.close();
    SetCurrentSettings(s);
}

} // namespace tessarel
