#pragma once
// Checks of a ledger's database files that read and never write: every page, the schema
// version and the numbering counters. Used by `tessarel-cli check` and by the restore
// before a restored folder is put in place.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessarel {

class Connection;

// Reads every page of the open database (SQLCipher checks each page's authentication
// code as it decrypts it; cipher_integrity_check where the library has it). Empty when
// everything reads well, otherwise SQLite's findings. `quick` skips the comparison of
// indexes with their tables. Throws DatabaseError when the file cannot be read at all.
QStringList ReadAllPages(Connection& connection, bool quick);

// Checks data.db and logos.db in `dataDir` under `key`: every page, the tables, the schema
// version and the counters of NEWNUMBER against the tables. Opens the files read-only
// and takes no lock (the caller holds the folder). Returns one German line per problem,
// empty when the folder is fine.
QStringList CheckDatabaseFolder(const QString& dataDir, const QByteArray& key);

} // namespace tessarel
