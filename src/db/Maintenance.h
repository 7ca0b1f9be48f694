#pragma once
// Schema maintenance: table rebuilds from the current create templates, the data
// clean-ups of upgrades and start, the upgrades of schema versions 5 to 8, and the
// hidden full rebuild of all tables.

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tessarel {

class TDM;
class Connection;

void CapitalizeColumn(TDM& dm, const QString& table, const QString& column);
void TrimAllColumns(TDM& dm);
// Recreates table from template and copies the old rows over, appending `count` empty
// texts (or the literal values) for the new columns; rows that break the new definition
// are dropped. connection == nullptr: the main connection.
void RebuildTable(TDM& dm, const QString& table, const QString& tmpl, int count,
                  Connection* connection = nullptr);
void RebuildTableWith(TDM& dm, const QString& table, const QString& tmpl,
                      const QVariantList& values, Connection* connection = nullptr);
void ResetKategorie(TDM& dm, const QString& table, const QString& tmpl);
void SetMasseinheitDefaults(TDM& dm, const QString& table);
void RoundAmounts(TDM& dm);

// What an upgrade merged or dropped, one German line per row (TAB-separated: table,
// dropped ID, kept ID or "-", references moved, the row's texts).
struct UpgradeProtocol {
    QStringList lines;
};

// Runs the steps for a file of `version` (5 to 8). Master rows that the rebuild drops as
// duplicates of a kept row are merged into it: every LAGER and AUSGANG reference moves
// to the kept row. Dropped rows are listed in `protocol`. A failing step throws a German
// text naming the table (damage of the file passes on as DatabaseError).
void UpgradeSchema(TDM& dm, int version, UpgradeProtocol& protocol);
void UpgradeSchema(TDM& dm, int version);

// Writes the protocol as "Upgrade-Protokoll-yyyyMMdd-HHmmss.txt" in `folder`; returns its path.
QString WriteUpgradeProtocol(const QString& folder, int fromVersion,
                             const UpgradeProtocol& protocol);
// Rebuilds every table with its own template (Ctrl+F12+R); holds ListBusy meanwhile.
void RebuildTables(TDM& dm);

} // namespace tessarel
