#pragma once
// The data module: owns the two connections (data.db, logos.db), one dataset per table
// or view, the create and select templates, the transactions, record numbering and the
// dataset registry. Operations that belong to other subsystems live there and take a TDM&.

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DatasetKind.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>

namespace tessarel {

class DataFolderLock;

// What a window binds its grid to: a named handle on one of the data module's datasets.
struct DataSource {
    QString name;
    Dataset* dataset = nullptr;
};

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Opens both databases, creates and upgrades the schema, resets the counters and
    // loads the settings row. Throws TessarelError with the text for the error box;
    // the files are then left as they were.
    void DataModuleCreate(const QStringList& arguments = {});

    // Opens both connections (second-user test, key, plain files encrypted).
    void OpenConnections();
    // Closes both connections and releases the data folder.
    void CloseConnections();
    // Closes both connections but keeps the data folder locked, so that no second copy can
    // take the ledger while its files are packed or replaced; OpenConnections reuses the lock.
    void CloseConnectionsKeepLock();
    // Takes the data-folder lock without opening a database (restore of a damaged ledger).
    void LockDataFolder();
    bool connected() const { return Connection.isOpen(); }

    void StartTransaction();
    void CommitTransaction();
    bool RollbackTransaction();

    void CreateTables(const QStringList& arguments);
    void ClearLagerausgangTemp();
    // The schema version the file has now (after an upgrade at start: 9).
    int schemaVersion() const { return schemaVersion_; }
    // The protocol written by this start's upgrade, empty when nothing was merged or dropped.
    const QString& upgradeProtocolFile() const { return upgradeProtocolFile_; }

    // Before-post handler of the numbered datasets: numbering and tidy-up of texts.
    void DsBeforePost(Dataset& dataset);

    // --- record numbering -------------------------------------------------------------
    bool GetNextNumber(tessarel::Connection& connection, const QString& tableName, int& index);
    int GetNextNumber(tessarel::Connection& connection, const QString& tableName);
    void SetNextNumber(Dataset& dataset, const QString& tableName);
    void SetLastNumber(const QString& tableName);

    // --- dataset registry and query helpers -------------------------------------------
    Dataset* GetDataSet(tDatasetType kind);
    DataSource* GetDataSource(tDatasetType kind);
    tDatasetType GetDataType(const DataSource* source) const;
    void GetFieldList(tDatasetType kind, const QString& fieldName, QStringList& items);
    // Runs a complete statement (values bound from params) and reads one field of the
    // first row; false for no row or NULL. Database errors are shown and give false.
    bool GetFieldValue(const QString& sql, const QString& fieldName, int& value,
                       const QVariantList& params = {});
    bool GetFieldValue(const QString& sql, const QString& fieldName, QString& value,
                       const QVariantList& params = {});
    bool HaveCodesLager();
    bool HaveCodesVerpackung();
    bool IsCodeInDB(const QString& code);
    bool IsIDImLagereingang(const QString& column, qint64 id);
    bool IsIDImLagerausgang(const QString& column, qint64 id);
    bool GetIcon(int iconTag, QString& hexString);

    // --- connections, templates, datasets (names as the program has always used) -----
    tessarel::Connection Connection;
    tessarel::Connection ConnectionLogos;

    QString FCreateNewNumber, FCreateKategorie, FCreateEinstellung, FCreateLieferant,
        FCreateLagerverwalter, FCreateEmpfaenger, FCreateSprengmittel, FCreateVerpackung,
        FCreateLagereingang, FCreateLagerausgang, FCreateLogos;
    QString FSelectKategorie, FSelectEinstellung, FSelectLieferant, FSelectLagerverwalter,
        FSelectEmpfaenger, FSelectLogos, FSelectSprengmittel, FSelectVerpackung,
        FSelectLagereingang, FSelectLager, FSelectLagerausgang, FSelectLagerausgangTemp;

    Dataset dsLieferant{"dsLieferant", 10, &Connection};
    Dataset dsSprengmittel{"dsSprengmittel", 20, &Connection};
    Dataset dsLagerverwalter{"dsLagerverwalter", 30, &Connection};
    Dataset dsEmpfaenger{"dsEmpfaenger", 40, &Connection};
    Dataset dsLagereingang{"dsLagereingang", 50, &Connection};
    Dataset dsLagerausgang{"dsLagerausgang", 55, &Connection};
    Dataset dsVerpackung{"dsVerpackung", 60, &Connection};
    Dataset dsKategorie{"dsKategorie", 0, &Connection};
    Dataset dsLager{"dsLager", 0, &Connection};
    Dataset dsEinstellung{"dsEinstellung", 0, &Connection};
    Dataset dsLagerausgangTemp{"dsLagerausgangTemp", 0, &Connection};
    Dataset dsNewNumber{"dsNewNumber", 0, &Connection};
    Dataset dsLogos{"dsLogos", 0, &ConnectionLogos};

    DataSource sLieferant{"sLieferant", &dsLieferant};
    DataSource sKategorie{"sKategorie", &dsKategorie};
    DataSource sSprengmittel{"sSprengmittel", &dsSprengmittel};
    DataSource sLagerverwalter{"sLagerverwalter", &dsLagerverwalter};
    DataSource sEmpfaenger{"sEmpfaenger", &dsEmpfaenger};
    DataSource sLagereingang{"sLagereingang", &dsLagereingang};
    DataSource sLager{"sLager", &dsLager};
    DataSource sLagerausgang{"sLagerausgang", &dsLagerausgang};
    DataSource sEinstellung{"sEinstellung", &dsEinstellung};
    DataSource sVerpackung{"sVerpackung", &dsVerpackung};
    DataSource sLogos{"sLogos", &dsLogos};

private:
    struct PendingFile; // a plain file's encrypted copy, renamed into place on success
    void refuseForeignDatabase(tessarel::Connection& connection, const QStringList& ours);
    void openDatabase(tessarel::Connection& connection, const QString& path, bool foreignKeys);
    void finishPendingFiles();
    void discardPendingFiles();
    void buildTemplates();
    void setSelectTexts();
    void closeDatasets();
    std::array<Dataset*, 13> datasets();

    int schemaVersion_ = 0;
    int upgradedFrom_ = 0;
    QStringList upgradeProtocol_;
    QString upgradeProtocolFile_;
    std::unique_ptr<DataFolderLock> lock_;
    std::vector<std::unique_ptr<PendingFile>> pending_;
};

// The database key: TESSAREL_DB_KEY from the environment, else the program's default.
QByteArray DatabaseKey();

// Fills "%s" and "%d" of a template in order with program constants and integers.
QString Fmt(const QString& tmpl, const QVariantList& args);

// Copies the settings row into the process-wide settings.
void LoadSettings(Dataset& dsEinstellung);

} // namespace tessarel
